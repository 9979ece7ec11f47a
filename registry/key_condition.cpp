#include "registry/key_condition.h"

#include "text/numbers.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

constexpr std::u16string_view kHexPrefix = u"0x";

bool IsBinarySpace(char16_t c) { return c == u' ' || c == u'\u3000'; }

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
  bytesComplete_ = ParseBinaryText(text_, &bytes_);
  const StringList items = ParseMultiStringText(text_);
  strings_.assign(items.begin(), items.end());
  return *this;
}

}  // namespace tolvaren
