// The shared text operations, number readers, file decoding and shortcut
// parsing on arbitrary text.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "platform/shortcut.h"
#include "registry/key_condition.h"
#include "tests/fake_platform.h"
#include "text/numbers.h"
#include "text/text_file.h"
#include "text/text_ops.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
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
  Check(text.compare(0, trimmed.size(), trimmed) == 0);

  const SplitPathResult split = SplitPath(text);
  Check(split.fileName.find(u'\\') == std::u16string::npos);

  const std::u16string replaced = ReplaceAll(text, pattern, replacement);
  if (pattern.empty()) Check(replaced == text);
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
  Check(units <= text.size());
  Check(StripQuotes(text).size() <= text.size());

  // A QWORD number stands alone between blanks: adding a letter after it, or
  // a digit to a 16-digit hexadecimal one, leaves no number.
  std::uint64_t quad = 0;
  if (ParseQwordText(text, &quad)) {
    Check(!ParseQwordText(text + u"z", &quad));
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
    const std::string digits = std::to_string(milliseconds);
    std::u16string written(digits.begin(), digits.end());
    std::int32_t again = 0;
    Check(ReadDuration(written, &again) == DurationReading::kMilliseconds && again == milliseconds);
    Check(ReadDuration(written + u" MS", &again) == DurationReading::kMilliseconds &&
          again == milliseconds);
    if (milliseconds % 1000 == 0) {
      const std::string seconds = std::to_string(milliseconds / 1000);
      Check(ReadDuration(std::u16string(seconds.begin(), seconds.end()) + u"s", &again) ==
                DurationReading::kMilliseconds &&
            again == milliseconds);
    }
  } else {
    Check(milliseconds == 0);
  }

  std::u16string target;
  if (ParseTextShortcut(text, &target)) Check(target.size() <= text.size());

  FakePlatform platform;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string decoded = DecodeTextBytes(bytes, platform);
  Check(decoded.size() <= bytes.size());
  return 0;
}
