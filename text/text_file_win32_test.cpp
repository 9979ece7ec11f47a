/*
 * Reads a real file through the Win32 platform, which has to be made current before the file is
 * opened. The byte-order mark settles the encoding, so the test asks for no particular code page.
 */
#include <gtest/gtest.h>

#include "platform/platform_win32.h"
#include "platform/win32.h"
#include "tests/win32_harness.h"
#include "text/text_file.h"

namespace tolvaren {
namespace {

TEST(TextFileWin32Test, Utf8FilesReadTheSameInEveryCodePage) {
  Win32Platform platform;
  Platform* previous = SetCurrentPlatform(&platform);
  harness::TempFolder folder;
  ASSERT_TRUE(folder.Write(u"utf8.ini", "\xEF\xBB\xBF[\xE7\x84\xA1\xE7\xB7\x9A]\r\n"));
  TextFile file;
  ASSERT_TRUE(OpenTextFile(folder.File(u"utf8.ini"), &file));
  std::u16string line;
  ASSERT_TRUE(ReadLine(&file, &line));
  EXPECT_EQ(line, u"[無線]");
  SetCurrentPlatform(previous);
}

}  // namespace
}  // namespace tolvaren
