/*
 * Runs command lines and parameter file texts through ParseLaunchOptions on a fake platform and
 * compares the resulting options and message boxes with what is expected. The Parse helper carries
 * that path: it sets up the fake, places one file in it, parses, and hands back the result, the
 * options and the boxes. Most of the tests are tables of cases put through this helper. The path
 * rules and the log line are checked by calling their functions directly. Each call to Parse
 * starts from a new fake and default options, so no case depends on one before it.
 */
#include "options/launch_options.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/constants.h"
#include "tests/fake_platform.h"

namespace tolvaren {
namespace {

// The folder and the stem of this path decide where default files are expected: "C:\Tools" and
// "watch" give watchParam.txt and watch.ini there. Changing it means changing the expected paths
// further down as well.
constexpr char16_t kModule[] = u"C:\\Tools\\watch.exe";
// Has to agree with kModule. If the two drift apart, the text given to Parse lies where the parser
// does not look, and since a missing file is ignored, tests would see plain defaults and no error
// about the file.
constexpr char16_t kDefaultParamFile[] = u"C:\\Tools\\watchParam.txt";

// What one run left behind. The options are kept after a failed parse too, so that a test can tell
// which words were applied before the rejection.
struct Parsed {
  bool result = false;
  LaunchOptions options;
  // In the order shown, which lets a test see that the file's boxes come before those of the
  // command line.
  std::vector<FakePlatform::ShownBox> boxes;
};

// The fake is not passed to the parser, so it has to exist before the call and until its boxes
// have been read. `paramFile` is the content of the file and `paramPath` is where it lies.
Parsed Parse(const std::u16string& commandLine, const std::string& paramFile = std::string(),
             const std::u16string& paramPath = kDefaultParamFile) {
  FakePlatform platform;
  // Empty text means that there is no file at all; a file that exists but is empty cannot be set
  // up through this helper.
  if (!paramFile.empty()) platform.SetFile(paramPath, paramFile);
  Parsed parsed;
  parsed.result = ParseLaunchOptions(&parsed.options, kModule, commandLine, MessageReporter());
  // Copied out because the fake ends with this function.
  parsed.boxes = platform.boxes;
  return parsed;
}

// Gives nothing but a section, so the other fields must still hold the defaults of LaunchOptions.
// Showing the icon and notifying are the two flags that start as true.
TEST(LaunchOptionsTest, DefaultsAndIdentity) {
  const Parsed parsed = Parse(u"-section=wlan");
  ASSERT_TRUE(parsed.result);
  EXPECT_EQ(parsed.options.windowTitle, u"[wlan]");
  EXPECT_EQ(parsed.options.execMode, ExecMode::kToggle);
  EXPECT_FALSE(parsed.options.showTask);
  EXPECT_TRUE(parsed.options.showIcon);
  EXPECT_FALSE(parsed.options.debug);
  EXPECT_TRUE(parsed.options.notify);
  EXPECT_EQ(parsed.options.iniFile, u"");
  EXPECT_TRUE(parsed.boxes.empty());
}

// The section is cut at the first "-section=" and runs to the end of the line, so a second marker
// is part of the name: "-section=a-section=b" gives "a-section=b".
TEST(LaunchOptionsTest, SectionTakesTheRestOfTheLineVerbatim) {
  struct Case {
    std::u16string commandLine;
    std::u16string section;
  };
  // The marker is found inside words too. In the quoted row the opening quote stands before the
  // marker and is left behind, while the closing one falls into the section: quoted".
  const Case cases[] = {
      {u"-section=wlan -debug=TRUE", u"wlan -debug=TRUE"},
      {u"-debug=TRUE -section= a \"b\"\t", u" a \"b\"\t"},
      {u"\"-section=quoted\"", u"quoted\""},
      {u"x-section=mid", u"mid"},
      {u"-section=a-section=b", u"a-section=b"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.commandLine);
    EXPECT_TRUE(parsed.result) << testing::PrintToString(c.commandLine);
    EXPECT_EQ(parsed.options.section, c.section) << testing::PrintToString(c.commandLine);
    EXPECT_EQ(parsed.options.windowTitle, u"[" + c.section + u"]");
  }
  // Options after the marker belong to the section and are not applied.
  EXPECT_FALSE(Parse(u"-section=wlan -debug=TRUE").options.debug);
}

// Names and values match in any case, and a later word replaces an earlier one: OPEN followed by
// toggle ends as kToggle, and an empty -inifile= takes back a.ini. No row may show a box.
TEST(LaunchOptionsTest, AcceptedOptionWords) {
  struct Case {
    std::u16string commandLine;
    ExecMode execMode;
    bool showTask, showIcon, debug;
    std::u16string iniFile;
  };
  // The columns after the mode are showTask, showIcon, debug and iniFile. A row that leaves a flag
  // alone repeats its default, so a change to a default in LaunchOptions touches these rows too.
  const Case cases[] = {
      {u"-execmode=open", ExecMode::kOpen, false, true, false, u""},
      {u"-EXECMODE=Close", ExecMode::kClose, false, true, false, u""},
      {u"-execmode=closeall", ExecMode::kCloseAll, false, true, false, u""},
      {u"-execmode=CLOSEPREFIX", ExecMode::kClosePrefix, false, true, false, u""},
      {u"-execmode=CLOSEINFIX", ExecMode::kCloseInfix, false, true, false, u""},
      {u"-execmode=CLOSEPOSTFIX", ExecMode::kClosePostfix, false, true, false, u""},
      {u"-execmode=RESET", ExecMode::kReset, false, true, false, u""},
      {u"-execmode=OPENRESET", ExecMode::kOpenReset, false, true, false, u""},
      {u"-execmode=ResetOpen", ExecMode::kOpenReset, false, true, false, u""},
      {u"-execmode=check", ExecMode::kCheck, false, true, false, u""},
      {u"-execmode=List", ExecMode::kList, false, true, false, u""},
      {u"-execmode=OPEN -execmode=toggle", ExecMode::kToggle, false, true, false, u""},
      {u"-SHOWTASK=true -showicon=false -DEBUG=true", ExecMode::kToggle, true, false, true, u""},
      {u"\"-debug=TRUE\"", ExecMode::kToggle, false, true, true, u""},
      {u"-inifile=\"my watch.ini\"", ExecMode::kToggle, false, true, false, u"my watch.ini"},
      {u"-inifile=a.ini -inifile=", ExecMode::kToggle, false, true, false, u""},
      {u"plain execmode=CLOSE -PARAMFILE=x.txt", ExecMode::kToggle, false, true, false, u""},
  };
  for (const Case& c : cases) {
    // The blank before the marker matters: without it the marker would end the row's last word,
    // and "-debug=true-section=" is a rejected value.
    const Parsed parsed = Parse(c.commandLine + u" -section=s");
    // A failed ASSERT leaves the whole test, so the rows after it are not run; the EXPECT lines
    // below report and go on.
    ASSERT_TRUE(parsed.result) << testing::PrintToString(c.commandLine);
    EXPECT_EQ(parsed.options.execMode, c.execMode) << testing::PrintToString(c.commandLine);
    EXPECT_EQ(parsed.options.showTask, c.showTask) << testing::PrintToString(c.commandLine);
    EXPECT_EQ(parsed.options.showIcon, c.showIcon) << testing::PrintToString(c.commandLine);
    EXPECT_EQ(parsed.options.debug, c.debug) << testing::PrintToString(c.commandLine);
    EXPECT_EQ(parsed.options.iniFile, c.iniFile) << testing::PrintToString(c.commandLine);
    EXPECT_TRUE(parsed.boxes.empty()) << testing::PrintToString(c.commandLine);
  }
}

// Checks the flag from both sources. Where the command line column is empty, the file's line alone
// decides, as the run then has only its section.
TEST(LaunchOptionsTest, NotifyIsAFlagLikeTheOthers) {
  struct Case {
    std::u16string commandLine;
    std::string file;
    bool notify;
  };
  const Case cases[] = {
      {u"-notify=FALSE", "", false},
      {u"-NOTIFY=false", "", false},
      {u"-notify=False -notify=TRUE", "", true},
      {u"", "-notify=FALSE\n", false},
      {u"-notify=TRUE", "-notify=FALSE\n", true},  // the command line overrides
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.commandLine + u" -section=s", c.file);
    ASSERT_TRUE(parsed.result) << testing::PrintToString(c.commandLine);
    EXPECT_EQ(parsed.options.notify, c.notify) << testing::PrintToString(c.commandLine);
    EXPECT_TRUE(parsed.boxes.empty());
  }
}

// The value is stored as written, without its quotes and without a folder; joining it to the
// program's folder happens later, as the DescribeOptions test shows. An empty value turns the log
// off again.
TEST(LaunchOptionsTest, LogNamesAFileAsIniFileDoes) {
  EXPECT_EQ(Parse(u"-section=s").options.logFile, u"");
  EXPECT_EQ(Parse(u"-LOG=\"my watch.log\" -section=s").options.logFile, u"my watch.log");
  EXPECT_EQ(Parse(u"-log=a.log -log= -section=s").options.logFile, u"");
  EXPECT_EQ(Parse(u"-section=s", "-log=C:\\logs\\w.log\n").options.logFile, u"C:\\logs\\w.log");
}

// The box must show the word as the parser took it: quotes around the whole word are gone, but a
// blank inside them stays, and quotes around the value alone stay and make it differ from TRUE.
TEST(LaunchOptionsTest, RejectedValueShowsTheTokenAndStops) {
  struct Case {
    std::u16string commandLine;
    std::u16string shownToken;
  };
  const Case cases[] = {
      {u"-debug=yes -section=s", u"-debug=yes"},
      {u"-debug= -section=s", u"-debug="},
      {u"-execmode=TOGGLE2 -section=s", u"-execmode=TOGGLE2"},
      {u"-execmode= -section=s", u"-execmode="},
      {u"\"-showtask=TRUE \" -section=s", u"-showtask=TRUE "},
      {u"-showicon=\"TRUE\" -section=s", u"-showicon=\"TRUE\""},
      // A marker right after a flag ends the flag's token.
      {u"-debug=TRUE-section=s", u"-debug=TRUE-section="},
      {u"-notify=maybe -section=s", u"-notify=maybe"},
      {u"-notify=1 -section=s", u"-notify=1"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.commandLine);
    EXPECT_FALSE(parsed.result) << testing::PrintToString(c.commandLine);
    // Checked with ASSERT because the next lines index the first box, which must not be done on an
    // empty vector.
    ASSERT_EQ(parsed.boxes.size(), 1u) << testing::PrintToString(c.commandLine);
    EXPECT_EQ(parsed.boxes[0].text, u" パラメータ不正\n" + c.shownToken);
    EXPECT_EQ(parsed.boxes[0].caption, u"Tolvaren");
    EXPECT_EQ(parsed.boxes[0].owner, kNoWindow);
    EXPECT_EQ(parsed.boxes[0].style, win::kMbOk | win::kMbSetForeground | win::kMbTopmost);
    // The title is set last, on success, so an empty one marks a run that must not go on.
    EXPECT_EQ(parsed.options.windowTitle, u"");
  }
  // Tokens after the rejected one are not applied, and cost no box; only
  // the log's name is read from them, so that the rejection reaches it.
  const Parsed rejected =
      Parse(u"-log=a.log -debug=x -showtask=TRUE -notify=no \"-log=b.log\" -section=s");
  // These two words stand after the rejected -debug=x. The second, -notify=no, is a bad value
  // itself, yet neither changes an option nor adds a box.
  EXPECT_FALSE(rejected.options.showTask);
  EXPECT_TRUE(rejected.options.notify);
  EXPECT_EQ(rejected.boxes.size(), 1u);
  EXPECT_EQ(rejected.options.logFile, u"b.log");
}

// A word that starts with "-" is an option: one that names none is rejected
// as a bad value is, where it stands. Only the marker the section was cut
// after, and "-section=" and "-paramfile=" lines in the file, keep having no
// effect; words without the "-" stay ignored.
TEST(LaunchOptionsTest, DashWordsThatNameNoOptionAreRejectedWhereTheyStand) {
  // The start of the box text for a rejected word, with its leading blank and line break; the word
  // follows directly.
  const std::u16string bad = u" パラメータ不正\n";
  constexpr ExecMode toggle = ExecMode::kToggle;
  constexpr ExecMode open = ExecMode::kOpen;
  struct Case {
    // Printed through SCOPED_TRACE when a check fails, since the command lines alone are hard to
    // tell apart.
    const char* name;
    std::u16string commandLine;
    std::string file;
    bool result;
    ExecMode mode;
    std::vector<std::u16string> boxes;
  };
  // The result follows the command line: a bad word there ends the run, while bad lines in the
  // file show their boxes and leave the result true. In "before it" the mode is OPEN because that
  // word came before the bad one; in "after it" it stays TOGGLE. "-SECTION=w" gives the box for a
  // bad word and not a second one for the missing section.
  const Case cases[] = {
      {"misspelt name", u"-execmod=CLOSE -section=s", "", false, toggle, {bad + u"-execmod=CLOSE"}},
      {"misspelt log", u"-lgo=x -section=s", "", false, toggle, {bad + u"-lgo=x"}},
      {"marker in other case", u"-Section=x -section=s", "", false, toggle, {bad + u"-Section=x"}},
      {"only a marker in capitals", u"-SECTION=w", "", false, toggle, {bad + u"-SECTION=w"}},
      {"marker without =", u"-section", "", false, toggle, {bad + u"-section"}},
      {"name without =", u"-debug -section=s", "", false, toggle, {bad + u"-debug"}},
      {"dash alone", u"- -section=s", "", false, toggle, {bad + u"-"}},
      {"two dashes", u"--debug=TRUE -section=s", "", false, toggle, {bad + u"--debug=TRUE"}},
      {"quoted", u"\"-execmod=CLOSE\" -section=s", "", false, toggle, {bad + u"-execmod=CLOSE"}},
      {"marker ending an unknown word", u"-x-section=s", "", false, toggle, {bad + u"-x-section="}},
      {"before it", u"-execmode=OPEN -lgo=x -section=s", "", false, open, {bad + u"-lgo=x"}},
      {"after it", u"-lgo=x -execmode=OPEN -lg=y -section=s", "", false, toggle, {bad + u"-lgo=x"}},
      {"file, then command line",
       u"-execmod=CLOSE -section=s",
       "-lgo=x\n",
       false,
       toggle,
       {bad + u"-lgo=x", bad + u"-execmod=CLOSE"}},
      {"file lines cost only themselves",
       u"-section=s",
       "-execmod=CLOSE\n-lgo=x\r\n-execmode=OPEN\n",
       true,
       open,
       {bad + u"-execmod=CLOSE", bad + u"-lgo=x"}},
      {"file section and paramfile lines",
       u"-section=s",
       "-section=t\n-Section=x\n-SECTION=\n-paramfile=p.txt\n-ParamFile=\n",
       true,
       toggle,
       {}},
      {"file lines without a leading dash",
       u"-section=s",
       "execmode=CLOSE\n  -execmode=CLOSE\n\t-lgo=x\n\"-lgo=x\"\n# -lgo=x\n",
       true,
       toggle,
       {}},
      {"words without a dash",
       u"plain execmode=CLOSE x-y +debug=TRUE -section=s",
       "",
       true,
       toggle,
       {}},
      {"marker inside a word", u"x-section=s", "", true, toggle, {}},
      {"bare marker", u"-execmode=OPEN -section=s", "", true, open, {}},
      {"quoted bare marker", u"\"-section=s\"", "", true, toggle, {}},
      {"bare marker, empty section", u"-section=", "", false, toggle, {u"sectionが未定義"}},
      {"paramfile in any case", u"-ParamFile=none.txt -section=s", "", true, toggle, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = Parse(c.commandLine, c.file);
    EXPECT_EQ(parsed.result, c.result);
    EXPECT_EQ(parsed.options.execMode, c.mode);
    // Collects the texts so that one comparison covers their number, order and wording.
    std::vector<std::u16string> boxes;
    for (const FakePlatform::ShownBox& box : parsed.boxes) {
      boxes.push_back(box.text);
      EXPECT_EQ(box.caption, u"Tolvaren");
    }
    EXPECT_EQ(boxes, c.boxes);
    // Ties the title to the result in both directions: set when parsing succeeds, empty when it
    // fails.
    EXPECT_EQ(parsed.options.windowTitle.empty(), !c.result);
  }
}

// The options' line of the log names every file by its whole path.
TEST(LaunchOptionsTest, DescribedInOneLine) {
  struct Case {
    std::u16string commandLine;
    std::u16string line;
  };
  // The second row mixes the path rules: p.txt and logs\w.log are joined to C:\Tools, while
  // D:\w.ini stays as given. It also shows that "resetopen" is logged under the mode's other name,
  // OPENRESET. Without a log name the field holds なし instead of a path.
  const Case cases[] = {
      {u"-section=wlan 2",
       u"オプション execmode=TOGGLE section=wlan 2 showtask=FALSE showicon=TRUE debug=FALSE "
       u"notify=TRUE paramfile=C:\\Tools\\watchParam.txt inifile=C:\\Tools\\watch.ini log=なし"},
      {u"-execmode=resetopen -showtask=true -showicon=FALSE -debug=TRUE -notify=FALSE "
       u"-paramfile=p.txt -inifile=D:\\w.ini -log=logs\\w.log -section=s",
       u"オプション execmode=OPENRESET section=s showtask=TRUE showicon=FALSE debug=TRUE "
       u"notify=FALSE paramfile=C:\\Tools\\p.txt inifile=D:\\w.ini log=C:\\Tools\\logs\\w.log"},
      {u"-execmode=CLOSEALL",
       u"オプション execmode=CLOSEALL section= showtask=FALSE showicon=TRUE debug=FALSE "
       u"notify=TRUE paramfile=C:\\Tools\\watchParam.txt inifile=C:\\Tools\\watch.ini log=なし"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.commandLine);
    ASSERT_TRUE(parsed.result);
    // No parameter file is set up for these rows, so the line gives the path that was looked for,
    // whether or not a file was there.
    EXPECT_EQ(DescribeOptions(parsed.options, kModule), c.line);
  }
}

// The three lines fail for the same reason by different routes: nothing given, an accepted option
// without a section, and "section=wlan", which lacks the dash and is ignored as a plain word.
TEST(LaunchOptionsTest, MissingSection) {
  for (const std::u16string commandLine : {u"", u"-debug=TRUE", u"section=wlan"}) {
    const Parsed parsed = Parse(commandLine);
    EXPECT_FALSE(parsed.result) << testing::PrintToString(commandLine);
    ASSERT_EQ(parsed.boxes.size(), 1u);
    EXPECT_EQ(parsed.boxes[0].text, u"sectionが未定義");
    EXPECT_EQ(parsed.boxes[0].caption, u"Tolvaren");
    EXPECT_EQ(parsed.boxes[0].owner, kNoWindow);
  }
  // CLOSEALL needs no section; its title is then "[]".
  const Parsed closeAll = Parse(u"-execmode=CLOSEALL");
  EXPECT_TRUE(closeAll.result);
  EXPECT_TRUE(closeAll.boxes.empty());
  // The brackets are put around the empty section just the same, so modes without a section still
  // get a title that is not empty.
  EXPECT_EQ(closeAll.options.windowTitle, u"[]");
  // So does LIST; CHECK tests a section and needs one.
  const Parsed list = Parse(u"-execmode=LIST");
  EXPECT_TRUE(list.result);
  EXPECT_TRUE(list.boxes.empty());
  EXPECT_EQ(list.options.windowTitle, u"[]");
  const Parsed check = Parse(u"-execmode=CHECK");
  EXPECT_FALSE(check.result);
  ASSERT_EQ(check.boxes.size(), 1u);
  EXPECT_EQ(check.boxes[0].text, u"sectionが未定義");
  // An empty section after the marker is no section.
  EXPECT_FALSE(Parse(u"-section=").result);
}

// One file with good and bad lines, read before the command line. A bad line costs a box and
// itself, and reading goes on; of the two line ends, the "\r\n" one must not leave its "\r" in the
// value TRUE.
TEST(LaunchOptionsTest, ParameterFileComesFirstAndCostsOnlyItsBadLines) {
  const std::string file =
      "# options for the watch\n"
      "\n"
      "-showtask=TRUE\r\n"
      "-debug=TRUE \n"       // a trailing blank belongs to the value: rejected
      "  -showicon=FALSE\n"  // leading blanks: names no option
      "-execmode=OPEN\n"
      "-section=fromfile\n"
      "-inifile=\"other.ini\" \n";
  const Parsed parsed = Parse(u"-execmode=CLOSE -section=s", file);
  ASSERT_TRUE(parsed.result);
  EXPECT_TRUE(parsed.options.showTask);
  EXPECT_FALSE(parsed.options.debug);
  EXPECT_TRUE(parsed.options.showIcon);
  EXPECT_EQ(parsed.options.execMode, ExecMode::kClose);  // the command line overrides
  // The file's "-section=fromfile" line has no effect and no box.
  EXPECT_EQ(parsed.options.section, u"s");
  // The value in the file is "other.ini" with its quotes and then a blank. The first quote is
  // dropped, but the last character is the blank and not a quote, so the closing quote stays.
  EXPECT_EQ(parsed.options.iniFile, u"other.ini\" ");
  ASSERT_EQ(parsed.boxes.size(), 1u);
  EXPECT_EQ(parsed.boxes[0].text, u" パラメータ不正\n-debug=TRUE ");

  // An empty command line still reads the file, and CLOSEALL there suffices.
  const Parsed fromFile = Parse(u"", "-execmode=CLOSEALL\n");
  // Shows that the check for a missing section comes after the file is read: the mode that needs
  // none is known from the file by then.
  EXPECT_TRUE(fromFile.result);
  EXPECT_EQ(fromFile.options.execMode, ExecMode::kCloseAll);
}

// A parameter file of binary garbage costs only its own lines: lines that
// name no option are ignored, or rejected when they start with "-" (this
// garbage holds two such lines), and an option line amid the garbage counts.
TEST(LaunchOptionsTest, GarbageParameterFile) {
  // The C++ standard fixes the sequence of this generator, so the bytes are the same with any
  // library. The expected box counts hold for this seed and length; changing either means counting
  // again.
  std::minstd_rand random(1);
  std::string garbage(1 << 16, '\0');
  for (char& c : garbage) c = static_cast<char>(random() & 0xFF);
  // Two leading bytes that spell a byte-order mark would make the reader take the whole file for
  // another encoding.
  garbage[0] = '\x80';  // no byte-order mark
  garbage[1] = '\x80';
  struct Case {
    const char* name;
    std::string file;
    bool result;
    ExecMode mode;
    // Follows from the lines that start with "-": two in the garbage, so four where it stands
    // twice around a good line. In the NUL case the length 20 is given because a string built from
    // the literal alone would end at the first NUL.
    std::size_t boxes;
  } cases[] = {
      {"garbage only", garbage, true, ExecMode::kToggle, 2},
      {"an option line amid garbage", garbage + "\n-execmode=OPEN\r\n" + garbage, true,
       ExecMode::kOpen, 4},
      {"NULs around an option", std::string("\0\0\n-execmode=CLOSE\n\0", 20), true,
       ExecMode::kClose, 0},
      {"an option with a garbage value", "-execmode=" + garbage.substr(0, 100) + "\n", true,
       ExecMode::kToggle, 1},
      {"UTF-16 of odd length", "\xFF\xFE" + Utf16Bytes(u"-execmode=RESET\n") + "\x01", true,
       ExecMode::kReset, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = Parse(u"-section=s", c.file);
    EXPECT_EQ(parsed.result, c.result);
    EXPECT_EQ(parsed.options.execMode, c.mode);
    EXPECT_EQ(parsed.options.section, u"s");
    EXPECT_EQ(parsed.boxes.size(), c.boxes);
    for (const FakePlatform::ShownBox& box : parsed.boxes) {
      // Ten characters: a blank, the seven letters of the message, the line break and the dash.
      // What follows is garbage and is not compared.
      EXPECT_EQ(box.text.substr(0, 10), u" パラメータ不正\n-");
    }
  }
}

// A section name near the longest command line the system passes (32,767
// characters) is taken whole, blanks, quotes and NULs included.
TEST(LaunchOptionsTest, SectionOfThirtyThousandCharacters) {
  std::u16string section;
  // Adds one character a turn, so the section ends up with exactly 30,000.
  for (int i = 0; section.size() < 30000; ++i) {
    section += static_cast<char16_t>(u"ab \"\t-=\u3000\0"[i % 8]);
  }
  // The option stands before the marker, so it still counts, however long the section after it is.
  const Parsed parsed = Parse(u"-debug=TRUE -section=" + section);
  ASSERT_TRUE(parsed.result);
  EXPECT_TRUE(parsed.options.debug);
  EXPECT_EQ(parsed.options.section, section);
  // The 30,000 characters of the section and the two brackets.
  EXPECT_EQ(parsed.options.windowTitle.size(), 30002u);
  EXPECT_TRUE(parsed.boxes.empty());
}

// Unlike the other options, where the last word counts, a second -paramfile= is passed over. That
// debug is set proves that the file was found in the program's folder, and its own
// "-paramfile=c.txt" line does not replace the name.
TEST(LaunchOptionsTest, ParamFileOptionNamesTheFile) {
  // The first -paramfile= wins; its value is relative to the executable's folder.
  const Parsed parsed = Parse(u"-paramfile=\"my params.txt\" -paramfile=b.txt -section=s",
                              "-debug=TRUE\n-paramfile=c.txt\n", u"C:\\Tools\\my params.txt");
  EXPECT_TRUE(parsed.options.debug);
  EXPECT_EQ(parsed.options.paramFile, u"my params.txt");
  // With a named file, the default one is not read.
  EXPECT_FALSE(Parse(u"-paramfile=none.txt -section=s", "-debug=TRUE\n").options.debug);
}

// Without a name, the program's file name is cut at its last dot and the suffix put on: "a.b.exe"
// gives "a.bParam.txt", and "noext" is used whole. With a name, the suffix plays no part.
TEST(LaunchOptionsTest, ProgramFilePaths) {
  struct Case {
    std::u16string folder, fileName, name, suffix, expected;
  };
  // The "\abs.txt" row keeps its own backslash after the joining one, which gives two in a row. An
  // empty folder still gets the joining backslash.
  const Case cases[] = {
      {u"\\Windows", u"watch.exe", u"", u"Param.txt", u"\\Windows\\watchParam.txt"},
      {u"C:\\w", u"a.b.exe", u"", u"Param.txt", u"C:\\w\\a.bParam.txt"},
      {u"C:\\w", u"noext", u"", u"Param.txt", u"C:\\w\\noextParam.txt"},
      {u"C:\\w", u"a.b.exe", u"", u".ini", u"C:\\w\\a.b.ini"},
      {u"C:\\w", u"watch.exe", u"\\abs.txt", u"Param.txt", u"C:\\w\\\\abs.txt"},
      {u"C:\\w", u"watch.exe", u"sub\\p.txt", u"Param.txt", u"C:\\w\\sub\\p.txt"},
      {u"C:\\w", u"watch.exe", u"D:\\p.txt", u"Param.txt", u"D:\\p.txt"},
      {u"C:\\w", u"watch.exe", u"\\\\server\\share\\p.txt", u"Param.txt",
       u"\\\\server\\share\\p.txt"},
      {u"", u"watch.exe", u"", u"Param.txt", u"\\watchParam.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgramFilePath(c.folder, c.fileName, c.name, c.suffix), c.expected);
  }
}

// Whole paths: a drive letter, a colon and a slash of either kind, or two
// backslashes. Everything else lies in the program's folder.
TEST(LaunchOptionsTest, WholePathsAreTakenAsGiven) {
  struct Case {
    std::u16string name;
    bool whole;
  };
  // The near misses mark the limits: the drive must be a letter from A to Z in either case, so
  // "1:\" and "Ä:\" do not count; "C:" needs a slash after it; two forward slashes are not enough;
  // and a leading blank spoils the match.
  const Case cases[] = {
      {u"C:\\watches\\a.ini", true},
      {u"z:/a.ini", true},
      {u"\\\\server\\share\\a.ini", true},
      {u"\\\\", true},
      {u"C:\\", true},
      {u"\\Windows\\a.ini", false},
      {u"C:a.ini", false},
      {u"C:", false},
      {u"1:\\a.ini", false},
      {u"\u00c4:\\a.ini", false},
      {u"//server/share/a.ini", false},
      {u"a.ini", false},
      {u"", false},
      {u" C:\\a.ini", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWholePath(c.name), c.whole) << testing::PrintToString(c.name);
    // The join is plain: an empty name gives the folder with a trailing backslash, "C:\w\".
    EXPECT_EQ(FileBesideProgram(u"C:\\w", c.name), c.whole ? c.name : u"C:\\w\\" + c.name);
  }
}

// A parameter file line is not unquoted as a command line word is: only the
// value of -inifile= loses a quote at its start and one at its very end.
TEST(LaunchOptionsTest, ParameterFileKeepsQuotesButThoseOfAnIniFileValue) {
  Parsed parsed = Parse(u"-section=s", "\"-showicon=FALSE\"\n-inifile=\"x y.ini\"\n");
  EXPECT_TRUE(parsed.options.showIcon);  // a quoted line names no option
  EXPECT_EQ(parsed.options.iniFile, u"x y.ini");
  EXPECT_TRUE(parsed.boxes.empty());
  // For a flag in the file the quotes are part of the value, so "TRUE" in quotes is rejected like
  // any other unknown value.
  parsed = Parse(u"-section=s", "-debug=\"TRUE\"\n");
  EXPECT_FALSE(parsed.options.debug);
  ASSERT_EQ(parsed.boxes.size(), 1u);
  EXPECT_EQ(parsed.boxes[0].text, u" パラメータ不正\n-debug=\"TRUE\"");
  // On the command line the word loses its quotes first.
  parsed = Parse(u"\"-showicon=FALSE\" -section=s", "");
  EXPECT_FALSE(parsed.options.showIcon);
}

}  // namespace
}  // namespace tolvaren
