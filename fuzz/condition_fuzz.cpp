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

// Each input becomes one key condition and one registry value; a fake platform holds the value, a
// RegistryProbe reads it back and ConditionHolds decides. A broken expectation aborts, which the
// fuzzer reports as a crash. The entry point checks the snapshot, the readings stored with the
// value, the refusal rules and plain QWORD and MULTI_STRING matches, then passes the condition and
// the raw input to CheckCompare for compares and masks. Expected and ExpectedText work out the
// compare here, so the matcher is held against a second answer. The input is consumed in a fixed
// order, ending with the value's data, which takes whatever is left.
void Check(bool holds) {
  if (!holds) std::abort();
}

// Indexed by a byte modulo the count, so any byte names a listed type: 9 % 7 = 2 gives kBinary.
constexpr tolvaren::KeyType kTypes[] = {
    tolvaren::KeyType::kNone,  tolvaren::KeyType::kString,      tolvaren::KeyType::kBinary,
    tolvaren::KeyType::kDword, tolvaren::KeyType::kMultiString, tolvaren::KeyType::kExpandString,
    tolvaren::KeyType::kQword};
constexpr std::size_t kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

// Digits of `number` in `base`, most significant first.
std::u16string Digits(std::uint64_t number, unsigned base) {
  std::u16string text;
  // The body runs before the test so that 0 gives "0" and not an empty text. Remainders come
  // lowest digit first, hence the insert at the front: 26 in base 16 gives "a", then "1a".
  do {
    text.insert(text.begin(), u"0123456789abcdef"[number % base]);
    number /= base;
  } while (number != 0);
  return text;
}
constexpr tolvaren::KeyState kStates[] = {tolvaren::KeyState::kNone, tolvaren::KeyState::kExists,
                                          tolvaren::KeyState::kNotExists};

// The compare's outcome, worked out afresh from the numbers or texts.
template <typename T>
bool Expected(tolvaren::KeyCompare compare, T left, T right) {
  using tolvaren::KeyCompare;
  switch (compare) {
    case KeyCompare::kEqual:
      return left == right;
    case KeyCompare::kNotEqual:
      return left != right;
    case KeyCompare::kGreater:
      return left > right;
    case KeyCompare::kGreaterOrEqual:
      return left >= right;
    case KeyCompare::kLess:
      return left < right;
    case KeyCompare::kLessOrEqual:
      return left <= right;
    // The text compares end up here when the sides are numbers: they do not hold, so only negation
    // can make such a condition true.
    default:
      return false;
  }
}

bool ExpectedText(tolvaren::KeyCompare compare, const std::u16string& left,
                  const std::u16string& right) {
  using tolvaren::KeyCompare;
  switch (compare) {
    case KeyCompare::kContains:
      return left.find(right) != std::u16string::npos;
    case KeyCompare::kStartsWith:
      // Searching backwards from position 0 tests the start alone. An empty right side matches, as
      // it does for contains and ends with.
      return left.rfind(right, 0) == 0;
    case KeyCompare::kEndsWith:
      // The sizes are compared first because the subtraction is unsigned: 2 - 3 would wrap to a
      // huge position, and compare would throw.
      return left.size() >= right.size() &&
             left.compare(left.size() - right.size(), right.size(), right) == 0;
    default:
      // Texts are ordered by code unit, with no regard to letter case or numeric meaning: "10" is
      // less than "9", and "B" is less than "a".
      return Expected(compare, left, right);
  }
}

