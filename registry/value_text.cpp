/*
 * Turns registry values and conditions into text in two forms. DescribeValue builds a short
 * description from the type name, the byte count and the data, which Data renders by type and
 * DescribeValue then cuts; DescribeTest puts it after the text of DescribeCondition.
 * PastedValueText instead decodes the raw bytes itself and returns the value uncut. The functions
 * share no state, and both forms show numbers of an unexpected size as bytes.
 */
#include "registry/value_text.h"

#include <cstdint>
#include <string_view>

#include "platform/constants.h"
#include "registry/condition.h"
#include "text/messages.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// The high half comes first: 0x5A gives index 5 and then 10, hence "5A".
void AppendHexByte(std::uint8_t byte, std::u16string* out) {
  out->push_back(kHexDigits[byte >> 4]);
  out->push_back(kHexDigits[byte & 0x0F]);
}

// The data as UTF-16 units, an odd last byte left out.
std::u16string Units(const ValueSnapshot& snapshot) {
  std::u16string units;
  // Testing i + 1 leaves out an odd last byte and also works for size 0, where size - 1 would wrap
  // around.
  for (std::uint32_t i = 0; i + 1 < snapshot.size; i += 2) {
    // The low byte comes first: 41 00 becomes 0x0041, "A".
    units.push_back(static_cast<char16_t>(snapshot.data[i] | (snapshot.data[i + 1] << 8)));
  }
  return units;
}

// Stops once the text is longer than the limit. 21 bytes take 62 characters and the 22nd makes 65,
// just enough for DescribeValue to see that it must cut.
std::u16string Bytes(const ValueSnapshot& snapshot) {
  std::u16string text;
  // Enough to be cut: the cut decides what shows.
  for (std::uint32_t i = 0; i < snapshot.size && text.size() <= kValueTextLimit; ++i) {
    if (i > 0) text += u' ';
    AppendHexByte(snapshot.data[i], &text);
  }
  return text;
}

// Unsigned decimal digits of a 64-bit number.
std::u16string Decimal(std::uint64_t number) {
  // The largest 64-bit number, 18446744073709551615, has exactly 20 digits.
  char16_t digits[20];
  std::size_t count = 0;
  // Runs at least once so that 0 gives "0". Digits come out lowest first, 42 as 2 and 4, and are
  // copied back in reverse.
  do {
    digits[count++] = static_cast<char16_t>(u'0' + number % 10);
    number /= 10;
  } while (number != 0);
  std::u16string text;
  while (count > 0) text.push_back(digits[--count]);
  return text;
}

// "<decimal> (0x<hexadecimal>)", the hexadecimal in `digits` digits.
std::u16string Number(std::uint64_t number, int digits) {
  std::u16string text = Decimal(number);
  text += u" (0x";
  // Eight digits start at shift 28 and go down to 0, keeping leading zeros: 10 ends as 0000000A.
  // More than 16 digits would shift beyond the 64-bit number.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    text.push_back(kHexDigits[(number >> shift) & 0xF]);
  text += u')';
  return text;
}

// Quotes inside the text are not escaped; the result is meant for reading, not for parsing.
std::u16string Quoted(std::u16string_view text) {
  std::u16string quoted(u"\"");
  quoted += text;
  quoted += u'"';
  return quoted;
}

std::u16string Data(const ValueSnapshot& snapshot) {
  switch (snapshot.type) {
    case win::kRegDword: {
      if (snapshot.size != 4) return Bytes(snapshot);
      // The top byte is cast before the shift, because as a promoted int a byte of 0x80 or more
      // would be moved into the sign bit.
      const std::uint32_t number = snapshot.data[0] | (snapshot.data[1] << 8) |
                                   (snapshot.data[2] << 16) |
                                   (static_cast<std::uint32_t>(snapshot.data[3]) << 24);
      return Number(number, 8);
    }
    case win::kRegQword: {
      std::uint64_t number = 0;
      if (snapshot.size != 8 || !QwordFromSnapshot(snapshot, &number)) return Bytes(snapshot);
      return Number(number, 16);
    }
    case win::kRegSz:
    case win::kRegExpandSz: {
      const std::u16string units = Units(snapshot);
      // Without a NUL, find returns npos and substr keeps the whole text.
      return Quoted(std::u16string_view(units).substr(0, units.find(u'\0')));
    }
    case win::kRegMultiSz: {
      // The strings the comparison sees, so that the text never tells
      // another list than the one a condition was judged on.
      RegistryText chars;
      StringList strings;
      StringsFromSnapshot(snapshot, &chars, &strings);
      std::u16string text;
      for (const std::u16string_view item : strings) {
        // Checked before an item is added, so the text can pass the limit by a whole string;
        // DescribeValue does the exact cut.
        if (text.size() > kValueTextLimit) break;  // enough to be cut
        if (!text.empty()) text += u';';
        text += Quoted(item);
      }
      return text;
    }
    case win::kRegBinary:
      return Bytes(snapshot);
    // The empty text makes DescribeValue end after the byte count.
    default:
      return std::u16string();
  }
}

