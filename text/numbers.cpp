/*
 * Reads decimal, hexadecimal and duration texts by hand, one UTF-16 unit at a time. Each reader
 * skips leading blanks or white space, collects digits, and reports failure if there were none;
 * the output is written only on success. ReadDuration also demands that the rest of the text be a
 * known unit, while the other two ignore what follows the digits.
 */
#include "text/numbers.h"

#include "text/text_ops.h"

namespace tolvaren {
namespace {

constexpr std::int64_t kInt32Min = -2147483648LL;
constexpr std::int64_t kInt32Max = 2147483647LL;
constexpr std::int64_t kUint32Max = 4294967295LL;
// Larger than every bound above; digits beyond it change nothing.
constexpr std::int64_t kSaturation = 1LL << 40;

std::size_t SkipWhitespace(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsNumberWhitespace(text[i])) ++i;
  return i;
}

struct Unit {
  std::u16string_view word;
  std::int64_t milliseconds;
};

constexpr Unit kUnits[] = {{u"", 1},      {u"ms", 1},      {u"s", 1000},   {u"sec", 1000},
                           {u"m", 60000}, {u"min", 60000}, {u"h", 3600000}};

}  // namespace

DurationReading ReadDuration(std::u16string_view text, std::int32_t* milliseconds) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && text[i] == u'+') ++i;
  const std::size_t firstDigit = i;
  std::int64_t number = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Tested before multiplying, so the number stays near ten times the bound at most and cannot
    // overflow 64 bits. Later digits are still consumed, so the unit is found after them.
    if (number < kSaturation) number = number * 10 + (text[i] - u'0');
  }
  if (i == firstDigit) return DurationReading::kNoNumber;
  // Only the outer blanks go: "5 s s" leaves "s s", which matches no unit.
  const std::u16string_view unit = TrimBlanks(text.substr(i));
  for (const Unit& known : kUnits) {
    if (!EqualsNoCase(unit, known.word)) continue;
    // Dividing the limit avoids an oversized product: for "35792min", 2147483647 / 60000 is 35791,
    // so 35792 is refused.
    if (number < 1 || number > kInt32Max / known.milliseconds) return DurationReading::kOutOfRange;
    *milliseconds = static_cast<std::int32_t>(number * known.milliseconds);
    return DurationReading::kMilliseconds;
  }
  return DurationReading::kNoNumber;
}

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool IsNumberWhitespace(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r') || c == u'\u3000';
}

bool ReadDecimal(std::u16string_view text, DecimalRange range, std::int64_t* value) {
  std::size_t i = SkipWhitespace(text);
  bool negative = false;
  // The increment steps past either sign, but only "-" sets the flag.
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  const std::size_t firstDigit = i;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    if (magnitude < kSaturation) magnitude = magnitude * 10 + (text[i] - u'0');
  }
  if (i == firstDigit) return false;
  const std::int64_t number = negative ? -magnitude : magnitude;
  switch (range) {
    case DecimalRange::kSigned:
      if (number < kInt32Min || number > kInt32Max) return false;
      break;
    case DecimalRange::kSignedOrUnsigned:
      // Accepts "4294967295" but still refuses "-2147483649", since only the upper end is widened.
      if (number < kInt32Min || number > kUint32Max) return false;
      break;
    case DecimalRange::kClamp:
      *value = number < kInt32Min ? kInt32Min : number > kInt32Max ? kInt32Max : number;
      return true;
  }
  *value = number;
  return true;
}

bool ReadHexadecimal(std::u16string_view text, std::size_t maxDigits, std::uint32_t* value) {
  std::size_t i = SkipWhitespace(text);
  std::uint64_t number = 0;
  std::size_t digits = 0;
  for (; i < text.size() && digits < maxDigits; ++i, ++digits) {
    const int digit = HexDigitValue(text[i]);
    // Stops before the digit that would pass 32 bits: "123456789" with nine digits allowed yields
    // 0x12345678, and reading still succeeds.
    if (digit < 0 || number * 16 + static_cast<std::uint64_t>(digit) > 0xFFFFFFFFull) break;
    number = number * 16 + static_cast<std::uint64_t>(digit);
  }
  // Counts digits, not the value, so "0" is a valid reading and "zz" is not.
  if (digits == 0) return false;
  *value = static_cast<std::uint32_t>(number);
  return true;
}

}  // namespace tolvaren
