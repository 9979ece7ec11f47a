// The validated description of one watch, read from its INI section.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/command_list.h"
#include "config/section_entries.h"
#include "platform/platform.h"
#include "registry/key_condition.h"
#include "text/message_reporter.h"

namespace tolvaren {

// How the trigger is judged. The numbers are stored as they are.
enum class CheckType : std::int32_t {
  kCurrent = 1,  // the state at start decides: exec or onUnmatch
  kChange = 2,   // the trigger must become true while waiting
  kBoth = 3,     // exec at once when it holds, else wait like kChange
};

// The INI file's word for the check type: "current", "change" or "both".
std::u16string_view CheckTypeWord(CheckType checkType);

inline constexpr std::int32_t kNoTimeout = -1;

struct WatchSettings {
  std::u16string section;  // the section's name, as the run names it
  CheckType checkType = CheckType::kCurrent;
  KeyCondition precondition;
  KeyCondition trigger;
  std::int32_t timeout = kNoTimeout;  // milliseconds; kNoTimeout or > 0
  std::int32_t polling = 50;          // milliseconds; > 0
  bool repeat = false;                // after exec, watch on for the next change
  CommandList exec;
  CommandList onTimeout;
  CommandList onUnmatch;
};

// One entry the settings refuse or pass over: its line, the line as written
// (key=value) and why, a text of text/messages.h.
struct EntryNote {
  std::int32_t line = 0;
  std::u16string entry;
  std::u16string_view reason;
};

// What a section's entries came to besides the settings, in file order.
struct SectionNotes {
  std::vector<EntryNote> problems;           // refused: any of them fails the section
  std::vector<EntryNote> warnings;           // accepted but passed over: nothing changes
  std::vector<std::u16string_view> missing;  // the entries still needed
};

// "行<n>: <line>: <reason>" and "警告 行<n>: <line>: <reason>".
std::u16string ProblemLine(const EntryNote& note);
std::u16string WarningLine(const EntryNote& note);

// Applies every entry in order and then validates the result; false when the
// settings cannot be watched: an entry was refused, or one that is needed
// is missing. Each refused entry and each unknown key is reported in file
// order, then the first missing entry. `notes`, when given, receives all of
// them and the warnings.
bool ApplySectionEntries(WatchSettings* settings, const SectionEntries& entries,
                         const MessageReporter& reporter, SectionNotes* notes = nullptr);

// Reports `message`, a line feed and key=value as written in the file.
void ReportEntryError(const MessageReporter& reporter, std::u16string_view message,
                      std::u16string_view key, std::u16string_view value);

// The polling period as the settings lines show it, followed by " repeat=TRUE"
// for a watch that repeats.
std::u16string PollingText(const WatchSettings& settings);

// The settings in one line of the log: check type, timeout, polling, both
// conditions as written and the sizes of the lists.
std::u16string DescribeSettings(const WatchSettings& settings);

// The texts of the entries a watch needs and the settings lack, in the order
// they are checked: a precondition's state, the trigger's name, its state.
std::vector<std::u16string_view> MissingEntries(const WatchSettings& settings);

}  // namespace tolvaren
