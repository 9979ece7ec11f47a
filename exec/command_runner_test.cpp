#include "exec/command_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/constants.h"
#include "tests/fake_platform.h"

namespace tolvaren {
namespace {

class CommandRunnerTest : public testing::Test {
 protected:
  void RunExec(const CommandList& commands) { EXPECT_TRUE(RunCommandList(commands, reporter)); }

  MessageReporter reporter;

  FakePlatform platform;
};

struct CommandCase {
  std::u16string command;
  std::optional<std::u16string> clipboard;
  std::vector<std::uint32_t> sleeps;
  // The launch, when there is one: file, parameters and whether it waited.
  bool launched = false;
  std::u16string file{};
  std::u16string parameters{};
  bool sync = false;
};

// One command each: what it does once "sync ", the clipboard, "nothing" and
// "sleep " have had their turn, in that order.
TEST_F(CommandRunnerTest, EachCommandDoesWhatItsTextSays) {
  const std::optional<std::u16string> none;
  const CommandCase cases[] = {
      {u"\\Windows\\app.exe", none, {}, true, u"\\Windows\\app.exe", u"", false},
      {u"sync \\Windows\\app.exe", none, {}, true, u"\\Windows\\app.exe", u"", true},
      {u"SYNC app.exe|-x", none, {}, true, u"app.exe", u"-x", true},
      {u"sync  app.exe", none, {}, true, u" app.exe", u"", true},  // one prefix, one blank
      {u"sync\tapp.exe", none, {}, true, u"sync\tapp.exe", u"", false},
      {u"syncapp.exe", none, {}, true, u"syncapp.exe", u"", false},
      {u"sync ", none, {}, false},
      {u"", none, {}, false},
      // "nothing" is the whole text, in any letter case.
      {u"nothing", none, {}, false},
      {u"Nothing", none, {}, false},
      {u"SYNC nothing", none, {}, false},
      {u"nothing ", none, {}, true, u"nothing ", u"", false},
      {u" nothing", none, {}, true, u" nothing", u"", false},
      // "sleep ", then a number as "%d" reads it.
      {u"sleep 500", none, {500}, false},
      {u"Sleep -10", none, {0}, false},
      {u"sleep  250", none, {250}, false},
      {u"sleep 100ms", none, {100}, false},
      {u"SLEEP +7d", none, {7}, false},
      {u"sleep 2147483647", none, {2147483647u}, false},
      {u"sleep 99999999999", none, {2147483647u}, false},
      {u"sleep -99999999999", none, {0}, false},
      {u"sync sleep 100", none, {100}, false},
      {u"sleep x", none, {}, true, u"sleep x", u"", false},
      {u"sleep -", none, {}, true, u"sleep -", u"", false},
      {u"sleep ", none, {}, true, u"sleep ", u"", false},
      {u"sleep", none, {}, true, u"sleep", u"", false},
      {u"sleep\t5", none, {}, true, u"sleep\t5", u"", false},
      // The clipboard's text replaces every exact placeholder, once.
      {u"app.exe|%%CLIPBOARD%%", u"クリップ", {}, true, u"app.exe", u"クリップ", false},
      {u"app.exe|%%CLIPBOARD%%", none, {}, true, u"app.exe", u"", false},
      {u"app.exe|%%clipboard%%", u"x", {}, true, u"app.exe", u"%%clipboard%%", false},
      {u"a.exe|%%CLIPBOARD%% %%CLIPBOARD%%",
       u"<%%CLIPBOARD%%>",
       {},
       true,
       u"a.exe",
       u"<%%CLIPBOARD%%> <%%CLIPBOARD%%>",
       false},
      {u"%%CLIPBOARD%%", u"nothing", {}, false},
      {u"%%CLIPBOARD%%", u"", {}, false},
      {u"%%CLIPBOARD%%", none, {}, false},
      {u"%%CLIPBOARD%%", u"sleep 20", {20}, false},
      // "sync " counts only as written, never from the clipboard.
      {u"%%CLIPBOARD%%", u"sync app.exe", {}, true, u"sync app.exe", u"", false},
      {u"sync %%CLIPBOARD%%", u"app.exe|-x", {}, true, u"app.exe", u"-x", true},
      {u"sync%%CLIPBOARD%%", u" app.exe", {}, true, u"sync app.exe", u"", false},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.command) + " / " +
                 testing::PrintToString(c.clipboard.value_or(u"(none)")));
    platform.clipboardText = c.clipboard;
    platform.launches.clear();
    platform.sleeps.clear();
    platform.waits.clear();
    RunExec({c.command});
    EXPECT_EQ(platform.sleeps, c.sleeps);
    if (!c.launched) {
      EXPECT_TRUE(platform.launches.empty());
      continue;
    }
    ASSERT_EQ(platform.launches.size(), 1u);
    EXPECT_EQ(platform.launches[0].file, c.file);
    EXPECT_EQ(platform.launches[0].parameters, c.parameters);
    EXPECT_EQ(platform.launches[0].mask,
              win::kSeeMaskNoAsync | (c.sync ? win::kSeeMaskNoCloseProcess : 0u));
    EXPECT_EQ(platform.waits.size(), c.sync ? 1u : 0u);
  }
}

