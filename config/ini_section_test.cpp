/*
 * Checks the way from an INI file to watch settings: the path that is built, the lines that count
 * as headers or entries, the settings that result, and the boxes and log lines a load leaves
 * behind. The plain functions are run over tables of inputs, while the fixtures put file bytes
 * into a FakePlatform, load them and compare what the fake recorded. ReadIniSectionTest passes
 * path and section directly; most LoadWatchSettingsTest cases parse a command line first, so that
 * path, caption and debug switch come from the options. Boxes collect in the fake, so both
 * fixtures' helpers clear them just before the load under test.
 */
#include "config/ini_section.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "options/launch_options.h"
#include "options/watch_identity.h"
#include "platform/constants.h"
#include "tests/fake_platform.h"

namespace tolvaren {
namespace {

using Reports = std::vector<std::u16string>;

// Has to equal the path derived from the fake's moduleFileName: the LoadWatchSettings tests store
// their file here and leave the path to be worked out from the module name.
constexpr char16_t kDefaultIni[] = u"C:\\Programs\\Tolvaren\\tolvaren.ini";
// No test stores a file under this path, so opening it fails whatever earlier cases have put into
// the platform.
constexpr char16_t kMissingIni[] = u"C:\\Programs\\Tolvaren\\missing.ini";

// The folder ends at the last backslash and the extension starts at the last dot of the name
// alone: "watch.old.exe" gives "watch.old.ini", and in "C:\W.d\x" the folder's dot is no
// extension, giving "x.ini". A backslash is put between folder and name whatever the name starts
// with, hence the doubled one before "rooted.ini" and the leading one when the folder is empty.
TEST(BuildIniPathTest, FolderOfTheExecutableAndTheNameOrTheDefault) {
  struct Case {
    std::u16string modulePath;
    std::u16string iniFile;
    std::u16string expected;
  } cases[] = {
      {u"\\Program Files\\W\\x.exe", u"", u"\\Program Files\\W\\x.ini"},
      {u"\\Program Files\\W\\x.exe", u"my.ini", u"\\Program Files\\W\\my.ini"},
      {u"\\Program Files\\W\\watch.old.exe", u"", u"\\Program Files\\W\\watch.old.ini"},
      {u"C:\\W\\TOLVAREN.EXE", u"", u"C:\\W\\TOLVAREN.ini"},
      {u"C:\\W\\noextension", u"", u"C:\\W\\noextension.ini"},
      {u"C:\\W.d\\x", u"", u"C:\\W.d\\x.ini"},
      // Relative to the executable's folder, one leading backslash included.
      {u"C:\\W\\x.exe", u"sub\\watch.ini", u"C:\\W\\sub\\watch.ini"},
      {u"C:\\W\\x.exe", u"\\rooted.ini", u"C:\\W\\\\rooted.ini"},
      {u"C:\\W\\x.exe", u"D:other.ini", u"C:\\W\\D:other.ini"},
      // A drive or a server path is taken as given.
      {u"C:\\W\\x.exe", u"D:\\other.ini", u"D:\\other.ini"},
      {u"\\W\\x.exe", u"d:/a/other.ini", u"d:/a/other.ini"},
      {u"C:\\W\\x.exe", u"\\\\server\\share\\a.ini", u"\\\\server\\share\\a.ini"},
      {u"C:\\W\\x.exe", u"..\\up.ini", u"C:\\W\\..\\up.ini"},
      {u"C:\\W\\x.exe", u"name with blanks ", u"C:\\W\\name with blanks "},
      // Without a backslash the folder is empty.
      {u"x.exe", u"", u"\\x.ini"},
      {u"", u"", u"\\.ini"},
      {u"", u"my.ini", u"\\my.ini"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildIniPath(c.modulePath, c.iniFile), c.expected)
        << testing::PrintToString(c.modulePath) << " " << testing::PrintToString(c.iniFile);
  }
}

// "[]" is the shortest header, and inner brackets are allowed because just the two ends are looked
// at. The "[wlan]\r" case means that a caller reading CR LF files has to take off the carriage
// return first, or no header would match.
TEST(IniLineTest, SectionHeaderIsBracketedWithNothingTrimmed) {
  struct Case {
    std::u16string line;
    bool header;
  } cases[] = {
      {u"[wlan]", true},     {u"[]", true},       {u"[a]b]", true},     {u"[[x]]", true},
      {u"[wlan] ", false},   {u" [wlan]", false}, {u"[wlan]\r", false}, {u"[wlan", false},
      {u"wlan]", false},     {u"[", false},       {u"]", false},        {u"", false},
      {u"\u3000[x]", false}, {u"][", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSectionHeader(c.line), c.header) << testing::PrintToString(c.line);
  }
}

// Nothing is trimmed at this step: "timeout = 5" gives the key "timeout " with its blank, which
// has to go before keys are compared. "k==" splits into "k" and "=", so a value may itself contain
// equals signs, while "=abc" is refused because its key would be empty.
TEST(IniLineTest, KeyValueSplitsAtTheFirstEqualsSign) {
  struct Case {
    std::u16string line;
    bool split;
    std::u16string key;
    std::u16string value;
  } cases[] = {
      {u"exec=\\Windows\\a.exe", true, u"exec", u"\\Windows\\a.exe"},
      {u"precondKeyValue=a=b", true, u"precondKeyValue", u"a=b"},
      {u"timeout = 5", true, u"timeout ", u" 5"},
      {u"exec=", true, u"exec", u""},
      {u";exec=x", true, u";exec", u"x"},
      {u" exec=x\r", true, u" exec", u"x\r"},
      {u"k==", true, u"k", u"="},
      {u"=abc", false, u"", u""},
      {u"abc", false, u"", u""},
      {u"", false, u"", u""},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that "exec=" proves something: its value must be overwritten with an
    // empty string, not merely left alone.
    std::u16string key = u"untouched";
    std::u16string value = u"untouched";
    EXPECT_EQ(SplitKeyValue(c.line, &key, &value), c.split) << testing::PrintToString(c.line);
    // After a refused split the outputs are not looked at, so the table makes no promise about
    // what they hold then.
    if (c.split) {
      EXPECT_EQ(key, c.key);
      EXPECT_EQ(value, c.value);
    }
  }
}

// The section's lines through ReadIniSection, seen in the settings and in the
// boxes of the settings' reporter.
class ReadIniSectionTest : public testing::Test {
 protected:
  // Without bytes, the file does not exist.
  bool Read(const std::optional<std::string>& bytes, std::u16string_view section = u"wlan") {
    // A missing file needs its own path: a file set by an earlier case stays in the platform, so
    // the default path could still open.
    const std::u16string path = bytes ? kDefaultIni : kMissingIni;
    if (bytes) platform.SetFile(path, *bytes);
    // Settings and boxes start empty on each call; otherwise the commands and reports of one table
    // row would show up in the next.
    settings = WatchSettings{};
    platform.boxes.clear();
    return ReadIniSection(&settings, path, section, reporter());
  }

