// The hidden window that stands for a running watch.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace tolvaren {

std::intptr_t WatcherWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam);

}  // namespace tolvaren