std::u16string HexPairs(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  text.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) AppendHexByte(data[i], &text);
  return text;
}

// Starts at the last byte, the highest, and shifts it up as lower ones follow: 0A 00 00 00 gives
// 10. More than 8 bytes would push the high ones out.
std::uint64_t LittleEndian(const std::uint8_t* data, std::size_t size) {
  std::uint64_t number = 0;
  for (std::size_t i = size; i > 0; --i) number = number << 8 | data[i - 1];
  return number;
}

// Also receives a condition's KeyType cast to a number, so that enum must keep the registry's own
// type numbers.
std::u16string TypeName(std::uint32_t type) {
  switch (type) {
    case win::kRegSz:
      return u"STRING";
    case win::kRegExpandSz:
      return u"EXPAND_STRING";
    case win::kRegBinary:
      return u"BINARY";
    case win::kRegDword:
      return u"DWORD";
    case win::kRegMultiSz:
      return u"MULTI_STRING";
    case win::kRegQword:
      return u"QWORD";
    default:
      return u"型" + messages::FormatUnsigned(type);
  }
}

}  // namespace

std::u16string DescribeValue(const ValueSnapshot& snapshot) {
  // Type and size are not looked at for an absent value.
  if (!snapshot.exists) return u"値なし";
  std::u16string text = TypeName(snapshot.type);
  text += u' ';
  text += messages::FormatUnsigned(snapshot.size);
  text += u"バイト";
  const std::u16string data = Data(snapshot);
  // Skipping empty data avoids a trailing space, for instance after a binary value of 0 bytes.
  if (!data.empty()) {
    text += u' ';
    const std::u16string_view kept = CutAtCharacter(data, kValueTextLimit);
    text += kept;
    // The mark is added only if the cut removed something, and it comes on top of the limit.
    if (kept.size() < data.size()) text += u'…';
  }
  return text;
}

// Cases that break out, such as a DWORD of three bytes 01 02 03, reach the hex pairs at the end
// and give "010203".
std::u16string PastedValueText(std::uint32_t type, const std::uint8_t* data, std::size_t size) {
  switch (type) {
    case win::kRegDword:
      if (size == 4) return Decimal(LittleEndian(data, 4));
      break;
    case win::kRegQword:
      if (size == 8) return Decimal(LittleEndian(data, 8));
      break;
    case win::kRegSz:
    case win::kRegExpandSz:
    case win::kRegMultiSz: {
      std::u16string units;
      units.reserve(size / 2);
      for (std::size_t i = 0; i + 1 < size; i += 2) {
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
      }
      // Only single strings end at the first NUL; in a multi-string the NULs separate the items
      // and must survive until the split.
      if (type != win::kRegMultiSz) {
        const std::size_t nul = units.find(u'\0');
        if (nul != std::u16string::npos) units.resize(nul);
        return units;
      }
      std::u16string text;
      for (const std::u16string_view item : SplitMultiString(units)) {
        if (!text.empty()) text += u';';
        text += item;
      }
      return text;
    }
    default:
      break;
  }
  return HexPairs(data, size);
}

std::u16string PastedValueText(const ValueSnapshot& snapshot) {
  if (!snapshot.exists) return std::u16string();
  // Keeps the read within the snapshot's capacity, since the overload called next trusts the size
  // it is given.
  const std::size_t size = snapshot.size < kSnapshotCapacity ? snapshot.size : kSnapshotCapacity;
  return PastedValueText(snapshot.type, snapshot.data, size);
}

std::u16string DescribeCondition(const KeyCondition& condition) {
  std::u16string text = condition.keyName.text();
  // The state is written even if it was not set; anything but kNotExists reads as "exists". The
  // optional parts below depend on their Set flags.
  text += condition.keyState == KeyState::kNotExists ? u" not_exists" : u" exists";
  if (condition.keyTypeSet) {
    text += u' ';
    text += TypeName(static_cast<std::uint32_t>(condition.keyType));
  }
  if (condition.keyCompareSet) {
    text += u' ';
    text += CompareWord(condition.keyCompare);
  }
  if (condition.keyMaskSet) {
    text += u" mask ";
    text += Quoted(condition.keyMask.text());
  }
  if (condition.keyValueSet) {
    text += u' ';
    text += Quoted(condition.keyValue.text());
  }
  if (condition.negate) text += u" negate";
  return text;
}

// The verdict comes from the caller and is not worked out again here, so the text shows the
// decision that was actually made.
std::u16string DescribeTest(const KeyCondition& condition, const ValueSnapshot& snapshot,
                            bool holds) {
  std::u16string text = DescribeCondition(condition);
  text += u" = ";
  text += DescribeValue(snapshot);
  text += holds ? u" : 成立" : u" : 不成立";
  return text;
}

}  // namespace tolvaren
