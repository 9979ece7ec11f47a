// The fixed order of one run and its exit codes.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace tolvaren {

inline constexpr int kExitWatched = 0;     // a watch ran, whatever it ran
inline constexpr int kExitNotWatched = 1;  // the run ended before watching

// The body of the entry point: options, instance control, settings, window
// class, watch. `commandLine` is the text after the program's path.
int RunProgram(InstanceHandle instance, std::u16string_view commandLine);

// Options, reporter set-up and instance control; true when the run goes on.
bool ProcessCommandLine(std::u16string_view commandLine);

// Records the instance and registers the watcher window class.
bool RegisterWatcherClass(InstanceHandle instance);

}  // namespace tolvaren
