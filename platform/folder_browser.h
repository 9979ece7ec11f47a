#pragma once

namespace tolvaren {

// The program that opens a folder given as its parameter. The device's shell
// has "fexplore"; desktop Windows has the explorer.
inline constexpr char16_t kFolderBrowser[] = u"explorer.exe";

}  // namespace tolvaren
