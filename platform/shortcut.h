// The shortcut files of the device's shell: a text file holding a decimal
// character count, "#" and the target command line, for example
//   21#"\Windows\app.exe" -x
// The count is advisory (files in the wild carry wrong ones); an icon suffix
// "?module,-id" may follow the command line.
#pragma once

#include <string>
#include <string_view>

namespace tolvaren {

// The target command line of a text shortcut; false when `text` is none.
bool ParseTextShortcut(std::u16string_view text, std::u16string* target);

// The command line a desktop shell link stands for: the quoted path, and a
// blank and the arguments when there are any.
std::u16string ShellLinkCommandLine(std::u16string_view path, std::u16string_view arguments);

}  // namespace tolvaren
