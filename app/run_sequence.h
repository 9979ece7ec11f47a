// The fixed order of one run and its exit codes.
#pragma once

#include <string>
#include <string_view>

#include "config/watch_settings.h"
#include "options/launch_options.h"
#include "platform/platform.h"
#include "text/message_reporter.h"
#include "text/run_log.h"

namespace tolvaren {

inline constexpr int kExitWatched = 0;     // a watch ran, whatever it ran
inline constexpr int kExitNotWatched = 1;  // the run ended before watching
inline constexpr int kExitChecked = 0;     // a dry run of a valid section

// What one run works from, filled in order by its steps.
struct RunRecord {
  InstanceHandle instance{};
  std::u16string moduleFileName;  // the running executable's full path
  LaunchOptions options;
  RunLog log;                // set from the options; the reporter writes to it
  MessageReporter reporter;  // configured from the options
  WatchSettings settings;
};

// The body of the entry point: options, instance control, settings, window
// class, watch. `commandLine` is the text after the program's path.
int RunProgram(InstanceHandle instance, std::u16string_view commandLine);

class SectionLock;

// Options, reporter and log set-up, and instance control; true when the run
// goes on.
// The modes that look for this section's watch first take `lock`, which the
// caller keeps (held when the run goes on to watch) and lets go of.
bool ProcessCommandLine(RunRecord* run, std::u16string_view commandLine, SectionLock* lock);

// Registers the watcher window class.
bool RegisterWatcherClass(InstanceHandle instance);

}  // namespace tolvaren
