// Whole runs of tolvaren.exe with the registry paths users write: the boxes
// read from the real dialogs, the list that ran, the exit code.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/watch_harness.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

using harness::RunOutcome;
using harness::RunToEnd;
using harness::ScratchKey;
using harness::TempFolder;
using harness::Utf8;

constexpr std::u16string_view kLongRoot = u"HKEY_CURRENT_USER";

std::u16string LoadFailed(const std::u16string& path, const std::u16string& section) {
  return u"INIファイル読み込み失敗\nファイル(" + path + u")\nセクション(" + section + u")";
}

// The path of a scratch value under another name for its root.
std::u16string WithRoot(const std::u16string& root, const std::u16string& path) {
  return root + path.substr(kLongRoot.size());
}

// The short root names fire a current check on a value that is there.
TEST(WatchSettingsWin32Test, ShortRootNamesReachTheValue) {
  TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  const ScratchKey key(u"short");
  ASSERT_TRUE(key.SetDword(u"Ready", 1));
  for (const std::u16string root : {u"HKCU", u"hkcu", u"HkCu"}) {
    SCOPED_TRACE(Utf8(root));
    const std::u16string section = harness::UniqueName(u"short");
    ASSERT_TRUE(folder.Write(u"tolvaren.ini", Utf8(u"[" + section + u"]\r\ntriggerKeyName=" +
                                                   WithRoot(root, key.ValuePath(u"Ready")) +
                                                   u"\r\ntriggerKeyState=exists\r\n"
                                                   u"exec=sleep 1\r\nonUnmatch=sleep 2\r\n")));
    const RunOutcome run = RunToEnd(program, u"-debug=TRUE -section=" + section);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    EXPECT_EQ(run.Texts(),
              (std::vector<std::u16string>{u"INIファイル(" + folder.File(u"tolvaren.ini") + u")",
                                           u"実行コマンド:\nsleep 1"}));
  }
}

// A path that names no value fails the section when it is loaded: a not_exists
// watch with a typo in its root no longer fires at once. Without "-debug=TRUE"
// the failure box is all there is; with it, the entry comes first.
TEST(WatchSettingsWin32Test, PathThatNamesNoValueFailsTheLoad) {
  TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  const std::u16string ini = folder.File(u"tolvaren.ini");
  const ScratchKey key(u"typo");
  const std::u16string good = key.ValuePath(u"Missing");
  struct Case {
    const char* name;
    std::u16string key, path;
  } cases[] = {
      {"typo in the trigger's root", u"triggerKeyName", WithRoot(u"HKEY_CURENT_USER", good)},
      {"short root without its backslash", u"triggerKeyName", u"HKCU"},
      {"precondition without a value name", u"precondKeyName", good + u"\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string section = harness::UniqueName(u"typo");
    std::u16string text = u"[" + section + u"]\r\n";
    if (c.key == u"precondKeyName") {
      text += u"precondKeyName=" + c.path + u"\r\nprecondKeyState=not_exists\r\n";
      text += u"triggerKeyName=" + good + u"\r\n";
    } else {
      text += u"triggerKeyName=" + c.path + u"\r\n";
    }
    text += u"triggerKeyState=not_exists\r\nexec=sleep 1\r\nonUnmatch=sleep 2\r\n";
    ASSERT_TRUE(folder.Write(u"tolvaren.ini", Utf8(text)));

    RunOutcome run = RunToEnd(program, u"-section=" + section);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(1));
    EXPECT_EQ(run.Texts(), (std::vector<std::u16string>{LoadFailed(ini, section)}));

    run = RunToEnd(program, u"-debug=TRUE -section=" + section);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(1));
    EXPECT_EQ(run.Texts(), (std::vector<std::u16string>{u"INIファイル(" + ini + u")",
                                                        u"キー値不正\n" + c.key + u"=" + c.path,
                                                        LoadFailed(ini, section)}));
    for (const harness::Box& box : run.boxes) {
      EXPECT_EQ(box.caption, u"Tolvaren [" + section + u"]");
    }
  }
}

}  // namespace
}  // namespace tolvaren
