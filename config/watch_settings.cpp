#include "config/watch_settings.h"

#include <array>
#include <cstdint>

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

// A "%ld" reading: white space, an optional sign, digits, the rest ignored.
// A number beyond 32 bits is none.
bool ReadNumber(std::u16string_view value, std::int32_t* number) {
  std::int64_t wide = 0;
  if (!ReadDecimal(value, DecimalRange::kSigned, &wide)) return false;
  *number = static_cast<std::int32_t>(wide);
  return true;
}

void ReportBadValue(const MessageReporter& reporter, const SectionEntry& entry) {
  ReportEntryError(reporter, messages::kBadKeyValue, entry.key, entry.value);
}

// A value passed over without a box, as a word it does not know always
// was; the log still says so.
void LogIgnoredValue(const MessageReporter& reporter, const SectionEntry& entry) {
  if (!reporter.logging()) return;
  std::u16string text(messages::kLogIgnoredValue);
  text += entry.key;
  text += u'=';
  text += entry.value;
  reporter.Log(text);
}

void ApplyNegate(const MessageReporter& reporter, KeyCondition* condition,
                 const SectionEntry& entry) {
  if (!FindWord(kFlagWords, entry.value, &condition->negate)) LogIgnoredValue(reporter, entry);
}

// The assignment parses the path (and below, reads the value for each key
// type) once, here, so that no poll reads a text again. A path that names no
// value is reported here and fails the validation: read as an absent value,
// a typo would fire a not_exists watch at once.
void ApplyKeyName(const MessageReporter& reporter, KeyCondition* condition,
                  const SectionEntry& entry) {
  condition->keyName = entry.value;
  condition->keyNameSet = true;
  if (!condition->keyName.parsed()) ReportBadValue(reporter, entry);
}

bool NamesNoValue(const KeyCondition& condition) {
  return condition.keyNameSet && !condition.keyName.parsed();
}

// An unaccepted state or type clears its flag, so that a later bad entry is
// never covered by an earlier good one.
void ApplyKeyState(const MessageReporter& reporter, KeyCondition* condition,
                   const SectionEntry& entry) {
  condition->keyStateSet = FindWord(kKeyStateWords, entry.value, &condition->keyState);
  if (!condition->keyStateSet) ReportBadValue(reporter, entry);
}

void ApplyKeyType(const MessageReporter& reporter, KeyCondition* condition,
                  const SectionEntry& entry) {
  condition->keyTypeSet = FindWord(kKeyTypeWords, entry.value, &condition->keyType);
  if (!condition->keyTypeSet) ReportBadValue(reporter, entry);
}

void ApplyKeyValue(KeyCondition* condition, const SectionEntry& entry) {
  condition->keyValue = entry.value;
  condition->keyValueSet = true;
}

void ApplyTimeout(WatchSettings* settings, const SectionEntry& entry,
                  const MessageReporter& reporter) {
  std::int32_t number = 0;
  if (EqualsNoCase(entry.value, kInfinite)) {
    settings->timeout = kNoTimeout;
  } else if (ReadNumber(entry.value, &number) && (number > 0 || number == kNoTimeout)) {
    settings->timeout = number;
  } else {
    ReportBadValue(reporter, entry);
  }
}

void ApplyPolling(WatchSettings* settings, const SectionEntry& entry,
                  const MessageReporter& reporter) {
  std::int32_t number = 0;
  if (ReadNumber(entry.value, &number) && number > 0) {
    settings->polling = number;
  } else {
    ReportBadValue(reporter, entry);
  }
}

using EntryHandler = void (*)(WatchSettings* settings, const SectionEntry& entry,
                              const MessageReporter& reporter);

struct KeyRow {
  std::u16string_view key;
  EntryHandler apply;
};