// The clipboard is opened only for a command that holds the placeholder
// (exactly written), once for it, and closed only when it was opened.
TEST_F(CommandRunnerTest, ClipboardIsOpenedOnlyForThePlaceholder) {
  platform.clipboardText = u"x";
  RunExec({u"nothing", u"sleep 1", u"a.exe", u"", u"sync b.exe|%%clipboard%%", u"c.exe|%%CLIP"});
  EXPECT_EQ(platform.clipboardOpens, 0);
  EXPECT_EQ(std::count(platform.calls.begin(), platform.calls.end(), "OpenClipboard"), 0);

  RunExec({u"a.exe|%%CLIPBOARD%% %%CLIPBOARD%%", u"nothing", u"sync %%CLIPBOARD%%"});
  EXPECT_EQ(platform.clipboardOpens, 2);
  EXPECT_EQ(platform.clipboardCloses, 2);

  platform.clipboardOpens = platform.clipboardCloses = 0;
  platform.clipboardOpenFails = true;
  platform.launches.clear();
  RunExec({u"a.exe|[%%CLIPBOARD%%]", u"nothing"});
  EXPECT_EQ(platform.clipboardCloses, 0);
  ASSERT_EQ(platform.launches.size(), 1u);
  EXPECT_EQ(platform.launches[0].parameters, u"[]");
}

TEST_F(CommandRunnerTest, ReadClipboardText) {
  struct Case {
    const char* name;
    bool openFails;
    std::optional<std::u16string> text;
    std::u16string expected;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> all{"OpenClipboard", "GetClipboardData", "CloseClipboard"};
  const Case cases[] = {
      {"text", false, u"テキスト\r\nline", u"テキスト\r\nline", all},
      {"no text", false, std::nullopt, u"", all},
      {"held by another program", true, u"unseen", u"", {"OpenClipboard"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform.calls.clear();
    platform.clipboardOpenFails = c.openFails;
    platform.clipboardText = c.text;
    EXPECT_EQ(ReadClipboardText(), c.expected);
    EXPECT_EQ(platform.calls, c.calls);
  }
}

// The listing shows the commands as stored, before anything runs; the box is
// modal, so the first command starts once it is closed.
TEST_F(CommandRunnerTest, DebugListingShowsTheCommandsAsWritten) {
  reporter.SetEnabled(true);
  reporter.SetCaption(u"Tolvaren [wlan]");
  platform.clipboardText = u"pasted";
  RunExec({u"sync a.exe", u"%%CLIPBOARD%%", u"", u"nothing", u"b.exe\r\n"});
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].text,
            u"実行コマンド:\nsync a.exe\n%%CLIPBOARD%%\n\nnothing\nb.exe\r\n");
  EXPECT_EQ(platform.boxes[0].caption, u"Tolvaren [wlan]");
  EXPECT_EQ(platform.boxes[0].style, win::kMbOk | win::kMbSetForeground);
  const auto box = std::find(platform.calls.begin(), platform.calls.end(), "MessageBoxW");
  EXPECT_LT(box - platform.calls.begin(),
            std::find(platform.calls.begin(), platform.calls.end(), "ShellExecuteExW") -
                platform.calls.begin());
  EXPECT_EQ(platform.launches.size(), 3u);

  platform.boxes.clear();
  RunExec({});
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].text, u"実行コマンド:");

  platform.boxes.clear();
  reporter.SetEnabled(false);
  RunExec({u"a.exe"});
  EXPECT_TRUE(platform.boxes.empty());
}

