// Running one of a watch's command lists, command after command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/command_list.h"
#include "registry/registry_probe.h"
#include "text/message_reporter.h"

namespace tolvaren {

// The word of a command that the clipboard's text replaces (letter case
// exact).
inline constexpr std::u16string_view kClipboardPlaceholder = u"%%CLIPBOARD%%";
// The words that tell a command why it runs, pasted as the clipboard's text
// is: exactly written, each occurrence once, nothing pasted searched again.
inline constexpr std::u16string_view kValuePlaceholder = u"%%VALUE%%";
inline constexpr std::u16string_view kSectionPlaceholder = u"%%SECTION%%";
inline constexpr std::u16string_view kListPlaceholder = u"%%LIST%%";

// Why a list runs. The value is turned into text only for a command that
// holds %%VALUE%%, and once for the list.
struct ListContext {
  std::u16string_view section;
  std::u16string_view list;  // "exec", "onTimeout" or "onUnmatch"
  // The trigger as read when the list was chosen; none: it was not read.
  const ValueSnapshot* value = nullptr;
};

// Shows the list in a debug box, then handles every command in order; none
// stops the ones after it. Always true.
bool RunCommandList(const CommandList& list, const MessageReporter& reporter,
                    const ListContext& context = ListContext());

// `text` with every placeholder it holds replaced, in one pass from the
// front: %%CLIPBOARD%% by `clipboard`, %%VALUE%% by `value`, %%SECTION%% and
// %%LIST%% by the context's.
std::u16string PastePlaceholders(std::u16string_view text, std::u16string_view clipboard,
                                 std::u16string_view value, const ListContext& context);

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