  // Built anew on each call from the current value of `enabled`, so a test switches reports on or
  // off by setting that field before it calls Read. The caption stays the same even when Read is
  // given another section; the tests of this fixture compare box texts, not captions.
  MessageReporter reporter() const {
    MessageReporter copy(enabled);
    copy.SetCaption(u"Tolvaren [wlan]");
    return copy;
  }

  Reports Shown() const {
    Reports texts;
    for (const FakePlatform::ShownBox& box : platform.boxes) texts.push_back(box.text);
    return texts;
  }

  FakePlatform platform;
  WatchSettings settings;
  // With false, reports show no box, but Read still returns the same result.
  bool enabled = true;
};

// Lines that make the section valid, so that each case shows only its own
// reports.
constexpr char kTrigger[] =
    "triggerKeyName=HKEY_CURRENT_USER\\Software\\T\\Ready\ntriggerKeyState=exists\n";

// In the first case "exec=before" stands under no header and the [other] lines are passed over,
// while both [wlan] parts are joined into "1", "2". A line such as " [other]" is no header and
// therefore does not end the section, so the "exec=2" after it is still collected.
TEST_F(ReadIniSectionTest, CollectsTheLinesOfTheSectionInFileOrder) {
  struct Case {
    const char* name;
    std::string file;
    CommandList exec;  // the collected "exec" entries
    // Empty means that no box at all may appear. This is how "timeout = 5" is checked: had the key
    // kept its blank, it would be reported as an unknown key.
    Reports reports;
    std::u16string section = u"wlan";
  } cases[] = {
      {"only under the section's own headers",
       std::string("exec=before\n[other]\nexec=other\n[wlan]\n") + kTrigger +
           "exec=1\n[other]\nexec=other\n[wlan]\nexec=2\n",
       {u"1", u"2"},
       {}},
      {"headers are compared exactly",
       std::string("[wlan]\n") + kTrigger + "exec=1\n[WLAN]\nexec=x\n[ wlan]\nexec=y\n",
       {u"1"},
       {}},
      {"a header with blanks is no header",
       std::string("[wlan] \nexec=x\n[wlan]\n") + kTrigger + "exec=1\n [other]\nexec=2\n",
       {u"1", u"2"},
       {}},
      {"blank and comment lines are skipped",
       std::string("[wlan]\n\n \t\u3000\n  #exec=x\n#[other]\n") + kTrigger + "exec=1\n",
       {u"1"},
       {}},
      {"a semicolon starts no comment",
       std::string("[wlan]\n") + kTrigger + ";exec=x\n",
       {},
       {u"キー名称不正\n;exec=x"}},
      {"lines without a key are dropped silently",
       std::string("[wlan]\n") + kTrigger + "=abc\nabc\nexec\nexec=\n",
       {u""},
       {}},
      {"blanks before \"=\" leave the key; the value is not trimmed",
       std::string("[wlan]\n") + kTrigger + "exec= a b \ntimeout = 5\nexec \t=c\n",
       {u" a b ", u"c"},
       {}},
      {"a last line without a line feed counts",
       std::string("[wlan]\n") + kTrigger + "exec=last",
       {u"last"},
       {}},
      {"the empty section name",
       std::string("[wlan]\nexec=x\n[]\n") + kTrigger + "exec=e\n",
       {u"e"},
       {},
       u""},
      {"a section name with blanks and brackets",
       std::string("[a [b]]\nexec=x\n[a [b] ]\n") + kTrigger + "exec=1\n",
       {u"1"},
       {},
       u"a [b] "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Succeeds in each case because kTrigger supplies the entries a valid section needs. An
    // unknown key such as ";exec" is reported but does not make the section invalid.
    EXPECT_TRUE(Read(c.file, c.section));
    EXPECT_EQ(settings.exec, c.exec);
    EXPECT_EQ(Shown(), c.reports);
  }
}

// Files from Windows editors give the same lines as Unix files in UTF-8, and
// a byte-order mark does not hide a header on the first line.
TEST_F(ReadIniSectionTest, WindowsEditorFilesReadLikeUnixFiles) {
  const std::u16string text =
      u"[無線]\n"
      u"triggerKeyName=HKEY_CURRENT_USER\\Software\\無線\\状態\n"
      u"triggerKeyState=exists\n"
      u"exec=メモ帳.exe 〜\n"
      u"監視=1\n";
  // The same text with a carriage return before each line feed, so that one set of expectations
  // serves both kinds of line end.
  std::u16string windowsText;
  for (char16_t c : text) {
    if (c == u'\n') windowsText += u'\r';
    windowsText += c;
  }
  // Encodes each UTF-16 unit by itself, which is correct as long as the text has no surrogate
  // pairs; the text above has none. A character that needs a pair would come out as invalid UTF-8.
  auto utf8 = [](const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        // For example 無, U+7121, becomes E7 84 A1: its top four bits, then the middle six, then
        // the low six.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  };
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-8, LF", utf8(text)},
      {"UTF-8, CR LF", utf8(windowsText)},
      {"UTF-8 with its mark, CR LF", "\xEF\xBB\xBF" + utf8(windowsText)},
      {"UTF-16LE with its mark, CR LF", "\xFF\xFE" + Utf16Bytes(windowsText)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Read(c.bytes, u"無線"));
    EXPECT_EQ(settings.trigger.keyName.text(), u"HKEY_CURRENT_USER\\Software\\無線\\状態");
    EXPECT_EQ(settings.trigger.keyState, KeyState::kExists);
    // A carriage return left on a line would show up here at the end of the command, or in the
    // report below at the end of the value.
    EXPECT_EQ(settings.exec, CommandList{u"メモ帳.exe 〜"});
    EXPECT_EQ(Shown(), Reports{u"キー名称不正\n監視=1"});
  }
}

// Bytes no editor writes: a NUL is an ordinary character, bytes that are no
// UTF-8 fall back to the ANSI code page, a lone last byte of UTF-16 is one
// replacement character, and huge lines and files are read whole.
TEST_F(ReadIniSectionTest, BadBytesAreReadAsText) {
  std::string million = std::string("[wlan]\n") + kTrigger;
  for (int i = 0; i < 1000000; ++i) million += "exec=x\n";
  struct Case {
    const char* name;
    // Literals with a NUL are given their length explicitly, because a string built from the bare
    // pointer would end at the NUL. The count must be changed together with the literal.
    std::string file;
    std::u16string section;
    // Zero also stands for a section that yields no entry, so Read has to return false.
    std::size_t commands;
    std::u16string first;  // the first "exec" command
    // Counted in UTF-16 units and compared for the last command as well as the first.
    std::size_t firstLength;
  } cases[] = {
      {"a NUL in a value", std::string("[wlan]\n") + kTrigger + std::string("exec=a\0b\n", 9),
       u"wlan", 1, std::u16string(u"a\0b", 3), 3},
      {"a NUL in the header and the section",
       std::string("[w\0x]\n", 6) + kTrigger + "exec=1\n[w]\nexec=2\n", std::u16string(u"w\0x", 3),
       1, u"1", 1},
      {"a NUL in a header that is not the section",
       std::string("[wlan\0]\nexec=x\n[wlan]\n", 22) + kTrigger + "exec=1\n", u"wlan", 1, u"1", 1},
      {"invalid UTF-8", std::string("[wlan]\n") + kTrigger + "exec=caf\xE9 \xC0\xAF\n", u"wlan", 1,
       u"caf\u00E9 \u00C0\u00AF", 7},
      {"UTF-8 after its mark, with a bad sequence",
       std::string("\xEF\xBB\xBF[wlan]\n") + kTrigger + "exec=a\xFF" + "b\n", u"wlan", 1,
       u"a\uFFFDb", 3},
      {"odd-length UTF-16",
       "\xFF\xFE" +
           Utf16Bytes(u"[wlan]\n" + std::u16string(u"triggerKeyName=HKEY_USERS\\x\\y\n"
                                                   u"triggerKeyState=exists\nexec=x")) +
           "z",
       u"wlan", 1, u"x\uFFFD", 2},
      {"odd-length UTF-16 of one byte", "\xFF\xFE" + std::string("["), u"wlan", 0, u"", 0},
      {"a ten-megabyte value",
       std::string("[wlan]\n") + kTrigger + "#" + std::string(10 << 20, '#') +
           "\nexec=" + std::string(10 << 20, 'v') + "\n",
       u"wlan", 1, u"", std::size_t{10} << 20},
      {"a million entries", million, u"wlan", 1000000, u"x", 1},
  };
  // These cases do not look at boxes; the return value and the commands alone decide.
  enabled = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.file, c.section), c.commands > 0);
    // Stops the test on a mismatch, since front() and back() below must not be called on an empty
    // list.
    ASSERT_EQ(settings.exec.size(), c.commands);
    if (c.commands == 0) continue;
    EXPECT_EQ(settings.exec.front().size(), c.firstLength);
    // An empty `first` leaves the text uncompared; the ten-megabyte value is checked by its length
    // alone.
    if (!c.first.empty()) {
      EXPECT_EQ(settings.exec.front(), c.first);
    }
    // With a million entries this is a different command from the first, so a list whose end was
    // cut short or damaged is noticed.
    EXPECT_EQ(settings.exec.back().size(), c.firstLength);
  }
}

