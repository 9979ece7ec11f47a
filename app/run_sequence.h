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

class SectionLock;

// Options, reporter set-up and instance control; true when the run goes on.
// The modes that look for this section's watch first take `lock`, which the
// caller keeps (held when the run goes on to watch) and lets go of.
bool ProcessCommandLine(std::u16string_view commandLine, SectionLock* lock);

// Records the instance and registers the watcher window class.
bool RegisterWatcherClass(InstanceHandle instance);

}  // namespace tolvaren
