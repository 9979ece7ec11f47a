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

}  // namespace
}  // namespace tolvaren