// A section that is present but yields no entry is reported just like an absent one:
// "[wlan]\n=x\nabc\n" has its header, but neither line has a key. In the last case an entry is
// found, so the report is about the missing trigger state instead.
TEST_F(ReadIniSectionTest, FailuresAreReportedThroughTheSettingsReporter) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: the file does not exist
    Reports reports;
  } cases[] = {
      {"no file", std::nullopt, {u"ファイルオープン失敗:\nC:\\Programs\\Tolvaren\\missing.ini"}},
      {"empty file", "", {u"処理対象セクションが見つからない:\nwlan"}},
      {"other sections only",
       std::string("[other]\n") + kTrigger + "[Wlan]\n" + kTrigger,
       {u"処理対象セクションが見つからない:\nwlan"}},
      {"entries before any header",
       std::string(kTrigger) + "[wlan]\n",
       {u"処理対象セクションが見つからない:\nwlan"}},
      {"only comments in the section",
       "[wlan]\n# triggerKeyName=x\n\n",
       {u"処理対象セクションが見つからない:\nwlan"}},
      {"no line with a key", "[wlan]\n=x\nabc\n", {u"処理対象セクションが見つからない:\nwlan"}},
      // A header keeps a lone carriage return: it is no header then.
      {"old Mac line ends",
       std::string("[wlan]\r") + kTrigger,
       {u"処理対象セクションが見つからない:\nwlan"}},
      {"invalid settings", "[wlan]\ntriggerKeyName=HKU\\x\n", {u"triggerKeyStateが未指定です"}},
  };
  for (const bool on : {true, false}) {
    // Must be set before Read, which takes its reporter from this flag. The result is false either
    // way; only the boxes differ.
    enabled = on;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (on ? ", debug on" : ", debug off"));
      EXPECT_FALSE(Read(c.file));
      EXPECT_EQ(Shown(), on ? c.reports : Reports{});
    }
  }
}

