#include "config/watch_settings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/constants.h"
#include "registry/value_text.h"
#include "text/messages.h"
#include "text/numbers.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

constexpr std::array<Word<CheckType>, 3> kCheckTypeWords = {{
    {u"current", CheckType::kCurrent},
    {u"change", CheckType::kChange},
    {u"both", CheckType::kBoth},
}};
constexpr std::array<Word<bool>, 2> kFlagWords = {{{u"TRUE", true}, {u"FALSE", false}}};
constexpr std::array<Word<KeyState>, 2> kKeyStateWords = {{
    {u"exists", KeyState::kExists},
    {u"not_exists", KeyState::kNotExists},
}};
// Each type by its own word and by reg.exe's, any letter case for both.
constexpr std::array<Word<KeyType>, 12> kKeyTypeWords = {{
    {u"BINARY", KeyType::kBinary},
    {u"DWORD", KeyType::kDword},
    {u"STRING", KeyType::kString},
    {u"MULTI_STRING", KeyType::kMultiString},
    {u"EXPAND_STRING", KeyType::kExpandString},
    {u"QWORD", KeyType::kQword},
    {u"REG_BINARY", KeyType::kBinary},
    {u"REG_DWORD", KeyType::kDword},
    {u"REG_SZ", KeyType::kString},
    {u"REG_MULTI_SZ", KeyType::kMultiString},
    {u"REG_EXPAND_SZ", KeyType::kExpandString},
    {u"REG_QWORD", KeyType::kQword},
}};

constexpr std::u16string_view kInfinite = u"infinite";
constexpr std::u16string_view kMinusOne = u"-1";
constexpr std::u16string_view kAccepted;

// Each handler gives the reason it refuses the entry, or nothing. A refused
// entry fails the section; it still counts as not given, so that the
// messages for missing entries stay as they are.
template <typename T, std::size_t N>
std::u16string_view ApplyWord(const std::array<Word<T>, N>& words, std::u16string_view value,
                              T* meaning) {
  return FindWord(words, value, meaning) ? kAccepted : messages::kReasonUnknownWord;
}

// The assignment parses the path (and below, reads the value for each key
// type) once, here, so that no poll reads a text again. A path that names no
// value is refused: read as an absent value, a typo would fire a not_exists
// watch at once.
std::u16string_view ApplyKeyName(KeyCondition* condition, const SectionEntry& entry) {
  condition->keyName = entry.value;
  condition->keyNameSet = true;
  return condition->keyName.parsed() ? kAccepted : messages::kReasonNotValuePath;
}

// An unaccepted state or type clears its flag, so that a later bad entry is
// never covered by an earlier good one.
std::u16string_view ApplyKeyState(KeyCondition* condition, const SectionEntry& entry) {
  condition->keyStateSet = FindWord(kKeyStateWords, entry.value, &condition->keyState);
  return condition->keyStateSet ? kAccepted : messages::kReasonUnknownWord;
}

std::u16string_view ApplyKeyType(KeyCondition* condition, const SectionEntry& entry) {
  condition->keyTypeSet = FindWord(kKeyTypeWords, entry.value, &condition->keyType);
  return condition->keyTypeSet ? kAccepted : messages::kReasonUnknownType;
}

std::u16string_view ApplyKeyValue(KeyCondition* condition, const SectionEntry& entry) {
  condition->keyValue = entry.value;
  condition->keyValueSet = true;
  return kAccepted;
}

std::u16string_view ApplyKeyCompare(KeyCondition* condition, const SectionEntry& entry) {
  condition->keyCompareSet = ReadCompareWord(entry.value, &condition->keyCompare);
  return condition->keyCompareSet ? kAccepted : messages::kReasonUnknownWord;
}

// Read for both number types now; whether it fits the key type is seen once
// every entry is in.
std::u16string_view ApplyKeyMask(KeyCondition* condition, const SectionEntry& entry) {
  condition->keyMask = entry.value;
  condition->keyMaskSet = true;
  return kAccepted;
}

