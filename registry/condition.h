// Decides whether a precondition or trigger holds for the value a probe read,
// and reads the expected value texts of the INI file for each key type. The
// expected text is read afresh at every evaluation; matching keeps no state,
// reports nothing and reads no byte of a snapshot beyond its `size`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "config/watch_settings.h"
#include "registry/registry_probe.h"

namespace tolvaren {

// The whole decision: a condition without key name or key state always holds
// (negate is not applied then); "exists" needs the value present and
// matching, "not_exists" needs it absent; the outcome is inverted by negate.
bool ConditionHolds(const KeyCondition& condition, const ValueSnapshot& snapshot);

// Type and value of an existing value: the key type must be the snapshot's
// type, and the key value must match as that type; either may be unset.
bool ValueMatches(const KeyCondition& condition, const ValueSnapshot& snapshot);

// The characters of a snapshot, copied out of its bytes: `size` / 2 at most.
struct RegistryText {
  char16_t chars[kSnapshotCapacity / 2];
  std::size_t length = 0;
  std::u16string_view View() const { return {chars, length}; }
};

// A STRING value's text: up to its first NUL, or all of it without one.
bool StringFromSnapshot(const ValueSnapshot& snapshot, RegistryText* text);

// A DWORD value's number; false when the data is shorter than four bytes.
bool DwordFromSnapshot(const ValueSnapshot& snapshot, std::uint32_t* number);

// Items of a list point into the text they were read from.
using StringList = std::vector<std::u16string_view>;

// A MULTI_STRING value's non-empty strings in stored order, up to the double
// NUL that closes the list or the end of the data; they point into `text`.
bool StringsFromSnapshot(const ValueSnapshot& snapshot, RegistryText* text, StringList* list);

// Decimal (-1 is 0xFFFFFFFF, 4294967295 too) or "0x" and hexadecimal digits,
// after leading blanks and with whatever follows the digits ignored.
bool ParseDwordText(std::u16string_view text, std::uint32_t* number);

struct ExpectedBytes {
  std::uint8_t bytes[kSnapshotCapacity];
  std::size_t count = 0;
};

// Optional "0x", then groups of two hexadecimal digits (a group of one digit
// counts as a byte too) with any spaces or ideographic spaces between them.
// False, with the bytes read so far, when a group is no hexadecimal number
// or more bytes follow than a snapshot can hold: such a text matches nothing.
bool ParseBinaryText(std::u16string_view text, ExpectedBytes* expected);

// "separator:item<separator>item...": the non-empty items, pointing into the
// condition's key value. Empty unless the key type is MULTI_STRING and a key
// value is set, and when the text has no ":" or starts with one.
StringList ParseMultiStringText(const KeyCondition& condition);

// Same count and each item exactly equal at the same position.
bool SameStringLists(const StringList& registry, const StringList& expected);

}  // namespace tolvaren
