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
};

AppState& App();

}  // namespace tolvaren
