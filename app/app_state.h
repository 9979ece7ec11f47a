// The one program-wide record of a run.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "config/watch_settings.h"
#include "options/launch_options.h"
#include "platform/platform.h"
#include "text/message_reporter.h"

namespace tolvaren {

// The main thread writes everything before the watcher thread starts; the
// fields that cross threads afterwards are atomics.
struct AppState {
  InstanceHandle instance{};
  std::u16string moduleFileName;  // the running executable's full path
  LaunchOptions options;
  WatchSettings settings;
  MessageReporter reporter{kNoWindow, true};  // configured from the options

  // The launcher's, touched only on the main thread: true exactly while a
  // command that carried "sync " is being launched; and whether COM has been
  // set up for the shell, which happens once, before the first launch.
  bool launchSync = false;
  bool shellPrepared = false;

  // The watch (main thread, watcher thread and the timeout timer's thread).
  // Set by the watcher thread once its window exists; owned by the section's
  // lock, which outlives the watch.
  Handle watcherReady{};
  Handle watcherThread{};                     // main thread only
  std::atomic<WindowHandle> watcherWindow{};  // published by the watcher thread
  std::atomic<bool> stopRequested{false};     // the main thread no longer waits
  std::atomic<bool> closing{false};           // the watcher window began to close
  std::atomic<bool> timedOut{false};          // the watch ended by its timeout
  NotifyIconData notifyIcon;                  // watcher thread only
  bool timerActive = false;                   // watcher thread only
  std::atomic<std::uint32_t> timerId{0};
};

// Never destroyed: a watcher thread may still read it while the process ends.
AppState& App();
// A fresh record, for tests that run the program many times in one process.
void ResetApp();

}  // namespace tolvaren
