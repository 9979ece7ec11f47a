// A key condition's expected text and type against a registry value of any
// type and size, read through the probe as a watch reads it.
#include <cstdint>
#include <cstdlib>

#include "config/watch_settings.h"
#include "fuzz/fuzz_input.h"
#include "registry/condition.h"
#include "registry/registry_probe.h"
#include "tests/fake_platform.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

constexpr tolvaren::KeyType kTypes[] = {tolvaren::KeyType::kNone, tolvaren::KeyType::kString,
                                        tolvaren::KeyType::kBinary, tolvaren::KeyType::kDword,
                                        tolvaren::KeyType::kMultiString};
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
  condition.keyType = kTypes[input.Byte() % 5];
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
    // Reading afresh decides the same: matching keeps no state.
    Check(ConditionHolds(condition, snapshot) == holds);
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
    ParseDwordText(condition.keyValue, &number);
    ParseBinaryText(condition.keyValue, &expected);
    Check(expected.count <= kSnapshotCapacity);
    const StringList items = ParseMultiStringText(condition);
    for (std::u16string_view item : items) Check(!item.empty());
    SameStringLists(list, items);
  }
  Check(platform.keyOpens == platform.keyCloses);
  return 0;
}
