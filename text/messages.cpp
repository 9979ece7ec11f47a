/*
 * Builds message text without printf: FillPlaceholders puts ready strings into a template, and the
 * formatters turn 32-bit numbers into such strings.
 */
#include "text/messages.h"

#include <array>
#include <cstdint>

namespace tolvaren::messages {
namespace {

constexpr std::array<std::u16string_view, 3> kPlaceholders = {u"%08x", u"%s", u"%d"};

}  // namespace

// Values are used in order, whatever the placeholder's kind: "%s: %d%%" with "a" and "5" gives "a:
// 5%%". Inserted text is not scanned again, placeholders beyond the last value stay as they are,
// and surplus values are ignored.
std::u16string FillPlaceholders(std::u16string_view format,
                                std::initializer_list<std::u16string_view> values) {
  std::u16string result;
  result.reserve(format.size());
  const std::u16string_view* value = values.begin();
  std::size_t i = 0;
  while (i < format.size()) {
    bool replaced = false;
    if (format[i] == u'%' && value != values.end()) {
      for (std::u16string_view placeholder : kPlaceholders) {
        if (format.substr(i, placeholder.size()) == placeholder) {
          result += *value++;
          i += placeholder.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) result += format[i++];
  }
  return result;
}

std::u16string FormatDecimal(std::int32_t value) {
  // In 64 bits even -2147483648 can be negated.
  std::int64_t wide = value;
  const bool negative = wide < 0;
  if (negative) wide = -wide;
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + wide % 10));
    wide /= 10;
  } while (wide != 0);
  if (negative) digits.insert(digits.begin(), u'-');
  return digits;
}

std::u16string FormatUnsigned(std::uint32_t value) {
  // Enough for 4294967295; digits are stored lowest first and read back in reverse.
  char16_t digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::u16string text;
  while (count > 0) text.push_back(digits[--count]);
  return text;
}

std::u16string FormatHex8(std::uint32_t value) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  // Starts as eight zeros and is filled from the right, four bits a digit: 255 gives "000000ff".
  std::u16string digits(8, u'0');
  for (int i = 7; i >= 0; --i, value >>= 4)
    digits[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  return digits;
}

}  // namespace tolvaren::messages