// The compare words and masks: each word reads back in any letter case, a
// mask's readings are its text's, and a compare on a value of its own type
// holds as the two sides compare; on any other value, or none, it never
// holds.
void CheckCompare(const tolvaren::KeyCondition& condition, const std::uint8_t* data,
                  std::size_t size) {
  using namespace tolvaren;
  const std::u16string_view word = CompareWord(condition.keyCompare);
  KeyCompare read = KeyCompare::kEqual;
  // This runs even for a condition without a compare, so whatever keyCompare holds by default must
  // have a word too.
  Check(!word.empty() && ReadCompareWord(word, &read) && read == condition.keyCompare);
  std::u16string upper(word);
  for (char16_t& c : upper) c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  Check(ReadCompareWord(upper, &read) && read == condition.keyCompare);
  // A word must match as a whole; one trailing blank is enough to refuse it.
  Check(!ReadCompareWord(upper + u" ", &read));
  std::uint32_t dword = 0;
  std::uint64_t qword = 0;
  const KeyMask& mask = condition.keyMask;
  Check(ParseDwordText(mask.text(), &dword) == mask.hasDword());
  if (mask.hasDword()) Check(dword == mask.dword());
  Check(ParseQwordText(mask.text(), &qword) == mask.hasQword());
  if (mask.hasQword()) Check(qword == mask.qword());
  // Conditions with neither compare nor mask stop here; the entry point covers their plain
  // matches.
  if (!condition.keyCompareSet && !condition.keyMaskSet) return;
  // With no type or no value there is no second side to compute, so nothing is asserted about the
  // outcome.
  if (!condition.keyTypeSet || !condition.keyValueSet) return;

  // The same data as a value of the condition's own type.
  ValueSnapshot snapshot;
  snapshot.exists = true;
  snapshot.type = static_cast<std::uint32_t>(condition.keyType);
  // The size is limited before it is narrowed to 32 bits, and the limit also bounds the copy
  // below. The data is the whole input, including the bytes that built the condition.
  snapshot.size = static_cast<std::uint32_t>(size < kSnapshotCapacity ? size : kSnapshotCapacity);
  for (std::uint32_t i = 0; i < snapshot.size; ++i) snapshot.data[i] = data[i];
  KeyCondition exists = condition;
  // Name and state are forced on, and the state to kExists, so that type, value, compare and mask
  // alone decide the result.
  exists.keyNameSet = exists.keyStateSet = true;
  exists.keyState = KeyState::kExists;
  const bool holds = ConditionHolds(exists, snapshot);
  const ExpectedValue& value = condition.keyValue;
  // A mask without a compare word tests the masked sides for equality.
  const KeyCompare compare = condition.keyCompareSet ? condition.keyCompare : KeyCompare::kEqual;
  switch (condition.keyType) {
    case KeyType::kDword: {
      std::uint32_t left = 0;
      // All ones leave both sides as they are. With mask 0x0F, stored 0x12 and expected 0x32 both
      // become 2 and count as equal.
      const std::uint32_t bits = condition.keyMaskSet ? mask.dword() : ~0u;
      // A value text that is no number, or data that does not read as a DWORD, makes this false
      // before any compare, kNotEqual included.
      const bool expected = value.hasNumber() && DwordFromSnapshot(snapshot, &left) &&
                            Expected(compare, left & bits, value.number() & bits);
      // The inequality of two bools applies the negation: a negated condition holds exactly when
      // the compare does not.
      Check(holds == (condition.negate != expected));
      break;
    }
    case KeyType::kQword: {
      std::uint64_t left = 0;
      // The ones must be 64 bits wide; a widened ~0u would clear the upper half of both sides.
      const std::uint64_t bits = condition.keyMaskSet ? mask.qword() : ~std::uint64_t{0};
      const bool expected = value.hasQword() && QwordFromSnapshot(snapshot, &left) &&
                            Expected(compare, left & bits, value.qword() & bits);
      Check(holds == (condition.negate != expected));
      break;
    }
    case KeyType::kString:
    case KeyType::kExpandString: {
      RegistryText text;
      const bool read = condition.keyType == KeyType::kString
                            ? StringFromSnapshot(snapshot, &text)
                            : ExpandStringFromSnapshot(snapshot, &text);
      // String data has to read at any size, so no bytes at all or an odd count must still give a
      // text.
      Check(read);
      const bool expected = ExpectedText(compare, std::u16string(text.View()), value.text());
      Check(holds == (condition.negate != expected));
      break;
    }
    // No outcome is computed for the remaining types; for them only the checks after the switch
    // apply.
    default:
      break;
  }
  // Another type, or no value, satisfies no compare.
  snapshot.type = snapshot.type == win::kRegDword ? win::kRegQword : win::kRegDword;
  // The line above turns DWORD into QWORD and any other type into DWORD, so the type now differs
  // from the condition's. The compare fails and negation alone decides.
  Check(ConditionHolds(exists, snapshot) == exists.negate);
  // Type, size and data stay filled in, which shows that they count for nothing once exists is
  // false.
  snapshot.exists = false;
  Check(ConditionHolds(exists, snapshot) == exists.negate);
}

}  // namespace

