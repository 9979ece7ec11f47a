// Running one of a watch's command lists, command after command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/command_list.h"
#include "text/message_reporter.h"

namespace tolvaren {

// The word of a command that the clipboard's text replaces (letter case
// exact).
inline constexpr std::u16string_view kClipboardPlaceholder = u"%%CLIPBOARD%%";

// Shows the list in a debug box, then handles every command in order; none
// stops the ones after it. Always true.
bool RunCommandList(const CommandList& list, const MessageReporter& reporter);

struct SyncPrefixSplit {
  bool sync = false;
  std::u16string text;  // the command without the prefix
};
// Removes one leading "sync " (any letter case).
SyncPrefixSplit SplitSyncPrefix(std::u16string_view command);

// The clipboard's Unicode text; empty when there is none or the clipboard
// cannot be opened.
std::u16string ReadClipboardText();

// True for "sleep " (any letter case) and a decimal number; the pause in
// milliseconds, a negative number counting as 0 and one beyond the largest
// duration as the largest.
bool ParseSleepCommand(std::u16string_view text, std::uint32_t* milliseconds);

}  // namespace tolvaren