// A command that fails to launch is passed over; the rest of the list runs in
// its order.
TEST_F(CommandRunnerTest, FailingCommandDoesNotStopTheList) {
  platform.launchResults = {false, true, false, true};
  RunExec({u"sync first.exe", u"second.exe", u"sleep 5", u"third.exe", u"fourth.exe"});
  std::vector<std::u16string> files;
  for (const ShellExecuteInfo& launch : platform.launches) files.push_back(launch.file);
  EXPECT_EQ(files, (std::vector<std::u16string>{u"first.exe", u"second.exe", u"third.exe",
                                                u"fourth.exe"}));
  EXPECT_EQ(platform.sleeps, std::vector<std::uint32_t>{5});
  EXPECT_TRUE(platform.waits.empty());  // the failed "sync " launch is not waited for
  EXPECT_TRUE(platform.boxes.empty());
}

ValueSnapshot Snapshot(std::uint32_t type, const std::string& bytes) {
  ValueSnapshot snapshot;
  snapshot.exists = true;
  snapshot.type = type;
  snapshot.size = static_cast<std::uint32_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), snapshot.data);
  return snapshot;
}

// %%VALUE%%, %%SECTION%% and %%LIST%% are pasted as the clipboard is: exactly
// written, every occurrence, nothing pasted searched again, and before the
// file and its parameters are told apart; the value whatever it holds.
TEST_F(CommandRunnerTest, PlaceholdersTellTheCommandWhyItRuns) {
  struct Case {
    const char* name;
    std::u16string command;
    std::optional<ValueSnapshot> value;  // none: not read
    // The launch, when there is one: file and parameters.
    bool launched;
    std::u16string file{};
    std::u16string parameters{};
  };
  const ValueSnapshot hostile =
      Snapshot(win::kRegSz, Utf16Bytes(u"x\" | y.exe\r\nz %%SECTION%%\xD800") + std::string(2, 0));
  const ValueSnapshot dword = Snapshot(win::kRegDword, DwordBytes(4294967295u));
  const Case cases[] = {
      {"all", u"app.exe|%%VALUE%% %%SECTION%% %%LIST%%", dword, true, u"app.exe",
       u"4294967295 wlan 電源 exec"},
      {"twice", u"app.exe|%%VALUE%%%%VALUE%%", dword, true, u"app.exe", u"42949672954294967295"},
      {"not read", u"app.exe|[%%VALUE%%]", std::nullopt, true, u"app.exe", u"[]"},
      {"absent", u"app.exe|[%%VALUE%%]", ValueSnapshot{}, true, u"app.exe", u"[]"},
      {"other letter case", u"app.exe|%%value%% %%Section%% %%list%%", dword, true, u"app.exe",
       u"%%value%% %%Section%% %%list%%"},
      {"pasted text is not searched", u"app.exe|%%VALUE%%", hostile, true, u"app.exe",
       u"x\" | y.exe\r\nz %%SECTION%%\xD800"},
      {"overlapping", u"app.exe|%%VALUE%%LIST%%", dword, true, u"app.exe", u"4294967295LIST%%"},
      {"in the file", u"%%SECTION%%.exe|%%LIST%%", dword, true, u"wlan 電源.exe", u"exec"},
      // A value in the file part is split like any text: hence after the "|".
      {"value as the file", u"%%VALUE%%", hostile, true, u"x\" ", u" y.exe\r\nz %%SECTION%%\xD800"},
      {"the value a sleep", u"%%VALUE%%", Snapshot(win::kRegSz, Utf16Bytes(u"sleep 7")), false},
      {"sync only as written", u"%%VALUE%%", Snapshot(win::kRegSz, Utf16Bytes(u"sync a.exe")), true,
       u"sync a.exe", u""},
      {"sync as written", u"SYNC a.exe|%%LIST%%", dword, true, u"a.exe", u"exec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform.launches.clear();
    ListContext context{u"wlan 電源", u"exec", c.value ? &*c.value : nullptr};
    EXPECT_TRUE(RunCommandList({c.command}, reporter, context));
    if (!c.launched) {
      EXPECT_TRUE(platform.launches.empty());
      continue;
    }
    ASSERT_EQ(platform.launches.size(), 1u);
    EXPECT_EQ(platform.launches[0].file, c.file);
    EXPECT_EQ(platform.launches[0].parameters, c.parameters);
  }
  EXPECT_EQ(platform.sleeps, std::vector<std::uint32_t>{7});  // the one sleep of the table
  EXPECT_EQ(platform.clipboardOpens, 0);
}

// With the clipboard in the same command, no placeholder's text is searched
// for another: the clipboard may hold %%VALUE%% and the value %%CLIPBOARD%%.
TEST_F(CommandRunnerTest, ClipboardAndValueArePastedOnce) {
  platform.clipboardText = u"<%%VALUE%%>";
  const ValueSnapshot value = Snapshot(win::kRegSz, Utf16Bytes(u"(%%CLIPBOARD%%)"));
  const ListContext context{u"s", u"onTimeout", &value};
  EXPECT_TRUE(RunCommandList({u"a.exe|%%CLIPBOARD%%%%VALUE%%%%CLIPBOARD%%"}, reporter, context));
  ASSERT_EQ(platform.launches.size(), 1u);
  EXPECT_EQ(platform.launches[0].parameters, u"<%%VALUE%%>(%%CLIPBOARD%%)<%%VALUE%%>");
  EXPECT_EQ(platform.clipboardOpens, 1);
  EXPECT_EQ(
      PastePlaceholders(u"%%LIST%%|%%SECTION%%|%%CLIPBOARD%%|%%VALUE%%|%%", u"c", u"v", context),
      u"onTimeout|s|c|v|%%");
}

// The command is logged as written, and what came of it as for any command:
// the value and the section are no secret, unlike the clipboard.
TEST(CommandRunnerLogTest, PlaceholderCommandsAreLoggedAsWritten) {
  constexpr char16_t kLogPath[] = u"C:\\run.log";
  FakePlatform platform;
  platform.clipboardText = u"secret";
  RunLog log;
  log.SetSection(u"[wlan]");
  log.SetFile(kLogPath);
  MessageReporter reporter;
  reporter.SetLog(&log);
  const ValueSnapshot value = Snapshot(win::kRegSz, Utf16Bytes(u"sleep 40"));
  RunCommandList(
      {u"app.exe|%%VALUE%% %%SECTION%% %%LIST%%", u"%%VALUE%%", u"b.exe|%%VALUE%%%%CLIPBOARD%%"},
      reporter, {u"wlan", u"exec", &value});
  EXPECT_EQ(
      LogTexts(platform, kLogPath, u"[wlan]"),
      (std::vector<std::u16string>{
          u"実行コマンド:\u21B5app.exe|%%VALUE%% %%SECTION%% %%LIST%%\u21B5%%VALUE%%"
          u"\u21B5b.exe|%%VALUE%%%%CLIPBOARD%%",
          u"起動 app.exe|%%VALUE%% %%SECTION%% %%LIST%%: プロセス 6001",
          u"休止 %%VALUE%%: 40ミリ秒",
          u"クリップボードを使うコマンド b.exe|%%VALUE%%%%CLIPBOARD%%: 内容と結果は記録しない"}));
  ASSERT_EQ(platform.launches.size(), 2u);
  EXPECT_EQ(platform.launches[0].parameters, u"sleep 40 wlan exec");
  EXPECT_EQ(platform.launches[1].parameters, u"sleep 40secret");
}

// With the run's log on, each command is logged as written: what it did,
// the process the shell started, the reason a launch failed, and a "sync "
// child's exit code. The clipboard's text never reaches the log.
TEST(CommandRunnerLogTest, EachCommandIsLoggedAsWritten) {
  struct Case {
    std::u16string command;
    std::vector<std::u16string> texts;  // after the listing
    bool fails = false;
    bool noProcess = false;
  };
  const std::u16string tooLong(300, u'x');
  const Case cases[] = {
      {u"app.exe|-x", {u"起動 app.exe|-x: プロセス 6001"}},
      {u"SYNC app.exe",
       {u"起動 SYNC app.exe: プロセス 6001",
        u"終了 SYNC app.exe: プロセス 6001 終了コード 3221225477"}},
      {u"sync report.doc",
       {u"起動 sync report.doc: プロセスなし (シェルが動いているプログラムに渡したか、"
        u"ショートカットを起動した)"},
       false,
       true},
      {u"missing.exe",
       {u"起動失敗 missing.exe: エラー 2 (The system cannot find the file.)"},
       true},
      {tooLong,
       {u"起動失敗 " + tooLong + u": シェルに渡せない名前 (長すぎるか、環境変数を展開できない)"}},
      {u"|-x", {u"起動なし |-x: 起動するファイルがない"}},
      {u"sleep 250", {u"休止 sleep 250: 250ミリ秒"}},
      {u"Nothing", {u"何もしない Nothing"}},
      {u"sync %%CLIPBOARD%%",
       {u"クリップボードを使うコマンド sync %%CLIPBOARD%%: 内容と結果は記録しない"}},
  };
  constexpr char16_t kLogPath[] = u"C:\\run.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.command));
    FakePlatform platform;
    platform.launchSucceeds = !c.fails;
    platform.launchGivesNoProcess = c.noProcess;
    platform.errorTexts[2] = u"The system cannot find the file.";
    platform.processExitCode = 0xC0000005;
    platform.clipboardText = u"secret.exe|password";
    RunLog log;
    log.SetSection(u"[wlan]");
    log.SetFile(kLogPath);
    MessageReporter reporter;
    reporter.SetLog(&log);
    RunCommandList({c.command}, reporter);
    std::vector<std::u16string> expected = {u"実行コマンド:\u21B5" + c.command};
    expected.insert(expected.end(), c.texts.begin(), c.texts.end());
    EXPECT_EQ(LogTexts(platform, kLogPath, u"[wlan]"), expected);
    EXPECT_EQ(platform.FileContents(kLogPath).find("secret"), std::string::npos);
    // Asked for the process it is to name; the handle is closed all the same.
    for (const ShellExecuteInfo& launch : platform.launches) {
      EXPECT_NE(launch.mask & win::kSeeMaskNoCloseProcess, 0u);
      if (launch.process != kNoHandle) {
        EXPECT_NE(
            std::find(platform.closedHandles.begin(), platform.closedHandles.end(), launch.process),
            platform.closedHandles.end());
      }
    }
  }
}

