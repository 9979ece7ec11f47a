/*
 * Pins the message texts to their exact code units and checks FillPlaceholders and the number
 * formatters against worked results. The fixed texts are compared with escapes, so a look-alike
 * character fails here. The filling tests use real messages as formats, so rewording one means
 * changing its expected string too.
 */
#include "text/messages.h"

#include <gtest/gtest.h>

namespace tolvaren::messages {
namespace {

TEST(MessagesTest, TextsHoldTheirExactCharacters) {
  // A leading blank and a line feed, the full-width question mark U+FF1F, and
  // a plain space before the confirmation word.
  EXPECT_EQ(kBadParameter,
            std::u16string_view(u"\u0020\u30D1\u30E9\u30E1\u30FC\u30BF\u4E0D\u6B63\n"));
  // Skips the two units of "%s", so the comparison starts at the line feed.
  EXPECT_EQ(kExitQuestion.substr(2),
            std::u16string_view(u"\n\u7D42\u4E86\u3057\u307E\u3059\u304B\uFF1F"));
  EXPECT_EQ(kExitQuestionCaption, std::u16string_view(u"%s \u7D42\u4E86\u78BA\u8A8D"));
  EXPECT_EQ(kFileOpenFailed.back(), u'\n');
  EXPECT_EQ(kSectionNotFound.back(), u'\n');
}

TEST(MessagesTest, FillPlaceholdersInOrder) {
  struct Case {
    std::u16string_view format;
    // Refers to a backing array, which lives as long as `cases` because the braces initialise the
    // aggregate directly.
    std::initializer_list<std::u16string_view> values;
    std::u16string expected;
  };
  const Case cases[] = {
      {kIniFile, {u"C:\\w\\watch.ini"}, u"INIファイル(C:\\w\\watch.ini)"},
      {kIniLoadFailed,
       {u"C:\\x.ini", u"wlan"},
       u"INIファイル読み込み失敗\nファイル(C:\\x.ini)\nセクション(wlan)"},
      {kCreateThreadFailed,
       {u"8", u"00000008"},
       u"CreateThread() failed: GetLastError()=8(0x00000008)"},
      // A value holding a placeholder is inserted as it stands.
      {kIniLoadFailed, {u"%s", u"b"}, u"INIファイル読み込み失敗\nファイル(%s)\nセクション(b)"},
      {kExitQuestion, {}, u"%s\n終了しますか？"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FillPlaceholders(c.format, c.values), c.expected);
  }
}

TEST(MessagesTest, FillPlaceholdersKeepsLongValuesWhole) {
  const std::u16string longPath(5000, u'p');
  const std::u16string text = FillPlaceholders(kIniLoadFailed, {longPath, u"s"});
  EXPECT_NE(text.find(longPath), std::u16string::npos);
  // The closing "s)" shows that the second placeholder was still filled after the long value.
  EXPECT_EQ(text.substr(text.size() - 2), u"s)");
}

TEST(MessagesTest, NumberFormats) {
  EXPECT_EQ(FormatDecimal(0), u"0");
  EXPECT_EQ(FormatDecimal(1450), u"1450");
  EXPECT_EQ(FormatDecimal(-5), u"-5");
  // This value has no positive counterpart in 32 bits, so a formatter that negates first would
  // overflow.
  EXPECT_EQ(FormatDecimal(INT32_MIN), u"-2147483648");
  EXPECT_EQ(FormatHex8(8), u"00000008");
  EXPECT_EQ(FormatHex8(0xDEADBEEF), u"deadbeef");
  EXPECT_EQ(FormatUnsigned(0), u"0");
  // The top bit is set: read as signed, it would give -1073741819.
  EXPECT_EQ(FormatUnsigned(0xC0000005), u"3221225477");
}

}  // namespace
}  // namespace tolvaren::messages
