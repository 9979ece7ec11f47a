// A key condition's expected text and type against a registry value of any
// type and size, read through the probe as a watch reads it.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "platform/constants.h"
#include "registry/condition.h"
#include "registry/key_condition.h"
#include "registry/registry_probe.h"
#include "tests/fake_platform.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

constexpr tolvaren::KeyType kTypes[] = {
    tolvaren::KeyType::kNone,  tolvaren::KeyType::kString,      tolvaren::KeyType::kBinary,
    tolvaren::KeyType::kDword, tolvaren::KeyType::kMultiString, tolvaren::KeyType::kExpandString,
    tolvaren::KeyType::kQword};
constexpr std::size_t kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

// Digits of `number` in `base`, most significant first.
std::u16string Digits(std::uint64_t number, unsigned base) {
  std::u16string text;
  do {
    text.insert(text.begin(), u"0123456789abcdef"[number % base]);
    number /= base;
  } while (number != 0);
  return text;
}
constexpr tolvaren::KeyState kStates[] = {tolvaren::KeyState::kNone, tolvaren::KeyState::kExists,
                                          tolvaren::KeyState::kNotExists};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvaren;
  fuzz::Input input(data, size);
  const std::uint8_t flags = input.Byte();
  KeyCondition condition;
  condition.negate = (flags & 0x01) != 0;
  condition.keyNameSet = (flags & 0x02) == 0;
  condition.keyName = u"HKEY_CURRENT_USER\\Software\\Fuzz\\value";
  condition.keyStateSet = (flags & 0x04) == 0;
  condition.keyState = kStates[(flags >> 3) % 3];
  condition.keyTypeSet = (flags & 0x20) == 0;
  condition.keyType = kTypes[input.Byte() % kTypeCount];
  condition.keyValueSet = (flags & 0x40) == 0;
  condition.keyValue = input.Text();
  const bool present = (flags & 0x80) == 0;
  const std::uint32_t type = input.Word32();
  const std::string_view bytes = input.RestAsBytes();

  FakePlatform platform;
  if (present) {
    platform.SetRegistryValue(RegistryRoot::kCurrentUser, u"Software\\Fuzz", u"value", type,
                              std::string(bytes));
  } else {
    platform.AddRegistryKey(RegistryRoot::kCurrentUser, u"Software\\Fuzz");
  }
  {
    RegistryProbe probe;
    Check(probe.Open(condition.keyName));
    const ValueSnapshot& snapshot = probe.GetSnapshot();
    Check(snapshot.exists == (present && bytes.size() <= kSnapshotCapacity));
    if (snapshot.exists) Check(snapshot.type == type && snapshot.size == bytes.size());

    const bool holds = ConditionHolds(condition, snapshot);
    if (!condition.keyNameSet || !condition.keyStateSet) Check(holds);
    // Deciding again, or with a copy, decides the same: matching keeps no
    // state, and the readings travel with the condition.
    Check(ConditionHolds(condition, snapshot) == holds);
    const KeyCondition copy = condition;
    Check(ConditionHolds(copy, snapshot) == holds);
    Check(probe.Reopen());
    Check(ConditionHolds(condition, probe.GetSnapshot()) == holds);

    // The readers of each type, on whatever the value holds.
    RegistryText text;
    StringList list;
    std::uint32_t number = 0;
    ExpectedBytes expected;
    if (StringFromSnapshot(snapshot, &text)) Check(text.length <= snapshot.size / 2);
    StringsFromSnapshot(snapshot, &text, &list);
    for (std::u16string_view item : list) Check(!item.empty());
    DwordFromSnapshot(snapshot, &number);
    std::uint64_t quad = 0;
    if (ExpandStringFromSnapshot(snapshot, &text)) Check(text.length <= snapshot.size / 2);
    if (QwordFromSnapshot(snapshot, &quad)) Check(snapshot.size >= 8);

    // The readings stored with the value are those of its text.
    const ExpectedValue& value = condition.keyValue;
    const bool hasNumber = ParseDwordText(value.text(), &number);
    Check(hasNumber == value.hasNumber());
    if (hasNumber) Check(number == value.number());
    Check(ParseBinaryText(value.text(), &expected) == value.bytesComplete());
    Check(expected.count <= kSnapshotCapacity && expected.count == value.bytes().count);
    for (std::size_t i = 0; i < expected.count; ++i) {
      Check(expected.bytes[i] == value.bytes().bytes[i]);
    }
    const bool hasQword = ParseQwordText(value.text(), &quad);
    Check(hasQword == value.hasQword());
    if (hasQword) {
      Check(quad == value.qword());
      // A number that reads writes back as itself, in either base.
      std::uint64_t again = 0;
      Check(ParseQwordText(Digits(quad, 10), &again) && again == quad);
      Check(ParseQwordText(u"0x" + Digits(quad, 16), &again) && again == quad);
      Check(ParseQwordText(u" " + value.text() + u"\t", &again) && again == quad);
      // A decimal text that reads as a DWORD too means the same low 32 bits.
      std::uint32_t low = 0;
      if (value.text().find_first_of(u"xX") == std::u16string::npos &&
          ParseDwordText(value.text(), &low)) {
        Check(low == static_cast<std::uint32_t>(quad));
      }
    }
    const StringList items = ParseMultiStringText(value.text());
    Check(items.size() == value.strings().size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      Check(!items[i].empty() && items[i] == value.strings()[i]);
    }
    // A QWORD condition with a value holds as the two numbers compare.
    if (condition.keyNameSet && condition.keyStateSet && condition.keyState == KeyState::kExists &&
        condition.keyTypeSet && condition.keyType == KeyType::kQword && condition.keyValueSet &&
        snapshot.exists && snapshot.type == win::kRegQword) {
      std::uint64_t stored = 0;
      const bool same = hasQword && QwordFromSnapshot(snapshot, &stored) && stored == quad;
      Check(holds == (condition.negate != same));
    }
    // A MULTI_STRING condition with a value holds as the two lists compare.
    if (condition.keyNameSet && condition.keyStateSet && condition.keyState == KeyState::kExists &&
        condition.keyTypeSet && condition.keyType == KeyType::kMultiString &&
        condition.keyValueSet && snapshot.exists && snapshot.type == win::kRegMultiSz) {
      Check(holds == (condition.negate != SameStringLists(list, items)));
    }
  }
  Check(platform.keyOpens == platform.keyCloses);
  return 0;
}
