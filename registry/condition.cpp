/*
 * Evaluates one registry condition against the snapshot of one value. ConditionHolds settles the
 * key state and the negation and asks ValueMatches about a value that is present. ValueMatches
 * checks the type, then goes to an equality helper for that type or, with a compare word or a
 * mask, to ValueCompares. On both paths texts and numbers are decoded from the raw bytes by the
 * same FromSnapshot functions, into variables of the calling function. The list comparisons and
 * the functions that collect lists share one walk, ForEachString, so they agree on which strings a
 * multi-string holds.
 */
#include "registry/condition.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/constants.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

// Copies the snapshot's whole characters (an odd last byte is no character)
// from their little-endian bytes; the data need not be aligned for char16_t.
void CopyCharacters(const ValueSnapshot& snapshot, RegistryText* text) {
  // A `size` above the capacity is cut to it, so the loop stays inside the data area and `length`
  // within `chars`. Seven bytes give three characters.
  const std::size_t size = snapshot.size < kSnapshotCapacity ? snapshot.size : kSnapshotCapacity;
  text->length = size / 2;
  for (std::size_t i = 0; i < text->length; ++i) {
    // Low byte first: the bytes A5 63 become the character 0x63A5.
    text->chars[i] = static_cast<char16_t>(snapshot.data[2 * i] | (snapshot.data[2 * i + 1] << 8));
  }
}

// Hands each non-empty string of a multi-string's characters to `visit`, in
// stored order, while it returns true; nothing is collected, so a poll that
// compares lists needs no storage for them.
template <typename Visit>
void ForEachString(std::u16string_view chars, Visit visit) {
  const std::size_t n = chars.size();
  std::size_t position = 0;
  // `n` does not change, so this test just keeps empty input out; the loop is left through the
  // returns below.
  while (n > 0) {
    std::size_t end = chars.find(u'\0', position);
    if (end == std::u16string_view::npos) end = n;
    // An empty string at the very start is skipped without ending the list: in "\0a\0\0" `end` is
    // 0, `next` is 1 and the walk goes on with "a".
    if (end > position && !visit(chars.substr(position, end - position))) return;
    // A NUL right after a string's own NUL closes the list; data stored
    // without its closing NULs ends with its last string.
    const std::size_t next = end + 1;
    // The bound is tested before `chars[next]` is read. For "a\0b" without closing NULs, "b" ends
    // at 3 and `next` is 4, past the three characters.
    if (next >= n || chars[next] == u'\0') return;
    position = next;
  }
}

// The characters up to the first NUL, or all of them without one.
void TextUpToNul(const ValueSnapshot& snapshot, RegistryText* text) {
  CopyCharacters(snapshot, text);
  const std::size_t nul = text->View().find(u'\0');
  // Just the length shrinks; what was copied from behind the NUL stays in `chars`, outside the
  // view.
  if (nul != std::u16string_view::npos) text->length = nul;
}

bool StringMatches(const ExpectedValue& expected, const ValueSnapshot& snapshot) {
  RegistryText text;
  return StringFromSnapshot(snapshot, &text) && EqualsExact(text.View(), expected.text());
}

bool ExpandStringMatches(const ExpectedValue& expected, const ValueSnapshot& snapshot) {
  RegistryText text;
  return ExpandStringFromSnapshot(snapshot, &text) && EqualsExact(text.View(), expected.text());
}

bool DwordMatches(const ExpectedValue& expected, const ValueSnapshot& snapshot) {
  std::uint32_t actual = 0;
  // An expected text that gave no number matches nothing. Without this test, "off" could pass for
  // a stored 0.
  return expected.hasNumber() && DwordFromSnapshot(snapshot, &actual) &&
         actual == expected.number();
}

bool QwordMatches(const ExpectedValue& expected, const ValueSnapshot& snapshot) {
  std::uint64_t actual = 0;
  return expected.hasQword() && QwordFromSnapshot(snapshot, &actual) && actual == expected.qword();
}

bool BinaryMatches(const ExpectedValue& expected, const ValueSnapshot& snapshot) {
  const ExpectedBytes& bytes = expected.bytes();
  // An expected text that could not be read whole must not match a value that equals its readable
  // beginning.
  if (!expected.bytesComplete()) return false;
  // The counts are compared first, so memcmp reads no more than `size` bytes of the snapshot; two
  // empty sides are equal without it.
  return bytes.count == snapshot.size &&
         (bytes.count == 0 || std::memcmp(bytes.bytes, snapshot.data, bytes.count) == 0);
}

