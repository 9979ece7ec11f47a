/*
 * Reads and decodes the whole file on opening, then hands out lines by moving a position through
 * the decoded text, so later reads touch no file.
 */
#include "text/text_file.h"

#include <cstdint>

#include "platform/constants.h"

namespace tolvaren {

// A last line without a feed still counts, and a final feed adds no empty line: "a\r\nb\n" gives
// "a", "b", then false.
bool TextFile::ReadLine(std::u16string* line) {
  if (position_ >= text_.size()) return false;
  const std::size_t feed = text_.find(u'\n', position_);
  std::size_t end = feed == std::u16string::npos ? text_.size() : feed;
  const std::size_t next = feed == std::u16string::npos ? text_.size() : feed + 1;
  // Without end > position_, a feed at position 0 would index before the text.
  if (feed != std::u16string::npos && end > position_ && text_[end - 1] == u'\r') --end;
  line->assign(text_, position_, end - position_);
  position_ = next;
  return true;
}

bool OpenTextFile(const std::u16string& path, TextFile* file) {
  // A failure here or in the read leaves the file's earlier text and position as they were.
  if (path.size() >= win::kMaxPath || path.find(u'\0') != std::u16string::npos) return false;
  Platform& platform = CurrentPlatform();
  std::string bytes;
  if (!platform.ReadFileBytes(path, &bytes)) return false;
  file->text_ = DecodeTextBytes(bytes, platform, &file->encoding_);
  file->position_ = 0;
  return true;
}

bool ReadLine(TextFile* file, std::u16string* line) { return file->ReadLine(line); }

std::u16string_view EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf16LittleEndian:
      return u"UTF-16LE";
    case TextEncoding::kUtf16BigEndian:
      return u"UTF-16BE";
    case TextEncoding::kUtf8WithMark:
      return u"UTF-8 (BOM)";
    case TextEncoding::kUtf8:
      return u"UTF-8";
    case TextEncoding::kAnsi:
      return u"ANSI";
  }
  // Reached only by a value no case names.
  return u"ANSI";
}

void CloseTextFile(TextFile* file) {
  file->text_ = std::u16string();
  file->position_ = 0;
}

}  // namespace tolvaren
