// Whole runs with INI files from Japanese editors, on a system with the
// Japanese code page (932). Under Wine, ctest runs them with
// LC_ALL=ja_JP.UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

// The section [無線] loads; its one unknown key is reported as written.
void ExpectSectionLoads(const std::string& bytes) {
  harness::TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  ASSERT_TRUE(folder.Write(u"tolvaren.ini", bytes));
  const harness::RunOutcome run = harness::RunToEnd(program, u"-debug=TRUE -section=無線");
  EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
  EXPECT_EQ(run.Texts(),
            (std::vector<std::u16string>{u"INIファイル(" + folder.File(u"tolvaren.ini") + u")",
                                         u"キー名称不正\n監視=メモ帳.exe", u"実行コマンド:"}));
}

// Shift-JIS from Japanese editors on a system with code page 932.
TEST(IniSectionJapaneseTest, ShiftJisFilesUnderTheJapaneseCodePage) {
  ASSERT_EQ(::GetACP(), 932u) << "runs with the Japanese code page (LC_ALL=ja_JP.UTF-8)";
  // [無線], the trigger under HKCU\Software\無線\状態, 監視=メモ帳.exe.
  ExpectSectionLoads(
      "[\x96\xB3\x90\xFC]\r\n"
      "triggerKeyName=HKEY_CURRENT_USER\\Software\\\x96\xB3\x90\xFC\\\x8F\xF3\x91\xD4\r\n"
      "triggerKeyState=exists\r\n"
      "\x8A\xC4\x8E\x8B=\x83\x81\x83\x82\x92\xA0.exe\r\n");
}

}  // namespace
}  // namespace tolvaren
