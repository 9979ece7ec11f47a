#include "app/run_sequence.h"

#include "config/ini_section.h"
#include "instances/exec_modes.h"
#include "instances/section_lock.h"
#include "options/watch_identity.h"
#include "watch/watch_loop.h"
#include "watch/watcher.h"

namespace tolvaren {
namespace {

// Never destroyed: a watcher thread that did not end in time may still read
// it while the process ends.
Watcher& ProgramWatcher() {
  static Watcher* const watcher = new Watcher;
  return *watcher;
}

}  // namespace

bool ProcessCommandLine(RunRecord* run, std::u16string_view commandLine, SectionLock* lock) {
  if (!ParseLaunchOptions(&run->options, run->moduleFileName, commandLine, run->reporter)) {
    return false;
  }
  run->reporter.SetEnabled(run->options.debug);
  run->reporter.SetCaption(ReporterCaption(run->options.windowTitle));
  // Without the lock after the wait: a run must not stay for ever behind
  // another one.
  if (LocksItsSection(run->options.execMode)) {
    lock->Acquire(run->options.windowTitle, kSectionLockPatience);
  }
  return ApplyExecMode(run->options, run->reporter);
}

bool RegisterWatcherClass(InstanceHandle instance) {
  Platform& platform = CurrentPlatform();
  platform.SHInitExtraControls();
  WindowClass windowClass;
  windowClass.instance = instance;
  windowClass.procedure = WatcherWindowProc;
  windowClass.className = std::u16string(kProgramName);
  return platform.RegisterClassW(windowClass) != 0;
}

int RunProgram(InstanceHandle instance, std::u16string_view commandLine) {
  RunRecord run;
  run.instance = instance;
  run.moduleFileName = CurrentPlatform().GetModuleFileNameW(instance);
  // Held from before this run looks for its section's watch until its own
  // watch's window exists or it will not watch; every early return lets go.
  SectionLock lock;
  if (!ProcessCommandLine(&run, commandLine, &lock)) return kExitNotWatched;
  if (!LoadWatchSettings(&run.settings, run.moduleFileName, run.options, run.reporter)) {
    return kExitNotWatched;
  }
  if (!RegisterWatcherClass(instance)) return kExitNotWatched;
  Watcher& watcher = ProgramWatcher();
  watcher.instance = instance;
  watcher.title = run.options.windowTitle;
  watcher.showTask = run.options.showTask;
  watcher.showIcon = run.options.showIcon;
  return RunWatch(run.settings, run.options.notify, run.reporter, &watcher, &lock)
             ? kExitWatched
             : kExitNotWatched;
}

}  // namespace tolvaren