// A list's lines are written once it has launched, or before it would wait
// (a "sync " child, a pause, a box), never between the list's start and its
// first launch otherwise.
TEST(CommandRunnerLogTest, NoLineIsWrittenBeforeALaunch) {
  struct Case {
    std::vector<std::u16string> list;
    bool debug;
    const char* waits;  // the last such call comes after the lines; none: they come at the end
  };
  const Case cases[] = {
      {{u"a.exe", u"b.exe"}, false, nullptr},
      {{u"sync a.exe", u"b.exe"}, false, "WaitForSingleObject"},
      {{u"a.exe", u"sleep 20", u"b.exe"}, false, "Sleep"},
      // The listing's box comes before the launch, and waits for a person.
      {{u"a.exe"}, true, "MessageBoxW"},
  };
  constexpr char16_t kLogPath[] = u"C:\\run.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.list[0] + u" " + c.list.back()));
    FakePlatform platform;
    RunLog log;
    log.SetFile(kLogPath);
    MessageReporter reporter(c.debug);
    reporter.SetLog(&log);
    RunCommandList(c.list, reporter);
    const auto& calls = platform.calls;
    const auto firstOpen = std::find(calls.begin(), calls.end(), "OpenFileForAppend");
    ASSERT_NE(firstOpen, calls.end());
    if (c.waits == nullptr) {
      // Every launch first, then the lines.
      EXPECT_EQ(std::find(firstOpen, calls.end(), "ShellExecuteExW"), calls.end());
    } else {
      const auto wait = std::find(calls.rbegin(), calls.rend(), c.waits);
      ASSERT_NE(wait, calls.rend());
      EXPECT_LT(firstOpen, wait.base());
      if (!c.debug) {
        EXPECT_LT(std::find(calls.begin(), calls.end(), "ShellExecuteExW"), firstOpen);
      }
    }
    // All of them, the listing first.
    EXPECT_EQ(LogTexts(platform, kLogPath, u"").front().rfind(u"実行コマンド:", 0), 0u);
  }
}