// LoadWatchSettings as the run sequence calls it, after the options.
class LoadWatchSettingsTest : public testing::Test {
 protected:
  // The options and the reporter as the run sets them up.
  static bool Load(FakePlatform* fake, std::u16string_view commandLine, WatchSettings* settings) {
    LaunchOptions options;
    MessageReporter reporter;
    // A refused command line gives false too, before the boxes are cleared. A test that expects
    // false therefore has to compare the boxes as well, to be sure that it was the load that
    // failed.
    if (!ParseLaunchOptions(&options, fake->moduleFileName, commandLine, reporter)) return false;
    // The debug switch and the window title are known only once the options are parsed, so the
    // reporter is set up after that and before the load.
    reporter.SetEnabled(options.debug);
    reporter.SetCaption(ReporterCaption(options.windowTitle));
    // Drops what parsing the options may have shown, leaving the boxes of the load alone.
    fake->boxes.clear();
    return LoadWatchSettings(settings, fake->moduleFileName, options, reporter);
  }
  bool Load(std::u16string_view commandLine) { return Load(&platform, commandLine, &settings); }

  Reports Shown() const {
    Reports texts;
    for (const FakePlatform::ShownBox& box : platform.boxes) texts.push_back(box.text);
    return texts;
  }

  FakePlatform platform;
  WatchSettings settings;
};

