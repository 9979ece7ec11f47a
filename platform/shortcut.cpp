/*
 * Extracts a command line from a text shortcut and builds one from a shell link's path and
 * arguments. Parsing checks the digits and "#", keeps the rest of that line, then drops the icon
 * suffix and trailing blanks.
 */
#include "platform/shortcut.h"

namespace tolvaren {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Length of the command line without a trailing "?module,-id" icon suffix.
std::size_t WithoutIconSuffix(std::u16string_view line) {
  const std::size_t question = line.rfind(u'?');
  if (question == std::u16string_view::npos) return line.size();
  const std::u16string_view suffix = line.substr(question + 1);
  const std::size_t comma = suffix.rfind(u",-");
  // At least one digit must follow ",-"; otherwise the "?" is kept as part of the command line.
  if (comma == std::u16string_view::npos || comma + 2 == suffix.size()) return line.size();
  for (char16_t c : suffix.substr(comma + 2)) {
    if (!IsDigit(c)) return line.size();
  }
  // A quote between the "?" and the comma also means this is no icon suffix, so the whole line
  // stays.
  if (suffix.substr(0, comma).find(u'"') != std::u16string_view::npos) return line.size();
  return question;
}

}  // namespace

bool ParseTextShortcut(std::u16string_view text, std::u16string* target) {
  // Cleared first, so each failure below leaves the target empty.
  target->clear();
  std::size_t i = text.find_first_not_of(u" \t");
  if (i == std::u16string_view::npos || !IsDigit(text[i])) return false;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i == text.size() || text[i] != u'#') return false;
  std::u16string_view line = text.substr(i + 1);
  line = line.substr(0, line.find_first_of(u"\r\n"));
  line = line.substr(0, WithoutIconSuffix(line));
  // Trimmed after the suffix is cut, since the cut can expose blanks before the "?".
  const std::size_t last = line.find_last_not_of(u" \t");
  line = last == std::u16string_view::npos ? std::u16string_view() : line.substr(0, last + 1);
  if (line.empty()) return false;
  target->assign(line);
  return true;
}

std::u16string ShellLinkCommandLine(std::u16string_view path, std::u16string_view arguments) {
  std::u16string commandLine = u"\"";
  commandLine += path;
  commandLine += u'"';
  if (!arguments.empty()) {
    commandLine += u' ';
    commandLine += arguments;
  }
  return commandLine;
}

}  // namespace tolvaren
