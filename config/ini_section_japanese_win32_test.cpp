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

// The file's text in each encoding an editor saves it in.
std::string Encoded(const std::u16string& text, const char* encoding) {
  const std::string name = encoding;
  if (name == "UTF-8") return harness::Utf8(text);
  if (name == "UTF-16LE") {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    return bytes;
  }
  const std::wstring wide(text.begin(), text.end());
  const int size = ::WideCharToMultiByte(932, 0, wide.c_str(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(932, 0, wide.c_str(), static_cast<int>(wide.size()), bytes.data(), size,
                        nullptr, nullptr);
  return bytes;
}

std::vector<std::u16string> Lines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(u'\n', start)) != std::u16string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// "-execmode=CHECK" names each problem of an invalid section, and each
// warning of a valid one, by its line as an editor numbers it, whatever the
// encoding the file was saved in; the log has the same lines.
TEST(IniSectionJapaneseTest, CheckNamesTheLinesOfProblemsAndWarningsInEveryEncoding) {
  ASSERT_EQ(::GetACP(), 932u) << "runs with the Japanese code page (LC_ALL=ja_JP.UTF-8)";
  const std::u16string path =
      u"HKEY_CURRENT_USER\\Software\\TolvarenTest\\" + harness::UniqueName(u"無線") + u"\\状態";
  const std::u16string text =
      u"# 無線の監視\r\n"
      u"[壊れた]\r\n"
      u"checkType=毎回\r\n"
      u"triggerKeyName=" +
      path +
      u"\r\n"
      u"\r\n"
      u"triggerKeyState=ある\r\n"
      u"timeout=五秒\r\n"
      u"exec=メモ帳.exe\r\n"
      u"[正しい]\r\n"
      u"監視=メモ帳.exe\r\n"
      u"triggerKeyName=" +
      path +
      u"\r\n"
      u"triggerKeyState=not_exists\r\n"
      u"triggerKeyType=DWORD\r\n"
      u"exec=メモ帳.exe\r\n";
  for (const char* encoding : {"UTF-8", "UTF-16LE", "CP932"}) {
    SCOPED_TRACE(encoding);
    harness::TempFolder folder;
    const std::u16string program = folder.CopyProgram();
    ASSERT_TRUE(folder.Write(u"tolvaren.ini", Encoded(text, encoding)));
    const std::u16string ini = folder.File(u"tolvaren.ini");

    harness::RunOutcome run =
        harness::RunToEnd(program, u"-execmode=CHECK -log=check.log -section=壊れた");
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(1));
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, u"Tolvaren [壊れた]");
    EXPECT_EQ(Lines(run.boxes[0].text),
              (std::vector<std::u16string>{
                  u"INIファイル読み込み失敗", u"ファイル(" + ini + u")", u"セクション(壊れた)",
                  u"行3: checkType=毎回: 不明な語", u"行6: triggerKeyState=ある: 不明な語",
                  u"行7: timeout=五秒: 単位付きの数ではない", u"triggerKeyStateが未指定です"}));

    run = harness::RunToEnd(program, u"-execmode=CHECK -log=check.log -section=正しい");
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    ASSERT_EQ(run.boxes.size(), 1u);
    const std::vector<std::u16string> lines = Lines(run.boxes[0].text);
    ASSERT_EQ(lines.size(), 9u) << harness::Utf8(run.boxes[0].text);
    EXPECT_EQ(lines[0], u"INIファイル(" + ini + u")");
    EXPECT_EQ(lines[5], u"判定: exec");
    EXPECT_EQ(lines[7], u"警告 行10: 監視=メモ帳.exe: 不明なキー (無視)");
    EXPECT_EQ(lines[8], u"警告 行13: triggerKeyType=DWORD: not_existsでは使わない (無視)");

    const std::optional<std::string> log = harness::WaitForFile(folder.File(u"check.log"), 0);
    ASSERT_TRUE(log);
    for (const std::u16string line :
         {u"行3: checkType=毎回: 不明な語", u"行7: timeout=五秒: 単位付きの数ではない",
          u"警告 行13: triggerKeyType=DWORD: not_existsでは使わない (無視)"}) {
      EXPECT_NE(log->find(harness::Utf8(line) + "\r\n"), std::string::npos) << harness::Utf8(line);
    }
  }
}

}  // namespace
}  // namespace tolvaren