// Input gives zeros and empty texts once its bytes run out, so even an empty input builds a
// condition: name, state, type and value set, with no negation, compare or mask.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvaren;
  fuzz::Input input(data, size);
  const std::uint8_t flags = input.Byte();
  KeyCondition condition;
  condition.negate = (flags & 0x01) != 0;
  // This bit and those for state, type, value and presence are inverted: a clear bit means set.
  condition.keyNameSet = (flags & 0x02) == 0;
  condition.keyName = u"HKEY_CURRENT_USER\\Software\\Fuzz\\value";
  condition.keyStateSet = (flags & 0x04) == 0;
  // The shift keeps the higher flag bits, so the state varies with them: 0x08 gives 1 % 3,
  // kExists, while 0x28 gives 5 % 3 = 2, kNotExists.
  condition.keyState = kStates[(flags >> 3) % 3];
  condition.keyTypeSet = (flags & 0x20) == 0;
  condition.keyType = kTypes[input.Byte() % kTypeCount];
  condition.keyValueSet = (flags & 0x40) == 0;
  condition.keyValue = input.Text();
  // The compare byte: a word's number from 1 (none for 0 or above 9), and
  // 0x10 for a mask text.
  const std::uint8_t compareByte = input.Byte();
  const unsigned compareNumber = compareByte & 0x0F;
  condition.keyCompareSet = compareNumber >= 1 && compareNumber <= 9;
  // The range test keeps the cast within 0 to 8. Byte 0x13, for example, has number 3, so it gives
  // compare 2 and also asks for a mask.
  if (condition.keyCompareSet) condition.keyCompare = static_cast<KeyCompare>(compareNumber - 1);
  condition.keyMaskSet = (compareByte & 0x10) != 0;
  // The mask text is consumed only when its bit is set; otherwise the same bytes go to the
  // registry type and data.
  if (condition.keyMaskSet) condition.keyMask = input.Text();
  const bool present = (flags & 0x80) == 0;
  const std::uint32_t type = input.Word32();
  const std::string_view bytes = input.RestAsBytes();

  FakePlatform platform;
  if (present) {
    platform.SetRegistryValue(RegistryRoot::kCurrentUser, u"Software\\Fuzz", u"value", type,
                              std::string(bytes));
  } else {
    // The key is still created without the value, so that Open succeeds below and only the value
    // is absent.
    platform.AddRegistryKey(RegistryRoot::kCurrentUser, u"Software\\Fuzz");
  }
  {
    // The scope ends the probe's life before the opens and closes are counted at the bottom.
    RegistryProbe probe;
    Check(probe.Open(condition.keyName));
    const ValueSnapshot& snapshot = probe.GetSnapshot();
    // A value larger than the capacity is reported as absent, not cut short.
    Check(snapshot.exists == (present && bytes.size() <= kSnapshotCapacity));
    if (snapshot.exists) Check(snapshot.type == type && snapshot.size == bytes.size());

    const bool holds = ConditionHolds(condition, snapshot);
    // A condition without a name or state holds whatever the registry contains, and negation does
    // not change that.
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
    // The length counts code units and the size counts bytes, so 5 bytes give at most 2 units.
    if (StringFromSnapshot(snapshot, &text)) Check(text.length <= snapshot.size / 2);
    // The list filled here is compared with the condition's own strings at the end of this block.
    StringsFromSnapshot(snapshot, &text, &list);
    for (std::u16string_view item : list) Check(!item.empty());
    // The result is ignored; number is next read only after ParseDwordText has succeeded.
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
    // The bytes are compared even when the text did not read completely, so the partial readings
    // must agree as well.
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
      // A text "0x1F" reads as 31, so both "31" and "0x1f" must read as 31 again.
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
    // The strict readings: a text is a value of its type only as a whole.
    const std::u16string& written = value.text();
    const auto isHex = [](char16_t c) {
      return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    const auto isBlank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000'; };
    if (hasNumber) {
      std::size_t begin = 0;
      std::size_t end = written.size();
      while (begin < end && isBlank(written[begin])) ++begin;
      while (end > begin && isBlank(written[end - 1])) --end;
      const std::u16string body = written.substr(begin, end - begin);
      // A bare "0x" is too short for this branch and goes to the decimal one, where its x fails
      // the digit check.
      if (body.size() > 2 && body[0] == u'0' && (body[1] == u'x' || body[1] == u'X')) {
        // Two characters of prefix and at most eight digits: the sum below therefore fits 32 bits.
        Check(body.size() <= 10);
        std::uint32_t read = 0;
        for (std::size_t i = 2; i < body.size(); ++i) {
          Check(isHex(body[i]));
          const char16_t c = body[i];
          // Setting bit 0x20 turns a capital into a small letter: F becomes f, and f - a + 10 =
          // 15.
          read =
              read * 16 + static_cast<std::uint32_t>(c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
        }
        Check(read == number);
      } else {
        // An empty body reads as NUL at index 0, which leaves i at 0 and fails the next check; a
        // lone sign fails it too.
        std::size_t i = body[0] == u'+' || body[0] == u'-' ? 1 : 0;
        Check(i < body.size());
        std::int64_t read = 0;
        for (; i < body.size(); ++i) {
          Check(body[i] >= u'0' && body[i] <= u'9');
          // Growth stops at 2 to the 40th, so a long run of digits cannot overflow, yet the result
          // is still far outside the range tested below.
          if (read < (1LL << 40)) read = read * 10 + (body[i] - u'0');
        }
        if (body[0] == u'-') read = -read;
        Check(read >= -2147483648LL && read <= 4294967295LL);
        // The cast wraps negative numbers into the unsigned range: -1 must have been read as
        // 4294967295.
        Check(static_cast<std::uint32_t>(read) == number);
      }
    }
    // No blanks are trimmed here, so the prefix counts only at the very start; in " 0x01" the x is
    // an ordinary wrong character.
    const bool prefixed =
        written.size() >= 2 && written[0] == u'0' && (written[1] == u'x' || written[1] == u'X');
    bool onlyBytes = true;
    for (std::size_t i = prefixed ? 2 : 0; i < written.size(); ++i) {
      // Unlike the number readings, a byte text may not contain a tab.
      onlyBytes = onlyBytes && (isHex(written[i]) || written[i] == u' ' || written[i] == u'\u3000');
    }
    if (value.bytesComplete()) Check(onlyBytes);
    // Beyond the capacity in length, a text of proper characters is not required to read
    // completely.
    if (onlyBytes && written.size() <= kSnapshotCapacity) Check(value.bytesComplete());
    Check(ValueRefusal(KeyType::kDword, value).empty() == hasNumber);
    Check(ValueRefusal(KeyType::kBinary, value).empty() == value.bytesComplete());
    const std::size_t colon = written.find(u':');
    // The first colon must have something before it: "a:b" is accepted, while ":b" and "ab" are
    // refused.
    Check(ValueRefusal(KeyType::kMultiString, value).empty() ==
          (colon != std::u16string::npos && colon > 0));
    // The limit is 1023 code units; a text of 1024 is refused.
    Check(ValueRefusal(KeyType::kString, value).empty() == (written.size() <= 1023));
    Check(ValueRefusal(KeyType::kExpandString, value).empty() == (written.size() <= 1023));
    Check(ValueRefusal(KeyType::kQword, value).empty() == value.hasQword());
    const StringList items = ParseMultiStringText(value.text());
    Check(items.size() == value.strings().size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      Check(!items[i].empty() && items[i] == value.strings()[i]);
    }
    // A QWORD condition with a value holds as the two numbers compare.
    const bool plain = !condition.keyCompareSet && !condition.keyMaskSet;
    if (plain && condition.keyNameSet && condition.keyStateSet && condition.keyState == KeyState::kExists &&
        condition.keyTypeSet && condition.keyType == KeyType::kQword && condition.keyValueSet &&
        snapshot.exists && snapshot.type == win::kRegQword) {
      std::uint64_t stored = 0;
      // If the text is no QWORD or the stored data does not read as one, the two do not match and
      // the result must equal negate.
      const bool same = hasQword && QwordFromSnapshot(snapshot, &stored) && stored == quad;
      Check(holds == (condition.negate != same));
    }
    // A MULTI_STRING condition with a value holds as the two lists compare.
    if (plain && condition.keyNameSet && condition.keyStateSet && condition.keyState == KeyState::kExists &&
        condition.keyTypeSet && condition.keyType == KeyType::kMultiString &&
        condition.keyValueSet && snapshot.exists && snapshot.type == win::kRegMultiSz) {
      Check(holds == (condition.negate != SameStringLists(list, items)));
    }
  }
  // The probe is gone by now, so keys opened by Open and Reopen must all have been closed.
  Check(platform.keyOpens == platform.keyCloses);
  CheckCompare(condition, data, size);
  return 0;
}
