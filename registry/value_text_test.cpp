/*
 * Checks the texts that registry values and conditions are turned into: DescribeValue's report,
 * PastedValueText's bare text, and the wording of DescribeCondition and DescribeTest. The value
 * tests are tables: a row's raw bytes go through Snapshot into a ValueSnapshot, and the text made
 * from it must equal the row's text exactly. The multi-string test also hands the same snapshot to
 * ValueMatches, which ties the shown strings to those a condition is judged on. Snapshots are
 * built in memory, and the tests share no state.
 */
#include "registry/value_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/constants.h"
#include "registry/condition.h"
#include "tests/fake_platform.h"
#include "text/messages.h"

namespace tolvaren {
namespace {

// Builds the snapshot of a value that exists. The copy is not bounded here, so the caller must
// pass no more bytes than snapshot.data holds. The size counts the bytes as stored, a closing NUL
// or an odd last byte included.
ValueSnapshot Snapshot(std::uint32_t type, const std::string& bytes) {
  ValueSnapshot snapshot;
  snapshot.exists = true;
  snapshot.type = type;
  snapshot.size = static_cast<std::uint32_t>(bytes.size());
  std::memcpy(snapshot.data, bytes.data(), bytes.size());
  return snapshot;
}

TEST(ValueTextTest, EachTypeAsWritten) {
  struct Case {
    const char* name;
    ValueSnapshot snapshot;
    std::u16string text;
  };
  // The byte count is that of the stored data: "text" is 8 bytes plus a 2-byte NUL, so 10, though
  // the NUL is not shown. A number is written as one only at its full size; a DWORD of 3 bytes
  // falls back to hex pairs. A QWORD's low half comes first, so DwordBytes(0) + DwordBytes(1) is
  // 4294967296. Longer data is cut after 64 characters: the opening quote and 63 letters, then "…"
  // and no closing quote.
  const Case cases[] = {
      {"absent", ValueSnapshot{}, u"値なし"},
      {"dword", Snapshot(win::kRegDword, DwordBytes(10)), u"DWORD 4バイト 10 (0x0000000A)"},
      {"largest dword", Snapshot(win::kRegDword, DwordBytes(0xFFFFFFFF)),
       u"DWORD 4バイト 4294967295 (0xFFFFFFFF)"},
      {"dword of three bytes", Snapshot(win::kRegDword, std::string("\x01\x02\x03", 3)),
       u"DWORD 3バイト 01 02 03"},
      {"string", Snapshot(win::kRegSz, Utf16Bytes(u"text") + std::string(2, '\0')),
       u"STRING 10バイト \"text\""},
      {"string without its end", Snapshot(win::kRegSz, Utf16Bytes(u"ab")),
       u"STRING 4バイト \"ab\""},
      {"binary", Snapshot(win::kRegBinary, std::string("\x01\x02\xFF", 3)),
       u"BINARY 3バイト 01 02 FF"},
      {"empty binary", Snapshot(win::kRegBinary, ""), u"BINARY 0バイト"},
      {"multi string", Snapshot(win::kRegMultiSz, Utf16Bytes(std::u16string(u"a\0b\0\0", 5))),
       u"MULTI_STRING 10バイト \"a\";\"b\""},
      {"qword", Snapshot(win::kRegQword, DwordBytes(0) + DwordBytes(1)),
       u"QWORD 8バイト 4294967296 (0x0000000100000000)"},
      {"largest qword", Snapshot(win::kRegQword, DwordBytes(0xFFFFFFFF) + DwordBytes(0xFFFFFFFF)),
       u"QWORD 8バイト 18446744073709551615 (0xFFFFFFFFFFFFFFFF)"},
      {"qword of four bytes", Snapshot(win::kRegQword, DwordBytes(1)),
       u"QWORD 4バイト 01 00 00 00"},
      {"expandable string",
       Snapshot(win::kRegExpandSz, Utf16Bytes(u"%TEMP%\\x") + std::string(2, '\0')),
       u"EXPAND_STRING 18バイト \"%TEMP%\\x\""},
      {"other type", Snapshot(5, std::string(20, 'x')), u"型5 20バイト"},
      {"long data is cut",
       Snapshot(win::kRegSz, Utf16Bytes(std::u16string(100, u'あ')) + std::string(2, '\0')),
       u"STRING 202バイト \"" + std::u16string(63, u'あ') + u"…"},
      {"long binary is cut", Snapshot(win::kRegBinary, std::string(100, '\xAB')),
       u"BINARY 100バイト " +
           [] {
             // 21 times "AB " is 63 characters, so the 64th is the first digit of the next byte:
             // the cut goes by characters and may split a pair.
             std::u16string bytes;
             for (int i = 0; i < 21; ++i) bytes += u"AB ";
             return bytes + u"A…";
           }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DescribeValue(c.snapshot), c.text);
  }
}

// A multi-string is written as the strings a condition is judged on, however
// another program stored it: for each data, the shown list also matches.
TEST(ValueTextTest, MultiStringShowsTheStringsTheComparisonSees) {
  using S = std::u16string;
  struct Case {
    const char* name;
    std::string data;
    std::u16string shown;  // after the byte count; empty: no string
  };
  // Lengths are given because a literal taken as a plain pointer would end at its first NUL. One
  // leading empty string is passed over, and the next empty one closes the list, so two leading
  // NULs show nothing. An odd last byte is dropped: in the first row 00 00 61 00 00 gives the
  // units 0 and 'a', and the fifth byte counts only in the size.
  const Case cases[] = {
      {"leading empty, odd length", std::string("\0\0a\0\0", 5), u"\"a\""},
      {"leading empty", Utf16Bytes(S(u"\0a\0\0", 4)), u"\"a\""},
      {"two leading empties", Utf16Bytes(S(u"\0\0a\0\0", 5)), u""},
      {"no final NUL", Utf16Bytes(S(u"a\0b", 3)), u"\"a\";\"b\""},
      {"one NUL at the end", Utf16Bytes(S(u"a\0b\0", 4)), u"\"a\";\"b\""},
      {"odd byte count", Utf16Bytes(S(u"a\0b", 3)) + "c", u"\"a\";\"b\""},
      {"odd byte after the end", Utf16Bytes(S(u"a\0\0", 3)) + "c", u"\"a\""},
      {"embedded empty", Utf16Bytes(S(u"a\0\0b\0\0", 6)), u"\"a\""},
      {"leading and embedded empty", Utf16Bytes(S(u"\0a\0\0b\0\0", 7)), u"\"a\""},
      {"only NULs", Utf16Bytes(S(u"\0\0\0\0", 4)), u""},
      {"one NUL", Utf16Bytes(S(u"\0", 1)), u""},
      {"one byte", std::string("a"), u""},
      {"no data", std::string(), u""},
      {"one string without NUL", Utf16Bytes(u"abc"), u"\"abc\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ValueSnapshot snapshot = Snapshot(win::kRegMultiSz, c.data);
    EXPECT_EQ(DescribeValue(snapshot), u"MULTI_STRING " + messages::FormatUnsigned(c.data.size()) +
                                           u"バイト" + (c.shown.empty() ? u"" : u" " + c.shown));
    // The shown strings, as a key value, hold for the data.
    std::u16string value = u";:";
    // Drops the quotes and keeps the semicolons: "a";"b" becomes ;:a;b. This works because no
    // string in the table holds a quote itself. With nothing shown the value stays ;: and must
    // match data without strings.
    for (const char16_t ch : c.shown) {
      if (ch != u'"') value += ch;
    }
    KeyCondition condition;
    condition.keyTypeSet = true;
    condition.keyType = KeyType::kMultiString;
    condition.keyValueSet = true;
    condition.keyValue = value;
    EXPECT_TRUE(ValueMatches(condition, snapshot));
  }
}

// What %%VALUE%% puts in a command, for every type and the data at its
// edges; a text that no snapshot can hold comes through whole as well.
TEST(ValueTextTest, PastedValueTextOfEachType) {
  using S = std::u16string;
  const std::u16string long1023(1023, u'l');
  // These are 140,000 bytes; the quote at the start and the bar at the end show that neither end
  // is lost or changed.
  std::u16string long70000(70000, u'w');
  long70000[0] = u'"';
  long70000[69999] = u'|';
  struct Case {
    const char* name;
    std::uint32_t type;
    std::string data;
    std::u16string text;
  };
  // Unlike the report, this text has no type, size, quotes or blanks between hex pairs: 01 02 FF
  // is 0102FF. STRING and EXPAND_STRING end at the first NUL, and %TEMP% stays unexpanded.
  // Multi-strings are joined with ";", and a ";" inside one is kept as it is, so "a b" and "c;d"
  // give a b;c;d. Type 5 comes out as hex, where the report gives only its number and size.
  const Case cases[] = {
      {"string", win::kRegSz, Utf16Bytes(u"a \"b\"|c\nd") + std::string(2, '\0'), u"a \"b\"|c\nd"},
      {"string without its end", win::kRegSz, Utf16Bytes(u"ab"), u"ab"},
      {"string with NULs", win::kRegSz, Utf16Bytes(S(u"ab\0cd\0", 6)), u"ab"},
      {"empty string", win::kRegSz, std::string(2, '\0'), u""},
      {"no data", win::kRegSz, std::string(), u""},
      {"odd byte", win::kRegSz, Utf16Bytes(u"ab") + "c", u"ab"},
      {"lone surrogates", win::kRegSz, Utf16Bytes(S(u"a\xD800z\xDC00", 4)),
       S(u"a\xD800z\xDC00", 4)},
      {"pair", win::kRegSz, Utf16Bytes(u"\xD83D\xDE00"), u"\xD83D\xDE00"},
      {"1,023 characters", win::kRegSz, Utf16Bytes(long1023) + std::string(2, '\0'), long1023},
      {"70,000 characters", win::kRegSz, Utf16Bytes(long70000), long70000},
      {"expandable string as stored", win::kRegExpandSz, Utf16Bytes(S(u"%TEMP%\\x\0y", 10)),
       u"%TEMP%\\x"},
      {"dword 0", win::kRegDword, DwordBytes(0), u"0"},
      {"dword 10", win::kRegDword, DwordBytes(10), u"10"},
      {"largest dword", win::kRegDword, DwordBytes(4294967295u), u"4294967295"},
      {"dword of three bytes", win::kRegDword, std::string("\x01\x02\xFF", 3), u"0102FF"},
      {"dword of no bytes", win::kRegDword, std::string(), u""},
      {"qword 0", win::kRegQword, DwordBytes(0) + DwordBytes(0), u"0"},
      {"qword", win::kRegQword, DwordBytes(0) + DwordBytes(1), u"4294967296"},
      {"largest qword", win::kRegQword, DwordBytes(0xFFFFFFFF) + DwordBytes(0xFFFFFFFF),
       u"18446744073709551615"},
      {"qword of four bytes", win::kRegQword, DwordBytes(1), u"01000000"},
      {"binary", win::kRegBinary, std::string("\x01\xFF", 2), u"01FF"},
      {"binary with NULs", win::kRegBinary, std::string("\0\xab\0", 3), u"00AB00"},
      {"empty binary", win::kRegBinary, std::string(), u""},
      {"multi string", win::kRegMultiSz, Utf16Bytes(S(u"a b\0c;d\0\0", 9)), u"a b;c;d"},
      {"multi string without its end", win::kRegMultiSz, Utf16Bytes(S(u"a\0b", 3)), u"a;b"},
      {"multi string with empty strings", win::kRegMultiSz, Utf16Bytes(S(u"\0a\0\0b\0\0", 7)),
       u"a"},
      {"empty multi string", win::kRegMultiSz, std::string(2, '\0'), u""},
      {"other type", 5, std::string("\x12\x34", 2), u"1234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.data.data());
    EXPECT_EQ(PastedValueText(c.type, bytes, c.data.size()), c.text);
    // Longer rows go through the pointer overload alone, since Snapshot would write past the end
    // of its array.
    if (c.data.size() <= kSnapshotCapacity) {
      EXPECT_EQ(PastedValueText(Snapshot(c.type, c.data)), c.text);
    }
  }
  EXPECT_EQ(PastedValueText(ValueSnapshot{}), u"");
  // A value gone since a read keeps nothing of its data.
  ValueSnapshot gone = Snapshot(win::kRegSz, Utf16Bytes(u"old"));
  // Type, size and data still hold "old", so the empty result must come from exists alone.
  gone.exists = false;
  EXPECT_EQ(PastedValueText(gone), u"");
}

TEST(ValueTextTest, TestsNameTheConditionAsWritten) {
  KeyCondition condition;
  condition.keyNameSet = true;
  condition.keyName = u"HKCU\\Software\\W\\Ready";
  condition.keyStateSet = true;
  condition.keyState = KeyState::kExists;
  // The text is the condition, " = ", the value, " : " and the outcome, which follows the flag
  // passed in: false gives 不成立, true 成立.
  EXPECT_EQ(DescribeTest(condition, ValueSnapshot{}, false),
            u"HKCU\\Software\\W\\Ready exists = 値なし : 不成立");
  // The same condition goes on, so its name stays set; type, value and negate must follow the
  // state in that order.
  condition.keyState = KeyState::kNotExists;
  condition.keyTypeSet = true;
  condition.keyType = KeyType::kDword;
  condition.keyValueSet = true;
  condition.keyValue = u"1";
  condition.negate = true;
  EXPECT_EQ(DescribeTest(condition, Snapshot(win::kRegDword, DwordBytes(1)), true),
            u"HKCU\\Software\\W\\Ready not_exists DWORD \"1\" negate = DWORD 4バイト 1 "
            u"(0x00000001) : 成立");
}

// Whatever word the section used (reg.exe's too), the type is named by its
// own word.
TEST(ValueTextTest, ConditionsNameEachTypeByItsOwnWord) {
  const std::pair<KeyType, std::u16string> cases[] = {
      {KeyType::kString, u"STRING"}, {KeyType::kExpandString, u"EXPAND_STRING"},
      {KeyType::kBinary, u"BINARY"}, {KeyType::kDword, u"DWORD"},
      {KeyType::kQword, u"QWORD"},   {KeyType::kMultiString, u"MULTI_STRING"},
  };
  for (const auto& [type, word] : cases) {
    KeyCondition condition;
    // Neither keyNameSet nor keyStateSet is set here, yet the text must start with the name and
    // the state.
    condition.keyName = u"HKCU\\V";
    condition.keyState = KeyState::kExists;
    condition.keyTypeSet = true;
    condition.keyType = type;
    EXPECT_EQ(DescribeCondition(condition), u"HKCU\\V exists " + word);
  }
}

// A compare and a mask follow the type: the compare by its own word, the
// mask as written.
TEST(ValueTextTest, ConditionsNameTheirCompareAndMask) {
  struct Case {
    // When false, the compare must not be written: the third row holds kEqual but expects no
    // "equal".
    bool compareSet;
    KeyCompare compare;
    std::u16string mask;  // none when empty
    std::u16string text;
  };
  // The order is type, compare, mask, value. The mask is not turned into a number: " 0x0F" keeps
  // even its leading blank.
  const Case cases[] = {
      {true, KeyCompare::kLess, u"", u"HKCU\\Battery exists DWORD less \"20\""},
      {true, KeyCompare::kEqual, u"", u"HKCU\\Battery exists DWORD equal \"20\""},
      {false, KeyCompare::kEqual, u"0x4", u"HKCU\\Battery exists DWORD mask \"0x4\" \"20\""},
      {true, KeyCompare::kGreaterOrEqual, u" 0x0F",
       u"HKCU\\Battery exists DWORD greater_or_equal mask \" 0x0F\" \"20\""},
  };
  for (const Case& c : cases) {
    KeyCondition condition;
    condition.keyName = u"HKCU\\Battery";
    condition.keyState = KeyState::kExists;
    condition.keyTypeSet = true;
    condition.keyType = KeyType::kDword;
    condition.keyValueSet = true;
    condition.keyValue = u"20";
    condition.keyCompareSet = c.compareSet;
    condition.keyCompare = c.compare;
    condition.keyMaskSet = !c.mask.empty();
    condition.keyMask = c.mask;
    EXPECT_EQ(DescribeCondition(condition), c.text);
  }
  KeyCondition battery;
  battery.keyName = u"HKCU\\Battery";
  battery.keyState = KeyState::kExists;
  battery.keyTypeSet = true;
  battery.keyType = KeyType::kDword;
  battery.keyValueSet = true;
  battery.keyValue = u"20";
  battery.keyCompareSet = true;
  battery.keyCompare = KeyCompare::kLess;
  // A test's line carries the compare too, ahead of the value read.
  EXPECT_EQ(DescribeTest(battery, Snapshot(win::kRegDword, DwordBytes(15)), true),
            u"HKCU\\Battery exists DWORD less \"20\" = DWORD 4バイト 15 (0x0000000F) : 成立");
}

}  // namespace
}  // namespace tolvaren