bool MultiStringMatches(const ExpectedValue& expected, const ValueSnapshot& snapshot) {
  if (snapshot.type != win::kRegMultiSz) return false;
  RegistryText text;
  CopyCharacters(snapshot, &text);
  const std::vector<std::u16string>& items = expected.strings();
  std::size_t count = 0;
  // Starts true, so that a registry value without strings equals an expected list without items.
  bool same = true;
  ForEachString(text.View(), [&](std::u16string_view item) {
    // The count test keeps `items[count]` in range when the registry holds more strings than
    // expected. The first difference stops the walk.
    same = count < items.size() && EqualsExact(item, items[count]);
    ++count;
    return same;
  });
  // Catches a registry list that is merely a beginning: "a" against the items a and b leaves
  // `same` true but `count` at 1 of 2.
  return same && count == items.size();
}

// The orderings, on numbers or on texts' ordinal order (the sign of compare()).
template <typename T>
bool Ordered(KeyCompare compare, const T& left, const T& right) {
  // Built from == and < alone, so one template serves both integer widths and the sign of a text
  // comparison.
  switch (compare) {
    case KeyCompare::kEqual:
      return left == right;
    case KeyCompare::kNotEqual:
      return !(left == right);
    case KeyCompare::kGreater:
      return right < left;
    case KeyCompare::kGreaterOrEqual:
      return !(left < right);
    case KeyCompare::kLess:
      return left < right;
    case KeyCompare::kLessOrEqual:
      return !(right < left);
    // The text searches, such as kContains, end here when they are asked of a number, and do not
    // hold.
    default:
      return false;
  }
}

// Ordinal, by UTF-16 code units, letter case counting: char16_t's traits
// compare the units as unsigned numbers.
bool TextCompares(KeyCompare compare, std::u16string_view left, std::u16string_view right) {
  switch (compare) {
    case KeyCompare::kContains:
      return left.find(right) != std::u16string_view::npos;
    case KeyCompare::kStartsWith:
      return left.size() >= right.size() && left.substr(0, right.size()) == right;
    case KeyCompare::kEndsWith:
      // The size test has to come first: with a longer `right` the unsigned subtraction would wrap
      // around and substr() would throw.
      return left.size() >= right.size() && left.substr(left.size() - right.size()) == right;
    default:
      // compare() is negative, zero or positive, so ordering it against 0 orders the texts: "x"
      // against "X" is positive and kGreater holds.
      return Ordered(compare, left.compare(right), 0);
  }
}

bool MultiStringContains(const ExpectedValue& expected, const ValueSnapshot& snapshot) {
  const std::vector<std::u16string>& items = expected.strings();
  // The search is for one string, so an expected list of no items or of several is refused.
  if (snapshot.type != win::kRegMultiSz || items.size() != 1) return false;
  RegistryText text;
  CopyCharacters(snapshot, &text);
  bool found = false;
  ForEachString(text.View(), [&](std::u16string_view item) {
    // Returning false on a hit ends the walk, which leaves `found` true for the result.
    found = EqualsExact(item, items[0]);
    return !found;
  });
  return found;
}

// A condition with a compare or a mask; the right side and the mask were
// read when the section was loaded.
bool ValueCompares(const KeyCondition& condition, const ValueSnapshot& snapshot) {
  const KeyCompare compare = condition.keyCompare;
  const ExpectedValue& expected = condition.keyValue;
  RegistryText text;
  switch (condition.keyType) {
    case KeyType::kString:
      return StringFromSnapshot(snapshot, &text) &&
             TextCompares(compare, text.View(), expected.text());
    case KeyType::kExpandString:
      return ExpandStringFromSnapshot(snapshot, &text) &&
             TextCompares(compare, text.View(), expected.text());
    case KeyType::kDword: {
      // Without a mask all bits count. The mask is applied to both sides: with mask 0x4 and
      // expected 0x4, a stored 0xFFFFFFFF gives 4 == 4, while 0xFFFFFFFB gives 0 and differs.
      const std::uint32_t mask = condition.keyMaskSet ? condition.keyMask.dword() : ~0u;
      std::uint32_t actual = 0;
      return expected.hasNumber() && DwordFromSnapshot(snapshot, &actual) &&
             Ordered(compare, actual & mask, expected.number() & mask);
    }
    case KeyType::kQword: {
      const std::uint64_t mask =
          condition.keyMaskSet ? condition.keyMask.qword() : ~std::uint64_t{0};
      std::uint64_t actual = 0;
      return expected.hasQword() && QwordFromSnapshot(snapshot, &actual) &&
             Ordered(compare, actual & mask, expected.qword() & mask);
    }
    case KeyType::kBinary:
      // Bytes have no order here: just equality and its opposite can hold, and the mask is not
      // used.
      if (compare == KeyCompare::kNotEqual) return !BinaryMatches(expected, snapshot);
      return compare == KeyCompare::kEqual && BinaryMatches(expected, snapshot);
    case KeyType::kMultiString:
      if (compare == KeyCompare::kNotEqual) return !MultiStringMatches(expected, snapshot);
      if (compare == KeyCompare::kContains) return MultiStringContains(expected, snapshot);
      return compare == KeyCompare::kEqual && MultiStringMatches(expected, snapshot);
    case KeyType::kNone:
      break;
  }
  return false;
}

}  // namespace

