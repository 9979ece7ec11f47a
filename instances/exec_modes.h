// What a run does to the watches that already run, by its exec mode. Running
// watches are found by their watcher windows: class `Tolvaren`, title
// "[" section "]".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "options/launch_options.h"
#include "platform/platform.h"
#include "text/message_reporter.h"

namespace tolvaren {

// True when no watch needs acting on and this run goes on to load its
// settings and watch (CHECK: to test them, acting on nothing); false when the
// request is settled and the run ends. LIST shows the running watches' titles
// in an always-shown box and ends the run.
bool ApplyExecMode(const LaunchOptions& options, const MessageReporter& reporter);

// The modes that look for this run's own section's watch, and so take the
// section's lock first (section_lock.h).
bool LocksItsSection(ExecMode mode);

// How long a control message waits for a watch's answer. A watch answers at
// once (its thread does nothing but wait for messages); this bounds what one
// window that stopped reading its messages costs, and the system gives up at
// once on a window it already considers hung.
inline constexpr std::uint32_t kControlMessagePatience = 3000;

// One run's instance control: what it asks, and how many messages it sent.
struct ControlRequest {
  const LaunchOptions& options;
  const MessageReporter& reporter;
  std::int32_t sent = 0;
};

// Enumeration callbacks: close, or restart the timeout of, the watcher windows
// that the exec mode and section of the request at `parameter` (a
// `ControlRequest*`) select, each logged. Always continue.
bool CloseMatchingWatches(WindowHandle window, std::intptr_t parameter);
bool ResetMatchingWatches(WindowHandle window, std::intptr_t parameter);

}  // namespace tolvaren
