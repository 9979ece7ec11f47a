#include "registry/key_condition.h"

#include "text/messages.h"
#include "text/numbers.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

constexpr std::u16string_view kHexPrefix = u"0x";

bool IsBinarySpace(char16_t c) { return c == u' ' || c == u'\u3000'; }

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000'; }

bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

bool ParseDwordText(std::u16string_view text, std::uint32_t* number) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  const std::u16string_view body = text.substr(begin, end - begin);
  if (StartsWithNoCase(body, kHexPrefix)) {
    const std::u16string_view digits = body.substr(kHexPrefix.size());
    if (digits.empty() || digits.size() > 8) return false;
    for (char16_t c : digits) {
      if (!IsHexDigit(c)) return false;
    }
    return ReadHexadecimal(digits, digits.size(), number);
  }
  // ReadDecimal allows white space before the sign, none after it.
  if (body.empty() || IsBlank(body.front())) return false;
  std::size_t i = body.front() == u'+' || body.front() == u'-' ? 1 : 0;
  if (i == body.size()) return false;
  for (; i < body.size(); ++i) {
    if (body[i] < u'0' || body[i] > u'9') return false;
  }
  std::int64_t value = 0;
  if (!ReadDecimal(body, DecimalRange::kSignedOrUnsigned, &value)) return false;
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
    // A group is a digit and a digit, a space or the end: the one-digit
    // groups ("0x012", "1 2 3") are bytes, any other character refuses.
    const std::u16string_view group = text.substr(position, 2);
    if (!IsHexDigit(group[0])) return false;
    if (group.size() == 2 && !IsHexDigit(group[1]) && !IsBinarySpace(group[1])) return false;
    std::uint32_t byte = 0;
    ReadHexadecimal(group, 2, &byte);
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

std::u16string_view ValueRefusal(KeyType type, const ExpectedValue& value) {
  switch (type) {
    case KeyType::kString:
      return value.text().size() > kLongestComparedText ? messages::kReasonTextTooLong
                                                        : std::u16string_view();
    case KeyType::kDword:
      return value.hasNumber() ? std::u16string_view() : messages::kReasonNotDword;
    case KeyType::kBinary:
      return value.bytesComplete() ? std::u16string_view() : messages::kReasonNotBinary;
    case KeyType::kMultiString: {
      const std::size_t colon = value.text().find(u':');
      return colon == std::u16string::npos || colon == 0 ? messages::kReasonNotMultiString
                                                         : std::u16string_view();
    }
    case KeyType::kNone:
      break;
  }
  return std::u16string_view();
}

}  // namespace tolvaren
