// Whole runs of tolvaren.exe with real INI files beside it, the boxes read
// from the real dialogs.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

using harness::Box;
using harness::ChildProcess;
using harness::RunOutcome;
using harness::RunToEnd;
using harness::TempFolder;
using harness::Utf8;

constexpr DWORD kPatience = 30000;

std::string Trigger() {
  return "triggerKeyName=HKEY_CURRENT_USER\\Software\\Tolvaren\\Ready\r\n"
         "triggerKeyState=exists\r\n";
}

std::u16string LoadFailed(const std::u16string& path, const std::u16string& section) {
  return u"INIファイル読み込み失敗\nファイル(" + path + u")\nセクション(" + section + u")";
}

// Without "-debug=TRUE" a section that does not load shows exactly one box,
// with the INI path and the plain section name, and the run ends with 1.
TEST(IniSectionWin32Test, LoadFailureShowsOneBoxWithoutDebug) {
  struct Case {
    const char* name;
    std::string (*file)(const std::string& section);  // nullptr: no INI file
  } cases[] = {
      {"no INI file", nullptr},
      {"no such section", [](const std::string&) { return "[other]\r\n" + Trigger(); }},
      {"section in other letter case",
       [](const std::string& section) {
         std::string upper = section;
         for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return "[" + upper + "]\r\n" + Trigger();
       }},
      {"invalid settings",
       [](const std::string& section) {
         return "[" + section + "]\r\ntriggerKeyState=exists\r\n";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::u16string program = folder.CopyProgram();
    const std::u16string section = harness::UniqueName(u"section");
    if (c.file != nullptr) {
      ASSERT_TRUE(folder.Write(u"tolvaren.ini", c.file(Utf8(section))));
    }
    const RunOutcome run = RunToEnd(program, u"-section=" + section);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(1));
    ASSERT_EQ(run.boxes.size(), 1u);
    const Box& box = run.boxes[0];
    EXPECT_EQ(box.text, LoadFailed(folder.File(u"tolvaren.ini"), section));
    EXPECT_EQ(box.caption, u"Tolvaren [" + section + u"]");
    EXPECT_TRUE(box.hasOk);
    EXPECT_FALSE(box.hasCancel);
  }
}

// A long section name and INI file name are shown whole.
TEST(IniSectionWin32Test, LoadFailureBoxHoldsLongTextsWhole) {
  TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  const std::u16string section = harness::UniqueName(u"long") + std::u16string(300, u'長');
  const std::u16string iniFile = std::u16string(200, u'x') + u"\\" + std::u16string(200, u'y');
  const RunOutcome run = RunToEnd(program, u"-inifile=" + iniFile + u" -section=" + section);
  EXPECT_EQ(run.exitCode, std::optional<DWORD>(1));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, LoadFailed(folder.path() + u"\\" + iniFile, section));
}

TEST(IniSectionWin32Test, DebugShowsEveryStepOfAFailedLoad) {
  TempFolder folder;
  const std::u16string program = folder.CopyProgram(u"watch.exe");
  const std::u16string ini = folder.File(u"watch.ini");
  const std::u16string section = harness::UniqueName(u"debug");

  // Missing file: the file, the open failure, the failure box.
  RunOutcome run = RunToEnd(program, u"-debug=TRUE -section=" + section);
  EXPECT_EQ(run.exitCode, std::optional<DWORD>(1));
  EXPECT_EQ(run.Texts(), (std::vector<std::u16string>{u"INIファイル(" + ini + u")",
                                                      u"ファイルオープン失敗:\n" + ini,
                                                      LoadFailed(ini, section)}));
  for (const Box& box : run.boxes) EXPECT_EQ(box.caption, u"Tolvaren [" + section + u"]");

  // Missing section.
  ASSERT_TRUE(folder.Write(u"watch.ini", "[" + Utf8(section) + " ]\r\n" + Trigger()));
  run = RunToEnd(program, u"-debug=TRUE -section=" + section);
  EXPECT_EQ(run.exitCode, std::optional<DWORD>(1));
  EXPECT_EQ(run.Texts(),
            (std::vector<std::u16string>{u"INIファイル(" + ini + u")",
                                         u"処理対象セクションが見つからない:\n" + section,
                                         LoadFailed(ini, section)}));

  // Invalid settings: the validation message comes before the failure box.
  ASSERT_TRUE(folder.Write(
      u"watch.ini", "[" + Utf8(section) + "]\r\nprecondKeyName=HKEY_USERS\\x\r\n" + Trigger()));
  run = RunToEnd(program, u"-debug=TRUE -section=" + section);
  EXPECT_EQ(run.exitCode, std::optional<DWORD>(1));
  EXPECT_EQ(run.Texts(), (std::vector<std::u16string>{
                             u"INIファイル(" + ini + u")",
                             u"precondKeyNameが指定されていてprecondKeyStateが未指定です",
                             LoadFailed(ini, section)}));
}