// Raises no report even with debug on, so a test can append one line and see the report for that
// line by itself.
constexpr char kValidSection[] =
    "[wlan]\n"
    "checkType=both\n"
    "triggerKeyName=HKEY_CURRENT_USER\\Software\\T\\Ready\n"
    "triggerKeyState=exists\n"
    "timeout=60000\n"
    "exec=\\Windows\\a.exe\n";

TEST_F(LoadWatchSettingsTest, LoadsTheSectionIntoTheProgramsSettings) {
  platform.SetFile(kDefaultIni, kValidSection);
  EXPECT_TRUE(Load(u"-section=wlan"));
  // Without "-debug=TRUE" a successful load is silent; even the box that names the file is left
  // out.
  EXPECT_TRUE(platform.boxes.empty());
  EXPECT_EQ(settings.checkType, CheckType::kBoth);
  EXPECT_EQ(settings.trigger.keyName.text(), u"HKEY_CURRENT_USER\\Software\\T\\Ready");
  EXPECT_EQ(settings.timeout, 60000);
  EXPECT_EQ(settings.exec, CommandList{u"\\Windows\\a.exe"});
}

// The unknown "interval" is reported, yet the load succeeds: such an entry is passed over and does
// not invalidate the section.
TEST_F(LoadWatchSettingsTest, DebugAnnouncesTheFileFirst) {
  platform.SetFile(kDefaultIni, std::string(kValidSection) + "interval=100\n");
  EXPECT_TRUE(Load(u"-debug=TRUE -section=wlan"));
  EXPECT_EQ(Shown(), (Reports{u"INIファイル(C:\\Programs\\Tolvaren\\tolvaren.ini)",
                              u"キー名称不正\ninterval=100"}));
  for (const FakePlatform::ShownBox& box : platform.boxes) {
    EXPECT_EQ(box.caption, u"Tolvaren [wlan]");
    EXPECT_EQ(box.owner, kNoWindow);
    // Debug boxes lack the topmost style, which sets them apart from the always-shown failure box.
    EXPECT_EQ(box.style, win::kMbOk | win::kMbSetForeground);
  }
}

