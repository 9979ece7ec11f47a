#include "instances/exec_modes.h"

#include <gtest/gtest.h>

#include <set>

#include "app/app_state.h"
#include "tests/fake_platform.h"
#include "watch/watcher.h"

namespace tolvaren {
namespace {

struct Outcome {
  bool goesOn = false;
  std::set<std::u16string> closed;  // titles of the windows sent WM_CLOSE
  std::set<std::u16string> reset;   // titles of the windows sent WM_WATCH_RESET
  std::vector<std::u16string> reports;
};

// Runs the exec mode against running windows, with the debug boxes on.
Outcome Apply(ExecMode mode, const std::u16string& section,
              const std::vector<std::pair<std::u16string, std::u16string>>& windows) {
  ResetApp();
  FakePlatform platform;
  for (const auto& [className, title] : windows) platform.AddWindow(className, title);
  AppState& app = App();
  app.options.execMode = mode;
  app.options.section = section;
  app.options.windowClass = u"Tolvaren";
  app.options.windowTitle = u"[" + section + u"]";
  app.reporter.SetEnabled(true);
  app.reporter.SetCaption(u"Tolvaren [" + section + u"]");

  Outcome outcome;
  outcome.goesOn = ApplyExecMode();
  for (const FakePlatform::SentMessage& sent : platform.sentMessages) {
    EXPECT_EQ(sent.wParam, 0u);
    EXPECT_EQ(sent.lParam, 0);
    const std::u16string title = platform.FindFakeWindow(sent.window)->title;
    if (sent.message == win::kWmClose) outcome.closed.insert(title);
    if (sent.message == WM_WATCH_RESET) outcome.reset.insert(title);
  }
  for (const FakePlatform::ShownBox& box : platform.boxes) {
    EXPECT_EQ(box.caption, u"Tolvaren [" + section + u"]");
    EXPECT_EQ(box.style, win::kMbOk);
    outcome.reports.push_back(box.text);
  }
  ResetApp();
  return outcome;
}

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
    const Outcome outcome = Apply(c.mode, c.section, kRunning);
    EXPECT_EQ(outcome.goesOn, c.goesOn) << c.name;
    EXPECT_EQ(outcome.closed, c.closed) << c.name;
    EXPECT_EQ(outcome.reset, c.reset) << c.name;
    EXPECT_EQ(outcome.reports, c.reports) << c.name;
  }
}

TEST(ExecModesTest, SectionPartOfATitle) {
  EXPECT_EQ(SectionPartOf(u"[wlan]"), u"wlan");
  EXPECT_EQ(SectionPartOf(u"ab"), u"");
  EXPECT_EQ(SectionPartOf(u"a"), u"");
  EXPECT_EQ(SectionPartOf(u""), u"");
  EXPECT_EQ(SectionPartOf(u"(x)"), u"x");  // any first and last character go
}

TEST(ExecModesTest, LongTitlesAreComparedAsFarAsTheyAreRead) {
  // Titles are read up to 255 characters: a section that needs more never
  // matches exactly, but still matches as a prefix.
  const std::u16string longSection(300, u's');
  const std::vector<std::pair<std::u16string, std::u16string>> windows = {
      {u"Tolvaren", u"[" + longSection + u"]"}};
  EXPECT_TRUE(Apply(ExecMode::kReset, longSection, windows).reset.empty());
  EXPECT_EQ(Apply(ExecMode::kClosePrefix, u"sss", windows).closed.size(), 1u);
}

}  // namespace
}  // namespace tolvaren
