/*
 * Turns the text of a condition's expected value, mask and comparison word into typed forms, and
 * tells which comparisons and texts suit a registry type. Assigning text to ExpectedValue tries
 * every parser at once, because the type is not known there, and keeps the results with flags for
 * the ones that can fail. ValueRefusal later looks at the part that belongs to the type and
 * returns a reason, or an empty view when the text is acceptable.
 */
#include "registry/key_condition.h"

#include <array>

#include "text/messages.h"
#include "text/numbers.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

constexpr std::u16string_view kHexPrefix = u"0x";

// Accepts the ideographic space U+3000 as well as the ASCII one; a tab is not a separator here.
bool IsBinarySpace(char16_t c) { return c == u' ' || c == u'\u3000'; }

bool IsHexDigit(char16_t c) { return HexDigitValue(c) >= 0; }

// 2^63 is one more than the largest signed 64-bit value, so -9223372036854775808 is accepted and
// anything lower refused.
constexpr std::uint64_t kLargestNegativeMagnitude = std::uint64_t{1} << 63;

constexpr std::array<Word<KeyCompare>, 9> kCompareWords = {{
    {u"equal", KeyCompare::kEqual},
    {u"not_equal", KeyCompare::kNotEqual},
    {u"greater", KeyCompare::kGreater},
    {u"greater_or_equal", KeyCompare::kGreaterOrEqual},
    {u"less", KeyCompare::kLess},
    {u"less_or_equal", KeyCompare::kLessOrEqual},
    {u"contains", KeyCompare::kContains},
    {u"starts_with", KeyCompare::kStartsWith},
    {u"ends_with", KeyCompare::kEndsWith},
}};

}  // namespace

bool ReadCompareWord(std::u16string_view text, KeyCompare* compare) {
  return FindWord(kCompareWords, text, compare);
}

std::u16string_view CompareWord(KeyCompare compare) { return WordFor(kCompareWords, compare); }

// The <= tests rely on the numeric order of KeyCompare: equality first, then the orderings, then
// the text searches. Reordering the enumerators would change what each type accepts.
bool CompareFitsType(KeyCompare compare, KeyType type) {
  switch (type) {
    case KeyType::kDword:
    case KeyType::kQword:
      return compare <= KeyCompare::kLessOrEqual;
    case KeyType::kString:
    case KeyType::kExpandString:
      return true;
    case KeyType::kMultiString:
      return compare <= KeyCompare::kNotEqual || compare == KeyCompare::kContains;
    case KeyType::kBinary:
      return compare <= KeyCompare::kNotEqual;
    case KeyType::kNone:
      break;
  }
  return false;
}

bool ParseDwordText(std::u16string_view text, std::uint32_t* number) {
  const std::u16string_view body = TrimBlanks(text);
  if (StartsWithNoCase(body, kHexPrefix)) {
    const std::u16string_view digits = body.substr(kHexPrefix.size());
    // Counts digits, not value: 0x000000001 has nine and is refused although it is 1.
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
  // 64 bits hold both the signed and the unsigned 32-bit range; the cast below then wraps, so -1
  // becomes 4294967295.
  std::int64_t value = 0;
  if (!ReadDecimal(body, DecimalRange::kSignedOrUnsigned, &value)) return false;
  *number = static_cast<std::uint32_t>(value);
  return true;
}

bool ParseQwordText(std::u16string_view text, std::uint64_t* number) {
  text = TrimBlanks(text);
  std::uint64_t value = 0;
  if (StartsWithNoCase(text, kHexPrefix)) {
    const std::u16string_view digits = text.substr(kHexPrefix.size());
    // Sixteen digits of four bits fill the result exactly, so the shift below loses nothing.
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
    // Tests before multiplying, so value cannot overflow. With the limit 18446744073709551615 and
    // value 1844674407370955161, a digit 5 passes, while 6 lowers the quotient to
    // 1844674407370955160 and is refused.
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
    // Comes after the end test, so exactly kSnapshotCapacity bytes, even with spaces behind them,
    // still succeed.
    if (expected->count == kSnapshotCapacity) return false;
    // A group is a digit and a digit, a space or the end: the one-digit
    // groups ("0x012", "1 2 3") are bytes, any other character refuses.
    const std::u16string_view group = text.substr(position, 2);
    if (!IsHexDigit(group[0])) return false;
    if (group.size() == 2 && !IsHexDigit(group[1]) && !IsBinarySpace(group[1])) return false;
    std::uint32_t byte = 0;
    // The group was checked above, so the result is not tested. "1 2 3" is read as "1 ", "2 " and
    // "3", giving 01 02 03; after the last, position passes the end, which the >= test above
    // allows for.
    ReadHexadecimal(group, 2, &byte);
    expected->bytes[expected->count++] = static_cast<std::uint8_t>(byte);
    position += 2;
  }
}

// The separator is all text before the first colon and may be several characters long. Empty items
// are dropped: ;:a;;b gives a and b. Without a colon, or with one in front, the list is empty.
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

// Numbers are reset first, so a failed parse leaves 0; only the flag tells that from a written
// "0".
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

// Both widths are tried: 0x1FFFFFFFF has nine digits and yields a qword mask but no dword mask.
KeyMask& KeyMask::operator=(std::u16string_view text) {
  text_.assign(text.data(), text.size());
  dword_ = 0;
  hasDword_ = ParseDwordText(text_, &dword_);
  qword_ = 0;
  hasQword_ = ParseQwordText(text_, &qword_);
  return *this;
}

std::u16string_view ValueRefusal(KeyType type, const ExpectedValue& value) {
  switch (type) {
    case KeyType::kString:
    case KeyType::kExpandString:
      return value.text().size() > kLongestComparedText ? messages::kReasonTextTooLong
                                                        : std::u16string_view();
    case KeyType::kDword:
      return value.hasNumber() ? std::u16string_view() : messages::kReasonNotDword;
    case KeyType::kQword:
      return value.hasQword() ? std::u16string_view() : messages::kReasonNotQword;
    case KeyType::kBinary:
      return value.bytesComplete() ? std::u16string_view() : messages::kReasonNotBinary;
    case KeyType::kMultiString: {
      // Repeats the colon rule of ParseMultiStringText, so the two must change together. A
      // separator with nothing after the colon is accepted and expects an empty list.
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
