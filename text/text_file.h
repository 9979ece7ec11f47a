// Reads a text file line by line as UTF-16.
//
// The bytes are decoded by DecodeTextBytes (platform/text_bytes.h). A carriage
// return directly before a line feed is dropped, as text mode
// does with files from Windows editors; a lone carriage return stays.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/text_bytes.h"

namespace tolvaren {

class TextFile {
 public:
  // The next line without its line feed; false at the end of the input.
  bool ReadLine(std::u16string* line);
  // How the open file's bytes were read.
  TextEncoding encoding() const { return encoding_; }

 private:
  friend bool OpenTextFile(const std::u16string& path, TextFile* file);
  friend void CloseTextFile(TextFile* file);

  std::u16string text_;
  std::size_t position_ = 0;
  TextEncoding encoding_ = TextEncoding::kUtf8;
};

// The encoding as the log names it: "UTF-16LE", "UTF-16BE", "UTF-8 (BOM)",
// "UTF-8" or "ANSI".
std::u16string_view EncodingName(TextEncoding encoding);

// False when the file cannot be opened or read, or its path is not one the
// system can open as it stands (too long, or holding a NUL).
bool OpenTextFile(const std::u16string& path, TextFile* file);
bool ReadLine(TextFile* file, std::u16string* line);
void CloseTextFile(TextFile* file);

}  // namespace tolvaren
