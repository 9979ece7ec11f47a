/*
 * Runs tables of texts through the three number readers and compares both the success result and
 * the value. The rows sit mostly at the edges: range limits, missing digits, signs, look-alike
 * Unicode characters and very long digit runs. The decimal and hexadecimal tables expect trailing
 * text to be ignored, while the duration table expects it to be refused unless it is a unit.
 */
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tolvaren {
namespace {

// Turns a refusal into nullopt, so a refused text cannot be mistaken for a reading of 0.
std::optional<std::int64_t> Decimal(std::u16string_view text, DecimalRange range) {
  std::int64_t value = 0;
  if (!ReadDecimal(text, range, &value)) return std::nullopt;
  return value;
}

TEST(NumbersTest, DecimalReadings) {
  struct Case {
    std::u16string text;
    // One text is read under all three ranges, because they differ only beyond the signed limits:
    // "2147483648" is refused, kept, and clamped to 2147483647 in turn.
    std::optional<std::int64_t> asSigned, asSignedOrUnsigned, clamped;
  };
  const std::optional<std::int64_t> none;
  const Case cases[] = {
      {u"500", 500, 500, 500},
      {u"500ms", 500, 500, 500},
      {u"  +20", 20, 20, 20},
      {u"\t\r\n\u3000-1", -1, -1, -1},
      {u"0x10", 0, 0, 0},
      {u"", none, none, none},
      {u"   ", none, none, none},
      {u"infinite", none, none, none},
      {u"- 5", none, none, none},
      {u"+", none, none, none},
      {u"\u00A0"
       u"5",
       none, none, none},             // no-break space is no white space
      {u"\uFF15", none, none, none},  // full-width digit is no digit
      {u"2147483647", 2147483647, 2147483647, 2147483647},
      {u"2147483648", none, 2147483648LL, 2147483647},
      {u"-2147483648", -2147483648LL, -2147483648LL, -2147483648LL},
      {u"-2147483649", none, none, -2147483648LL},
      {u"4294967295", none, 4294967295LL, 2147483647},
      {u"4294967296", none, none, 2147483647},
      {u"00000000000000000000042", 42, 42, 42},
      {std::u16string(100000, u'9'), none, none, 2147483647},
  };
  for (const Case& c : cases) {
    // Shortened because one row holds 100000 digits, which would swamp a failure message.
    const std::string name = testing::PrintToString(c.text.substr(0, 40));
    EXPECT_EQ(Decimal(c.text, DecimalRange::kSigned), c.asSigned) << name;
    EXPECT_EQ(Decimal(c.text, DecimalRange::kSignedOrUnsigned), c.asSignedOrUnsigned) << name;
    EXPECT_EQ(Decimal(c.text, DecimalRange::kClamp), c.clamped) << name;
  }
}

TEST(NumbersTest, HexadecimalReadings) {
  struct Case {
    std::u16string text;
    // Limits digits only: with a limit of 2, " a" still reads as 0xA because the leading blank is
    // not counted.
    std::size_t maxDigits;
    std::optional<std::uint32_t> expected;
  };
  const Case cases[] = {
      {u"1F", 8, 0x1F},
      {u"1Fzz", 8, 0x1F},
      {u" a", 8, 0xA},
      {u"FFFFFFFF", 8, 0xFFFFFFFFu},
      {u"123456789", 9, 0x12345678},  // the longest run that fits 32 bits
      {u"0000000012345678", 16, 0x12345678},
      {u"", 8, std::nullopt},
      {u"zz", 8, std::nullopt},
      {u"-1", 8, std::nullopt},
      {u"ab", 2, 0xAB},
      {u"abc", 2, 0xAB},
      {u"a ", 2, 0xA},
      {u" a", 2, 0xA},
  };
  for (const Case& c : cases) {
    std::uint32_t value = 0;
    const bool read = ReadHexadecimal(c.text, c.maxDigits, &value);
    // The value counts only when the reader returned true; otherwise the row must expect nullopt.
    EXPECT_EQ(read ? std::optional<std::uint32_t>(value) : std::nullopt, c.expected)
        << testing::PrintToString(c.text);
  }
}

// Blanks, an optional "+", digits, blanks, a unit and blanks; the result in
// milliseconds, or why there is none.
TEST(NumbersTest, DurationReadings) {
  struct Case {
    std::u16string text;
    DurationReading reading;
    // Stays 0 in the refused rows, matching the starting value in the loop below.
    std::int32_t milliseconds;
  };
  constexpr DurationReading kNo = DurationReading::kNoNumber;
  constexpr DurationReading kRange = DurationReading::kOutOfRange;
  constexpr DurationReading kMs = DurationReading::kMilliseconds;
  // The limit is tested on both sides for seconds: 2147483s gives 2147483000 ms and fits, while
  // 2147484s would give 2147484000 and is out of range. A malformed text such as "5x" must give
  // kNoNumber, not kOutOfRange.
  const Case cases[] = {
      {u"500", kMs, 500},
      {u"500ms", kMs, 500},
      {u" \t+500 Ms\u3000", kMs, 500},
      {u"5s", kMs, 5000},
      {u"5SEC", kMs, 5000},
      {u"2m", kMs, 120000},
      {u"2 min", kMs, 120000},
      {u"24h", kMs, 86400000},
      {u"2147483647", kMs, 2147483647},
      {u"2147483s", kMs, 2147483000},
      {u"007", kMs, 7},
      {u"0", kRange, 0},
      {u"0h", kRange, 0},
      {u"2147483648", kRange, 0},
      {u"2147484s", kRange, 0},
      {u"35792min", kRange, 0},
      {u"99999999999999999999999999h", kRange, 0},
      {u"", kNo, 0},
      {u"  ", kNo, 0},
      {u"ms", kNo, 0},
      {u"-1", kNo, 0},
      {u"+", kNo, 0},
      {u"++5", kNo, 0},
      {u"5x", kNo, 0},
      {u"1.5s", kNo, 0},
      {u"0x10", kNo, 0},
      {u"5 s s", kNo, 0},
      {u"5 m s", kNo, 0},
      {u"5hours", kNo, 0},
      {u"5\r", kNo, 0},  // a carriage return is no blank of the file's
      {u"\u00A05", kNo, 0},
      {u"\uFF15", kNo, 0},
      {u"5\uFF53", kNo, 0},  // a full-width letter is no unit
  };
  for (const Case& c : cases) {
    // Reset for each row, so the second check also proves that a refused text leaves the output
    // untouched.
    std::int32_t milliseconds = 0;
    EXPECT_EQ(ReadDuration(c.text, &milliseconds), c.reading) << testing::PrintToString(c.text);
    EXPECT_EQ(milliseconds, c.milliseconds) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace tolvaren
