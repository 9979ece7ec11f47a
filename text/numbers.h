// The number readings of the settings and commands, written out so that they
// read the same on every platform: leading white space, then digits, and
// whatever follows the digits is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolvaren {

// What a decimal reading makes of a number beyond the signed 32-bit range.
enum class DecimalRange {
  kSigned,            // no number outside -2147483648..2147483647
  kSignedOrUnsigned,  // also up to 4294967295, meant as that bit pattern
  kClamp,             // beyond either end counts as that end
};

// White space as the C run-time skips it, and the ideographic space U+3000,
// which the Windows run-time counts as white space too.
bool IsNumberWhitespace(char16_t c);

// The value of a hexadecimal digit, either letter case; -1 for any other
// character.
int HexDigitValue(char16_t c);

// White space, an optional "+" or "-", and decimal digits. False when no
// digit follows, or when the number lies outside what `range` accepts.
bool ReadDecimal(std::u16string_view text, DecimalRange range, std::int64_t* value);

// What ReadDuration makes of a text.
enum class DurationReading {
  kMilliseconds,  // a number with a unit, 1 to 2147483647 ms
  kNoNumber,      // not blanks, an optional "+", digits, blanks, a unit, blanks
  kOutOfRange,    // a number with a unit, but 0 or more than 2147483647 ms
};

// Blanks (space, tab, U+3000), an optional "+", decimal digits, blanks, an
// optional unit in any letter case ("ms", the default; "s" or "sec"; "m" or
// "min"; "h") and blanks: nothing else, so that no text means a number it
// does not say.
DurationReading ReadDuration(std::u16string_view text, std::int32_t* milliseconds);

// White space, then the longest run of at most `maxDigits` hexadecimal digits
// (either case) whose value fits 32 bits. False when no digit follows.
bool ReadHexadecimal(std::u16string_view text, std::size_t maxDigits, std::uint32_t* value);

}  // namespace tolvaren
