// One registry condition of a watch, as the INI file gives it, and the
// readings of its expected value text for each key type. Path and value are
// read when they are assigned, once per run; matching then only compares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "registry/registry_probe.h"

namespace tolvaren {

enum class KeyState : std::int32_t {
  kNone = 0,
  kExists = 1,
  kNotExists = 2,
};

// The registry's own type numbers.
enum class KeyType : std::int32_t {
  kNone = 0,
  kString = 1,
  kExpandString = 2,  // compared as stored, its variables not put in
  kBinary = 3,
  kDword = 4,
  kMultiString = 7,
  kQword = 11,
};

// How the value read from the registry (the left side) is compared with the
// key value (the right side).
enum class KeyCompare : std::int32_t {
  kEqual = 0,  // without a compare key too
  kNotEqual,
  kGreater,
  kGreaterOrEqual,
  kLess,
  kLessOrEqual,
  kContains,
  kStartsWith,
  kEndsWith,
};

// The INI file's word for a compare, in any letter case; false for any other
// text.
bool ReadCompareWord(std::u16string_view text, KeyCompare* compare);
std::u16string_view CompareWord(KeyCompare compare);

// Numbers order DWORD and QWORD values, texts STRING and EXPAND_STRING values
// (which take the text words too); BINARY and MULTI_STRING values are equal
// or not, and a MULTI_STRING value contains a string.
bool CompareFitsType(KeyCompare compare, KeyType type);

// Blanks (space, tab, U+3000), then a decimal number from -2147483648 to
// 4294967295 with an optional sign (-1 is 0xFFFFFFFF) or "0x" with 1 to 8
// hexadecimal digits, then blanks. Any other text is no number: "12abc" is
// not 12.
bool ParseDwordText(std::u16string_view text, std::uint32_t* number);

// Blanks, then a decimal number from -9223372036854775808 to
// 18446744073709551615 with an optional sign (a negative one meant as its
// two's complement) or "0x" and 1 to 16 hexadecimal digits, then blanks.
// False for anything else, so that no typo reads as some other number.
bool ParseQwordText(std::u16string_view text, std::uint64_t* number);

struct ExpectedBytes {
  std::uint8_t bytes[kSnapshotCapacity];
  std::size_t count = 0;
};

// Optional "0x", then groups of two hexadecimal digits (a group of one digit
// counts as a byte too) with any spaces or ideographic spaces between them.
// False, with the bytes read so far, when a character is neither a
// hexadecimal digit nor a space, or more bytes follow than a snapshot can
// hold: such a text is no BINARY value.
bool ParseBinaryText(std::u16string_view text, ExpectedBytes* expected);

// The longest text a STRING value can be compared with: a snapshot's
// characters less the terminating NUL.
inline constexpr std::size_t kLongestComparedText = kSnapshotCapacity / 2 - 1;

// Items of a list point into the text they were read from.
using StringList = std::vector<std::u16string_view>;

// "separator:item<separator>item...": the non-empty items, pointing into
// `text`. Empty when the text has no ":" or starts with one.
StringList ParseMultiStringText(std::u16string_view text);

// An expected value as written, with what it reads as for each key type. The
// readings are made whenever a text is assigned, whatever the key type (which
// the file may give before or after the value), and only the one of the
// condition's type is ever looked at.
class ExpectedValue {
 public:
  ExpectedValue() = default;
  ExpectedValue& operator=(std::u16string_view text);

  const std::u16string& text() const { return text_; }
  // DWORD: false when the text is no number, which matches nothing.
  bool hasNumber() const { return hasNumber_; }
  std::uint32_t number() const { return number_; }
  // QWORD: false when the text is no QWORD number, which matches nothing.
  bool hasQword() const { return hasQword_; }
  std::uint64_t qword() const { return qword_; }
  // BINARY: false when the text is no byte list, which matches nothing;
  // bytes() then holds those read before the fault.
  bool bytesComplete() const { return bytesComplete_; }
  const ExpectedBytes& bytes() const { return bytes_; }
  // MULTI_STRING: the items, copied out of the text.
  const std::vector<std::u16string>& strings() const { return strings_; }

  // The readings follow from the text, so the texts decide equality.
  friend bool operator==(const ExpectedValue& a, const ExpectedValue& b) {
    return a.text_ == b.text_;
  }
  friend bool operator==(const ExpectedValue& a, std::u16string_view b) { return a.text_ == b; }

 private:
  // The defaults are the readings of the empty text.
  std::u16string text_;
  bool hasNumber_ = false;
  std::uint32_t number_ = 0;
  bool hasQword_ = false;
  std::uint64_t qword_ = 0;
  bool bytesComplete_ = true;
  ExpectedBytes bytes_{};
  std::vector<std::u16string> strings_;
};

// A bit mask as written, and what it reads as for DWORD and QWORD, read when
// it is assigned.
class KeyMask {
 public:
  KeyMask() = default;
  KeyMask& operator=(std::u16string_view text);

  const std::u16string& text() const { return text_; }
  bool hasDword() const { return hasDword_; }
  std::uint32_t dword() const { return dword_; }
  bool hasQword() const { return hasQword_; }
  std::uint64_t qword() const { return qword_; }

 private:
  std::u16string text_;
  bool hasDword_ = false;
  std::uint32_t dword_ = 0;
  bool hasQword_ = false;
  std::uint64_t qword_ = 0;
};

// Why `value` is no value of `type` (a text of text/messages.h), or empty
// when it is one. A section with such a value is refused: matching it would
// give it a meaning its author did not write.
std::u16string_view ValueRefusal(KeyType type, const ExpectedValue& value);

// One registry condition; a field counts only while its set flag is true.
struct KeyCondition {
  bool negate = false;
  bool keyNameSet = false;
  RegistryPath keyName;  // the registry path as written, and its parse
  bool keyStateSet = false;
  KeyState keyState = KeyState::kNone;
  bool keyTypeSet = false;
  KeyType keyType = KeyType::kNone;
  bool keyValueSet = false;
  ExpectedValue keyValue;  // the expected value as written, and its readings
  bool keyCompareSet = false;
  KeyCompare keyCompare = KeyCompare::kEqual;
  bool keyMaskSet = false;
  KeyMask keyMask;  // ANDed with both sides of a DWORD or QWORD
};

}  // namespace tolvaren
