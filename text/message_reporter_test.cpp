#include "text/message_reporter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/constants.h"
#include "tests/fake_platform.h"

namespace tolvaren {
namespace {

TEST(MessageReporterTest, ShowsOnlyWhenEnabled) {
  FakePlatform platform;
  MessageReporter reporter(false);
  reporter.SetCaption(u"Tolvaren [wlan]");
  reporter.Report(u"hidden", win::kMbOk);
  EXPECT_TRUE(platform.boxes.empty());

  EXPECT_FALSE(reporter.SetEnabled(true));
  EXPECT_TRUE(reporter.SetEnabled(true));
  reporter.Report(u"shown", win::kMbIconError);
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].text, u"shown");
  EXPECT_EQ(platform.boxes[0].caption, u"Tolvaren [wlan]");
  EXPECT_EQ(platform.boxes[0].style, win::kMbIconError | win::kMbSetForeground);
}

// No box is owned by the window in the foreground: that is mostly another
// program's, which a modal box would disable.
TEST(MessageReporterTest, BoxesHaveNoOwner) {
  FakePlatform platform;
  platform.AddWindow(u"Notepad", u"a.txt");
  MessageReporter reporter(true);
  reporter.ShowMessage(u"a", u"c", win::kMbOk);
  reporter.ShowAlways(u"b", u"c", win::kMbOk);
  ASSERT_EQ(platform.boxes.size(), 2u);
  EXPECT_EQ(platform.boxes[0].owner, kNoWindow);
  EXPECT_EQ(platform.boxes[1].owner, kNoWindow);
}

// The boxes a user must see: shown while disabled too, above other windows,
// and the user's answer returned.
TEST(MessageReporterTest, AlwaysShownBoxesIgnoreTheSwitch) {
  FakePlatform platform;
  MessageReporter reporter(false);
  platform.boxAnswers = {win::kIdCancel, win::kIdOk};
  EXPECT_EQ(reporter.ShowAlways(u"a", u"c", win::kMbOkCancel), win::kIdCancel);
  EXPECT_EQ(reporter.ShowAlways(u"b", u"d", win::kMbOk | win::kMbIconError), win::kIdOk);
  ASSERT_EQ(platform.boxes.size(), 2u);
  EXPECT_EQ(platform.boxes[0].text, u"a");
  EXPECT_EQ(platform.boxes[0].caption, u"c");
  EXPECT_EQ(platform.boxes[0].style, win::kMbOkCancel | win::kMbSetForeground | win::kMbTopmost);
  EXPECT_EQ(platform.boxes[1].caption, u"d");
  EXPECT_EQ(platform.boxes[1].style, win::kMbIconError | win::kMbSetForeground | win::kMbTopmost);
}

// On a window station nobody sees, no box is shown; an always-shown one
// answers 0, which no caller takes for OK.
TEST(MessageReporterTest, NoBoxOnAnInvisibleWindowStation) {
  FakePlatform platform;
  platform.windowStationVisible = false;
  MessageReporter reporter(true);
  reporter.Report(u"a", win::kMbOk);
  EXPECT_EQ(reporter.ShowAlways(u"b", u"c", win::kMbOkCancel), 0);
  EXPECT_TRUE(platform.boxes.empty());
  EXPECT_EQ(std::count(platform.calls.begin(), platform.calls.end(), "MessageBoxW"), 0);

  // Asked at each box, not once.
  platform.windowStationVisible = true;
  EXPECT_EQ(reporter.ShowAlways(u"b", u"c", win::kMbOkCancel), win::kIdOk);
  EXPECT_EQ(platform.boxes.size(), 1u);
}

TEST(MessageReporterTest, CopiesCarryBothFields) {
  FakePlatform platform;
  MessageReporter original(true);
  EXPECT_EQ(original.SetCaption(u"first"), u"");
  EXPECT_EQ(original.SetCaption(u"Tolvaren []"), u"first");

  MessageReporter copy(false);
  copy = original;
  EXPECT_TRUE(copy.enabled());
  EXPECT_EQ(copy.GetCaption(), u"Tolvaren []");

  // Self-assignment changes nothing (through a reference, which the compiler
  // does not warn about).
  const MessageReporter& same = copy;
  copy = same;
  EXPECT_EQ(copy.GetCaption(), u"Tolvaren []");
}

// Held boxes that only tell come later, in order, with their captions and
// styles; the log has each text at once; a question is never held.
TEST(MessageReporterTest, HeldBoxesComeInOrderWhenShown) {
  FakePlatform platform;
  RunLog log;
  log.SetSection(u"[wlan]");
  log.SetFile(u"C:\\r.log");
  MessageReporter reporter(true);
  reporter.SetLog(&log);
  reporter.SetCaption(u"Tolvaren [wlan]");
  reporter.HoldBoxes();
  reporter.Report(u"first", win::kMbOk);
  EXPECT_EQ(reporter.ShowAlways(u"always", u"Tolvaren", win::kMbOk), win::kIdOk);
  EXPECT_EQ(reporter.ShowAlways(u"question", u"Q", win::kMbOkCancel), win::kIdOk);
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].text, u"question");
  EXPECT_EQ(LogTexts(platform, u"C:\\r.log", u"[wlan]"),
            (std::vector<std::u16string>{u"first", u"always", u"question"}));
  reporter.ShowHeldBoxes();
  ASSERT_EQ(platform.boxes.size(), 3u);
  EXPECT_EQ(platform.boxes[1].text, u"first");
  EXPECT_EQ(platform.boxes[1].caption, u"Tolvaren [wlan]");
  EXPECT_EQ(platform.boxes[2].text, u"always");
  EXPECT_EQ(platform.boxes[2].style, win::kMbTopmost | win::kMbSetForeground);
  // No longer held, and nothing shown twice.
  reporter.Report(u"after", win::kMbOk);
  reporter.ShowHeldBoxes();
  ASSERT_EQ(platform.boxes.size(), 4u);
  EXPECT_EQ(platform.boxes[3].text, u"after");
}

}  // namespace
}  // namespace tolvaren
