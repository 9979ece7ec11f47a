#include "app/run_sequence.h"

#include "config/ini_section.h"
#include "instances/exec_modes.h"
#include "instances/section_lock.h"
#include "options/watch_identity.h"
#include "text/messages.h"
#include "text/text_ops.h"
#include "watch/dry_run.h"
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

// The log named by the options, once they are read (or rejected: the log's
// name is read to the end all the same). The section is known from the
// command line's end even when an option before it was rejected.
void StartLog(RunRecord* run) {
  run->log.SetSection(run->options.execMode == ExecMode::kList ? std::u16string(u"[]")
                                                               : WatchTitle(run->options.section));
  std::u16string path;
  if (!run->options.logFile.empty()) {
    path = FileBesideProgram(SplitPath(run->moduleFileName).folder, run->options.logFile);
  }
  run->log.SetFile(std::move(path));
}

void LogLockMissed(const RunRecord& run, const SectionLock& lock) {
  if (!run.reporter.logging()) return;
  const std::u16string name = SectionLockName(run.options.windowTitle);
  run.reporter.Log(
      lock.error() != 0
          ? messages::FillPlaceholders(
                messages::kLogLockFailed,
                {name, messages::FormatDecimal(static_cast<std::int32_t>(lock.error()))})
          : messages::FillPlaceholders(
                messages::kLogLockTimedOut,
                {name, messages::FormatDecimal(static_cast<std::int32_t>(kSectionLockPatience))}));
}

int RunSteps(RunRecord* run, std::u16string_view commandLine) {
  // Held from before this run looks for its section's watch until its own
  // watch's window exists or it will not watch; every early return lets go.
  SectionLock lock;
  if (!ProcessCommandLine(run, commandLine, &lock)) return kExitNotWatched;
  SectionNotes notes;
  if (!LoadWatchSettings(&run->settings, run->moduleFileName, run->options, run->reporter,
                         &notes)) {
    lock.Release();  // shows the boxes of the load
    return kExitNotWatched;
  }
  if (run->options.execMode == ExecMode::kCheck) {
    ShowDryRun(run->settings, BuildIniPath(run->moduleFileName, run->options.iniFile),
               run->options.windowTitle, run->reporter, notes.warnings);
    return kExitChecked;
  }
  if (!RegisterWatcherClass(run->instance)) {
    lock.Release();
    return kExitNotWatched;
  }
  Watcher& watcher = ProgramWatcher();
  watcher.instance = run->instance;
  watcher.title = run->options.windowTitle;
  watcher.showTask = run->options.showTask;
  watcher.showIcon = run->options.showIcon;
  watcher.log = run->log;
  return RunWatch(run->settings, run->options.notify, run->reporter, &watcher, &lock)
             ? kExitWatched
             : kExitNotWatched;
}

}  // namespace

bool ProcessCommandLine(RunRecord* run, std::u16string_view commandLine, SectionLock* lock) {
  const bool parsed =
      ParseLaunchOptions(&run->options, run->moduleFileName, commandLine, run->reporter);
  StartLog(run);
  if (!parsed) return false;
  if (run->reporter.logging()) {
    run->reporter.Log(DescribeOptions(run->options, run->moduleFileName));
  }
  run->reporter.SetEnabled(run->options.debug);
  // The list of watches names no section, whatever the command line says.
  const bool listing = run->options.execMode == ExecMode::kList;
  run->reporter.SetCaption(
      ReporterCaption(listing ? std::u16string(u"[]") : run->options.windowTitle));
  // Without the lock after the wait: a run must not stay for ever behind
  // another one. It may still close or reset what it finds, but the watch
  // start declines (RunWatch). While the lock is held, boxes wait for its
  // release: a box waits for a person, and nobody may hold up the section.
  if (LocksItsSection(run->options.execMode)) {
    lock->HoldBoxesOf(&run->reporter);
    if (!lock->Acquire(run->options.windowTitle, kSectionLockPatience)) LogLockMissed(*run, *lock);
  }
  const bool goesOn = ApplyExecMode(run->options, run->reporter);
  if (!goesOn) lock->Release();
  return goesOn;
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
  run.reporter.SetLog(&run.log);
  // Kept until the options say where the log goes, then written first.
  run.log.Write(messages::FillPlaceholders(
      messages::kLogStart,
      {run.moduleFileName, u"" TOLVAREN_PROGRAM_VERSION, std::u16string(commandLine)}));
  const int code = RunSteps(&run, commandLine);
  run.log.Write(
      messages::FillPlaceholders(messages::kLogExitCode, {messages::FormatDecimal(code)}));
  return code;
}

}  // namespace tolvaren