// The first row whose key matches applies.
constexpr std::array<KeyRow, 16> kKeyRows = {{
    {u"checkType",
     [](WatchSettings* s, const SectionEntry& e, const MessageReporter& r) {
       if (!FindWord(kCheckTypeWords, e.value, &s->checkType)) LogIgnoredValue(r, e);
     }},
    {u"precondNegate", [](WatchSettings* s, const SectionEntry& e,
                          const MessageReporter& r) { ApplyNegate(r, &s->precondition, e); }},
    {u"precondKeyName", [](WatchSettings* s, const SectionEntry& e,
                           const MessageReporter& r) { ApplyKeyName(r, &s->precondition, e); }},
    {u"precondKeyState", [](WatchSettings* s, const SectionEntry& e,
                            const MessageReporter& r) { ApplyKeyState(r, &s->precondition, e); }},
    {u"precondKeyType", [](WatchSettings* s, const SectionEntry& e,
                           const MessageReporter& r) { ApplyKeyType(r, &s->precondition, e); }},
    {u"precondKeyValue", [](WatchSettings* s, const SectionEntry& e,
                            const MessageReporter&) { ApplyKeyValue(&s->precondition, e); }},
    {u"triggerNegate", [](WatchSettings* s, const SectionEntry& e,
                          const MessageReporter& r) { ApplyNegate(r, &s->trigger, e); }},
    {u"triggerKeyName", [](WatchSettings* s, const SectionEntry& e,
                           const MessageReporter& r) { ApplyKeyName(r, &s->trigger, e); }},
    {u"triggerKeyState", [](WatchSettings* s, const SectionEntry& e,
                            const MessageReporter& r) { ApplyKeyState(r, &s->trigger, e); }},
    {u"triggerKeyType", [](WatchSettings* s, const SectionEntry& e,
                           const MessageReporter& r) { ApplyKeyType(r, &s->trigger, e); }},
    {u"triggerKeyValue", [](WatchSettings* s, const SectionEntry& e,
                            const MessageReporter&) { ApplyKeyValue(&s->trigger, e); }},
    {u"timeout", ApplyTimeout},
    {u"polling", ApplyPolling},
    {u"exec", [](WatchSettings* s, const SectionEntry& e,
                 const MessageReporter&) { s->exec.push_back(e.value); }},
    {u"onTimeout", [](WatchSettings* s, const SectionEntry& e,
                      const MessageReporter&) { s->onTimeout.push_back(e.value); }},
    {u"onUnmatch", [](WatchSettings* s, const SectionEntry& e,
                      const MessageReporter&) { s->onUnmatch.push_back(e.value); }},
}};

void ApplyEntry(WatchSettings* settings, const SectionEntry& entry,
                const MessageReporter& reporter) {
  for (const KeyRow& row : kKeyRows) {
    if (EqualsNoCase(entry.key, row.key)) {
      row.apply(settings, entry, reporter);
      return;
    }
  }
  ReportEntryError(reporter, messages::kBadKeyName, entry.key, entry.value);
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

bool ValidateWatchSettings(const WatchSettings& settings, const MessageReporter& reporter) {
  std::u16string_view failure;
  if (settings.precondition.keyNameSet && !settings.precondition.keyStateSet) {
    failure = messages::kPrecondStateMissing;
  } else if (!settings.trigger.keyNameSet) {
    failure = messages::kTriggerNameMissing;
  } else if (!settings.trigger.keyStateSet) {
    failure = messages::kTriggerStateMissing;
  } else {
    // Its entry has been reported already.
    return !NamesNoValue(settings.precondition) && !NamesNoValue(settings.trigger);
  }
  reporter.Report(std::u16string(failure), win::kMbOk);
  return false;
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
       FormatDecimal(settings.polling),
       settings.precondition.keyNameSet ? DescribeCondition(settings.precondition)
                                        : std::u16string(messages::kLogNone),
       DescribeCondition(settings.trigger), count(settings.exec), count(settings.onTimeout),
       count(settings.onUnmatch)});
}

bool ApplySectionEntries(WatchSettings* settings, const SectionEntries& entries,
                         const MessageReporter& reporter) {
  for (const SectionEntry& entry : entries) ApplyEntry(settings, entry, reporter);
  return ValidateWatchSettings(*settings, reporter);
}

}  // namespace tolvaren
