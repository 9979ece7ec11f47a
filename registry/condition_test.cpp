/*
 * Checks condition evaluation through tables that pair stored bytes with an expected text and a
 * verdict. Most rows go through two helpers: Snapshot builds the value as a read would leave it,
 * and Exists builds the condition by assigning the expected text. ConditionHolds then joins the
 * two, so the reading of the expected text is tested along with the comparison. The converters are
 * also called directly where ConditionHolds would turn a foreign type away first, and one test
 * reads its values through a RegistryProbe over the fake platform. The last test covers the
 * compare words, masks and negation at the limits of the ranges.
 */
#include "registry/condition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/constants.h"
#include "registry/registry_probe.h"
#include "tests/fake_platform.h"

namespace tolvaren {
namespace {

using Texts = std::vector<std::u16string>;

// A snapshot as a read leaves it: `bytes` at the start of a data area that
// still holds an earlier read's bytes (never NUL) beyond them.
ValueSnapshot Snapshot(std::uint32_t type, const std::string& bytes) {
  ValueSnapshot snapshot;
  // The filler makes a read past `size` visible: the two bytes 01 00 would come out as the DWORD
  // 0x5A5A0001, a number some rows below expect not to match.
  std::memset(snapshot.data, 0x5A, sizeof(snapshot.data));
  // The bytes are copied unchecked, so a row's data must fit the snapshot's data area.
  std::memcpy(snapshot.data, bytes.data(), bytes.size());
  snapshot.exists = true;
  snapshot.type = type;
  snapshot.size = static_cast<std::uint32_t>(bytes.size());
  return snapshot;
}

// Keeps the type and bytes of the DWORD 1, so code that looked past `exists` would wrongly match a
// condition expecting 1.
ValueSnapshot Absent() {
  ValueSnapshot snapshot = Snapshot(win::kRegDword, DwordBytes(1));
  snapshot.exists = false;
  return snapshot;
}

// Adds no NUL. A bare literal ends before its first NUL, so rows that need NULs in the data pass a
// std::u16string with an explicit length, which must count them.
std::string Text(std::u16string_view text) { return Utf16Bytes(text); }

// An "exists" condition with the given type and value, each only when given.
KeyCondition Exists(std::optional<KeyType> type, std::optional<std::u16string> value) {
  KeyCondition condition;
  condition.keyNameSet = true;
  condition.keyName = u"HKEY_LOCAL_MACHINE\\Comm\\State";
  condition.keyStateSet = true;
  condition.keyState = KeyState::kExists;
  // The flags decide whether a part takes part in the match; what is stored for a part that was
  // not given is a mere placeholder.
  condition.keyTypeSet = type.has_value();
  condition.keyType = type.value_or(KeyType::kNone);
  condition.keyValueSet = value.has_value();
  // The assignment is where the text is read as a number, bytes or list, so each test covers that
  // step too.
  condition.keyValue = value.value_or(u"");
  return condition;
}

// The list holds views, so the strings are copied into owning ones that can be compared with the
// expected Texts.
Texts Copies(const StringList& list) { return Texts(list.begin(), list.end()); }

TEST(ConditionHoldsTest, TruthTable) {
  struct Case {
    const char* name;
    bool keyNameSet, keyStateSet;
    KeyState state;
    std::optional<std::uint32_t> value;  // nothing: the value is absent
    // The two are equal just in the rows that lack a key name or key state, where negate has no
    // effect; in the others they are opposites.
    bool withoutNegate, withNegate;
  };
  // The condition expects the DWORD 1.
  const Case cases[] = {
      {"no key name", false, true, KeyState::kExists, std::nullopt, true, true},
      {"no key state", true, false, KeyState::kExists, std::nullopt, true, true},
      {"no key state, value present", true, false, KeyState::kNotExists, 1, true, true},
      {"neither", false, false, KeyState::kNone, 2, true, true},
      {"exists, absent", true, true, KeyState::kExists, std::nullopt, false, true},
      {"exists, other value", true, true, KeyState::kExists, 2, false, true},
      {"exists, same value", true, true, KeyState::kExists, 1, true, false},
      {"not_exists, absent", true, true, KeyState::kNotExists, std::nullopt, true, false},
      {"not_exists, other value", true, true, KeyState::kNotExists, 2, false, true},
      {"not_exists, same value", true, true, KeyState::kNotExists, 1, false, true},
      {"no state word", true, true, KeyState::kNone, 1, false, true},
  };
  for (const Case& c : cases) {
    // A complete condition is built first and the row's flags then overwrite it, so type and value
    // stay set even where they must be ignored.
    KeyCondition condition = Exists(KeyType::kDword, u"1");
    condition.keyNameSet = c.keyNameSet;
    condition.keyStateSet = c.keyStateSet;
    condition.keyState = c.state;
    const ValueSnapshot snapshot =
        c.value ? Snapshot(win::kRegDword, DwordBytes(*c.value)) : Absent();
    EXPECT_EQ(ConditionHolds(condition, snapshot), c.withoutNegate) << c.name;
    // The same condition and snapshot are used again, so a changed result can come from negate
    // alone.
    condition.negate = true;
    EXPECT_EQ(ConditionHolds(condition, snapshot), c.withNegate) << c.name;
  }
}

TEST(ConditionHoldsTest, NotExistsLooksAtNothingButAbsence) {
  for (KeyType type : {KeyType::kString, KeyType::kExpandString, KeyType::kDword, KeyType::kQword,
                       KeyType::kBinary, KeyType::kMultiString}) {
    // "anything" is no number, yet for the number types too the outcome must depend on presence
    // alone.
    KeyCondition condition = Exists(type, u"anything");
    condition.keyState = KeyState::kNotExists;
    EXPECT_TRUE(ConditionHolds(condition, Absent()));
    // The present value is a string with another text, so it would fail an "exists" condition of
    // each type in the loop; being present is enough to make "not_exists" false.
    EXPECT_FALSE(ConditionHolds(condition, Snapshot(win::kRegSz, Text(u"other\0"))));
  }
}

TEST(ValueMatchesTest, TypeAndValueParts) {
  struct Case {
    const char* name;
    std::optional<KeyType> type;
    std::optional<std::u16string> value;
    ValueSnapshot snapshot;
    bool matches;
  };
  // Several mismatched rows hold bytes that would match if the type were ignored, such as 01 00 00
  // 00 stored as raw bytes against the DWORD 1. Rows without a value show that the type alone can
  // decide, and the row with a value but no type shows that the value is then ignored.
  const Case cases[] = {
      {"no type, no value", std::nullopt, std::nullopt, Snapshot(win::kRegSz, ""), true},
      {"a value but no type", std::nullopt, u"12", Snapshot(win::kRegSz, Text(u"x")), true},
      {"DWORD without value, DWORD", KeyType::kDword, std::nullopt,
       Snapshot(win::kRegDword, DwordBytes(99)), true},
      {"DWORD without value, string", KeyType::kDword, std::nullopt,
       Snapshot(win::kRegSz, Text(u"99")), false},
      {"DWORD, four raw bytes", KeyType::kDword, u"1", Snapshot(win::kRegBinary, DwordBytes(1)),
       false},
      {"STRING, expandable string", KeyType::kString, u"%TEMP%",
       Snapshot(2, Text(std::u16string(u"%TEMP%\0", 7))), false},
      {"STRING without value, expandable string", KeyType::kString, std::nullopt,
       Snapshot(2, Text(u"x")), false},
      {"MULTI_STRING, string", KeyType::kMultiString, u";:a", Snapshot(win::kRegSz, Text(u"a")),
       false},
      {"BINARY, multi-string", KeyType::kBinary, u"61 00", Snapshot(win::kRegMultiSz, Text(u"a")),
       false},
      {"EXPAND_STRING, string", KeyType::kExpandString, u"x", Snapshot(win::kRegSz, Text(u"x")),
       false},
      {"EXPAND_STRING without value, string", KeyType::kExpandString, std::nullopt,
       Snapshot(win::kRegSz, Text(u"x")), false},
      {"EXPAND_STRING without value, expandable string", KeyType::kExpandString, std::nullopt,
       Snapshot(win::kRegExpandSz, Text(u"x")), true},
      {"QWORD, DWORD", KeyType::kQword, u"1", Snapshot(win::kRegDword, DwordBytes(1)), false},
      {"DWORD, QWORD", KeyType::kDword, u"1",
       Snapshot(win::kRegQword, DwordBytes(1) + DwordBytes(0)), false},
      {"QWORD, eight raw bytes", KeyType::kQword, u"1",
       Snapshot(win::kRegBinary, DwordBytes(1) + DwordBytes(0)), false},
      {"QWORD without value, QWORD", KeyType::kQword, std::nullopt,
       Snapshot(win::kRegQword, DwordBytes(1) + DwordBytes(0)), true},
      // Never stored by the settings; a type of its own still matches nothing.
      {"big-endian DWORD type", static_cast<KeyType>(5), u"x", Snapshot(5, DwordBytes(1)), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValueMatches(Exists(c.type, c.value), c.snapshot), c.matches) << c.name;
    // Must agree with the line above: key name and state are set, the value exists and negate is
    // off, so the decision rests on ValueMatches.
    EXPECT_EQ(ConditionHolds(Exists(c.type, c.value), c.snapshot), c.matches) << c.name;
  }
}

TEST(StringConditionTest, ExactCaseSensitiveText) {
  struct Case {
    std::string data;
    std::u16string expected;
    bool matches;
  };
  // 1024 characters, 2048 bytes, stored without a NUL in the rows below, so the text has to end
  // with the data.
  const std::u16string longest(1024, u'\u63a5');
  // The one-byte row "a" matches the empty text because 1 / 2 gives no characters. The last row
  // differs from its data just in length, 1023 against 1024 equal characters, so comparing a
  // common beginning would not be enough.
  const Case cases[] = {
      {Text(std::u16string(u"Connected\0", 10)), u"Connected", true},
      {Text(std::u16string(u"abc\0", 4)), u"Abc", false},
      {Text(std::u16string(u"Abc\0", 4)), u"Abc", true},
      {Text(std::u16string(u"abc\0more\0", 9)), u"abc", true},
      {Text(u"abc"), u"abc", true},        // no NUL: nothing past the data is taken
      {Text(u"abc") + "d", u"abc", true},  // an odd last byte is no character
      {Text(u"abc") + std::string(1, '\0'), u"abc", true},
      {"", u"", true},
      {Text(std::u16string(u"\0", 1)), u"", true},
      {"a", u"", true},
      {Text(std::u16string(u"a\0", 2)), u"", false},
      {Text(std::u16string(u"abc \0", 5)), u"abc", false},  // nothing is trimmed
      {Text(std::u16string(u" abc\0", 5)), u"abc", false},
      {Text(std::u16string(u"abc\0", 4)), u"abc ", false},
      {Text(std::u16string(u"\u63a5\u7d9a\0", 3)), u"\u63a5\u7d9a", true},
      {Text(std::u16string(u"\uFF21\0", 2)), u"\uFF41", false},  // full-width A and a
      {Text(longest), longest, true},
      {Text(longest), longest.substr(1), false},
  };
  for (const Case& c : cases) {
    const ValueSnapshot snapshot = Snapshot(win::kRegSz, c.data);
    // The message shows at most 20 characters of the expected text, as the long rows would flood
    // it; the data size helps to tell rows apart.
    EXPECT_EQ(ConditionHolds(Exists(KeyType::kString, c.expected), snapshot), c.matches)
        << testing::PrintToString(c.expected.substr(0, 20)) << " size " << c.data.size();
  }
  RegistryText text;
  // Called directly because ValueMatches refuses a foreign type before it gets to the converter,
  // whose own type test would stay untested.
  EXPECT_FALSE(StringFromSnapshot(Snapshot(2, Text(u"abc")), &text));
  EXPECT_FALSE(StringFromSnapshot(Snapshot(win::kRegMultiSz, Text(u"abc")), &text));
}

// Values read through the probe: each matches a condition of its own type
// with the value written for it, and no condition of any other type, even
// where the bytes or the text would read alike.
TEST(ConditionHoldsTest, ProbedValuesMatchOnlyTheirOwnType) {
  struct Case {
    std::u16string valueName;
    std::uint32_t type;
    std::string data;
    KeyType keyType;
    std::u16string keyValue;
  };
  // Every row stands for 1 in its own type. Text and Expandable even share their bytes, as do Raw
  // and Dword, so the type must tell them apart.
  const Case cases[] = {
      {u"Text", win::kRegSz, Text(std::u16string(u"1\0", 2)), KeyType::kString, u"1"},
      {u"Expandable", win::kRegExpandSz, Text(std::u16string(u"1\0", 2)), KeyType::kExpandString,
       u"1"},
      {u"Raw", win::kRegBinary, DwordBytes(1), KeyType::kBinary, u"01000000"},
      {u"Dword", win::kRegDword, DwordBytes(1), KeyType::kDword, u"1"},
      {u"List", win::kRegMultiSz, Text(std::u16string(u"1\0\0", 3)), KeyType::kMultiString, u";:1"},
      {u"Qword", win::kRegQword, DwordBytes(1) + DwordBytes(0), KeyType::kQword, u"1"},
  };
  FakePlatform fake;
  const std::u16string key = u"Software\\Types";
  for (const Case& c : cases) {
    // All values are stored under one key before a probe is opened, and differ there by value
    // name.
    fake.SetRegistryValue(RegistryRoot::kCurrentUser, key, c.valueName, c.type, c.data);
  }
  for (const Case& value : cases) {
    RegistryProbe probe;
    // Stops the test if the value cannot be opened, as the expectations below would say nothing
    // about types then.
    ASSERT_TRUE(probe.Open(u"HKCU\\" + key + u"\\" + value.valueName));
    for (const Case& condition : cases) {
      // Both loops run over the same array, so equal addresses mean the same row: of the 36 pairs
      // just the 6 on the diagonal may match.
      EXPECT_EQ(ConditionHolds(Exists(condition.keyType, condition.keyValue), probe.GetSnapshot()),
                &condition == &value)
          << testing::PrintToString(value.valueName + u" against the condition of " +
                                    condition.valueName);
      // Repeated without a value, so that a mismatch has to come from the type and not from
      // differing values.
      EXPECT_EQ(ConditionHolds(Exists(condition.keyType, std::nullopt), probe.GetSnapshot()),
                &condition == &value)
          << testing::PrintToString(value.valueName + u" against the type of " +
                                    condition.valueName);
    }
  }
}

TEST(DwordConditionTest, MatchesTheFirstFourBytesAsOneNumber) {
  struct Case {
    std::string data;
    std::u16string expected;
    bool matches;
  };
  // The row with 4294967296 would match if a number too large for a DWORD were clamped to the
  // largest one. In the row with eight bytes the first four give 5 and the 9 behind them is
  // ignored.
  const Case cases[] = {
      {DwordBytes(0xFFFFFFFF), u"-1", true},
      {DwordBytes(0xFFFFFFFF), u"4294967295", true},
      {DwordBytes(0xFFFFFFFF), u"0xffffffff", true},
      {DwordBytes(0xFFFFFFFF), u"4294967296", false},
      {DwordBytes(10), u"10", true},
      {DwordBytes(10), u"0XA", true},
      {DwordBytes(10), u"11", false},
      {"\x78\x56\x34\x12", u"0x12345678", true},  // little-endian
      {DwordBytes(0), u"0", true},
      {DwordBytes(0x1F), u" 0x1F", true},
      // No number is no match, not zero.
      {DwordBytes(0), u"", false},
      {DwordBytes(0), u"off", false},
      {DwordBytes(0), u"0x", false},
      {DwordBytes(5) + DwordBytes(9), u"5", true},
      // Data shorter than a number: the rest of the area is not read.
      {std::string("\x01\x00", 2), u"0x5A5A0001", false},
      {std::string("\x01\x00", 2), u"1", false},
      {"", u"0x5A5A5A5A", false},
  };
  for (const Case& c : cases) {
    // The type fits in every row, so the verdict depends on the stored bytes and the expected
    // text.
    const ValueSnapshot snapshot = Snapshot(win::kRegDword, c.data);
    EXPECT_EQ(ConditionHolds(Exists(KeyType::kDword, c.expected), snapshot), c.matches)
        << testing::PrintToString(c.expected) << " size " << c.data.size();
  }
}

// The text as stored: the variables it names are not put in, and nothing is
// trimmed, as for STRING.
TEST(ExpandStringConditionTest, ComparesTheTextAsStored) {
  struct Case {
    std::string data;
    std::u16string expected;
    bool matches;
  };
  // With the NUL added in its row this makes 1024 characters, or 2048 bytes.
  const std::u16string longest(1023, u'%');
  // The row expecting "C:\\Temp\\x" would match on a machine with that directory if the variable
  // were expanded. In the row with "more" the text ends at the first NUL, as for STRING.
  const Case cases[] = {
      {Text(std::u16string(u"%TEMP%\\x\0", 9)), u"%TEMP%\\x", true},
      {Text(std::u16string(u"%TEMP%\\x\0", 9)), u"%temp%\\x", false},
      {Text(std::u16string(u"%TEMP%\\x\0", 9)), u"C:\\Temp\\x", false},
      {Text(std::u16string(u"%TEMP%\0more", 11)), u"%TEMP%", true},
      {Text(u"%TEMP%"), u"%TEMP%", true},  // stored without its NUL
      {Text(std::u16string(u"%TEMP% \0", 8)), u"%TEMP%", false},
      {"", u"", true},
      {Text(longest + u'\0'), longest, true},
  };
  for (const Case& c : cases) {
    const ValueSnapshot snapshot = Snapshot(win::kRegExpandSz, c.data);
    EXPECT_EQ(ConditionHolds(Exists(KeyType::kExpandString, c.expected), snapshot), c.matches)
        << testing::PrintToString(c.expected.substr(0, 20)) << " size " << c.data.size();
  }
  RegistryText text;
  EXPECT_FALSE(ExpandStringFromSnapshot(Snapshot(win::kRegSz, Text(u"abc")), &text));
  // The three characters have no NUL and filler follows them, so the view must end where the data
  // does.
  EXPECT_TRUE(ExpandStringFromSnapshot(Snapshot(win::kRegExpandSz, Text(u"abc")), &text));
  EXPECT_EQ(text.View(), u"abc");
}

TEST(QwordConditionTest, MatchesTheFirstEightBytesAsOneNumber) {
  struct Case {
    std::string data;
    std::u16string expected;
    bool matches;
  };
  // Sixty-four one bits. The row expecting 4294967295 would match if just the low four bytes were
  // read.
  const std::string allOnes = DwordBytes(0xFFFFFFFF) + DwordBytes(0xFFFFFFFF);
  // The low half comes first, so this is 1 * 2^32 + 0. Expecting 0 must fail, as it would match
  // the low half alone.
  const std::string twoTo32 = DwordBytes(0) + DwordBytes(1);
  // The negative texts stand for the same 64 bits as an unsigned number: -9223372036854775808 is
  // 0x8000000000000000, stored as a zero low half and 0x80000000. The row "12abc" holds the number
  // 12, so it would match if the reading stopped at the first letter and kept what it had.
  const Case cases[] = {
      {allOnes, u"-1", true},
      {allOnes, u"18446744073709551615", true},
      {allOnes, u"0xFFFFFFFFFFFFFFFF", true},
      {allOnes, u"4294967295", false},
      {twoTo32, u"4294967296", true},
      {twoTo32, u"0x100000000", true},
      {twoTo32, u"0", false},
      {DwordBytes(0) + DwordBytes(0x80000000), u"-9223372036854775808", true},
      {"\xEF\xCD\xAB\x89\x67\x45\x23\x01", u"0x0123456789abcdef", true},  // little-endian
      {DwordBytes(0) + DwordBytes(0), u"0", true},
      // No number is no match, not zero.
      {DwordBytes(0) + DwordBytes(0), u"", false},
      {DwordBytes(0) + DwordBytes(0), u"0x", false},
      {DwordBytes(12) + DwordBytes(0), u"12abc", false},
      {twoTo32 + DwordBytes(7), u"4294967296", true},
      // Data shorter than a number: the rest of the area is not read.
      {DwordBytes(1), u"0x5A5A5A5A00000001", false},
      {DwordBytes(1), u"1", false},
      {"", u"0x5A5A5A5A5A5A5A5A", false},
  };
  for (const Case& c : cases) {
    const ValueSnapshot snapshot = Snapshot(win::kRegQword, c.data);
    EXPECT_EQ(ConditionHolds(Exists(KeyType::kQword, c.expected), snapshot), c.matches)
        << testing::PrintToString(c.expected) << " size " << c.data.size();
  }
}

TEST(BinaryConditionTest, MatchesTheReadBytesExactly) {
  struct Case {
    std::string data;
    std::u16string expected;
    bool matches;
  };
  // The text for 2048 bytes, two digits each without separators.
  std::u16string full;
  for (int i = 0; i < 2048; ++i) full += u"5a";
  // Digits may be run together or separated, also by the wide space U+3000. In "0x012" the lone
  // last digit counts as a byte of its own, giving 01 02. Of the long rows, 2048 bytes match
  // `full`, while one expected byte more or one stored byte less must fail.
  const Case cases[] = {
      {"", u"", true},
      {"", u"0x", true},
      {"", u"00", false},
      {"\x01\x02\xFF", u"0x01 02 ff", true},
      {"\x01\x02\xFF", u"0102FF", true},
      {"\x01\x02\xFF", u"01\u300002\u3000FF", true},
      {"\x01\x02\xFF", u"01 02", false},
      {"\x01\x02\xFF", u"01 02 ff 00", false},
      {"\x0A\x0B", u"0A0B", true},
      {"\x0A\x0B", u"0a 0b", true},
      {"\x01\x02", u"0x012", true},
      // The bytes past the data equal 5A, and still do not count.
      {"\x01", u"01 5a", false},
      {std::string(2048, '\x5A'), full, true},
      {std::string(2048, '\x5A'), full + u"5a", false},
      {std::string(2047, '\x5A'), full, false},
      // A text that is no byte list matches nothing, not even its first bytes.
      {"\x01", u"01,02", false},
      {"\x01\x02", u"01,02", false},
  };
  for (const Case& c : cases) {
    // The filler is 0x5A, the same byte the long rows use, so a comparison running past `size`
    // could look right; the rows with differing counts would reveal it.
    const ValueSnapshot snapshot = Snapshot(win::kRegBinary, c.data);
    EXPECT_EQ(ConditionHolds(Exists(KeyType::kBinary, c.expected), snapshot), c.matches)
        << testing::PrintToString(c.expected.substr(0, 20)) << " size " << c.data.size();
  }
}

TEST(MultiStringConditionTest, RegistryLists) {
  struct Case {
    std::string data;
    Texts strings;
  };
  using S = std::u16string;
  // In the row "a\0\0b\0\0" the string a ends at 1 and position 2 holds another NUL, so the walk
  // stops before b. A NUL at position 0 just makes an empty first string, which is passed over.
  const Case cases[] = {
      {Text(S(u"a\0b\0\0", 5)), {u"a", u"b"}},
      {Text(S(u"alpha\0beta\0\0", 12)), {u"alpha", u"beta"}},
      {Text(S(u"\0a\0b\0\0", 6)), {u"a", u"b"}},  // an empty first string is skipped
      {Text(S(u"a\0\0b\0\0", 6)), {u"a"}},        // nothing after the closing double NUL
      {Text(S(u"b\0a\0\0", 5)), {u"b", u"a"}},
      {"", {}},
      {Text(S(u"\0", 1)), {}},
      {Text(S(u"\0\0", 2)), {}},
      {Text(S(u"one\0\0", 5)), {u"one"}},
      {Text(S(u"a:b\0c\0\0", 7)), {u"a:b", u"c"}},
      {Text(S(u"\u63a5\u7d9a\0\u5207\u65ad\0\0", 7)), {u"\u63a5\u7d9a", u"\u5207\u65ad"}},
      // Data that ends early: nothing past it is taken.
      {Text(S(u"a\0b\0", 4)), {u"a", u"b"}},
      {Text(S(u"alpha\0beta", 10)), {u"alpha", u"beta"}},
      {Text(u"abc"), {u"abc"}},
      {Text(S(u"a\0b\0\0", 5)) + "x", {u"a", u"b"}},  // an odd last byte is no character
      {Text(S(u"a\0bc", 4)), {u"a", u"bc"}},
      // Stored without its closing NULs, the list ends with its last string.
      {Text(S(u"a\0b", 3)), {u"a", u"b"}},
      {Text(S(u"\0a", 2)), {u"a"}},
  };
  for (const Case& c : cases) {
    // The views in `list` point into `text`, so both have to live until the strings are copied
    // below.
    RegistryText text;
    StringList list;
    // True also for rows without strings: the result tells whether the type fits, not whether
    // anything was found.
    EXPECT_TRUE(StringsFromSnapshot(Snapshot(win::kRegMultiSz, c.data), &text, &list));
    EXPECT_EQ(Copies(list), c.strings) << "size " << c.data.size();
  }
  RegistryText text;
  StringList list;
  EXPECT_FALSE(StringsFromSnapshot(Snapshot(win::kRegSz, Text(S(u"a\0b\0\0", 5))), &text, &list));
  // A refused type must leave an empty list, so that a caller does not go on with strings of
  // another value.
  EXPECT_TRUE(list.empty());
}

// Only a MULTI_STRING condition with a value reads it as a list.
TEST(MultiStringConditionTest, OnlyTheListTypeReadsTheValueAsAList) {
  struct Case {
    const char* name;
    std::optional<KeyType> type;
    std::optional<std::u16string> value;
    ValueSnapshot snapshot;
    bool matches;
  };
  using S = std::u16string;
  // In the STRING rows ";:a" is ordinary text and matches a value that holds those three
  // characters, not one that holds the item a. The row without a type holds although the lists
  // differ, since the value is not looked at then.
  const Case cases[] = {
      {"no type", std::nullopt, u";:a", Snapshot(win::kRegMultiSz, Text(S(u"b\0\0", 3))), true},
      {"STRING, the text", KeyType::kString, u";:a", Snapshot(win::kRegSz, Text(S(u";:a\0", 4))),
       true},
      {"STRING, an item", KeyType::kString, u";:a", Snapshot(win::kRegSz, Text(S(u"a\0", 2))),
       false},
      {"MULTI_STRING without value", KeyType::kMultiString, std::nullopt,
       Snapshot(win::kRegMultiSz, Text(S(u"b\0\0", 3))), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConditionHolds(Exists(c.type, c.value), c.snapshot), c.matches) << c.name;
  }
}

TEST(MultiStringConditionTest, SameStringsInTheSameOrder) {
  struct Case {
    std::string data;
    std::u16string expected;
    bool matches;
  };
  using S = std::u16string;
  // The strings a and b with the double NUL that closes the list, shared by the rows that vary
  // just the expected text.
  const std::string ab = Text(S(u"a\0b\0\0", 5));
  // What stands before the first colon separates the items, so "||:a||b" and ";:a;b" mean the same
  // list, and in ";:a:b;c" the second colon belongs to the item a:b. Empty items are dropped. A
  // text without a colon, or with nothing before it, gives no items and so matches a value without
  // strings.
  const Case cases[] = {
      {ab, u";:a;b", true},
      {ab, u";:b;a", false},
      {ab, u";:a;;b;", true},
      {ab, u"||:a||b", true},
      {ab, u";:A;b", false},
      {ab, u";:a", false},
      {ab, u";:a;b;c", false},
      {ab, u";:", false},
      {ab, u"a;b", false},
      {Text(S(u"\0a\0b\0\0", 6)), u",:a,b", true},
      {Text(S(u"a:b\0c\0\0", 7)), u";:a:b;c", true},
      {Text(S(u"one\0\0", 5)), u",:one", true},
      {Text(S(u"a\0b", 3)), u";:a;b", true},
      {Text(S(u"a\0b", 3)), u";:a", false},
      // A text without a list expects a value without strings.
      {Text(S(u"\0\0", 2)), u";:", true},
      {"", u";:", true},
      {"", u"alpha", true},
      {"", u":alpha", true},
      {"", u";:alpha", false},
  };
  for (const Case& c : cases) {
    const ValueSnapshot snapshot = Snapshot(win::kRegMultiSz, c.data);
    // Both kinds of wrong length are covered: against a and b, ";:a" fails at the second string,
    // while ";:a;b;c" passes both and fails on the final count of 2 against 3.
    EXPECT_EQ(ConditionHolds(Exists(KeyType::kMultiString, c.expected), snapshot), c.matches)
        << testing::PrintToString(c.expected) << " size " << c.data.size();
  }
}

std::string QwordData(std::uint64_t value) {
  std::string bytes;
  // Lowest byte first, as the snapshot stores it: 4294967296 gives 00 00 00 00 01 00 00 00.
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
  return bytes;
}

// The compares at the ends of each type's range: the largest numbers, the
// empty text and the longest one a key value can hold, with and without a
// mask; negate turns each outcome around.
TEST(CompareConditionTest, BoundaryValues) {
  const std::u16string longest(kLongestComparedText, u'x');
  // Differs from `longest` in the last character alone, where w is one below x, so a comparison
  // that stops early would call the two equal.
  const std::u16string longestLess = std::u16string(kLongestComparedText - 1, u'x') + u'w';
  // The last unit is the largest there is; compared as a signed number it would come out below x
  // instead of above it.
  const std::u16string longestHigh = std::u16string(kLongestComparedText - 1, u'x') + u'\xFFFF';
  struct Case {
    KeyType type;
    KeyCompare compare;
    std::u16string value;
    std::string data;
    bool holds;
    std::u16string mask = {};  // none when empty
  };
  const std::string dwordMax = DwordBytes(4294967295u);
  const std::string qwordMax = QwordData(18446744073709551615u);
  // A lone NUL: two bytes of data that read as the empty text.
  const std::string empty = Text(std::u16string(u"\0", 1));
  const std::string full = Text(longest + u'\0');
  // The rows where 4294967295 is greater than 0 would fail with signed numbers, since the same
  // bits would be -1. A mask of 0 turns both sides into 0, so kEqual holds for whatever is stored
  // and kLess does not. The QWORD 4294967296 is above 4294967295, though its low half alone is 0.
  const Case cases[] = {
      {KeyType::kDword, KeyCompare::kLess, u"0", DwordBytes(0), false},
      {KeyType::kDword, KeyCompare::kLessOrEqual, u"0", DwordBytes(0), true},
      {KeyType::kDword, KeyCompare::kGreaterOrEqual, u"0", DwordBytes(0), true},
      {KeyType::kDword, KeyCompare::kGreater, u"0", DwordBytes(0), false},
      {KeyType::kDword, KeyCompare::kNotEqual, u"0", DwordBytes(0), false},
      {KeyType::kDword, KeyCompare::kGreater, u"0", dwordMax, true},
      {KeyType::kDword, KeyCompare::kLess, u"4294967295", DwordBytes(0), true},
      {KeyType::kDword, KeyCompare::kGreater, u"4294967295", dwordMax, false},
      {KeyType::kDword, KeyCompare::kGreaterOrEqual, u"4294967295", dwordMax, true},
      {KeyType::kDword, KeyCompare::kLessOrEqual, u"4294967295", dwordMax, true},
      // Unsigned: -1 is the largest DWORD, above every other.
      {KeyType::kDword, KeyCompare::kGreater, u"-1", DwordBytes(2147483648u), false},
      {KeyType::kDword, KeyCompare::kLess, u"-1", DwordBytes(2147483648u), true},
      {KeyType::kDword, KeyCompare::kEqual, u"0x4", DwordBytes(0xFFFFFFFF), true, u"0x4"},
      {KeyType::kDword, KeyCompare::kEqual, u"0x4", DwordBytes(0xFFFFFFFB), false, u"0x4"},
      {KeyType::kDword, KeyCompare::kEqual, u"0", DwordBytes(0xFFFFFFFF), true, u"0"},
      {KeyType::kDword, KeyCompare::kLess, u"0", DwordBytes(0xFFFFFFFF), false, u"0"},
      {KeyType::kDword, KeyCompare::kGreater, u"0", dwordMax, true, u"4294967295"},
      {KeyType::kQword, KeyCompare::kLess, u"0", QwordData(0), false},
      {KeyType::kQword, KeyCompare::kLessOrEqual, u"0", QwordData(0), true},
      {KeyType::kQword, KeyCompare::kGreater, u"0", qwordMax, true},
      {KeyType::kQword, KeyCompare::kLess, u"18446744073709551615", QwordData(0), true},
      {KeyType::kQword, KeyCompare::kGreater, u"18446744073709551615", qwordMax, false},
      {KeyType::kQword, KeyCompare::kGreaterOrEqual, u"18446744073709551615", qwordMax, true},
      {KeyType::kQword, KeyCompare::kNotEqual, u"18446744073709551615", qwordMax, false},
      // Above the DWORD range: the comparison takes all 64 bits.
      {KeyType::kQword, KeyCompare::kGreater, u"4294967295", QwordData(4294967296u), true},
      {KeyType::kQword, KeyCompare::kEqual, u"0x8000000000000000", qwordMax, true,
       u"0x8000000000000000"},
      {KeyType::kQword, KeyCompare::kEqual, u"0x8000000000000000", QwordData(0x7FFFFFFFFFFFFFFF),
       false, u"0x8000000000000000"},
      {KeyType::kString, KeyCompare::kContains, u"", empty, true},
      {KeyType::kString, KeyCompare::kStartsWith, u"", empty, true},
      {KeyType::kString, KeyCompare::kEndsWith, u"", empty, true},
      {KeyType::kString, KeyCompare::kEqual, u"", empty, true},
      {KeyType::kString, KeyCompare::kGreater, u"", empty, false},
      {KeyType::kString, KeyCompare::kLessOrEqual, u"", empty, true},
      {KeyType::kString, KeyCompare::kGreater, u"", full, true},
      {KeyType::kString, KeyCompare::kContains, u"", full, true},
      {KeyType::kString, KeyCompare::kContains, longest, empty, false},
      {KeyType::kString, KeyCompare::kLess, longest, empty, true},
      {KeyType::kString, KeyCompare::kContains, longest, full, true},
      {KeyType::kString, KeyCompare::kStartsWith, longest, full, true},
      {KeyType::kString, KeyCompare::kEndsWith, longest, full, true},
      {KeyType::kString, KeyCompare::kGreaterOrEqual, longest, full, true},
      {KeyType::kString, KeyCompare::kGreater, longest, full, false},
      {KeyType::kString, KeyCompare::kGreater, longestLess, full, true},
      {KeyType::kString, KeyCompare::kEndsWith, longestLess, full, false},
      {KeyType::kString, KeyCompare::kStartsWith, longest.substr(1), full, true},
      // By code units: U+FFFF orders above every other unit.
      {KeyType::kString, KeyCompare::kLess, longestHigh, full, true},
      {KeyType::kString, KeyCompare::kGreater, u"X", Text(u"x"), true},
      {KeyType::kString, KeyCompare::kContains, u"corp", Text(u"CorpNet"), false},
  };
  for (const Case& c : cases) {
    // Each row runs twice on a fresh condition, so nothing carries over from the plain run to the
    // negated one.
    for (const bool negate : {false, true}) {
      KeyCondition condition = Exists(c.type, c.value);
      condition.keyCompareSet = true;
      condition.keyCompare = c.compare;
      // The flag follows from whether the row gives a mask text, so the mask "0" counts as a mask
      // and is not the same as none.
      condition.keyMaskSet = !c.mask.empty();
      condition.keyMask = c.mask;
      condition.negate = negate;
      // The snapshot takes its type from the key type, so the type test passes and the compare
      // decides. `c.holds != negate` is the row's verdict, turned around when negate is set.
      EXPECT_EQ(ConditionHolds(condition, Snapshot(static_cast<std::uint32_t>(c.type), c.data)),
                c.holds != negate)
          << testing::PrintToString(CompareWord(c.compare)) << " "
          << testing::PrintToString(c.value).substr(0, 40) << " size " << c.data.size()
          << " mask " << testing::PrintToString(c.mask) << " negate " << negate;
      // A missing value satisfies no compare.
      EXPECT_EQ(ConditionHolds(condition, Absent()), negate);
    }
  }
}

}  // namespace
}  // namespace tolvaren