std::u16string_view DurationRefusal(DurationReading reading) {
  return reading == DurationReading::kNoNumber ? messages::kReasonNotDuration
                                               : messages::kReasonOutOfRange;
}

std::u16string_view ApplyTimeout(WatchSettings* settings, const SectionEntry& entry) {
  const std::u16string_view word = TrimBlanks(entry.value);
  if (EqualsNoCase(word, kInfinite) || word == kMinusOne) {
    settings->timeout = kNoTimeout;
    return kAccepted;
  }
  std::int32_t milliseconds = 0;
  const DurationReading reading = ReadDuration(entry.value, &milliseconds);
  if (reading != DurationReading::kMilliseconds) return DurationRefusal(reading);
  settings->timeout = milliseconds;
  return kAccepted;
}

std::u16string_view ApplyPolling(WatchSettings* settings, const SectionEntry& entry) {
  std::int32_t milliseconds = 0;
  const DurationReading reading = ReadDuration(entry.value, &milliseconds);
  if (reading != DurationReading::kMilliseconds) return DurationRefusal(reading);
  settings->polling = milliseconds;
  return kAccepted;
}

using EntryHandler = std::u16string_view (*)(WatchSettings* settings, const SectionEntry& entry);

struct KeyRow {
  std::u16string_view key;
  EntryHandler apply;
  bool command = false;  // each entry adds one; the others, given twice, keep the last
};

// The first row whose key matches applies.
constexpr std::array<KeyRow, 21> kKeyRows = {{
    {u"checkType",
     [](WatchSettings* s, const SectionEntry& e) {
       return ApplyWord(kCheckTypeWords, e.value, &s->checkType);
     }},
    {u"precondNegate",
     [](WatchSettings* s, const SectionEntry& e) {
       return ApplyWord(kFlagWords, e.value, &s->precondition.negate);
     }},
    {u"precondKeyName",
     [](WatchSettings* s, const SectionEntry& e) { return ApplyKeyName(&s->precondition, e); }},
    {u"precondKeyState",
     [](WatchSettings* s, const SectionEntry& e) { return ApplyKeyState(&s->precondition, e); }},
    {u"precondKeyType",
     [](WatchSettings* s, const SectionEntry& e) { return ApplyKeyType(&s->precondition, e); }},
    {u"precondKeyValue",
     [](WatchSettings* s, const SectionEntry& e) { return ApplyKeyValue(&s->precondition, e); }},
    {u"precondKeyCompare",
     [](WatchSettings* s, const SectionEntry& e) { return ApplyKeyCompare(&s->precondition, e); }},
    {u"precondKeyMask",
     [](WatchSettings* s, const SectionEntry& e) { return ApplyKeyMask(&s->precondition, e); }},
    {u"triggerNegate",
     [](WatchSettings* s, const SectionEntry& e) {
       return ApplyWord(kFlagWords, e.value, &s->trigger.negate);
     }},
    {u"triggerKeyName",
     [](WatchSettings* s, const SectionEntry& e) { return ApplyKeyName(&s->trigger, e); }},
    {u"triggerKeyState",
     [](WatchSettings* s, const SectionEntry& e) { return ApplyKeyState(&s->trigger, e); }},
    {u"triggerKeyType",
     [](WatchSettings* s, const SectionEntry& e) { return ApplyKeyType(&s->trigger, e); }},
    {u"triggerKeyValue",
     [](WatchSettings* s, const SectionEntry& e) { return ApplyKeyValue(&s->trigger, e); }},
    {u"triggerKeyCompare",
     [](WatchSettings* s, const SectionEntry& e) { return ApplyKeyCompare(&s->trigger, e); }},
    {u"triggerKeyMask",
     [](WatchSettings* s, const SectionEntry& e) { return ApplyKeyMask(&s->trigger, e); }},
    {u"timeout", ApplyTimeout},
    {u"polling", ApplyPolling},
    {u"repeat", [](WatchSettings* s,
                   const SectionEntry& e) { return ApplyWord(kFlagWords, e.value, &s->repeat); }},
    {u"exec",
     [](WatchSettings* s, const SectionEntry& e) {
       s->exec.push_back(e.value);
       return kAccepted;
     },
     true},
    {u"onTimeout",
     [](WatchSettings* s, const SectionEntry& e) {
       s->onTimeout.push_back(e.value);
       return kAccepted;
     },
     true},
    {u"onUnmatch",
     [](WatchSettings* s, const SectionEntry& e) {
       s->onUnmatch.push_back(e.value);
       return kAccepted;
     },
     true},
}};

