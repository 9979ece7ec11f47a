/*
 * Runs both shortcut functions on literal inputs and compares the whole result, covering wrong
 * counts, icon suffixes, trailing blanks and malformed starts.
 */
#include "platform/shortcut.h"

#include <gtest/gtest.h>

namespace tolvaren {
namespace {

TEST(ShortcutTest, TextShortcuts) {
  struct Case {
    std::u16string text;
    bool found;
    std::u16string target;
  };
  // The page address keeps its "?" because the x after ",-2" isn't a digit, so no icon id is
  // found.
  const Case cases[] = {
      {u"23#\"\\Windows\\iexplore.exe\"", true, u"\"\\Windows\\iexplore.exe\""},
      {u"51#\"\\Program Files\\X\\x.exe\" \\Windows\r\n", true,
       u"\"\\Program Files\\X\\x.exe\" \\Windows"},
      {u"99#\\Windows\\app.exe", true, u"\\Windows\\app.exe"},  // the count is advisory
      {u"21#\"\\Windows\\app.exe\" -x?\\Windows\\app.exe,-101", true, u"\"\\Windows\\app.exe\" -x"},
      {u"21#http://host/page?a=1,-2x", true, u"http://host/page?a=1,-2x"},
      {u"9#app.exe  \t\nsecond line", true, u"app.exe"},
      {u"#app.exe", false, u""},
      {u"12app.exe", false, u""},
      {u"12#", false, u""},
      {u"12#   ", false, u""},
      {u"", false, u""},
  };
  for (const Case& c : cases) {
    // A non-empty start value shows that a rejected text still clears the target.
    std::u16string target = u"stale";
    EXPECT_EQ(ParseTextShortcut(c.text, &target), c.found) << testing::PrintToString(c.text);
    EXPECT_EQ(target, c.target) << testing::PrintToString(c.text);
  }
}

TEST(ShortcutTest, ShellLinkCommandLine) {
  EXPECT_EQ(ShellLinkCommandLine(u"C:\\a b\\x.exe", u""), u"\"C:\\a b\\x.exe\"");
  // Quotes inside the arguments pass through unescaped; just the path gains quotes.
  EXPECT_EQ(ShellLinkCommandLine(u"C:\\x.exe", u"-a \"b c\""), u"\"C:\\x.exe\" -a \"b c\"");
}

}  // namespace
}  // namespace tolvaren
