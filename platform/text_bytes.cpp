/*
 * Turns a file's bytes into UTF-16 by trying encodings in a fixed order. A byte-order mark decides
 * at once and is dropped; without one, the bytes are tried as strict UTF-8, and a single malformed
 * sequence sends the whole input to the platform's ANSI conversion. DecodeUtf8 serves both the
 * marked and the unmarked case, differing in whether bad bytes are replaced or end the attempt.
 */
#include "platform/text_bytes.h"

#include <cstdint>

namespace tolvaren {
namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;

void AppendCodePoint(std::u16string* out, std::uint32_t c) {
  if (c < 0x10000) {
    out->push_back(static_cast<char16_t>(c));
  } else {
    // Above 0xFFFF a surrogate pair is needed: U+1F600 leaves 0xF600, whose top bits give 0xD83D
    // and low ten bits 0xDE00.
    c -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// Decodes one UTF-8 sequence at `bytes[*i]`; false (and *i unchanged) when it
// is not a well-formed, shortest-form sequence of a scalar value.
bool DecodeUtf8Sequence(std::string_view bytes, std::size_t* i, std::uint32_t* codePoint) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
  const std::uint8_t lead = byte(*i);
  std::size_t length;
  std::uint32_t c;
  std::uint32_t minimum;
  if (lead < 0x80) {
    *codePoint = lead;
    ++*i;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  // Written as a subtraction from the bytes left, which can't wrap because the caller keeps *i
  // below the size.
  if (bytes.size() - *i < length) return false;
  for (std::size_t k = 1; k < length; ++k) {
    const std::uint8_t next = byte(*i + k);
    if ((next & 0xC0) != 0x80) return false;
    c = (c << 6) | (next & 0x3F);
  }
  // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80. ED A0 80 gives 0xD800, a
  // surrogate, and is refused too.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  *codePoint = c;
  *i += length;
  return true;
}

// Strict UTF-8; with `lenient`, malformed bytes become U+FFFD instead of
// failing (used after a UTF-8 byte-order mark, which settles the encoding).
bool DecodeUtf8(std::string_view bytes, bool lenient, std::u16string* out) {
  // One unit per byte is enough: even a four-byte sequence yields two units, and a replaced byte
  // yields one.
  out->reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // A run of ASCII, most of what an INI file holds, is widened in one go.
    std::size_t end = i;
    while (end < bytes.size() && static_cast<std::uint8_t>(bytes[end]) < 0x80) ++end;
    if (end > i) {
      const std::size_t start = out->size();
      out->resize(start + (end - i));
      char16_t* units = &(*out)[start];
      for (std::size_t k = i; k < end; ++k) {
        units[k - i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[k]));
      }
      i = end;
      continue;
    }
    std::uint32_t c;
    if (DecodeUtf8Sequence(bytes, &i, &c)) {
      AppendCodePoint(out, c);
    } else if (lenient) {
      out->push_back(kReplacementCharacter);
      // Just one byte is skipped, so decoding resumes at the next: E2 82 41 gives two U+FFFD and
      // then "A".
      ++i;
    } else {
      // `out` keeps the text decoded so far, so a caller must discard it on failure.
      return false;
    }
  }
  return true;
}

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string out;
  // The extra unit leaves room for the replacement of a lone last byte.
  out.reserve(bytes.size() / 2 + 1);
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<std::uint8_t>(bytes[i]);
    const auto second = static_cast<std::uint8_t>(bytes[i + 1]);
    out.push_back(static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first)));
  }
  if (i < bytes.size()) out.push_back(kReplacementCharacter);  // a lone last byte
  return out;
}

bool StartsWithBytes(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::u16string DecodeTextBytes(std::string_view bytes, Platform& platform) {
  TextEncoding encoding;
  return DecodeTextBytes(bytes, platform, &encoding);
}

std::u16string DecodeTextBytes(std::string_view bytes, Platform& platform, TextEncoding* encoding) {
  if (StartsWithBytes(bytes, "\xFF\xFE")) {
    *encoding = TextEncoding::kUtf16LittleEndian;
    return DecodeUtf16(bytes.substr(2), false);
  }
  if (StartsWithBytes(bytes, "\xFE\xFF")) {
    *encoding = TextEncoding::kUtf16BigEndian;
    return DecodeUtf16(bytes.substr(2), true);
  }
  std::u16string text;
  if (StartsWithBytes(bytes, "\xEF\xBB\xBF")) {
    *encoding = TextEncoding::kUtf8WithMark;
    // The result can be ignored, since lenient decoding has no failing path.
    DecodeUtf8(bytes.substr(3), true, &text);
    return text;
  }
  // Empty input passes here, giving an empty text marked kUtf8.
  if (DecodeUtf8(bytes, false, &text)) {
    *encoding = TextEncoding::kUtf8;
    return text;
  }
  *encoding = TextEncoding::kAnsi;
  return platform.AnsiToUtf16(bytes);
}

}  // namespace tolvaren
