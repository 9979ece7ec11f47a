// Reads a text file line by line as UTF-16.
//
// The bytes are decoded here, the same way on every platform: UTF-16 with its
// byte-order mark (little or big endian), UTF-8 (its byte-order mark dropped),
// and otherwise, when the bytes are not valid UTF-8, the system's ANSI code
// page. A carriage return directly before a line feed is dropped, as text mode
// does with files from Windows editors; a lone carriage return stays.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tolvaren {

class TextFile {
 public:
  // The next line without its line feed; false at the end of the input.
  bool ReadLine(std::u16string* line);

 private:
  friend bool OpenTextFile(const std::u16string& path, TextFile* file);
  friend void CloseTextFile(TextFile* file);

  std::u16string text_;
  std::size_t position_ = 0;
};

// False when the file cannot be opened or read, or its path is not one the
// system can open as it stands (too long, or holding a NUL).
bool OpenTextFile(const std::u16string& path, TextFile* file);
bool ReadLine(TextFile* file, std::u16string* line);
void CloseTextFile(TextFile* file);

// The decoding rule above, on bytes already read.
std::u16string DecodeTextBytes(std::string_view bytes, Platform& platform);

}  // namespace tolvaren
