/*
 * Checks ApplyExecMode against a FakePlatform, which records messages, boxes and calls in place of
 * real windows. Apply sets up a fresh platform, options and reporter, runs one mode and reduces
 * the records to an Outcome, which tests compare with expected titles and texts. Tests that need
 * hung windows, a log or a reporter without debug boxes do their own setup. In each case the
 * platform is created and given its windows before the mode runs, because the code under test
 * reaches it through CurrentPlatform().
 */
#include "instances/exec_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "options/watch_identity.h"
#include "tests/fake_platform.h"
#include "watch/watcher.h"

namespace tolvaren {
namespace {

// What one run did, told by window titles so that cases need no handles. The sets say which titles
// were reached, not how often or in what order; `reports` keeps the order of the boxes.
struct Outcome {
  bool goesOn = false;
  std::set<std::u16string> closed;  // titles of the windows sent WM_CLOSE
  std::set<std::u16string> reset;   // titles of the windows sent WM_WATCH_RESET
  std::vector<std::u16string> reports;
};

// Runs the exec mode against running windows, with the debug boxes on.
Outcome Apply(ExecMode mode, const std::u16string& section,
              const std::vector<std::pair<std::u16string, std::u16string>>& windows) {
  FakePlatform platform;
  for (const auto& [className, title] : windows) platform.AddWindow(className, title);
  LaunchOptions options;
  options.execMode = mode;
  options.section = section;
  // The single-watch modes look up this whole title, brackets included, so it has to agree with
  // `section`.
  options.windowTitle = u"[" + section + u"]";
  MessageReporter reporter(true);
  reporter.SetCaption(u"Tolvaren [" + section + u"]");

  Outcome outcome;
  outcome.goesOn = ApplyExecMode(options, reporter);
  for (const FakePlatform::SentMessage& sent : platform.sentMessages) {
    EXPECT_EQ(sent.wParam, 0u);
    EXPECT_EQ(sent.lParam, 0);
    // Handles are turned into titles here, while the platform that knows them is still alive.
    const std::u16string title = platform.FindFakeWindow(sent.window)->title;
    if (sent.message == win::kWmClose) outcome.closed.insert(title);
    if (sent.message == WM_WATCH_RESET) outcome.reset.insert(title);
  }
  for (const FakePlatform::ShownBox& box : platform.boxes) {
    EXPECT_EQ(box.caption, u"Tolvaren [" + section + u"]");
    // Report asks for kMbOk alone; the foreground flag is added on the way to the box.
    EXPECT_EQ(box.style, win::kMbOk | win::kMbSetForeground);
    outcome.reports.push_back(box.text);
  }
  return outcome;
}

// Variations on "net": "[network]" extends it, "[subnet]" ends with it, "[Net]" differs in case,
// "[]" has an empty section and "x" has no brackets. The last two entries are of other classes,
// one by case alone, so no mode may act on them although their titles would match.
const std::vector<std::pair<std::u16string, std::u16string>> kRunning = {
    {u"Tolvaren", u"[net]"},       {u"Tolvaren", u"[network]"}, {u"Tolvaren", u"[subnet]"},
    {u"Tolvaren", u"[Net]"},       {u"Tolvaren", u"[]"},        {u"Tolvaren", u"x"},
    {u"tolvaren", u"[net-other]"}, {u"Notepad", u"[net]"},
};

TEST(ExecModesTest, EveryModeAgainstRunningWatches) {
  using Titles = std::set<std::u16string>;
  using Reports = std::vector<std::u16string>;
  struct Case {
    const char* name;
    ExecMode mode;
    std::u16string section;
    bool goesOn;
    Titles closed, reset;
    Reports reports;
  };
  // For "net", the prefix takes [net] and [network], the postfix [net] and [subnet], and the infix
  // all three. CLOSEALL ignores the section and so takes "[]" and "x" too. "subnetwork" is longer
  // than every running section, which exercises the size test of the postfix match. The bulk
  // closing modes and RESET report even when nothing matches, while TOGGLE reports nothing either
  // way.
  const Case cases[] = {
      {"toggle running", ExecMode::kToggle, u"net", false, {u"[net]"}, {}, {}},
      {"toggle absent", ExecMode::kToggle, u"wlan", true, {}, {}, {}},
      {"toggle needs the exact case", ExecMode::kToggle, u"NET", true, {}, {}, {}},
      {"open running",
       ExecMode::kOpen,
       u"net",
       false,
       {},
       {},
       {u"すでに起動しているため何もしない"}},
      {"open absent", ExecMode::kOpen, u"wlan", true, {}, {}, {}},
      {"close running", ExecMode::kClose, u"Net", false, {u"[Net]"}, {}, {}},
      {"close absent", ExecMode::kClose, u"wlan", false, {}, {}, {u"起動していないため何もしない"}},
      {"close all",
       ExecMode::kCloseAll,
       u"",
       false,
       {u"[net]", u"[network]", u"[subnet]", u"[Net]", u"[]", u"x"},
       {},
       {u"起動中の全インスタンスを終了する"}},
      {"prefix",
       ExecMode::kClosePrefix,
       u"net",
       false,
       {u"[net]", u"[network]"},
       {},
       {u"指定プレフィックスの全インスタンスを終了する"}},
      {"infix",
       ExecMode::kCloseInfix,
       u"net",
       false,
       {u"[net]", u"[network]", u"[subnet]"},
       {},
       {u"指定インフィックスの全インスタンスを終了する"}},
      {"postfix",
       ExecMode::kClosePostfix,
       u"net",
       false,
       {u"[net]", u"[subnet]"},
       {},
       {u"指定ポストフィックスの全インスタンスを終了する"}},
      {"postfix longer than any",
       ExecMode::kClosePostfix,
       u"subnetwork",
       false,
       {},
       {},
       {u"指定ポストフィックスの全インスタンスを終了する"}},
      {"reset running",
       ExecMode::kReset,
       u"net",
       false,
       {},
       {u"[net]"},
       {u"起動中インスタンスをリセットする"}},
      {"reset absent",
       ExecMode::kReset,
       u"wlan",
       false,
       {},
       {},
       {u"起動中インスタンスをリセットする"}},
      {"open-reset running",
       ExecMode::kOpenReset,
       u"network",
       false,
       {},
       {u"[network]"},
       {u"起動中インスタンスをリセットする"}},
      {"open-reset absent", ExecMode::kOpenReset, u"wlan", true, {}, {}, {}},
  };
  for (const Case& c : cases) {
    // Each case gets a platform of its own, so no message or box carries over from the case
    // before.
    const Outcome outcome = Apply(c.mode, c.section, kRunning);
    EXPECT_EQ(outcome.goesOn, c.goesOn) << c.name;
    EXPECT_EQ(outcome.closed, c.closed) << c.name;
    EXPECT_EQ(outcome.reset, c.reset) << c.name;
    EXPECT_EQ(outcome.reports, c.reports) << c.name;
  }
}

TEST(ExecModesTest, LongTitlesAreComparedWhole) {
  // With the two brackets the titles have 256, 302 and 30002 characters. A title cut short would
  // lose the last letter of the section, the only place where the two windows differ.
  for (const std::size_t length : {std::size_t{254}, std::size_t{300}, std::size_t{30000}}) {
    SCOPED_TRACE(length);
    // One "p", length - 2 times "s" and one "q" make exactly `length` characters.
    const std::u16string section = u"p" + std::u16string(length - 2, u's') + u"q";
    // Differs from the section only in its last character.
    const std::u16string other = section.substr(0, length - 1) + u"r";
    const std::vector<std::pair<std::u16string, std::u16string>> windows = {
        {u"Tolvaren", u"[" + section + u"]"}, {u"Tolvaren", u"[" + other + u"]"}};
    const std::set<std::u16string> sectionOnly = {u"[" + section + u"]"};
    EXPECT_EQ(Apply(ExecMode::kReset, section, windows).reset, sectionOnly);
    const Outcome openReset = Apply(ExecMode::kOpenReset, section, windows);
    EXPECT_FALSE(openReset.goesOn);
    EXPECT_EQ(openReset.reset, sectionOnly);
    EXPECT_EQ(Apply(ExecMode::kToggle, section, windows).closed, sectionOnly);
    EXPECT_EQ(Apply(ExecMode::kClosePrefix, section, windows).closed, sectionOnly);
    // Without its leading "p" the text is a run of "s" ending in "q". It is found at position 1 of
    // the section and nowhere in the other, which has no "q".
    EXPECT_EQ(Apply(ExecMode::kCloseInfix, section.substr(1), windows).closed, sectionOnly);
    EXPECT_EQ(Apply(ExecMode::kClosePostfix, section.substr(2), windows).closed, sectionOnly);
  }
}

// A window that does not answer costs one bounded send; the run goes on to
// the next window and ends as it would have.
TEST(ExecModesTest, SendsAreBoundedAndAHungWindowDoesNotStopTheRest) {
  FakePlatform platform;
  const WindowHandle hung = platform.AddWindow(u"Tolvaren", u"[net]");
  platform.AddWindow(u"Tolvaren", u"[wlan]");
  platform.hungWindows = {hung};
  LaunchOptions options;
  options.execMode = ExecMode::kCloseAll;
  // CLOSEALL needs no section, so the options keep their defaults. The temporary reporter lives
  // until the full expression ends, which covers the reference held in ControlRequest.
  EXPECT_FALSE(ApplyExecMode(options, MessageReporter()));
  // Two sends for two windows show that the enumeration went on past the hung one. This is an
  // ASSERT because the next line indexes the second entry.
  ASSERT_EQ(platform.sentMessages.size(), 2u);
  EXPECT_EQ(platform.sentMessages[1].message, win::kWmClose);
  for (const auto& [flags, milliseconds] : platform.sendLimits) {
    EXPECT_EQ(flags, win::kSmtoAbortIfHung);
    EXPECT_EQ(milliseconds, kControlMessagePatience);
  }
  // A plain SendMessageW has no time limit and would wait on a hung window, so it must not be
  // called at all.
  EXPECT_EQ(std::count(platform.calls.begin(), platform.calls.end(), "SendMessageW"), 0);
}

// The log tells the mode, each window acted on by its title (a hung one as
// unanswered), how many, and whether the run goes on; without debug boxes.
TEST(ExecModesTest, ControlIsLogged) {
  struct Case {
    ExecMode mode;
    std::u16string section;
    std::vector<std::u16string> texts;
  };
  // Texts come in the order of the run: the report if the mode makes one, a line for each message
  // sent, then the summary. CLOSEPREFIX counts two sends although [net] does not answer, since a
  // send that times out is counted as well.
  const Case cases[] = {
      {ExecMode::kToggle, u"wlan", {u"インスタンス制御 TOGGLE: 送信0件 続行"}},
      {ExecMode::kToggle,
       u"Net",
       {u"送信 WM_CLOSE [Net]", u"インスタンス制御 TOGGLE: 送信1件 終了"}},
      {ExecMode::kClosePrefix,
       u"net",
       {u"指定プレフィックスの全インスタンスを終了する", u"送信 WM_CLOSE [net] 応答なし",
        u"送信 WM_CLOSE [network]", u"インスタンス制御 CLOSEPREFIX: 送信2件 終了"}},
      {ExecMode::kOpenReset,
       u"network",
       {u"起動中インスタンスをリセットする", u"送信 RESET [network]",
        u"インスタンス制御 OPENRESET: 送信1件 終了"}},
      {ExecMode::kOpen,
       u"net",
       {u"すでに起動しているため何もしない", u"インスタンス制御 OPEN: 送信0件 終了"}},
  };
  constexpr char16_t kLogPath[] = u"C:\\run.log";
  for (const Case& c : cases) {
    // The last text is the summary, which names the mode and so labels the case; `texts` must not
    // be empty.
    SCOPED_TRACE(testing::PrintToString(c.texts.back()));
    FakePlatform platform;
    for (const auto& [className, title] : kRunning) {
      const WindowHandle window = platform.AddWindow(className, title);
      // The class is tested too, because kRunning also holds a Notepad window titled "[net]".
      if (className == u"Tolvaren" && title == u"[net]") platform.hungWindows = {window};
    }
    LaunchOptions options;
    options.execMode = c.mode;
    options.section = c.section;
    options.windowTitle = u"[" + c.section + u"]";
    // Declared before the reporter that keeps a pointer to it, so the log outlives the reporter.
    RunLog log;
    log.SetSection(options.windowTitle);
    log.SetFile(kLogPath);
    MessageReporter reporter;
    reporter.SetLog(&log);
    ApplyExecMode(options, reporter);
    EXPECT_TRUE(platform.boxes.empty());
    // The whole vector is compared, so a missing, extra or misplaced line fails the case.
    EXPECT_EQ(LogTexts(platform, kLogPath, options.windowTitle), c.texts);
  }
}

// LIST reads every watcher window's title and sends nothing, so a window
// that does not answer costs nothing; its box is shown whatever "-debug=" says.
TEST(ExecModesTest, ListShowsTheRunningWatchesInOrdinalOrder) {
  using Windows = std::vector<std::pair<std::u16string, std::u16string>>;
  struct Case {
    const char* name;
    Windows windows;
    std::u16string text;
  };
  // The order is by code unit. After "[" come N (004E), "]" (005D), n (006E), ネ (30CD), the
  // emoji's first surrogate (D83D) and FF21; by code point the emoji would come last of these. "x"
  // (0078) follows every title that starts with "[" (005B). Nine windows less the Notepad one give
  // the count of 8.
  const Case cases[] = {
      {"none", {}, u"起動中のインスタンスはありません"},
      {"none of the class",
       {{u"tolvaren", u"[a]"}, {u"Notepad", u"[b]"}},
       u"起動中のインスタンスはありません"},
      {"one", {{u"Tolvaren", u"[net]"}}, u"起動中のインスタンス: 1\n[net]"},
      {"ordinal, twice for two of one section, any title",
       {{u"Tolvaren", u"[net]"},
        {u"Tolvaren", u"[ネット]"},
        {u"Tolvaren", u"[Net]"},
        {u"Notepad", u"[a]"},
        {u"Tolvaren", u"[net]"},
        {u"Tolvaren", u"x"},
        {u"Tolvaren", u"[]"},
        {u"Tolvaren", u"[\U0001F600]"},
        {u"Tolvaren", u"[\uFF21]"}},
       u"起動中のインスタンス: 8\n[Net]\n[]\n[net]\n[net]\n[ネット]\n[\U0001F600]\n[\uFF21]\nx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    for (const auto& [className, title] : c.windows) {
      // Every window is marked hung, so the list has to be made without an answer from any of
      // them.
      platform.hungWindows.push_back(platform.AddWindow(className, title));
    }
    LaunchOptions options;
    options.execMode = ExecMode::kList;
    // Debug boxes are not turned on here, yet exactly one box is expected below.
    MessageReporter reporter;
    reporter.SetCaption(u"Tolvaren []");
    EXPECT_FALSE(ApplyExecMode(options, reporter));
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text, c.text);
    EXPECT_EQ(platform.boxes[0].caption, u"Tolvaren []");
    // Unlike the boxes of Report, this one is also topmost.
    EXPECT_EQ(platform.boxes[0].style, win::kMbOk | win::kMbTopmost | win::kMbSetForeground);
    EXPECT_TRUE(platform.sentMessages.empty());
    EXPECT_TRUE(platform.postedMessages.empty());
  }
}

// CHECK goes on to its settings, whatever runs, and touches no watch.
TEST(ExecModesTest, CheckOnlyGoesOn) {
  // kRunning does hold a "[net]" watch, for which OPEN would end the run and TOGGLE would close
  // it; CHECK must do neither.
  const Outcome running = Apply(ExecMode::kCheck, u"net", kRunning);
  EXPECT_TRUE(running.goesOn);
  EXPECT_TRUE(running.closed.empty());
  EXPECT_TRUE(running.reset.empty());
  EXPECT_TRUE(running.reports.empty());
  // Neither mode acts on its own section's watch, so neither has a reason to take the lock.
  EXPECT_FALSE(LocksItsSection(ExecMode::kCheck));
  EXPECT_FALSE(LocksItsSection(ExecMode::kList));
}

}  // namespace
}  // namespace tolvaren
