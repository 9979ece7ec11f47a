#include "text/message_reporter.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(platform.boxes[0].style, win::kMbIconError);
}

TEST(MessageReporterTest, OwnerIsTheForegroundWindowOfTheMoment) {
  FakePlatform platform;
  MessageReporter reporter(true);
  platform.foregroundWindow = WindowHandle{0x42};
  reporter.ShowMessage(u"a", u"c", win::kMbOk);
  platform.foregroundWindow = WindowHandle{0x43};
  reporter.ShowMessage(u"b", u"c", win::kMbOk);
  ASSERT_EQ(platform.boxes.size(), 2u);
  EXPECT_EQ(platform.boxes[0].owner, WindowHandle{0x42});
  EXPECT_EQ(platform.boxes[1].owner, WindowHandle{0x43});
}

// The boxes a user must see: shown while disabled too, with the owner asked
// for, and the user's answer returned.
TEST(MessageReporterTest, AlwaysShownBoxesIgnoreTheSwitch) {
  FakePlatform platform;
  MessageReporter reporter(false);
  platform.foregroundWindow = WindowHandle{0x42};
  platform.boxAnswers = {win::kIdCancel, win::kIdOk};
  EXPECT_EQ(reporter.ShowAlways(u"a", u"c", win::kMbOkCancel, BoxOwner::kNone), win::kIdCancel);
  EXPECT_EQ(reporter.ShowAlways(u"b", u"d", win::kMbOk, BoxOwner::kForeground), win::kIdOk);
  ASSERT_EQ(platform.boxes.size(), 2u);
  EXPECT_EQ(platform.boxes[0].owner, kNoWindow);
  EXPECT_EQ(platform.boxes[0].text, u"a");
  EXPECT_EQ(platform.boxes[0].caption, u"c");
  EXPECT_EQ(platform.boxes[0].style, win::kMbOkCancel);
  EXPECT_EQ(platform.boxes[1].owner, WindowHandle{0x42});
  EXPECT_EQ(platform.boxes[1].caption, u"d");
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

}  // namespace
}  // namespace tolvaren
