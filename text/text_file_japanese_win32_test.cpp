// Tests that need a Japanese system (code page 932). Under Wine, ctest runs
// them with LC_ALL=ja_JP.UTF-8.
#include <gtest/gtest.h>

#include "platform/platform_win32.h"
#include "platform/win32.h"
#include "tests/win32_harness.h"
#include "text/text_file.h"

namespace tolvaren {
namespace {

// Files from Japanese editors in Shift-JIS read as their characters on a
// Japanese system.
TEST(TextFileJapaneseTest, ShiftJisFilesReadInTheJapaneseCodePage) {
  ASSERT_EQ(::GetACP(), 932u) << "runs with the Japanese code page (LC_ALL=ja_JP.UTF-8)";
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

}  // namespace
}  // namespace tolvaren