// The rows of one condition's keys in kKeyRows.
struct ConditionRows {
  std::size_t state, type, value, compare, mask;
};
constexpr std::size_t RowOf(std::u16string_view key) {
  std::size_t row = 0;
  while (row < kKeyRows.size() && kKeyRows[row].key != key) ++row;
  return row;
}
constexpr ConditionRows kPreconditionRows = {RowOf(u"precondKeyState"), RowOf(u"precondKeyType"),
                                             RowOf(u"precondKeyValue"), RowOf(u"precondKeyCompare"),
                                             RowOf(u"precondKeyMask")};
constexpr ConditionRows kTriggerRows = {RowOf(u"triggerKeyState"), RowOf(u"triggerKeyType"),
                                        RowOf(u"triggerKeyValue"), RowOf(u"triggerKeyCompare"),
                                        RowOf(u"triggerKeyMask")};
constexpr bool NamesRows(const ConditionRows& rows) {
  for (std::size_t row : {rows.state, rows.type, rows.value, rows.compare, rows.mask}) {
    if (row >= kKeyRows.size()) return false;
  }
  return true;
}
static_assert(NamesRows(kPreconditionRows) && NamesRows(kTriggerRows));

constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

// An entry by its index in the section, and what became of it.
struct Finding {
  std::size_t entry;
  std::u16string_view reason;
};

bool EarlierEntry(const Finding& a, const Finding& b) { return a.entry < b.entry; }

// What the entries came to, kept by index until they are reported in order.
struct Findings {
  std::vector<Finding> problems;
  std::vector<Finding> warnings;
  std::vector<std::size_t> unknownKeys;
  // For each row, the last entry that was accepted, and whether one was
  // refused.
  std::array<std::size_t, kKeyRows.size()> lastAccepted;
  std::array<bool, kKeyRows.size()> refused{};
};

void ApplyEntry(WatchSettings* settings, const SectionEntries& entries, std::size_t index,
                Findings* findings) {
  const SectionEntry& entry = entries[index];
  // Windows' own INI reader ignores blanks between a key and its "=".
  const std::u16string_view key = TrimBlanksRight(entry.key);
  for (std::size_t row = 0; row < kKeyRows.size(); ++row) {
    if (!EqualsNoCase(key, kKeyRows[row].key)) continue;
    std::size_t& last = findings->lastAccepted[row];
    if (!kKeyRows[row].command && last != kNoEntry) {
      findings->warnings.push_back({last, messages::kReasonRepeated});
    }
    const std::u16string_view reason = kKeyRows[row].apply(settings, entry);
    if (reason.empty()) {
      last = index;
    } else {
      last = kNoEntry;
      findings->refused[row] = true;
      findings->problems.push_back({index, reason});
    }
    return;
  }
  findings->unknownKeys.push_back(index);
  findings->warnings.push_back({index, messages::kReasonUnknownKey});
}

