#include "registry/key_condition.h"

#include "text/numbers.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

constexpr std::u16string_view kHexPrefix = u"0x";

bool IsBinarySpace(char16_t c) { return c == u' ' || c == u'\u3000'; }

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

std::u16string_view TrimNumberBlanks(std::u16string_view text) {
  while (!text.empty() && IsNumberWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsNumberWhitespace(text.back())) text.remove_suffix(1);
  return text;
}

constexpr std::uint64_t kLargestNegativeMagnitude = std::uint64_t{1} << 63;

}  // namespace

bool ParseDwordText(std::u16string_view text, std::uint32_t* number) {
  if (StartsWithNoCase(text, kHexPrefix)) {
    // The longest run of digits that fits 32 bits: leading zeros never end it.
    const std::u16string_view digits = text.substr(kHexPrefix.size());
    return ReadHexadecimal(digits, digits.size(), number);
  }
  std::int64_t value = 0;
  if (!ReadDecimal(text, DecimalRange::kSignedOrUnsigned, &value)) return false;
  *number = static_cast<std::uint32_t>(value);
  return true;
}

bool ParseQwordText(std::u16string_view text, std::uint64_t* number) {
  text = TrimNumberBlanks(text);
  std::uint64_t value = 0;
  if (StartsWithNoCase(text, kHexPrefix)) {
    const std::u16string_view digits = text.substr(kHexPrefix.size());
    if (digits.empty() || digits.size() > 16) return false;
    for (const char16_t c : digits) {
      const int digit = HexDigitValue(c);
      if (digit < 0) return false;
      value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    *number = value;
    return true;
  }
  bool negative = false;
  if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  const std::uint64_t limit = negative ? kLargestNegativeMagnitude : ~std::uint64_t{0};
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - u'0');
    if (value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
  }
  // Unsigned wrap-around gives the two's complement.
  *number = negative ? ~value + 1 : value;
  return true;
}

bool ParseBinaryText(std::u16string_view text, ExpectedBytes* expected) {
  expected->count = 0;
  std::size_t position = StartsWithNoCase(text, kHexPrefix) ? kHexPrefix.size() : 0;
  while (true) {
    while (position < text.size() && IsBinarySpace(text[position])) ++position;
    if (position >= text.size()) return true;
    if (expected->count == kSnapshotCapacity) return false;
    std::uint32_t byte = 0;
    if (!ReadHexadecimal(text.substr(position, 2), 2, &byte)) return false;
    expected->bytes[expected->count++] = static_cast<std::uint8_t>(byte);
    position += 2;
  }
}

StringList ParseMultiStringText(std::u16string_view text) {
  StringList items;
  const std::size_t colon = text.find(u':');
  if (colon == std::u16string_view::npos || colon == 0) return items;
  const std::u16string_view separator = text.substr(0, colon);
  std::u16string_view rest = text.substr(colon + 1);
  while (!rest.empty()) {
    const std::size_t found = rest.find(separator);
    if (found == std::u16string_view::npos) {
      items.push_back(rest);
      break;
    }
    if (found > 0) items.push_back(rest.substr(0, found));
    rest.remove_prefix(found + separator.size());
  }
  return items;
}

ExpectedValue& ExpectedValue::operator=(std::u16string_view text) {
  text_.assign(text.data(), text.size());
  number_ = 0;
  hasNumber_ = ParseDwordText(text_, &number_);
  qword_ = 0;
  hasQword_ = ParseQwordText(text_, &qword_);
  bytesComplete_ = ParseBinaryText(text_, &bytes_);
  const StringList items = ParseMultiStringText(text_);
  strings_.assign(items.begin(), items.end());
  return *this;
}

}  // namespace tolvaren
