#include "options/watch_identity.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvaren {
namespace {

// Title from section and section from title undo each other, whatever the
// section holds.
TEST(WatchIdentityTest, TitleAndSectionUndoEachOther) {
  const std::u16string sections[] = {u"wlan", u"",      u"[x]",
                                     u"a\\b", u"節 %s", std::u16string(30000, u'n')};
  for (const std::u16string& section : sections) {
    const std::u16string title = WatchTitle(section);
    EXPECT_EQ(title, u"[" + section + u"]");
    EXPECT_EQ(SectionPartOf(title), section);
  }
}

TEST(WatchIdentityTest, SectionPartOfATitle) {
  EXPECT_EQ(SectionPartOf(u"[wlan]"), u"wlan");
  EXPECT_EQ(SectionPartOf(u"ab"), u"");
  EXPECT_EQ(SectionPartOf(u"a"), u"");
  EXPECT_EQ(SectionPartOf(u""), u"");
  EXPECT_EQ(SectionPartOf(u"(x)"), u"x");  // any first and last character go
}

TEST(WatchIdentityTest, Captions) {
  EXPECT_EQ(ReporterCaption(u"[wlan 2]"), u"Tolvaren [wlan 2]");
  EXPECT_EQ(ReporterCaption(u"[]"), u"Tolvaren []");
  EXPECT_EQ(ExitQuestionCaption(), u"Tolvaren 終了確認");
}

}  // namespace
}  // namespace tolvaren