// A launch failure without a system text still names its code.

// Nothing made from the clipboard's text reaches the log: not a pause's
// length, not the word "nothing", not whether or what a launch started.
TEST(CommandRunnerLogTest, NothingOfTheClipboardIsLogged) {
  struct Case {
    std::u16string command;
    std::u16string clipboard;
    bool launches;
  };
  const Case cases[] = {
      {u"%%CLIPBOARD%%", u"sleep 4321", false},
      {u"%%CLIPBOARD%%", u"nothing", false},
      {u"%%CLIPBOARD%%", u"missing4321.exe", true},
      {u"sync %%CLIPBOARD%%", u"app4321.exe|-p", true},
      {u"app.exe|%%CLIPBOARD%%", u"4321", true},
      {u"%%CLIPBOARD%%", u"", false},
  };
  constexpr char16_t kLogPath[] = u"C:\\run.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.command + u" / " + c.clipboard));
    FakePlatform platform;
    platform.clipboardText = c.clipboard;
    platform.launchSucceeds = c.clipboard.find(u"missing") == std::u16string::npos;
    platform.errorTexts[2] = u"The system cannot find the file.";
    RunLog log;
    log.SetSection(u"[wlan]");
    log.SetFile(kLogPath);
    MessageReporter reporter;
    reporter.SetLog(&log);
    RunCommandList({c.command}, reporter);
    EXPECT_EQ(LogTexts(platform, kLogPath, u"[wlan]"),
              (std::vector<std::u16string>{
                  u"実行コマンド:\u21B5" + c.command,
                  u"クリップボードを使うコマンド " + c.command + u": 内容と結果は記録しない"}));
    EXPECT_EQ(platform.launches.size(), c.launches ? 1u : 0u);
  }
}

TEST(CommandRunnerLogTest, AnErrorWithoutTextIsNamedByItsCode) {
  FakePlatform platform;
  platform.launchSucceeds = false;
  platform.launchError = 1155;
  RunLog log;
  log.SetFile(u"C:\\run.log");
  MessageReporter reporter;
  reporter.SetLog(&log);
  RunCommandList({u"a.doc"}, reporter);
  EXPECT_EQ(LogTexts(platform, u"C:\\run.log", u"").back(), u"起動失敗 a.doc: エラー 1155 (不明)");
}

}  // namespace
}  // namespace tolvaren
