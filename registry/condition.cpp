#include "registry/condition.h"

#include <cstring>

#include "platform/constants.h"
#include "text/numbers.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

constexpr std::u16string_view kHexPrefix = u"0x";

// Copies the snapshot's whole characters (an odd last byte is no character)
// from their little-endian bytes; the data need not be aligned for char16_t.
void CopyCharacters(const ValueSnapshot& snapshot, RegistryText* text) {
  const std::size_t size = snapshot.size < kSnapshotCapacity ? snapshot.size : kSnapshotCapacity;
  text->length = size / 2;
  for (std::size_t i = 0; i < text->length; ++i) {
    text->chars[i] = static_cast<char16_t>(snapshot.data[2 * i] | (snapshot.data[2 * i + 1] << 8));
  }
}

bool IsBinarySpace(char16_t c) { return c == u' ' || c == u'\u3000'; }

bool StringMatches(const KeyCondition& condition, const ValueSnapshot& snapshot) {
  RegistryText text;
  return StringFromSnapshot(snapshot, &text) && EqualsExact(text.View(), condition.keyValue);
}

bool DwordMatches(const KeyCondition& condition, const ValueSnapshot& snapshot) {
  std::uint32_t actual = 0;
  std::uint32_t expected = 0;
  return DwordFromSnapshot(snapshot, &actual) && ParseDwordText(condition.keyValue, &expected) &&
         actual == expected;
}

bool BinaryMatches(const KeyCondition& condition, const ValueSnapshot& snapshot) {
  ExpectedBytes expected;
  if (!ParseBinaryText(condition.keyValue, &expected)) return false;
  return expected.count == snapshot.size &&
         (expected.count == 0 || std::memcmp(expected.bytes, snapshot.data, expected.count) == 0);
}

bool MultiStringMatches(const KeyCondition& condition, const ValueSnapshot& snapshot) {
  RegistryText text;
  StringList registry;
  return StringsFromSnapshot(snapshot, &text, &registry) &&
         SameStringLists(registry, ParseMultiStringText(condition));
}

}  // namespace

bool ConditionHolds(const KeyCondition& condition, const ValueSnapshot& snapshot) {
  if (!condition.keyNameSet || !condition.keyStateSet) return true;
  bool outcome = false;
  switch (condition.keyState) {
    case KeyState::kExists:
      outcome = snapshot.exists && ValueMatches(condition, snapshot);
      break;
    case KeyState::kNotExists:
      outcome = !snapshot.exists;
      break;
    case KeyState::kNone:
      break;
  }
  return condition.negate ? !outcome : outcome;
}

bool ValueMatches(const KeyCondition& condition, const ValueSnapshot& snapshot) {
  if (!condition.keyTypeSet) return true;
  if (static_cast<std::uint32_t>(condition.keyType) != snapshot.type) return false;
  if (!condition.keyValueSet) return true;
  switch (condition.keyType) {
    case KeyType::kString:
      return StringMatches(condition, snapshot);
    case KeyType::kDword:
      return DwordMatches(condition, snapshot);
    case KeyType::kBinary:
      return BinaryMatches(condition, snapshot);
    case KeyType::kMultiString:
      return MultiStringMatches(condition, snapshot);
    case KeyType::kNone:
      break;
  }
  return false;
}

bool StringFromSnapshot(const ValueSnapshot& snapshot, RegistryText* text) {
  text->length = 0;
  if (snapshot.type != win::kRegSz) return false;
  CopyCharacters(snapshot, text);
  const std::size_t nul = text->View().find(u'\0');
  if (nul != std::u16string_view::npos) text->length = nul;
  return true;
}

bool DwordFromSnapshot(const ValueSnapshot& snapshot, std::uint32_t* number) {
  // Fewer than four bytes are no number: the rest of the data area holds
  // whatever an earlier read left there.
  if (snapshot.type != win::kRegDword || snapshot.size < 4) return false;
  *number = static_cast<std::uint32_t>(snapshot.data[0]) |
            static_cast<std::uint32_t>(snapshot.data[1]) << 8 |
            static_cast<std::uint32_t>(snapshot.data[2]) << 16 |
            static_cast<std::uint32_t>(snapshot.data[3]) << 24;
  return true;
}

bool StringsFromSnapshot(const ValueSnapshot& snapshot, RegistryText* text, StringList* list) {
  list->clear();
  text->length = 0;
  if (snapshot.type != win::kRegMultiSz) return false;
  CopyCharacters(snapshot, text);
  const std::u16string_view chars = text->View();
  const std::size_t n = chars.size();
  std::size_t position = 0;
  while (n > 0) {
    std::size_t end = chars.find(u'\0', position);
    if (end == std::u16string_view::npos) end = n;
    if (end > position) list->push_back(chars.substr(position, end - position));
    // A NUL right after a string's own NUL closes the list.
    const std::size_t next = end + 1;
    if (next + 1 >= n || chars[next] == u'\0') break;
    position = next;
  }
  return true;
}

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

StringList ParseMultiStringText(const KeyCondition& condition) {
  StringList items;
  if (!condition.keyTypeSet || condition.keyType != KeyType::kMultiString ||
      !condition.keyValueSet) {
    return items;
  }
  const std::u16string_view value = condition.keyValue;
  const std::size_t colon = value.find(u':');
  if (colon == std::u16string_view::npos || colon == 0) return items;
  const std::u16string_view separator = value.substr(0, colon);
  std::u16string_view rest = value.substr(colon + 1);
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

bool SameStringLists(const StringList& registry, const StringList& expected) {
  if (registry.size() != expected.size()) return false;
  for (std::size_t i = 0; i < registry.size(); ++i) {
    if (!EqualsExact(registry[i], expected[i])) return false;
  }
  return true;
}

}  // namespace tolvaren