// A compare or mask compares a value of a type: without both it means
// nothing, and it must fit the type. A refused type was reported for itself.
void CheckCompareAndMask(const KeyCondition& condition, const ConditionRows& rows,
                         Findings* findings) {
  if (findings->refused[rows.type]) return;
  const bool complete = condition.keyTypeSet && condition.keyValueSet;
  if (condition.keyCompareSet) {
    std::u16string_view reason;
    if (!complete) {
      reason = messages::kReasonNoTypeOrValue;
    } else if (!CompareFitsType(condition.keyCompare, condition.keyType)) {
      reason = messages::kReasonCompareNotForType;
    }
    if (!reason.empty()) {
      findings->problems.push_back({findings->lastAccepted[rows.compare], reason});
    }
  }
  if (condition.keyMaskSet) {
    std::u16string_view reason;
    if (!complete) {
      reason = messages::kReasonNoTypeOrValue;
    } else if (condition.keyType == KeyType::kDword) {
      if (!condition.keyMask.hasDword()) reason = messages::kReasonNotDword;
    } else if (condition.keyType == KeyType::kQword) {
      if (!condition.keyMask.hasQword()) reason = messages::kReasonNotQword;
    } else {
      reason = messages::kReasonMaskNotForType;
    }
    if (!reason.empty()) findings->problems.push_back({findings->lastAccepted[rows.mask], reason});
  }
}

// Type, value and state, seen together once every entry is in: the file may
// give them in any order. A value is refused when it is no value of its
// type, or has none (a refused type is reported once, for itself); what a
// condition never looks at is a warning.
void CheckCondition(const KeyCondition& condition, const ConditionRows& rows, bool used,
                    Findings* findings) {
  const auto warn = [findings](std::size_t row, std::u16string_view reason) {
    if (findings->lastAccepted[row] != kNoEntry) {
      findings->warnings.push_back({findings->lastAccepted[row], reason});
    }
  };
  if (!used) {
    for (std::size_t row : {rows.state, rows.type, rows.value, rows.compare, rows.mask}) {
      warn(row, messages::kReasonNoPrecondName);
    }
    return;
  }
  if (condition.keyStateSet && condition.keyState == KeyState::kNotExists) {
    for (std::size_t row : {rows.type, rows.value, rows.compare, rows.mask}) {
      warn(row, messages::kReasonWithNotExists);
    }
    return;
  }
  CheckCompareAndMask(condition, rows, findings);
  if (!condition.keyValueSet) return;
  std::u16string_view reason;
  if (condition.keyTypeSet) {
    reason = ValueRefusal(condition.keyType, condition.keyValue);
    // "contains" looks for one string among a list's.
    if (reason.empty() && condition.keyType == KeyType::kMultiString && condition.keyCompareSet &&
        condition.keyCompare == KeyCompare::kContains && condition.keyValue.strings().size() != 1) {
      reason = messages::kReasonNotOneString;
    }
  } else if (!findings->refused[rows.type]) {
    reason = messages::kReasonNoType;
  }
  if (!reason.empty()) findings->problems.push_back({findings->lastAccepted[rows.value], reason});
}

std::u16string EntryText(const SectionEntry& entry) {
  std::u16string text = entry.key;
  text += u'=';
  text += entry.value;
  return text;
}

std::vector<EntryNote> Notes(const SectionEntries& entries, const std::vector<Finding>& found) {
  std::vector<EntryNote> notes;
  notes.reserve(found.size());
  for (const Finding& finding : found) {
    const SectionEntry& entry = entries[finding.entry];
    notes.push_back({entry.line, EntryText(entry), finding.reason});
  }
  return notes;
}

std::u16string NoteLine(std::u16string_view format, const EntryNote& note) {
  return messages::FillPlaceholders(format,
                                    {messages::FormatDecimal(note.line), note.entry, note.reason});
}

}  // namespace

std::u16string_view CheckTypeWord(CheckType checkType) {
  for (const Word<CheckType>& word : kCheckTypeWords) {
    if (word.meaning == checkType) return word.word;
  }
  return std::u16string_view();
}

void ReportEntryError(const MessageReporter& reporter, std::u16string_view message,
                      std::u16string_view key, std::u16string_view value) {
  std::u16string text(message);
  text += u'\n';
  text += key;
  text += u'=';
  text += value;
  reporter.Report(text, win::kMbOk);
}