TEST_F(LoadWatchSettingsTest, IniFileOptionNamesAFileInTheExecutablesFolder) {
  platform.SetFile(u"C:\\Programs\\Tolvaren\\sub\\my.ini", kValidSection);
  // The default file exists but has no [wlan], so a load that ignored "-inifile=" would fail here
  // instead of passing by accident.
  platform.SetFile(kDefaultIni, "[other]\n");
  EXPECT_TRUE(Load(u"-debug=TRUE -inifile=sub\\my.ini -section=wlan"));
  EXPECT_EQ(Shown(), Reports{u"INIファイル(C:\\Programs\\Tolvaren\\sub\\my.ini)"});
}

// The failure box is shown whatever "-debug=" says: the program's caption,
// no owner, OK only, above other windows.
TEST_F(LoadWatchSettingsTest, FailureShowsTheAlwaysShownBox) {
  // The last box in each case below. With debug on, the file name and the exact cause come before
  // it; with debug off it stands alone and does not tell the three causes apart.
  const std::u16string failure =
      u"INIファイル読み込み失敗\nファイル(C:\\Programs\\Tolvaren\\tolvaren.ini)\n"
      u"セクション(wlan)";
  struct Case {
    const char* name;
    const char* file;  // nullptr for no file
    const char16_t* commandLine;
    Reports reports;
  } cases[] = {
      {"no file, debug off", nullptr, u"-section=wlan", {failure}},
      {"no section, debug off", "[other]\nexec=x\n", u"-section=wlan", {failure}},
      {"invalid settings, debug off",
       "[wlan]\ntriggerKeyState=exists\n",
       u"-section=wlan",
       {failure}},
      {"no file, debug on",
       nullptr,
       u"-debug=TRUE -section=wlan",
       {u"INIファイル(C:\\Programs\\Tolvaren\\tolvaren.ini)",
        u"ファイルオープン失敗:\nC:\\Programs\\Tolvaren\\tolvaren.ini", failure}},
      {"no section, debug on",
       "[WLAN]\nexec=x\n",
       u"-debug=TRUE -section=wlan",
       {u"INIファイル(C:\\Programs\\Tolvaren\\tolvaren.ini)",
        u"処理対象セクションが見つからない:\nwlan", failure}},
      {"invalid settings, debug on",
       "[wlan]\ntriggerKeyState=exists\n",
       u"-debug=TRUE -section=wlan",
       {u"INIファイル(C:\\Programs\\Tolvaren\\tolvaren.ini)", u"triggerKeyNameが未指定です",
        failure}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LoadWatchSettings is handed no platform, so this relies on the fake constructed last
    // receiving the calls, although the fixture's own still exists.
    FakePlatform fresh;  // a file of an earlier case must not stay behind
    if (c.file != nullptr) fresh.SetFile(kDefaultIni, c.file);
    WatchSettings loaded;
    EXPECT_FALSE(Load(&fresh, c.commandLine, &loaded));
    Reports shown;
    for (const FakePlatform::ShownBox& box : fresh.boxes) shown.push_back(box.text);
    EXPECT_EQ(shown, c.reports);
    // Guards the back() calls below, which need at least one box.
    ASSERT_FALSE(fresh.boxes.empty());
    EXPECT_EQ(fresh.boxes.back().caption, u"Tolvaren [wlan]");
    EXPECT_EQ(fresh.boxes.back().owner, kNoWindow);
    EXPECT_EQ(fresh.boxes.back().style, win::kMbOk | win::kMbSetForeground | win::kMbTopmost);
  }
}

// Long paths and sections are shown whole, and their "%" signs as written.
TEST_F(LoadWatchSettingsTest, FailureBoxShowsTheWholePathAndSection) {
  // With 405 characters here and 307 in the file name, a text cut to a short fixed buffer would
  // differ, and so would one whose "%s" or "%d" were taken as a format. The name also holds a
  // blank and must come back whole from the command line.
  const std::u16string section = u"%s%d " + std::u16string(400, u'節');
  const std::u16string iniFile = u"%s\\" + std::u16string(300, u'f') + u".ini";
  // No file is set, so opening fails, and with debug off the failure box is the only one.
  EXPECT_FALSE(Load(u"-inifile=" + iniFile + u" -section=" + section));
  const std::u16string path = u"C:\\Programs\\Tolvaren\\" + iniFile;
  EXPECT_EQ(Shown(), Reports{u"INIファイル読み込み失敗\nファイル(" + path + u")\nセクション(" +
                             section + u")"});
  EXPECT_EQ(platform.boxes[0].caption, u"Tolvaren [" + section + u"]");
}

// Without "-debug=TRUE" the log tells the load all the same: the file and
// how it was read, the section, each entry refused with its line and why,
// each one passed over, and the settings or the failure.
TEST_F(LoadWatchSettingsTest, TheLogTellsTheLoadWithoutDebug) {
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : std::u16string(u"[wlan]\r\ncheckType=Always\r\ninterval=5\r\n"
                                   u"triggerKeyName=HKCU\\T\\無線\r\ntriggerKeyState=exists\r\n"
                                   u"triggerKeyType=TEXT\r\ntimeout=0x10\r\nprecondNegate=1\r\n")) {
    // Low byte first, as the FF FE mark announces: 無, U+7121, is written as 21 71.
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  const std::u16string ini = u"C:\\Programs\\Tolvaren\\tolvaren.ini";
  struct Case {
    const char* name;
    // Empty stands for no file at all, so a file of zero bytes cannot be a case in this table.
    std::string file;
    bool loads;
    // The whole log in order. A report of several lines takes one log entry, with U+21B5 in place
    // of each line break.
    std::vector<std::u16string> texts;
  };
  const Case cases[] = {
      {"entries refused",
       utf16,
       false,
       {u"INIファイル(" + ini + u")", u"INIファイル読み込み " + ini + u" 文字コード UTF-16LE",
        u"セクション [wlan]: 7項目", u"キー値不正\u21B5checkType=Always",
        u"行2: checkType=Always: 不明な語", u"キー名称不正\u21B5interval=5",
        u"キー値不正\u21B5triggerKeyType=TEXT", u"行6: triggerKeyType=TEXT: 不明な型",
        u"キー値不正\u21B5timeout=0x10", u"行7: timeout=0x10: 単位付きの数ではない",
        u"キー値不正\u21B5precondNegate=1", u"行8: precondNegate=1: 不明な語",
        u"INIファイル読み込み失敗\u21B5ファイル(" + ini + u")\u21B5セクション(wlan)"}},
      {"entries passed over",
       "[wlan]\ninterval=5\ntriggerKeyName=HKCU\\T\\A\ntriggerKeyName=HKCU\\T\\B\n"
       "triggerKeyState=exists\n",
       true,
       {u"INIファイル(" + ini + u")", u"INIファイル読み込み " + ini + u" 文字コード UTF-8",
        u"セクション [wlan]: 4項目", u"キー名称不正\u21B5interval=5",
        u"警告 行2: interval=5: 不明なキー (無視)",
        u"警告 行3: triggerKeyName=HKCU\\T\\A: 後の行で上書き (無視)",
        u"設定 checkType=current timeout=infinite polling=50 precond=なし "
        u"trigger=HKCU\\T\\B exists exec=0件 onTimeout=0件 onUnmatch=0件"}},
      {"no section",
       "[other]\nexec=x\n",
       false,
       {u"INIファイル(" + ini + u")", u"INIファイル読み込み " + ini + u" 文字コード UTF-8",
        u"処理対象セクションが見つからない:\u21B5wlan",
        u"INIファイル読み込み失敗\u21B5ファイル(" + ini + u")\u21B5セクション(wlan)"}},
      {"no file",
       "",
       false,
       {u"INIファイル(" + ini + u")", u"ファイルオープン失敗:\u21B5" + ini,
        u"INIファイル読み込み失敗\u21B5ファイル(" + ini + u")\u21B5セクション(wlan)"}},
  };
  constexpr char16_t kLog[] = u"C:\\run.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fresh;
    if (!c.file.empty()) fresh.SetFile(ini, c.file);
    // The options are filled by hand and debug is never switched on, so what is compared below
    // reaches the log without any box being enabled.
    LaunchOptions options;
    options.section = u"wlan";
    // Declared before the reporter that is given its address, so the log outlives it.
    RunLog log;
    log.SetSection(u"[wlan]");
    log.SetFile(kLog);
    MessageReporter reporter;
    reporter.SetLog(&log);
    WatchSettings loaded;
    EXPECT_EQ(LoadWatchSettings(&loaded, fresh.moduleFileName, options, reporter), c.loads);
    // Asks for the same "[wlan]" tag that SetSection was given above; the two have to be changed
    // together.
    EXPECT_EQ(LogTexts(fresh, kLog, u"[wlan]"), c.texts);
  }
}

