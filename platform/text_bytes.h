// Decoding the bytes of a text file, the same way on every platform: UTF-16
// with its byte-order mark (little or big endian), UTF-8 (its byte-order mark
// dropped), and otherwise, when the bytes are not valid UTF-8, the system's
// ANSI code page. Shared by the text file reader and the device's text
// shortcuts, so it sits below both.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tolvaren {

// How the bytes were read.
enum class TextEncoding {
  kUtf16LittleEndian,  // with its byte-order mark
  kUtf16BigEndian,     // with its byte-order mark
  kUtf8WithMark,
  kUtf8,  // valid UTF-8 without a byte-order mark (plain ASCII among it)
  kAnsi,  // the system's ANSI code page
};

std::u16string DecodeTextBytes(std::string_view bytes, Platform& platform);
std::u16string DecodeTextBytes(std::string_view bytes, Platform& platform, TextEncoding* encoding);

}  // namespace tolvaren
