// The watcher thread of a waiting watch: a hidden popup window that other runs
// find by class and title, an optional notify icon that lets the user end the
// watch, and a one-shot timeout timer. Whatever closes the window ends the
// thread, and the end of the thread is how the watch loop learns the watch is
// over.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "config/watch_settings.h"
#include "options/watch_identity.h"
#include "platform/constants.h"
#include "platform/platform.h"
#include "text/message_reporter.h"
#include "text/run_log.h"

namespace tolvaren {

// The notify icon's callback message.
inline constexpr std::uint32_t WM_WATCH_NOTIFY = 2023;
inline constexpr std::uint16_t kWatchCloseCommand = 40000;  // WM_COMMAND: end the watch
inline constexpr std::uint32_t kNotifyIconId = 2023;
inline constexpr std::uint16_t kNotifyIconResource = 101;

// Registered by the taskbar and broadcast whenever it (re)starts: every
// notify icon it showed is gone then.
inline constexpr char16_t kTaskbarCreatedMessage[] = u"TaskbarCreated";

// The watch loop of a watch that repeats sends it as a list begins and as it
// ends: the timeout waits while the list runs, and starts afresh after it.
// What it does is read from Watcher::listRunning, so that it means nothing
// from anyone else.
inline constexpr std::uint32_t WM_WATCH_LIST = win::kWmApp + 3;

// The exit question holds at most this many characters.
inline constexpr std::size_t kExitQuestionLimit = 255;

class SectionLock;

// How long the start of a watch waits for its window before it lets go of
// the section's lock anyway. Creating it takes 50 to 200 ms under Wine.
inline constexpr std::uint32_t kWatcherReadyPatience = 10000;

// Owns a thread's handle and closes it once.
class ThreadHandle {
 public:
  ThreadHandle() = default;
  ~ThreadHandle() { Close(); }
  ThreadHandle(const ThreadHandle&) = delete;
  ThreadHandle& operator=(const ThreadHandle&) = delete;

  void Reset(Handle handle) {
    Close();
    handle_ = handle;
  }
  void Close() {
    if (handle_ != kNoHandle) CurrentPlatform().CloseHandle(handle_);
    handle_ = kNoHandle;
  }
  Handle get() const { return handle_; }

 private:
  Handle handle_{};
};

// What closed the watcher window first.
enum class WatchEnd : std::int32_t {
  kNone,          // nothing yet
  kStopped,       // the watch loop (StopWatcher)
  kTimeout,       // the timeout timer
  kTimerMessage,  // a WM_TIMER, which counts as the timeout
  kExitQuestion,  // the user's OK to the notify icon's question
  kCloseCommand,  // WM_COMMAND with kWatchCloseCommand
  kSentClose,     // WM_CLOSE sent by another process: another run's CLOSE, TOGGLE, ...
  kOtherClose,    // any other WM_CLOSE: posted, or made by the system from another message
  kDuplicate,     // it gave way to an earlier watch of its section
};

// One watch's watcher: the main thread writes what the thread reads before
// it starts; the fields that cross threads afterwards are atomics. The
// window (its creation parameter) and the timer (its user data) reach it.
struct Watcher {
  // Read by the watcher thread.
  InstanceHandle instance{};
  std::u16string title;  // "[" section "]"
  bool showTask = false;
  bool showIcon = true;
  std::int32_t timeout = kNoTimeout;
  // The run's log, copied: this record outlives the run's own, and a thread
  // that did not end in time may still write.
  RunLog log;

  // Set by the watcher thread once its window exists; owned by the section's
  // lock, which outlives the watch.
  Handle ready{};
  ThreadHandle thread;                         // main thread only
  std::atomic<WindowHandle> window{};          // published by the watcher thread
  std::atomic<bool> stopRequested{false};      // the main thread no longer waits
  std::atomic<bool> listRunning{false};        // written by the main thread: see WM_WATCH_LIST
  std::atomic<bool> closing{false};            // the watcher window began to close
  std::atomic<bool> timedOut{false};           // the watch ended by its timeout
  std::atomic<bool> windowFailed{false};       // the watcher thread could not create its window
  std::atomic<WatchEnd> end{WatchEnd::kNone};  // set by whoever begins the closing
  WatchEnd closeAsked = WatchEnd::kNone;       // watcher thread only: why it closes its window
  NotifyIconData notifyIcon;                   // watcher thread only
  ActivationInfo activation;                   // watcher thread only: the shell's record
  std::uint32_t taskbarCreated = 0;            // watcher thread only: 0 until the icon is added
  std::uint64_t processCreated = 0;  // watcher thread only: when this process was made; 0: unknown
  bool timerActive = false;          // watcher thread only
  bool timerHeld = false;            // watcher thread only: a list runs, no timer starts
  std::atomic<std::uint32_t> timerId{0};
};

// Main thread. Starts the watcher thread and lets go of `lock` once the
// thread has published its window, or will not. A failed start is reported,
// and false. The record must outlive the thread.
bool StartWatcher(Watcher* watcher, SectionLock* lock, const MessageReporter& reporter);

// Asks the watcher window to close; a window that does not exist yet closes
// itself as soon as it does.
void StopWatcher(Watcher* watcher);

// Main thread, for a watch that repeats: holds the timeout while its list
// runs (`running`), and restarts it with the full timeout once the list has
// run. Nothing when the window is gone.
void SetListRunning(Watcher* watcher, bool running);

// Waits at most `milliseconds` for the watcher thread to end, then gives up
// its handle.
void ReleaseWatcher(Watcher* watcher, std::uint32_t milliseconds);

// Watcher thread; `parameter` is the Watcher.
std::uint32_t WatcherThreadMain(void* parameter);
std::intptr_t WatcherWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam);
// The second guard against two watches of one section: other windows of the
// watcher class with exactly this watch's title. "Earlier" is by process
// creation time, then by process id. True when one is earlier (logged, with
// its process id): this watch must give way. A later one is asked, when
// `askLater`, to look again itself (WM_WATCH_DUPLICATE), which it does
// without asking back. One whose times cannot be read is left alone.
bool YieldsToEarlierWatch(const Watcher& watcher, WindowHandle window, bool askLater);
// Adds the icon, and has the window answer the taskbar's (re)start by adding
// it again.
void AddNotifyIcon(Watcher* watcher);
void StartTimeoutTimer(Watcher* watcher);
void StopTimeoutTimer(Watcher* watcher);
void SendToBottom(WindowHandle window);

// The timer's own thread; `user` is the Watcher.
void OnTimeoutElapsed(std::uint32_t timerId, void* user);

}  // namespace tolvaren
