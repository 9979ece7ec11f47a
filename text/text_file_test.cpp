/*
 * Feeds byte strings to the text reader through an in-memory platform and compares the decoded
 * UTF-16 lines with expected ones. The reader takes no platform argument, so a FakePlatform object
 * has to exist before a file is opened. Tests of line content share one helper that stores the
 * bytes, opens, reads to the end and closes; the encoding and path tests open files themselves,
 * since they look at the state after opening or at the result of the open. A new platform for each
 * table row keeps one row's file out of the next.
 */
#include "text/text_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/fake_platform.h"

namespace tolvaren {
namespace {

using Lines = std::vector<std::u16string>;

// Stores `bytes` under a fixed path, replacing what an earlier call put there, so one platform can
// serve several calls in a test.
Lines ReadAll(FakePlatform& platform, const std::string& bytes) {
  platform.SetFile(u"C:\\f.txt", bytes);
  TextFile file;
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
  // returns void.
  EXPECT_TRUE(OpenTextFile(u"C:\\f.txt", &file));
  Lines lines;
  std::u16string line;
  while (ReadLine(&file, &line)) lines.push_back(line);
  CloseTextFile(&file);
  // A closed file must report the end, not hand out a line again.
  EXPECT_FALSE(ReadLine(&file, &line));
  return lines;
}

TEST(TextFileTest, LinesAndLineEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines expected;
  };
  // A feed ends a line and does not start one: "a\nb\n" gives two lines, while three bare feeds
  // give three empty ones. Just the one CR directly before a feed belongs to the line end, so
  // "a\r\r\n" keeps its first CR.
  const Case cases[] = {
      {"empty file", "", {}},
      {"last line without feed", "a\nb", {u"a", u"b"}},
      {"final feed adds no line", "a\nb\n", {u"a", u"b"}},
      {"only feeds", "\n\n\n", {u"", u"", u""}},
      {"CR LF", "[wlan]\r\nexec=x\r\n", {u"[wlan]", u"exec=x"}},
      {"lone CR stays", "a\rb\r\n\r", {u"a\rb", u"\r"}},
      {"CR CR LF keeps one", "a\r\r\n", {u"a\r"}},
      {"NUL is a character", std::string("a\0b\n", 4), {std::u16string(u"a\0b", 3)}},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    EXPECT_EQ(ReadAll(platform, c.bytes), c.expected) << c.name;
  }
}

TEST(TextFileTest, EncodingsGiveTheSameLines) {
  const Lines expected = {u"[無線]", u"exec=\u00E9\u3000x"};
  const std::string utf8 = "[\xE7\x84\xA1\xE7\xB7\x9A]\r\nexec=\xC3\xA9\xE3\x80\x80x\r\n";
  std::string utf16le = "\xFF\xFE";
  std::string utf16be = "\xFE\xFF";
  // Each code unit is written in both byte orders: U+7121 becomes 21 71 in the little-endian text
  // and 71 21 in the big-endian one.
  for (char16_t c : std::u16string(u"[無線]\r\nexec=\u00E9\u3000x\r\n")) {
    utf16le += static_cast<char>(c & 0xFF);
    utf16le += static_cast<char>(c >> 8);
    utf16be += static_cast<char>(c >> 8);
    utf16be += static_cast<char>(c & 0xFF);
  }
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"UTF-8", utf8},
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + utf8},
      {"UTF-16LE with byte-order mark", utf16le},
      {"UTF-16BE with byte-order mark", utf16be},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    EXPECT_EQ(ReadAll(platform, c.bytes), expected) << c.name;
  }
}

TEST(TextFileTest, InvalidUtf8FallsBackToTheAnsiCodePage) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string expected;  // decoded as Latin-1 by the fake
  };
  // The fallback covers the whole file, so the valid "ab" before a cut sequence is decoded in the
  // ANSI code page too. The overlong row would give "/" (0x2F) in a decoder that accepts it, and
  // F4 90 80 80 would give 0x110000, one past the last code point.
  const Case cases[] = {
      {"lone continuation byte", "caf\xE9", u"caf\u00E9"},
      {"overlong slash", "\xC0\xAF", u"\u00C0\u00AF"},
      {"encoded surrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u0080"},
      {"cut sequence at the end", "ab\xE3\x81", u"ab\u00E3\u0081"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    EXPECT_EQ(ReadAll(platform, c.bytes), Lines{c.expected}) << c.name;
  }
}

TEST(TextFileTest, DamagedUnicodeStillReads) {
  FakePlatform platform;
  // After a UTF-8 mark, bad bytes become U+FFFD; an odd UTF-16 byte too.
  EXPECT_EQ(ReadAll(platform, "\xEF\xBB\xBFx\xFFy"), Lines{u"x\uFFFDy"});
  // The length is explicit because the text holds a NUL. The literal is split because a
  // hexadecimal escape takes in all hexadecimal digits after it, here the "a" and the "b". After
  // the mark, 61 00 is "a" and the single 62 is the odd byte.
  EXPECT_EQ(ReadAll(platform, std::string("\xFF\xFE"
                                          "a\x00"
                                          "b",
                                          5)),
            Lines{u"a\uFFFD"});
  // Four-byte UTF-8 becomes a surrogate pair.
  EXPECT_EQ(ReadAll(platform, "\xF0\x9F\x98\x80"), Lines{u"\U0001F600"});
}

// The log tells how the INI file was read.
TEST(TextFileTest, TellsHowItWasRead) {
  struct Case {
    std::string bytes;
    std::u16string_view name;
  };
  // Plain ASCII and an empty file count as UTF-8; ANSI is reported for bytes that are not valid
  // UTF-8 and carry no mark.
  const Case cases[] = {
      {std::string("\xFF\xFEx\0", 4), u"UTF-16LE"},
      {std::string("\xFE\xFF\0x", 4), u"UTF-16BE"},
      {"\xEF\xBB\xBFx", u"UTF-8 (BOM)"},
      {"[wlan]\r\n", u"UTF-8"},
      {"\xE7\x84\xA1", u"UTF-8"},
      {"", u"UTF-8"},
      {"caf\xE9", u"ANSI"},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.SetFile(u"C:\\f.txt", c.bytes);
    TextFile file;
    ASSERT_TRUE(OpenTextFile(u"C:\\f.txt", &file));
    // The encoding is known as soon as the file is open, before a line is read.
    EXPECT_EQ(EncodingName(file.encoding()), c.name) << c.bytes;
  }
}

TEST(TextFileTest, PathsTheSystemCannotOpen) {
  FakePlatform platform;
  // 3 + 256 units make 259, the longest path that fits MAX_PATH (260) with its terminating NUL.
  // The longer path and the one with a NUL are stored as well, so their failure cannot come from a
  // missing file.
  const std::u16string longest = u"C:\\" + std::u16string(256, u'a');  // 259 characters
  const std::u16string tooLong = longest + u"b";
  platform.SetFile(longest, "x");
  platform.SetFile(tooLong, "x");
  const std::u16string withNul(u"C:\\a\0b", 6);
  platform.SetFile(withNul, "x");

  TextFile file;
  EXPECT_TRUE(OpenTextFile(longest, &file));
  EXPECT_FALSE(OpenTextFile(tooLong, &file));
  EXPECT_FALSE(OpenTextFile(withNul, &file));
  EXPECT_FALSE(OpenTextFile(u"C:\\missing.txt", &file));
}

}  // namespace
}  // namespace tolvaren
