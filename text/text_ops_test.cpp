/*
 * Checks the shared text functions with tables of inputs and expected results, one table for each
 * function or group of related ones. The tests are independent of each other and need no platform.
 * Many rows sit right beside a rule's limit, such as a character next to the alphabet or a prefix
 * one unit too long, so that a slightly looser rule fails. Failure messages print the input, which
 * identifies the row.
 */
#include "text/text_ops.h"

#include <gtest/gtest.h>

namespace tolvaren {
namespace {

TEST(TextOpsTest, CaseFoldingIsAsciiOnly) {
  struct Case {
    std::u16string a, b;
    bool equalsNoCase;
  };
  // "@" and "`" are 0x20 apart, as are "[" and "{", just like "A" and "a". A fold that sets this
  // bit without checking the range would treat them as equal.
  const Case cases[] = {
      {u"TRUE", u"true", true},
      {u"TrUe", u"tRuE", true},
      {u"", u"", true},
      {u"true", u"true ", false},
      {u"sync", u"sync ", false},
      // Only A-Z fold: accented, Greek, full-width and Turkish letters do not.
      {u"\u00C9", u"\u00E9", false},
      {u"\u0391", u"\u03B1", false},
      {u"\uFF33YNC", u"sync", false},
      {u"\u0130", u"i", false},
      {u"K", u"\u212A", false},  // Kelvin sign
      {u"@", u"`", false},       // neighbours of A and a
      {u"[", u"{", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equalsNoCase) << testing::PrintToString(c.a);
    // The string's own comparison serves as the reference here.
    EXPECT_EQ(EqualsExact(c.a, c.b), c.a == c.b);
  }
  EXPECT_FALSE(EqualsExact(u"TRUE", u"true"));
  // The NUL counts as a character: a comparison that stopped there would find "a" on both sides.
  EXPECT_FALSE(EqualsExact(std::u16string(u"a\0b", 3), u"a"));
}

TEST(TextOpsTest, StartsWithNoCaseNeedsTheWholePrefix) {
  struct Case {
    std::u16string text, prefix;
    bool expected;
  };
  // "-debug" has 6 units and the prefix 7, so it fails on length before any character is compared.
  // The prefix "sync " ends in a space, and a tab does not stand in for it although both are
  // blanks.
  const Case cases[] = {
      {u"-DEBUG=TRUE", u"-debug=", true},
      {u"-debug", u"-debug=", false},
      {u"-deb", u"-debug=", false},
      {u"", u"", true},
      {u"anything", u"", true},
      {u"", u"x", false},
      {u"SYNC cmd", u"sync ", true},
      {u"sync\tcmd", u"sync ", false},
      {u"0X1f", u"0x", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartsWithNoCase(c.text, c.prefix), c.expected)
        << testing::PrintToString(c.text) << " / " << testing::PrintToString(c.prefix);
  }
}

TEST(TextOpsTest, BlankAndCommentLines) {
  struct Case {
    std::u16string line;
    bool expected;
  };
  // The "#" counts only as the first character after blanks; later in the line it is ordinary
  // text. The no-break space U+00A0 is not in the blank set, so a line holding just that is not
  // blank.
  const Case cases[] = {
      {u"", true},
      {u" \t\u3000\t", true},
      {u"  #exec=x", true},
      {u"#", true},
      {u"\u3000#comment", true},
      {u";exec=x", false},
      {u"exec=x #not a comment", false},
      {u"\r", false},  // a carriage return is no blank
      {u"\u00A0", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBlankOrComment(c.line), c.expected) << testing::PrintToString(c.line);
  }
}

TEST(TextOpsTest, TrimRight) {
  struct Case {
    std::u16string text, expected;
  };
  // The set is a set, not a sequence: "\n\r\n\r" goes as a whole, whatever the order. Trimming
  // stops at the first character outside it, so the space in "a \r\n" stays, and so do line ends
  // at the front.
  const Case cases[] = {
      {u"app.exe\r\n", u"app.exe"},
      {u"app.exe\n\r\n\r", u"app.exe"},
      {u"\r\n", u"\r\n"},  // only set characters: unchanged
      {u"", u""},
      {u"a \r\n", u"a "},
      {u"\r\na", u"\r\na"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimRight(c.text, u"\r\n"), c.expected) << testing::PrintToString(c.text);
  }
}

TEST(TextOpsTest, SplitPathAtTheLastBackslash) {
  struct Case {
    std::u16string path, folder, fileName;
  };
  // An empty folder has two causes: no backslash at all, or one at position 0 as in "\x.exe". A
  // caller cannot tell these apart from the result. Forward slashes do not split.
  const Case cases[] = {
      {u"\\Windows\\watch.exe", u"\\Windows", u"watch.exe"},
      {u"C:\\a\\b\\x.exe", u"C:\\a\\b", u"x.exe"},
      {u"watch.exe", u"", u"watch.exe"},
      {u"C:\\folder\\", u"C:\\folder", u""},
      {u"\\x.exe", u"", u"x.exe"},
      {u"a/b/c.exe", u"", u"a/b/c.exe"},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    const SplitPathResult result = SplitPath(c.path);
    EXPECT_EQ(result.folder, c.folder) << testing::PrintToString(c.path);
    EXPECT_EQ(result.fileName, c.fileName) << testing::PrintToString(c.path);
  }
}

TEST(TextOpsTest, ReplaceAllNeverSearchesInsertedText) {
  const std::u16string placeholder = u"%%CLIPBOARD%%";
  struct Case {
    std::u16string text, replacement, expected;
  };
  // In the second row the replacement holds the placeholder itself, so a search that went back
  // over inserted text would never end. In "%%CLIP%%CLIPBOARD%%" the match starts at 6, and the
  // incomplete beginning before it is kept.
  const Case cases[] = {
      {u"a %%CLIPBOARD%% b %%CLIPBOARD%%", u"X", u"a X b X"},
      {u"%%CLIPBOARD%%%%CLIPBOARD%%", u"[%%CLIPBOARD%%]", u"[%%CLIPBOARD%%][%%CLIPBOARD%%]"},
      {u"%%clipboard%%", u"X", u"%%clipboard%%"},
      {u"%%CLIPBOARD%%", u"", u""},
      {u"%%CLIP%%CLIPBOARD%%", u"X", u"%%CLIPX"},
      {u"", u"X", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceAll(c.text, placeholder, c.replacement), c.expected)
        << testing::PrintToString(c.text);
  }
}

TEST(TextOpsTest, Tokenize) {
  using Tokens = std::vector<std::u16string>;
  struct Case {
    std::u16string text;
    Tokens expected;
  };
  // Quotes may open in the middle of a token, as after "-inifile=". In ab"cd ef the quote at 2
  // comes before the space at 5 and has no partner, so the space no longer splits. U+3000 is a
  // blank elsewhere but not among the delimiters passed here.
  const Case cases[] = {
      {u"", {}},
      {u" \t  ", {}},
      {u"a b", {u"a", u"b"}},
      {u"  a \t b  ", {u"a", u"b"}},
      {u"\"a b\" c", {u"\"a b\"", u"c"}},
      {u"-inifile=\"my file.ini\" -debug=TRUE", {u"-inifile=\"my file.ini\"", u"-debug=TRUE"}},
      {u"x\"a b\"y z", {u"x\"a b\"y", u"z"}},
      {u"first \"unmatched rest  of\tit", {u"first", u"\"unmatched rest  of\tit"}},
      {u"ab\"cd ef", {u"ab\"cd ef"}},
      {u"\"\"", {u"\"\""}},
      {u"a\u3000b", {u"a\u3000b"}},  // only the given delimiters split
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tokenize(c.text, u" \t"), c.expected) << testing::PrintToString(c.text);
  }
}

TEST(TextOpsTest, StripQuotesRemovesOneLevel) {
  struct Case {
    std::u16string token, expected;
  };
  // The leading quote decides: without one, a trailing quote stays. Doubled quotes lose one from
  // each end, so ""x"" becomes "x" with its inner quotes.
  const Case cases[] = {
      {u"\"a b\"", u"a b"}, {u"\"a b", u"a b"},       {u"a b\"", u"a b\""}, {u"\"", u""},
      {u"\"\"", u""},       {u"\"\"x\"\"", u"\"x\""}, {u"", u""},           {u"plain", u"plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StripQuotes(c.token), c.expected) << testing::PrintToString(c.token);
  }
}

}  // namespace
}  // namespace tolvaren
