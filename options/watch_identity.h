// How separate runs name and address a watch: its window's class and title,
// the message that restarts its timeout, and the captions of its boxes. Runs
// find each other only through these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/constants.h"

namespace tolvaren {

// The program's name: the caption of its own boxes and the window class of
// every watcher window.
inline constexpr std::u16string_view kProgramName = u"Tolvaren";

// Other runs send it to a watcher window: restart the timeout.
inline constexpr std::uint32_t WM_WATCH_RESET = win::kWmApp + 1;
// A watch of the same section sends it to a later one it finds: look again
// for an earlier watch of the section, and give way to it.
inline constexpr std::uint32_t WM_WATCH_DUPLICATE = win::kWmApp + 2;

// The watcher window's title: "[" section "]".
std::u16string WatchTitle(std::u16string_view section);

// The section a watcher title names: the title without its first and last
// character; empty for a title shorter than two characters.
std::u16string_view SectionPartOf(std::u16string_view title);

// The caption of a run's diagnostic boxes: "Tolvaren [section]".
std::u16string ReporterCaption(std::u16string_view title);

// The caption of the question that ends a watch from its notify icon.
std::u16string ExitQuestionCaption();

}  // namespace tolvaren
