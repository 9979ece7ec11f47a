#pragma once

#include <string_view>

namespace tolvaren {

// The program's name: the caption of its own boxes and the window class of
// every watcher window, through which separate runs find each other.
inline constexpr std::u16string_view kProgramName = u"Tolvaren";

// The word of a command that the clipboard's text replaces (letter case
// exact).
inline constexpr std::u16string_view kClipboardPlaceholder = u"%%CLIPBOARD%%";

}  // namespace tolvaren