std::vector<std::u16string_view> MissingEntries(const WatchSettings& settings) {
  std::vector<std::u16string_view> missing;
  if (settings.precondition.keyNameSet && !settings.precondition.keyStateSet) {
    missing.push_back(messages::kPrecondStateMissing);
  }
  if (!settings.trigger.keyNameSet) missing.push_back(messages::kTriggerNameMissing);
  if (!settings.trigger.keyStateSet) missing.push_back(messages::kTriggerStateMissing);
  return missing;
}

std::u16string ProblemLine(const EntryNote& note) {
  return NoteLine(messages::kCheckProblem, note);
}

std::u16string WarningLine(const EntryNote& note) {
  return NoteLine(messages::kCheckWarning, note);
}

std::u16string PollingText(const WatchSettings& settings) {
  std::u16string text = messages::FormatDecimal(settings.polling);
  // Shown only when set, so that the line of a watch without it stays as it was.
  if (settings.repeat) text += messages::kRepeatShown;
  return text;
}

std::u16string DescribeSettings(const WatchSettings& settings) {
  using messages::FormatDecimal;
  const auto count = [](const CommandList& list) {
    return FormatDecimal(static_cast<std::int32_t>(list.size()));
  };
  return messages::FillPlaceholders(
      messages::kLogSettings,
      {WordFor(kCheckTypeWords, settings.checkType),
       settings.timeout == kNoTimeout ? std::u16string(kInfinite) : FormatDecimal(settings.timeout),
       PollingText(settings),
       settings.precondition.keyNameSet ? DescribeCondition(settings.precondition)
                                        : std::u16string(messages::kLogNone),
       DescribeCondition(settings.trigger), count(settings.exec), count(settings.onTimeout),
       count(settings.onUnmatch)});
}

bool ApplySectionEntries(WatchSettings* settings, const SectionEntries& entries,
                         const MessageReporter& reporter, SectionNotes* notes) {
  Findings findings;
  findings.lastAccepted.fill(kNoEntry);
  for (std::size_t i = 0; i < entries.size(); ++i) ApplyEntry(settings, entries, i, &findings);
  CheckCondition(settings->precondition, kPreconditionRows, settings->precondition.keyNameSet,
                 &findings);
  CheckCondition(settings->trigger, kTriggerRows, true, &findings);
  // Each entry has one finding at most, so the order is the file's. (A
  // plain sort: it takes no buffer.)
  std::sort(findings.problems.begin(), findings.problems.end(), EarlierEntry);
  std::sort(findings.warnings.begin(), findings.warnings.end(), EarlierEntry);

  // The refused entries and the unknown keys, each in its box, in file order.
  std::vector<EntryNote> problems = Notes(entries, findings.problems);
  std::size_t unknown = 0;
  for (std::size_t problem = 0; problem <= findings.problems.size(); ++problem) {
    const std::size_t until =
        problem < findings.problems.size() ? findings.problems[problem].entry : entries.size();
    for (; unknown < findings.unknownKeys.size() && findings.unknownKeys[unknown] < until;
         ++unknown) {
      const SectionEntry& entry = entries[findings.unknownKeys[unknown]];
      ReportEntryError(reporter, messages::kBadKeyName, entry.key, entry.value);
    }
    if (problem == findings.problems.size()) break;
    const SectionEntry& entry = entries[findings.problems[problem].entry];
    ReportEntryError(reporter, messages::kBadKeyValue, entry.key, entry.value);
    if (reporter.logging()) reporter.Log(ProblemLine(problems[problem]));
  }

  std::vector<std::u16string_view> missing = MissingEntries(*settings);
  if (!missing.empty()) reporter.Report(std::u16string(missing.front()), win::kMbOk);
  const bool valid = problems.empty() && missing.empty();
  std::vector<EntryNote> warnings;
  if (valid && (notes != nullptr || reporter.logging())) {
    warnings = Notes(entries, findings.warnings);
    if (reporter.logging()) {
      for (const EntryNote& warning : warnings) reporter.Log(WarningLine(warning));
    }
  }
  if (notes != nullptr) {
    notes->problems = std::move(problems);
    notes->warnings = std::move(warnings);
    notes->missing = std::move(missing);
  }
  return valid;
}

}  // namespace tolvaren
