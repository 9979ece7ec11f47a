// The watcher thread of a waiting watch: a hidden popup window that other runs
// find by class and title, an optional notify icon that lets the user end the
// watch, and a one-shot timeout timer. Whatever closes the window ends the
// thread, and the end of the thread is how the watch loop learns the watch is
// over.
#pragma once

#include <cstdint>

#include "platform/constants.h"
#include "platform/platform.h"

namespace tolvaren {

// The program's own window messages; other runs send them.
inline constexpr std::uint32_t WM_WATCH_RESET = win::kWmApp + 1;  // restart the timeout
inline constexpr std::uint32_t WM_WATCH_NOTIFY = 2023;            // the notify icon's callback
inline constexpr std::uint16_t ID_WATCH_CLOSE = 40000;            // WM_COMMAND: end the watch

inline constexpr std::uint32_t kNotifyIconId = 2023;
inline constexpr std::uint16_t kNotifyIconResource = 101;
inline constexpr std::uint16_t kAcceleratorTable = 2;
// The exit question holds at most this many characters.
inline constexpr std::size_t kExitQuestionLimit = 255;

class SectionLock;

// How long the start of a watch waits for its window before it lets go of
// the section's lock anyway. Creating it takes 50 to 200 ms under Wine.
inline constexpr std::uint32_t kWatcherReadyPatience = 10000;

// Main thread. Starts the watcher thread and lets go of `lock` once the
// thread has published its window, or will not.
void StartWatcher(SectionLock* lock);
// Asks the watcher window to close; a window that does not exist yet closes
// itself as soon as it does.
void StopWatcher();
// Waits at most `milliseconds` for the watcher thread to end, then gives up
// its handle.
void ReleaseWatcher(std::uint32_t milliseconds);

// Watcher thread.
std::uint32_t WatcherThreadMain(void* parameter);
std::intptr_t WatcherWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam);
void AddNotifyIcon();
void StartTimeoutTimer();
void StopTimeoutTimer();
void SendToBottom(WindowHandle window);

// The timer's own thread.
void OnTimeoutElapsed(std::uint32_t timerId);

}  // namespace tolvaren
