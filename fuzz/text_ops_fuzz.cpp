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

  std::u16string target;
  if (ParseTextShortcut(text, &target)) Check(target.size() <= text.size());

  FakePlatform platform;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string decoded = DecodeTextBytes(bytes, platform);
  Check(decoded.size() <= bytes.size());
  return 0;
}
