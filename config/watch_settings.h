// The validated description of one watch, read from its INI section.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/command_list.h"
#include "config/section_entries.h"
#include "platform/platform.h"
#include "text/message_reporter.h"

namespace tolvaren {

// How the trigger is judged. The numbers are stored as they are.
enum class CheckType : std::int32_t {
  kCurrent = 1,  // the state at start decides: exec or onUnmatch
  kChange = 2,   // the trigger must become true while waiting
  kBoth = 3,     // exec at once when it holds, else wait like kChange
};

enum class KeyState : std::int32_t {
  kNone = 0,
  kExists = 1,
  kNotExists = 2,
};

// The registry's own type numbers.
enum class KeyType : std::int32_t {
  kNone = 0,
  kString = 1,
  kBinary = 3,
  kDword = 4,
  kMultiString = 7,
};

// One registry condition; a field counts only while its set flag is true.
struct KeyCondition {
  bool negate = false;
  bool keyNameSet = false;
  std::u16string keyName;  // the registry path as written
  bool keyStateSet = false;
  KeyState keyState = KeyState::kNone;
  bool keyTypeSet = false;
  KeyType keyType = KeyType::kNone;
  bool keyValueSet = false;
  std::u16string keyValue;  // the expected value as written
};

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

// The checks after the last entry, in order; the first that fails is reported.
bool ValidateWatchSettings(const WatchSettings& settings, const MessageReporter& reporter);

}  // namespace tolvaren