bool ConditionHolds(const KeyCondition& condition, const ValueSnapshot& snapshot) {
  if (!condition.keyNameSet || !condition.keyStateSet) return true;
  bool outcome = false;
  switch (condition.keyState) {
    case KeyState::kExists:
      // `exists` is tested first, so type and data left in the snapshot of an absent value do not
      // count.
      outcome = snapshot.exists && ValueMatches(condition, snapshot);
      break;
    case KeyState::kNotExists:
      outcome = !snapshot.exists;
      break;
    case KeyState::kNone:
      // Without a state word the outcome stays false, and negate turns it into true.
      break;
  }
  return condition.negate ? !outcome : outcome;
}

bool ValueMatches(const KeyCondition& condition, const ValueSnapshot& snapshot) {
  if (!condition.keyTypeSet) return true;
  // KeyType values are compared directly with the registry's type numbers, so the enumerators have
  // to keep those numbers.
  if (static_cast<std::uint32_t>(condition.keyType) != snapshot.type) return false;
  if (!condition.keyValueSet) return true;
  // Either one is enough to leave the plain equality path below.
  if (condition.keyCompareSet || condition.keyMaskSet) return ValueCompares(condition, snapshot);
  switch (condition.keyType) {
    case KeyType::kString:
      return StringMatches(condition.keyValue, snapshot);
    case KeyType::kExpandString:
      return ExpandStringMatches(condition.keyValue, snapshot);
    case KeyType::kDword:
      return DwordMatches(condition.keyValue, snapshot);
    case KeyType::kQword:
      return QwordMatches(condition.keyValue, snapshot);
    case KeyType::kBinary:
      return BinaryMatches(condition.keyValue, snapshot);
    case KeyType::kMultiString:
      return MultiStringMatches(condition.keyValue, snapshot);
    case KeyType::kNone:
      break;
  }
  return false;
}

bool StringFromSnapshot(const ValueSnapshot& snapshot, RegistryText* text) {
  // Cleared before the type test, so a refused snapshot leaves an empty text and not that of an
  // earlier call.
  text->length = 0;
  if (snapshot.type != win::kRegSz) return false;
  TextUpToNul(snapshot, text);
  return true;
}

bool ExpandStringFromSnapshot(const ValueSnapshot& snapshot, RegistryText* text) {
  text->length = 0;
  if (snapshot.type != win::kRegExpandSz) return false;
  TextUpToNul(snapshot, text);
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

bool QwordFromSnapshot(const ValueSnapshot& snapshot, std::uint64_t* number) {
  if (snapshot.type != win::kRegQword || snapshot.size < 8) return false;
  std::uint64_t value = 0;
  // Runs from the highest byte down, so byte 0 ends up lowest: 00 00 00 00 01 00 00 00 gives
  // 0x100000000. Bytes after the eighth are ignored.
  for (int i = 7; i >= 0; --i) value = value << 8 | snapshot.data[i];
  *number = value;
  return true;
}

bool StringsFromSnapshot(const ValueSnapshot& snapshot, RegistryText* text, StringList* list) {
  // Emptied before the type test, so the list holds no views from an earlier call even when the
  // result is false.
  list->clear();
  text->length = 0;
  if (snapshot.type != win::kRegMultiSz) return false;
  CopyCharacters(snapshot, text);
  ForEachString(text->View(), [list](std::u16string_view item) {
    list->push_back(item);
    return true;
  });
  return true;
}

StringList SplitMultiString(std::u16string_view chars) {
  StringList list;
  ForEachString(chars, [&list](std::u16string_view item) {
    list.push_back(item);
    return true;
  });
  return list;
}

bool SameStringLists(const StringList& registry, const StringList& expected) {
  // Equal sizes keep `expected[i]` in range below; two empty lists are the same.
  if (registry.size() != expected.size()) return false;
  for (std::size_t i = 0; i < registry.size(); ++i) {
    if (!EqualsExact(registry[i], expected[i])) return false;
  }
  return true;
}

}  // namespace tolvaren