// Lines are counted from 1 over the whole file, as an editor numbers them:
// blank and comment lines, headers and other sections count, a byte-order
// mark and CR LF do not add any.
TEST_F(ReadIniSectionTest, EntriesCarryTheirLineNumbers) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::u16string> problems;
  };
  const Case cases[] = {
      {"LF",
       "# x\n[other]\ntimeout=5x\n[wlan]\n\n  \ntimeout=5x\n" + std::string(kTrigger) +
           "polling=0\n",
       {u"行7: timeout=5x: 単位付きの数ではない", u"行10: polling=0: 1～2147483647ミリ秒の範囲外"}},
      {"CR LF and a byte-order mark",
       "\xEF\xBB\xBF[wlan]\r\n#\r\ncheckType=x\r\n",
       {u"行3: checkType=x: 不明な語"}},
      {"a second part of the section",
       "[wlan]\ncheckType=a\n[other]\n\n[wlan]\ncheckType=b\n",
       {u"行2: checkType=a: 不明な語", u"行6: checkType=b: 不明な語"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform.SetFile(kDefaultIni, c.file);
    // Read takes no notes, so this test calls ReadIniSection itself and has to reset the settings
    // and start with new notes for each case.
    settings = WatchSettings{};
    SectionNotes notes;
    EXPECT_FALSE(ReadIniSection(&settings, kDefaultIni, u"wlan", reporter(), &notes));
    std::vector<std::u16string> problems;
    // Only refused entries are in `problems`. The second and third files also lack their trigger
    // entries, but that adds nothing to this list.
    for (const EntryNote& note : notes.problems) problems.push_back(ProblemLine(note));
    EXPECT_EQ(problems, c.problems);
  }
}

// With "-execmode=CHECK", the always-shown failure box goes on with each
// problem and each missing entry; other runs show its three lines alone.
TEST_F(LoadWatchSettingsTest, ADryRunsFailureBoxSaysWhy) {
  // The same file serves both loads, so the difference between the boxes comes from
  // "-execmode=CHECK" alone.
  platform.SetFile(u"C:\\Programs\\Tolvaren\\tolvaren.ini",
                   "[wlan]\ncheckType=always\ntriggerKeyName=HKCU\\T\\A\ntimeout=1.5s\n");
  const std::u16string failed =
      u"INIファイル読み込み失敗\nファイル(C:\\Programs\\Tolvaren\\tolvaren.ini)\nセクション(wlan)";
  EXPECT_FALSE(Load(u"-section=wlan"));
  EXPECT_EQ(Shown(), Reports{failed});
  EXPECT_FALSE(Load(u"-execmode=CHECK -section=wlan"));
  // Refused entries come first, in file order and with their lines; the missing trigger state
  // follows without a number, since no line holds it. Load cleared the box of the first run, so
  // this is the second run's only one.
  EXPECT_EQ(Shown(), Reports{failed + u"\n行2: checkType=always: 不明な語\n行4: timeout=1.5s: "
                                      u"単位付きの数ではない\ntriggerKeyStateが未指定です"});
  EXPECT_EQ(platform.boxes[0].caption, u"Tolvaren [wlan]");
}

}  // namespace
}  // namespace tolvaren
