#include "watch/watcher_window.h"

namespace tolvaren {

// Stand-in until the watcher window exists: the platform's ordinary handling.
std::intptr_t WatcherWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
  return CurrentPlatform().DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace tolvaren
