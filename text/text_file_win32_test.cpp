#include <gtest/gtest.h>

#include "platform/platform_win32.h"
#include "platform/win32.h"
#include "tests/win32_harness.h"
#include "text/text_file.h"

namespace tolvaren {
namespace {

// Files from Japanese editors in Shift-JIS read as their characters on a
// Japanese system. ctest runs this test a second time with the Japanese
// locale (code page 932); elsewhere it has nothing to check.
TEST(TextFileWin32Test, ShiftJisFilesReadInTheJapaneseCodePage) {
  if (::GetACP() != 932) GTEST_SKIP() << "needs code page 932 (LC_ALL=ja_JP.UTF-8)";
  Win32Platform platform;
  Platform* previous = SetCurrentPlatform(&platform);
  harness::TempFolder folder;
  // "[無線]" and "exec=メモ帳.exe" in Shift-JIS, with Windows line ends.
  ASSERT_TRUE(
      folder.Write(u"sjis.ini", "[\x96\xB3\x90\xFC]\r\nexec=\x83\x81\x83\x82\x92\xA0.exe\r\n"));
  TextFile file;
  ASSERT_TRUE(OpenTextFile(folder.File(u"sjis.ini"), &file));
  std::u16string line;
  ASSERT_TRUE(ReadLine(&file, &line));
  EXPECT_EQ(line, u"[無線]");
  ASSERT_TRUE(ReadLine(&file, &line));
  EXPECT_EQ(line, u"exec=メモ帳.exe");
  EXPECT_FALSE(ReadLine(&file, &line));
  CloseTextFile(&file);
  SetCurrentPlatform(previous);
}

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