// Unknown keys show the key and value as written, and the settings still
// load: the run goes on and watches. (Refused values fail the section: see
// strict_entries_win32_test.cpp.)
TEST(IniSectionWin32Test, DebugReportsUnknownKeysAndTheRunGoesOn) {
  TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  const std::u16string section = harness::UniqueName(u"entries");
  ASSERT_TRUE(folder.Write(u"tolvaren.ini", "[" + Utf8(section) + "]\r\n" + Trigger() +
                                                "Pollen = fast\r\n" +
                                                std::string("trigger\0KeyName=x\r\n", 19)));
  const RunOutcome run = RunToEnd(program, u"-debug=TRUE -section=" + section);
  EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
  EXPECT_EQ(run.Texts(),
            (std::vector<std::u16string>{u"INIファイル(" + folder.File(u"tolvaren.ini") + u")",
                                         u"キー名称不正\nPollen = fast",
                                         // A NUL in the key is shown, not taken as its end.
                                         u"キー名称不正\ntrigger\u2400KeyName=x",
                                         // The section loaded: the watch runs its (empty) list.
                                         u"実行コマンド:"}));
  for (const Box& box : run.boxes) {
    EXPECT_EQ(box.caption, u"Tolvaren [" + section + u"]");
    EXPECT_TRUE(box.hasOk);
    EXPECT_FALSE(box.hasCancel);
  }
}

// "-inifile=" names a file relative to the executable's folder.
TEST(IniSectionWin32Test, IniFileOptionIsRelativeToTheProgramsFolder) {
  TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  const std::u16string section = harness::UniqueName(u"sub");
  ASSERT_TRUE(::CreateDirectoryW(native::Wide(folder.File(u"sub")), nullptr));
  ASSERT_TRUE(folder.Write(u"sub\\watch.ini", "[" + Utf8(section) + "]\r\n" + Trigger()));
  const RunOutcome run =
      RunToEnd(program, u"-debug=TRUE -inifile=sub\\watch.ini -section=" + section);
  EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
  EXPECT_EQ(run.Texts(),
            (std::vector<std::u16string>{u"INIファイル(" + folder.File(u"sub\\watch.ini") + u")",
                                         u"実行コマンド:"}));
}

// "-inifile=" and "-paramfile=" take a whole path as given: one with a
// drive, with either slash after it, or one that starts with two
// backslashes (Wine has no server shares: "\\\\localhost\\..." is not found
// there, but its device path "\\\\.\\C:\\..." is).
TEST(IniSectionWin32Test, WholePathsOfFilesAreTakenAsGiven) {
  TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  TempFolder elsewhere;
  const std::u16string section = harness::UniqueName(u"whole");
  ASSERT_TRUE(elsewhere.Write(u"a.ini", "[" + Utf8(section) + "]\r\n" + Trigger()));
  ASSERT_TRUE(elsewhere.Write(u"p.txt", "-debug=TRUE\r\n"));
  const std::u16string ini = elsewhere.File(u"a.ini");
  ASSERT_EQ(ini.substr(1, 2), u":\\");
  std::u16string forward = ini;
  for (char16_t& c : forward) {
    if (c == u'\\') c = u'/';
  }
  for (const std::u16string& name : {ini, forward, u"\\\\.\\" + ini}) {
    SCOPED_TRACE(Utf8(name));
    const RunOutcome run = RunToEnd(program, u"-paramfile=" + elsewhere.File(u"p.txt") +
                                                 u" -inifile=" + name + u" -section=" + section);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    EXPECT_EQ(run.Texts(),
              (std::vector<std::u16string>{u"INIファイル(" + name + u")", u"実行コマンド:"}));
  }
}

// The same section written by different editors: the header on the first
// line is found behind a byte-order mark, and CR LF leaves no carriage
// return in keys, values or headers.
std::string Utf16LeWithMark(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

void ExpectJapaneseSectionLoads(const std::string& bytes) {
  TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  ASSERT_TRUE(folder.Write(u"tolvaren.ini", bytes));
  const RunOutcome run = RunToEnd(program, u"-debug=TRUE -section=無線");
  EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
  EXPECT_EQ(run.Texts(),
            (std::vector<std::u16string>{u"INIファイル(" + folder.File(u"tolvaren.ini") + u")",
                                         u"キー名称不正\n監視=メモ帳.exe", u"実行コマンド:"}));
}

TEST(IniSectionWin32Test, FilesFromWindowsEditorsReadLikeUnixFiles) {
  const std::u16string text =
      u"[無線]\n"
      u"triggerKeyName=HKEY_CURRENT_USER\\Software\\無線\\状態\n"
      u"triggerKeyState=exists\n"
      u"監視=メモ帳.exe\n";
  std::u16string windowsText;
  for (char16_t c : text) {
    if (c == u'\n') windowsText += u'\r';
    windowsText += c;
  }
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-8, LF", Utf8(text)},
      {"UTF-8, CR LF", Utf8(windowsText)},
      {"UTF-8 with its mark, CR LF", "\xEF\xBB\xBF" + Utf8(windowsText)},
      {"UTF-16LE with its mark, CR LF", Utf16LeWithMark(windowsText)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectJapaneseSectionLoads(c.bytes);
  }
}

}  // namespace
}  // namespace tolvaren
