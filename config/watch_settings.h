// The validated description of one watch, read from its INI section.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
  CheckType checkType = CheckType::kCurrent;
  KeyCondition precondition;
  KeyCondition trigger;
  std::int32_t timeout = kNoTimeout;  // milliseconds; kNoTimeout or > 0
  std::int32_t polling = 50;          // milliseconds; > 0
  CommandList exec;
  CommandList onTimeout;
  CommandList onUnmatch;
};

// Applies every entry in order (reporting the ones it cannot use) and then
// validates the result; false when the settings cannot be watched.
bool ApplySectionEntries(WatchSettings* settings, const SectionEntries& entries,
                         const MessageReporter& reporter);

// Reports `message`, a line feed and key=value as written in the file.
void ReportEntryError(const MessageReporter& reporter, std::u16string_view message,
                      std::u16string_view key, std::u16string_view value);

// The settings in one line of the log: check type, timeout, polling, both
// conditions as written and the sizes of the lists.
std::u16string DescribeSettings(const WatchSettings& settings);

// The checks after the last entry, in order; the first that fails is reported.
// Last, a key name that names no value fails; its entry was reported.
bool ValidateWatchSettings(const WatchSettings& settings, const MessageReporter& reporter);

}  // namespace tolvaren
