// The decision and polling loop of a watch, on the main thread: it checks the
// precondition once and the trigger at once, and, when the check type asks
// for a change, polls the trigger while the watcher thread stands for the
// watch. It runs at most one command list.
#pragma once

#include <cstdint>

namespace tolvaren {

// How long the end of a run waits for the watcher thread to finish closing
// its window, after the list has run.
inline constexpr std::uint32_t kWatcherEndPatience = 5000;

class SectionLock;

// Lets go of `lock` before any list runs, and once the watcher window exists
// (or will not).
void RunWatch(SectionLock* lock);

}  // namespace tolvaren
