#include "app/run_sequence.h"

#include "app/app_state.h"
#include "app/program.h"
#include "config/ini_section.h"
#include "instances/exec_modes.h"
#include "instances/section_lock.h"
#include "watch/watch_loop.h"
#include "watch/watcher.h"

namespace tolvaren {

bool ProcessCommandLine(std::u16string_view commandLine, SectionLock* lock) {
  AppState& app = App();
  if (!ParseLaunchOptions(&app.options, kProgramName, app.moduleFileName, commandLine)) {
    return false;
  }
  app.reporter.SetEnabled(app.options.debug);
  app.reporter.SetCaption(app.options.windowClass + u" " + app.options.windowTitle);
  app.settings.reporter = app.reporter;
  // Without the lock after the wait: a run must not stay for ever behind
  // another one.
  if (LocksItsSection(app.options.execMode)) {
    lock->Acquire(app.options.windowTitle, kSectionLockPatience);
  }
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
  // Held from before this run looks for its section's watch until its own
  // watch's window exists or it will not watch; every early return lets go.
  SectionLock lock;
  if (!ProcessCommandLine(commandLine, &lock)) return kExitNotWatched;
  if (!LoadWatchSettings()) return kExitNotWatched;
  if (!RegisterWatcherClass(instance)) return kExitNotWatched;
  RunWatch(&lock);
  return kExitWatched;
}

}  // namespace tolvaren
