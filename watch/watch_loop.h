// The decision and polling loop of a watch, on the main thread: it checks the
// precondition once and the trigger at once, and, when the check type asks
// for a change, polls the trigger while the watcher thread stands for the
// watch. It runs at most one command list, unless the watch repeats: then
// each fire runs exec and the watch goes on until it is stopped or times out.
#pragma once

#include <cstdint>

#include "config/watch_settings.h"
#include "text/message_reporter.h"

namespace tolvaren {

// How long the end of a run waits for the watcher thread to finish closing
// its window, after the list has run.
inline constexpr std::uint32_t kWatcherEndPatience = 5000;

class SectionLock;
struct Watcher;

// Watches by `settings`, standing for the watch through `watcher` (whose
// instance, title and show flags the caller has filled in; the record must
// outlive the watcher thread), and runs the list the watch ends with. With
// `notify`, the registry's change notifications wake the wait as well,
// where the platform has them. Lets go
// of `lock` before any list runs, and once the watcher window exists (or will
// not). A run that tried `lock` and did not get it runs what its first test
// decides but starts no watch, also when a watch that repeats would open its
// window after an exec at once. False when no watch ran: the lock was missed,
// the watcher thread or window could not be created, or the watch gave way to
// an earlier watch of its section.
bool RunWatch(const WatchSettings& settings, bool notify, const MessageReporter& reporter,
              Watcher* watcher, SectionLock* lock);

}  // namespace tolvaren
