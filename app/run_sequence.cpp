#include "app/run_sequence.h"

#include "app/app_state.h"
#include "app/program.h"
#include "config/ini_section.h"
#include "instances/exec_modes.h"
#include "watch/watch_loop.h"
#include "watch/watcher.h"

namespace tolvaren {

bool ProcessCommandLine(std::u16string_view commandLine) {
  AppState& app = App();
  if (!ParseLaunchOptions(&app.options, kProgramName, app.moduleFileName, commandLine)) {
    return false;
  }
  app.reporter.SetEnabled(app.options.debug);
  app.reporter.SetCaption(app.options.windowClass + u" " + app.options.windowTitle);
  app.settings.reporter = app.reporter;
  return ApplyExecMode();
}

bool RegisterWatcherClass(InstanceHandle instance) {
  Platform& platform = CurrentPlatform();
  App().instance = instance;
  platform.SHInitExtraControls();
  WindowClass windowClass;
  windowClass.instance = instance;
  windowClass.procedure = WatcherWindowProc;
  windowClass.className = App().options.windowClass;
  return platform.RegisterClassW(windowClass) != 0;
}

int RunProgram(InstanceHandle instance, std::u16string_view commandLine) {
  AppState& app = App();
  app.moduleFileName = CurrentPlatform().GetModuleFileNameW(instance);
  if (!ProcessCommandLine(commandLine)) return kExitNotWatched;
  if (!LoadWatchSettings()) return kExitNotWatched;
  if (!RegisterWatcherClass(instance)) return kExitNotWatched;
  RunWatch();
  return kExitWatched;
}

}  // namespace tolvaren
