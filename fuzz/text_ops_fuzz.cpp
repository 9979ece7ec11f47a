// The shared text operations, number readers, file decoding and shortcut
// parsing on arbitrary text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/shortcut.h"
#include "registry/key_condition.h"
#include "tests/fake_platform.h"
#include "text/numbers.h"
#include "text/text_file.h"
#include "text/text_ops.h"

namespace {

// Cuts the input into a digit limit, a pattern, a replacement and a text, and checks properties
// that must hold for any text: symmetry, prefixes, size limits, number ranges and readings that
// survive being written out again. Some calls have no result to check and are there only to run on
// odd input. At the end the whole raw input is decoded once more as a file's bytes, and Utf8Of
// encodes the result again to compare it with them.
void Check(bool holds) {
  if (!holds) std::abort();
}

// UTF-8 of UTF-16 text that holds no lone surrogate.
std::string Utf8Of(const std::u16string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400 +
      // 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      // The lead byte takes the bits above the low six: U+00E9 becomes C3 A9.
      bytes += static_cast<char>(0xC0 | c >> 6);
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes += static_cast<char>(0xE0 | c >> 12);
      bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | c >> 18);
      bytes += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvaren;
  fuzz::Input input(data, size);
  const std::size_t maxDigits = input.Byte() % 10;
  const std::u16string pattern = input.Text();
  const std::u16string replacement = input.Text();
  const std::u16string text = input.RestAsText();

  Check(EqualsNoCase(text, text) && EqualsExact(text, text));
  Check(StartsWithNoCase(text, text.substr(0, text.size() / 2)));
  Check(EqualsNoCase(text, pattern) == EqualsNoCase(pattern, text));
  IsBlankOrComment(text);

  const std::u16string trimmed = TrimRight(text, pattern);
  // Trimming may only remove units from the end, so the result must be a prefix of the text.
  Check(text.compare(0, trimmed.size(), trimmed) == 0);

  const SplitPathResult split = SplitPath(text);
  Check(split.fileName.find(u'\\') == std::u16string::npos);

  const std::u16string replaced = ReplaceAll(text, pattern, replacement);
  if (pattern.empty()) Check(replaced == text);
  // Only one-unit patterns are checked, because removing a longer one can join its parts anew:
  // "aabb" without "ab" leaves "ab".
  if (!pattern.empty() && replacement.find(pattern) == std::u16string::npos &&
      pattern.size() == 1) {
    Check(replaced.find(pattern) == std::u16string::npos);
  }

  std::size_t units = 0;
  for (const std::u16string& token : Tokenize(text, pattern)) {
    Check(!token.empty());
    units += token.size();
    StripQuotes(token);
  }
  // Tokens do not overlap or gain units, so together they cannot be longer than the text.
  Check(units <= text.size());
  Check(StripQuotes(text).size() <= text.size());

  // A QWORD number stands alone between blanks: adding a letter after it, or
  // a digit to a 16-digit hexadecimal one, leaves no number.
  std::uint64_t quad = 0;
  if (ParseQwordText(text, &quad)) {
    Check(!ParseQwordText(text + u"z", &quad));
    // Sixteen zeros after at least one more digit exceed 64 bits, and a text with blanks or a
    // prefix of its own puts a wrong character in the middle.
    Check(!ParseQwordText(u"0x" + text + u"0000000000000000", &quad));
  }

  std::int64_t decimal = 0;
  if (ReadDecimal(text, DecimalRange::kSigned, &decimal)) {
    Check(decimal >= INT32_MIN && decimal <= INT32_MAX);
  }
  if (ReadDecimal(text, DecimalRange::kSignedOrUnsigned, &decimal)) {
    Check(decimal >= INT32_MIN && decimal <= UINT32_MAX);
  }
  if (ReadDecimal(text, DecimalRange::kClamp, &decimal)) {
    Check(decimal >= INT32_MIN && decimal <= UINT32_MAX);
  }
  std::uint32_t hexadecimal = 0;
  // The result is not looked at; the call only has to cope with the text and a limit from 0 to 9.
  ReadHexadecimal(text, maxDigits, &hexadecimal);

  // A duration is read only from its own characters, and reads back as
  // written in milliseconds and in its other units.
  std::int32_t milliseconds = 0;
  const DurationReading duration = ReadDuration(text, &milliseconds);
  if (duration == DurationReading::kMilliseconds) {
    Check(milliseconds >= 1);
    for (char16_t c : text) {
      Check((c >= u'0' && c <= u'9') || c == u' ' || c == u'\t' || c == u'\u3000' || c == u'+' ||
            std::u16string_view(u"msSMecChHiInN").find(c) != std::u16string_view::npos);
    }
    // A bare number must be taken as milliseconds.
    const std::string digits = std::to_string(milliseconds);
    std::u16string written(digits.begin(), digits.end());
    std::int32_t again = 0;
    Check(ReadDuration(written, &again) == DurationReading::kMilliseconds && again == milliseconds);
    Check(ReadDuration(written + u" MS", &again) == DurationReading::kMilliseconds &&
          again == milliseconds);
    // Only whole seconds can be written with "s": 5000 must read back from "5s", while 1500 is
    // skipped.
    if (milliseconds % 1000 == 0) {
      const std::string seconds = std::to_string(milliseconds / 1000);
      Check(ReadDuration(std::u16string(seconds.begin(), seconds.end()) + u"s", &again) ==
                DurationReading::kMilliseconds &&
            again == milliseconds);
    }
  } else {
    // A text that gives no milliseconds must leave the output at 0.
    Check(milliseconds == 0);
  }

  std::u16string target;
  if (ParseTextShortcut(text, &target)) Check(target.size() <= text.size());

  FakePlatform platform;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TextEncoding encoding;
  const std::u16string decoded = DecodeTextBytes(bytes, platform, &encoding);
  // A decoded code unit uses up at least one byte, so the text cannot have more units than the
  // file has bytes.
  Check(decoded.size() <= bytes.size());
  // Bytes read as UTF-8 without a mark are well-formed: written again as
  // UTF-8 they are the same bytes.
  if (encoding == TextEncoding::kUtf8) Check(Utf8Of(decoded) == bytes);
  return 0;
}
