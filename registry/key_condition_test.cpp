/*
 * Checks that expected value texts read the same through the free parsers and through
 * ExpectedValue, for DWORD, QWORD, BINARY and MULTI_STRING, and that ValueRefusal picks the right
 * reason for each type. Most tests walk a table of texts and assign every row to one shared
 * ExpectedValue, so the order of rows matters: a reading that survives from an earlier row shows
 * up as a failure in a later one. Direct parser calls get fresh output variables instead, which
 * keeps a parser fault apart from a fault in the assignment. Refused texts stand in the tables as
 * an empty optional or a false flag.
 */
#include "registry/key_condition.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvaren {
namespace {

using Texts = std::vector<std::u16string>;

// Takes exactly `count` bytes, because a plain ExpectedBytes leaves the rest of its array unset.
// Passing the length also keeps zero bytes, where a NUL-terminated read would stop.
std::string Bytes(const ExpectedBytes& expected) {
  return std::string(reinterpret_cast<const char*>(expected.bytes), expected.count);
}

TEST(ExpectedValueTest, DefaultReadsLikeTheEmptyText) {
  const ExpectedValue fresh;
  ExpectedValue empty;
  // Leaves two bytes in the value first, so that the empty text has something to clear. Without
  // this step the second value would be as fresh as the first and prove nothing about assignment.
  empty = u"0x01 02";
  empty = u"";
  const ExpectedValue* values[] = {&fresh, &empty};
  for (const ExpectedValue* value : values) {
    EXPECT_EQ(value->text(), u"");
    EXPECT_FALSE(value->hasNumber());
    EXPECT_FALSE(value->hasQword());
    EXPECT_TRUE(value->bytesComplete());
    EXPECT_EQ(value->bytes().count, 0u);
    EXPECT_TRUE(value->strings().empty());
  }
}

// The items are the value's own: copies and moves keep them, whatever
// becomes of the text they were read from.
TEST(ExpectedValueTest, ReadingsTravelWithTheValue) {
  ExpectedValue original;
  {
    std::u16string text = u"||:short||and a text too long for any small-string buffer";
    original = text;
    // Overwrites the characters at the same length, so items still pointing into this text would
    // read as x's. The end of the block then destroys the text altogether.
    text.assign(text.size(), u'x');
  }
  // The separator is what stands before the first colon, here two bars, and neither item holds it.
  // The second item is long so that its characters lie in allocated memory, the case where a
  // shallow copy would be noticed.
  const Texts items = {u"short", u"and a text too long for any small-string buffer"};
  ExpectedValue copy = original;
  ExpectedValue moved = std::move(copy);
  // A moved-from value has no promised content, so it is given a new text before anything is read
  // from it. The assignment must also leave `original` and `moved` untouched.
  copy = u"7";
  const ExpectedValue* values[] = {&original, &moved};
  for (const ExpectedValue* value : values) {
    EXPECT_EQ(value->strings(), items);
    // The bar is neither a hexadecimal digit nor a space, so the byte reading stops at once, while
    // the list reading of the same text succeeds. Each reading is made independently of the
    // others.
    EXPECT_FALSE(value->bytesComplete());
    EXPECT_FALSE(value->hasNumber());
  }
  EXPECT_TRUE(copy.hasNumber());
  EXPECT_EQ(copy.number(), 7u);
  EXPECT_TRUE(copy.hasQword());
  EXPECT_EQ(copy.qword(), 7u);
  // "7" has no colon and so gives no items, which shows that the list the value held before the
  // move does not come back.
  EXPECT_TRUE(copy.strings().empty());
  EXPECT_TRUE(original == moved);
  EXPECT_TRUE(copy == u"7");
}

// One value for every case: a text must not leave an earlier reading behind.
TEST(ExpectedValueTest, DwordReadings) {
  struct Case {
    std::u16string text;
    std::optional<std::uint32_t> number;
  };
  const std::optional<std::uint32_t> none;
  // Signed and unsigned spellings share one 32-bit result: -2147483648 and 2147483648 both give
  // 0x80000000. Decimal texts are limited by their value, hexadecimal ones by their digit count,
  // so a long row of leading zeros is refused however small the number is.
  const Case cases[] = {
      {u"10", 10},
      {u"0xA", 10},
      {u"0XA", 10},
      {u"0xa", 10},
      {u"-1", 0xFFFFFFFFu},
      {u"+7", 7},
      {u"  42", 42},
      {u"\u300042", 42},
      {u"42 \t\u3000", 42},
      {u"\t-1\t", 0xFFFFFFFFu},
      // Nothing may follow the number: no text reads as some other number.
      {u"12abc", none},
      {u"1O", none},  // a letter O
      {u"three", none},
      {u"0x1Fzz", none},
      {u" 0x1F ", 31},
      {u"0x 1F", none},
      {u"+ 5", none},
      {u"--1", none},
      {u"+", none},
      {u"1 2", none},
      {u"2147483647", 0x7FFFFFFFu},
      {u"2147483648", 0x80000000u},
      {u"4294967295", 0xFFFFFFFFu},
      {u"-2147483648", 0x80000000u},
      {u"4294967296", none},
      {u"-2147483649", none},
      {u"99999999999999999999", none},
      {u"0xFFFFFFFF", 0xFFFFFFFFu},
      {u"0x00000001", 1},
      {u"0x123456789", none},  // 1 to 8 hexadecimal digits
      {u"0x0000000000000001F", none},
      {u"", none},
      {u"   ", none},
      {u"abc", none},
      {u"0x", none},
      {u"0X", none},
      {u"0xzz", none},
      {u"0x-1", none},
      {u"\uFF11", none},  // a full-width digit is no digit
  };
  ExpectedValue value;
  for (const Case& c : cases) {
    std::uint32_t number = 0;
    const bool read = ParseDwordText(c.text, &number);
    EXPECT_EQ(read ? std::optional<std::uint32_t>(number) : std::nullopt, c.number)
        << testing::PrintToString(c.text);
    // The same text now goes through the assignment, into a value that still carries the readings
    // of the row before.
    value = c.text;
    EXPECT_EQ(value.hasNumber() ? std::optional<std::uint32_t>(value.number()) : std::nullopt,
              c.number)
        << testing::PrintToString(c.text);
    // The text is kept as written, blanks included, even when it reads as no number.
    EXPECT_EQ(value.text(), c.text);
  }
}

// Strict: a text is a QWORD number only when nothing but blanks surrounds it.
TEST(ExpectedValueTest, QwordReadings) {
  struct Case {
    std::u16string text;
    std::optional<std::uint64_t> number;
  };
  const std::optional<std::uint64_t> none;
  // Leading zeros do not count against a decimal number, so the 18446744073709551615 with zeros in
  // front is read, but 0x00000000000000001 has 17 digits and is refused. A sign goes with decimal
  // digits only: -1 wraps to all ones, while -0x1 is no number. The lowest negative,
  // -9223372036854775808, and the positive 9223372036854775808 give the same bits.
  const Case cases[] = {
      {u"0", 0},
      {u"10", 10},
      {u"+5", 5},
      {u"-0", 0},
      {u"007", 7},
      {u"4294967296", 0x100000000u},
      {u"18446744073709551615", 0xFFFFFFFFFFFFFFFFu},
      {u"00000000000000000000018446744073709551615", 0xFFFFFFFFFFFFFFFFu},
      {u"18446744073709551616", none},
      {u"99999999999999999999", none},
      {u"-1", 0xFFFFFFFFFFFFFFFFu},
      {u"-2", 0xFFFFFFFFFFFFFFFEu},
      {u"-9223372036854775808", 0x8000000000000000u},
      {u"-9223372036854775809", none},
      {u"9223372036854775808", 0x8000000000000000u},
      {u"0xA", 10},
      {u"0XA", 10},
      {u"0xa", 10},
      {u"0x0", 0},
      {u"0xFFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFu},
      {u"0x0123456789abcdef", 0x0123456789ABCDEFu},
      {u"0x10000000000000000", none},  // 17 digits
      {u"0x00000000000000001", none},
      {u"  42", 42},
      {u"42  ", 42},
      {u"\t42\u3000", 42},
      {u" 0x1F ", 0x1F},
      {u"", none},
      {u"   ", none},
      {u"+", none},
      {u"-", none},
      {u"0x", none},
      {u"0X", none},
      {u"12abc", none},
      {u"0x1Fzz", none},
      {u"0x 1F", none},
      {u"0x-1", none},
      {u"-0x1", none},
      {u"+0x1", none},
      {u"1 2", none},
      {u"- 1", none},
      {u"abc", none},
      {u"1.5", none},
      {u"\uFF11", none},  // a full-width digit is no digit
      {u"0x\uFF11", none},
  };
  ExpectedValue value;
  for (const Case& c : cases) {
    std::uint64_t number = 0;
    const bool read = ParseQwordText(c.text, &number);
    EXPECT_EQ(read ? std::optional<std::uint64_t>(number) : std::nullopt, c.number)
        << testing::PrintToString(c.text);
    value = c.text;
    EXPECT_EQ(value.hasQword() ? std::optional<std::uint64_t>(value.qword()) : std::nullopt,
              c.number)
        << testing::PrintToString(c.text);
  }
}

TEST(ExpectedValueTest, BinaryReadings) {
  struct Case {
    std::u16string text;
    bool complete;
    std::string bytes;  // those read, also when the text is not complete
  };
  // 2048 groups fill a snapshot's capacity exactly. The rows built on it show that one more byte
  // is refused with the first 2048 kept, while trailing spaces add no byte and are accepted.
  const std::u16string full = [] {
    std::u16string text;
    for (int i = 0; i < 2048; ++i) text += u"a5 ";
    return text;
  }();
  // The prefix counts only at the very start: in " 0x01" the x is a fault, and the 0 before it
  // gives no byte. Tabs are faults here although the number readings take them as blanks. Expected
  // bytes that contain a zero need the constructor with a length, as a plain literal would end at
  // the NUL.
  const Case cases[] = {
      {u"0x01 02 ff", true, "\x01\x02\xFF"},
      {u"0102FF", true, "\x01\x02\xFF"},
      {u"01\u300002\u3000FF", true, "\x01\x02\xFF"},
      {u"0X01   02\u3000\u3000ff  ", true, "\x01\x02\xFF"},
      {u"  0102", true, "\x01\x02"},
      {u"0x 01", true, "\x01"},
      {u"0A0B", true, "\x0A\x0B"},
      {u"0a 0b", true, "\x0A\x0B"},
      {u"", true, ""},
      {u"0x", true, ""},
      {u"\u3000 ", true, ""},
      {u"0x012", true, std::string("\x01\x02", 2)},  // one digit at the end is a byte
      {u"1 2", true, "\x01\x02"},                    // as is one digit and a blank
      {u"00", true, std::string("\0", 1)},
      {u"0x1g", false, ""},  // a character that is neither a digit nor a space
      {u"0x1Fzz", false, "\x1F"},
      {u" 0x01", false, ""},
      {u"01,02", false, "\x01"},
      {u"zz", false, ""},
      {u"01\t\t02", false, "\x01"},
      {u"-1", false, ""},
      {full, true, std::string(2048, '\xA5')},
      {full + u"a5", false, std::string(2048, '\xA5')},
      {full + u"\u3000 ", true, std::string(2048, '\xA5')},
  };
  ExpectedValue value;
  for (const Case& c : cases) {
    // Fresh for each row, so its count starts at zero. The messages below show just the first 20
    // characters, since the longest texts run to over 6000.
    ExpectedBytes expected;
    EXPECT_EQ(ParseBinaryText(c.text, &expected), c.complete)
        << testing::PrintToString(c.text.substr(0, 20));
    EXPECT_EQ(Bytes(expected), c.bytes) << testing::PrintToString(c.text.substr(0, 20));
    value = c.text;
    EXPECT_EQ(value.bytesComplete(), c.complete) << testing::PrintToString(c.text.substr(0, 20));
    EXPECT_EQ(Bytes(value.bytes()), c.bytes) << testing::PrintToString(c.text.substr(0, 20));
  }
}

TEST(ExpectedValueTest, MultiStringReadings) {
  struct Case {
    std::u16string value;
    Texts items;
  };
  // The separator is found from the left and used whole: "a|||b" splits after the first two bars
  // and leaves "|b". Only the first colon ends the separator, so later ones belong to the items,
  // and blanks around an item stay.
  const Case cases[] = {
      {u";:alpha;beta", {u"alpha", u"beta"}},
      {u",:one", {u"one"}},
      {u";:", {}},
      {u";:;;;", {}},
      {u";:a;;b;", {u"a", u"b"}},
      {u";:;a", {u"a"}},
      {u"||:a||b", {u"a", u"b"}},
      {u"||:a|b||c", {u"a|b", u"c"}},
      {u"||:a|||b", {u"a", u"|b"}},
      {u";:a:b;c", {u"a:b", u"c"}},  // items may hold ":"
      {u";:A; b ", {u"A", u" b "}},
      {u"ab:xabyab", {u"x", u"y"}},
      {u"\u3001:\u63a5\u7d9a\u3001\u5207\u65ad", {u"\u63a5\u7d9a", u"\u5207\u65ad"}},
      {u"alpha", {}},
      {u":a;b", {}},
      {u"", {}},
  };
  ExpectedValue value;
  for (const Case& c : cases) {
    const StringList items = ParseMultiStringText(c.value);
    // The items are views into `c.value`, which outlives them here. They are copied into strings
    // so that both sides of the comparison have the same type.
    EXPECT_EQ(Texts(items.begin(), items.end()), c.items) << testing::PrintToString(c.value);
    value = c.value;
    EXPECT_EQ(value.strings(), c.items) << testing::PrintToString(c.value);
  }
}

// Why a text is no value of its type: one reason for each type, none for a
// text that is one.
TEST(ExpectedValueTest, RefusalsByType) {
  struct Case {
    KeyType type;
    std::u16string text;
    std::u16string_view reason;
  };
  // Compared by content, so rewording one of these messages means changing it here too.
  const std::u16string_view notDword = u"DWORDの値ではない";
  const std::u16string_view notBinary = u"BINARYの値ではない";
  const std::u16string_view notList = u"MULTI_STRINGの値ではない (区切り文字とコロンがない)";
  const std::u16string_view tooLong = u"1023文字より長い";
  // The same text can be a value of one type and not of another: "0x" is no DWORD but an empty
  // BINARY. 4098 digits make 2049 bytes, one more than fits. ";:" and "a" both give no items, yet
  // only the second is refused, so an empty list alone cannot decide it.
  const Case cases[] = {
      {KeyType::kDword, u"10", {}},
      {KeyType::kDword, u" -1 ", {}},
      {KeyType::kDword, u"0xFFFFFFFF", {}},
      {KeyType::kDword, u"12abc", notDword},
      {KeyType::kDword, u"", notDword},
      {KeyType::kDword, u"0x", notDword},
      {KeyType::kBinary, u"", {}},
      {KeyType::kBinary, u"0x", {}},
      {KeyType::kBinary, u"0x012", {}},
      {KeyType::kBinary, u"1 2 3", {}},
      {KeyType::kBinary, u"01-02", notBinary},
      {KeyType::kBinary, std::u16string(4098, u'a'), notBinary},
      {KeyType::kMultiString, u";:", {}},
      {KeyType::kMultiString, u"||:a||b", {}},
      {KeyType::kMultiString, u"a", notList},
      {KeyType::kMultiString, u":a", notList},
      {KeyType::kMultiString, u"", notList},
      {KeyType::kString, u"", {}},
      {KeyType::kString, u"12abc", {}},
      {KeyType::kString, std::u16string(1023, u'x'), {}},
      {KeyType::kString, std::u16string(1024, u'x'), tooLong},
      // Without a type, nothing decides whether a text is a value.
      {KeyType::kNone, u"12abc", {}},
  };
  ExpectedValue value;
  for (const Case& c : cases) {
    value = c.text;
    EXPECT_EQ(ValueRefusal(c.type, value), c.reason)
        << static_cast<int>(c.type) << " " << testing::PrintToString(c.text.substr(0, 20));
  }
}

}  // namespace
}  // namespace tolvaren
