#include "config/watch_settings.h"

#include <array>
#include <cstdint>

#include "platform/constants.h"
#include "text/messages.h"
#include "text/numbers.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

template <typename T>
struct Word {
  std::u16string_view word;
  T meaning;
};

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
constexpr std::array<Word<KeyType>, 4> kKeyTypeWords = {{
    {u"BINARY", KeyType::kBinary},
    {u"DWORD", KeyType::kDword},
    {u"STRING", KeyType::kString},
    {u"MULTI_STRING", KeyType::kMultiString},
}};

constexpr std::u16string_view kInfinite = u"infinite";

// Value words are matched like the keys: whole, letter case ignored.
template <typename T, std::size_t N>
bool FindWord(const std::array<Word<T>, N>& words, std::u16string_view value, T* meaning) {
  for (const Word<T>& word : words) {
    if (EqualsNoCase(value, word.word)) {
      *meaning = word.meaning;
      return true;
    }
  }
  return false;
}

// A "%ld" reading: white space, an optional sign, digits, the rest ignored.
// A number beyond 32 bits is none.
bool ReadNumber(std::u16string_view value, std::int32_t* number) {
  std::int64_t wide = 0;
  if (!ReadDecimal(value, DecimalRange::kSigned, &wide)) return false;
  *number = static_cast<std::int32_t>(wide);
  return true;
}

void ReportBadValue(const WatchSettings& settings, const SectionEntry& entry) {
  ReportEntryError(settings, messages::kBadKeyValue, entry.key, entry.value);
}

void ApplyNegate(KeyCondition* condition, const SectionEntry& entry) {
  FindWord(kFlagWords, entry.value, &condition->negate);
}

// The assignment parses the path (and below, reads the value for each key
// type) once, here, so that no poll reads a text again.
void ApplyKeyName(KeyCondition* condition, const SectionEntry& entry) {
  condition->keyName = entry.value;
  condition->keyNameSet = true;
}

// An unaccepted state or type clears its flag, so that a later bad entry is
// never covered by an earlier good one.
void ApplyKeyState(const WatchSettings& settings, KeyCondition* condition,
                   const SectionEntry& entry) {
  condition->keyStateSet = FindWord(kKeyStateWords, entry.value, &condition->keyState);
  if (!condition->keyStateSet) ReportBadValue(settings, entry);
}

void ApplyKeyType(const WatchSettings& settings, KeyCondition* condition,
                  const SectionEntry& entry) {
  condition->keyTypeSet = FindWord(kKeyTypeWords, entry.value, &condition->keyType);
  if (!condition->keyTypeSet) ReportBadValue(settings, entry);
}

void ApplyKeyValue(KeyCondition* condition, const SectionEntry& entry) {
  condition->keyValue = entry.value;
  condition->keyValueSet = true;
}

void ApplyTimeout(WatchSettings* settings, const SectionEntry& entry) {
  std::int32_t number = 0;
  if (EqualsNoCase(entry.value, kInfinite)) {
    settings->timeout = kNoTimeout;
  } else if (ReadNumber(entry.value, &number) && (number > 0 || number == kNoTimeout)) {
    settings->timeout = number;
  } else {
    ReportBadValue(*settings, entry);
  }
}

void ApplyPolling(WatchSettings* settings, const SectionEntry& entry) {
  std::int32_t number = 0;
  if (ReadNumber(entry.value, &number) && number > 0) {
    settings->polling = number;
  } else {
    ReportBadValue(*settings, entry);
  }
}

using EntryHandler = void (*)(WatchSettings* settings, const SectionEntry& entry);

struct KeyRow {
  std::u16string_view key;
  EntryHandler apply;
};

// The first row whose key matches applies.
constexpr std::array<KeyRow, 16> kKeyRows = {{
    {u"checkType",
     [](WatchSettings* s, const SectionEntry& e) {
       FindWord(kCheckTypeWords, e.value, &s->checkType);
     }},
    {u"precondNegate",
     [](WatchSettings* s, const SectionEntry& e) { ApplyNegate(&s->precondition, e); }},
    {u"precondKeyName",
     [](WatchSettings* s, const SectionEntry& e) { ApplyKeyName(&s->precondition, e); }},
    {u"precondKeyState",
     [](WatchSettings* s, const SectionEntry& e) { ApplyKeyState(*s, &s->precondition, e); }},
    {u"precondKeyType",
     [](WatchSettings* s, const SectionEntry& e) { ApplyKeyType(*s, &s->precondition, e); }},
    {u"precondKeyValue",
     [](WatchSettings* s, const SectionEntry& e) { ApplyKeyValue(&s->precondition, e); }},
    {u"triggerNegate",
     [](WatchSettings* s, const SectionEntry& e) { ApplyNegate(&s->trigger, e); }},
    {u"triggerKeyName",
     [](WatchSettings* s, const SectionEntry& e) { ApplyKeyName(&s->trigger, e); }},
    {u"triggerKeyState",
     [](WatchSettings* s, const SectionEntry& e) { ApplyKeyState(*s, &s->trigger, e); }},
    {u"triggerKeyType",
     [](WatchSettings* s, const SectionEntry& e) { ApplyKeyType(*s, &s->trigger, e); }},
    {u"triggerKeyValue",
     [](WatchSettings* s, const SectionEntry& e) { ApplyKeyValue(&s->trigger, e); }},
    {u"timeout", ApplyTimeout},
    {u"polling", ApplyPolling},
    {u"exec", [](WatchSettings* s, const SectionEntry& e) { s->exec.push_back(e.value); }},
    {u"onTimeout",
     [](WatchSettings* s, const SectionEntry& e) { s->onTimeout.push_back(e.value); }},
    {u"onUnmatch",
     [](WatchSettings* s, const SectionEntry& e) { s->onUnmatch.push_back(e.value); }},
}};

void ApplyEntry(WatchSettings* settings, const SectionEntry& entry) {
  for (const KeyRow& row : kKeyRows) {
    if (EqualsNoCase(entry.key, row.key)) {
      row.apply(settings, entry);
      return;
    }
  }
  ReportEntryError(*settings, messages::kBadKeyName, entry.key, entry.value);
}

}  // namespace

void ReportEntryError(const WatchSettings& settings, std::u16string_view message,
                      std::u16string_view key, std::u16string_view value) {
  std::u16string text(message);
  text += u'\n';
  text += key;
  text += u'=';
  text += value;
  settings.reporter.Report(text, win::kMbOk);
}

bool ValidateWatchSettings(const WatchSettings& settings) {
  std::u16string_view failure;
  if (settings.precondition.keyNameSet && !settings.precondition.keyStateSet) {
    failure = messages::kPrecondStateMissing;
  } else if (!settings.trigger.keyNameSet) {
    failure = messages::kTriggerNameMissing;
  } else if (!settings.trigger.keyStateSet) {
    failure = messages::kTriggerStateMissing;
  } else {
    return true;
  }
  settings.reporter.Report(std::u16string(failure), win::kMbOk);
  return false;
}

bool ApplySectionEntries(WatchSettings* settings, const SectionEntries& entries) {
  for (const SectionEntry& entry : entries) ApplyEntry(settings, entry);
  return ValidateWatchSettings(*settings);
}

}  // namespace tolvaren
