// The one program-wide record of a run.
#pragma once

#include <string>

#include "config/watch_settings.h"
#include "options/launch_options.h"
#include "platform/platform.h"
#include "text/message_reporter.h"

namespace tolvaren {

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
};

AppState& App();

}  // namespace tolvaren
