// Decides whether a precondition or trigger holds for the value a probe read.
// The expected value was read when it was assigned, so an evaluation only
// reads the snapshot and compares; matching keeps no state, allocates
// nothing, reports nothing and reads no byte of a snapshot beyond its `size`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "registry/key_condition.h"
#include "registry/registry_probe.h"

namespace tolvaren {

// The whole decision: a condition without key name or key state always holds
// (negate is not applied then); "exists" needs the value present and
// matching, "not_exists" needs it absent; the outcome is inverted by negate.
bool ConditionHolds(const KeyCondition& condition, const ValueSnapshot& snapshot);

// Type and value of an existing value: the key type must be the snapshot's
// type, and the value must compare with the key value as that type (equal,
// unless a compare word or a mask is given); either may be unset.
bool ValueMatches(const KeyCondition& condition, const ValueSnapshot& snapshot);

// The characters of a snapshot, copied out of its bytes: `size` / 2 at most.
struct RegistryText {
  char16_t chars[kSnapshotCapacity / 2];
  std::size_t length = 0;
  std::u16string_view View() const { return {chars, length}; }
};

// A STRING value's text: up to its first NUL, or all of it without one.
bool StringFromSnapshot(const ValueSnapshot& snapshot, RegistryText* text);

// An EXPAND_STRING value's text, read as a STRING's: as stored, with its
// variables not put in.
bool ExpandStringFromSnapshot(const ValueSnapshot& snapshot, RegistryText* text);

// A DWORD value's number; false when the data is shorter than four bytes.
bool DwordFromSnapshot(const ValueSnapshot& snapshot, std::uint32_t* number);

// A QWORD value's number; false when the data is shorter than eight bytes.
bool QwordFromSnapshot(const ValueSnapshot& snapshot, std::uint64_t* number);

// A MULTI_STRING value's non-empty strings in stored order, up to the double
// NUL that closes the list or the end of the data; they point into `text`.
bool StringsFromSnapshot(const ValueSnapshot& snapshot, RegistryText* text, StringList* list);

// The non-empty strings of a multi-string's characters, in stored order, up
// to the double NUL that closes the list or the end: the strings a condition
// sees. They point into `chars`.
StringList SplitMultiString(std::u16string_view chars);

// Same count and each item exactly equal at the same position.
bool SameStringLists(const StringList& registry, const StringList& expected);

}  // namespace tolvaren
