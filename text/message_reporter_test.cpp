#include "text/message_reporter.h"

#include <gtest/gtest.h>

#include "platform/constants.h"
#include "tests/fake_platform.h"

namespace tolvaren {
namespace {

TEST(MessageReporterTest, ShowsOnlyWhenEnabled) {
  FakePlatform platform;
  MessageReporter reporter(kNoWindow, false);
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
  MessageReporter reporter(kNoWindow, true);
  platform.foregroundWindow = WindowHandle{0x42};
  reporter.ShowMessage(u"a", u"c", win::kMbOk);
  platform.foregroundWindow = WindowHandle{0x43};
  reporter.ShowMessage(u"b", u"c", win::kMbOk);
  ASSERT_EQ(platform.boxes.size(), 2u);
  EXPECT_EQ(platform.boxes[0].owner, WindowHandle{0x42});
  EXPECT_EQ(platform.boxes[1].owner, WindowHandle{0x43});

  MessageReporter owned(WindowHandle{0x7}, true);
  owned.ShowMessage(u"x", u"c", win::kMbOk);
  EXPECT_EQ(platform.boxes[2].owner, WindowHandle{0x7});
}

TEST(MessageReporterTest, CopiesCarryAllThreeFields) {
  FakePlatform platform;
  MessageReporter original(kNoWindow, true);
  EXPECT_EQ(original.SetCaption(u"first"), u"");
  EXPECT_EQ(original.SetCaption(u"Tolvaren []"), u"first");

  MessageReporter copy(WindowHandle{0x9}, false);
  copy = original;
  EXPECT_EQ(copy.owner(), kNoWindow);
  EXPECT_TRUE(copy.enabled());
  EXPECT_EQ(copy.GetCaption(), u"Tolvaren []");

  copy = copy;  // self-assignment changes nothing
  EXPECT_EQ(copy.GetCaption(), u"Tolvaren []");
}

}  // namespace
}  // namespace tolvaren
