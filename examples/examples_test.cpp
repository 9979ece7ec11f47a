// The sections of the example INI file, read by the program's own INI reader
// and run against the fake platform where they decide at start.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/run_sequence.h"
#include "config/ini_section.h"
#include "examples/example_ini.h"
#include "options/launch_options.h"
#include "platform/constants.h"
#include "tests/fake_platform.h"

namespace tolvaren {
namespace {

// Pins the example INI and parameter files to tables of expected results, so a change to an
// example that alters its meaning fails here. One test parses sections and compares the resulting
// settings field by field; the next runs the program with a prepared registry and compares what it
// launches; the last parses the launch options. The calls under test are handed no platform, so
// each case first constructs a fake one, then gives it files and registry values, and only then
// calls the program's code. Message boxes, threads and launches are read back from that fake
// afterwards.
constexpr char16_t kIniPath[] = u"C:\\Programs\\Tolvaren\\tolvaren.ini";
// Without the root, because the fake registry takes the root as a separate argument. It has to
// name the same key as the full path below, which is the form a loaded condition holds.
constexpr char16_t kExamples[] = u"Software\\Tolvaren Examples\\";
constexpr char16_t kExamplesPath[] = u"HKEY_CURRENT_USER\\Software\\Tolvaren Examples\\";

// Registry data of a string or of a list of strings, NUL-terminated.
std::string Utf16Data(const std::vector<std::u16string>& strings, bool list) {
  // Builds the bytes by hand as UTF-16 with the low byte first, the layout of registry strings:
  // "a" becomes 61 00, followed by the terminator 00 00.
  std::string bytes;
  const auto append = [&bytes](char16_t c) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  };
  for (const std::u16string& s : strings) {
    for (char16_t c : s) append(c);
    append(0);
  }
  // A list ends with an empty string after its last terminator. "Documents" and "Pictures" take 10
  // + 9 + 1 units, so 40 bytes.
  if (list) append(0);
  return bytes;
}

// Builds the condition a section should load as. A type of kNone and an absent expected value each
// mean that the section leaves that setting out, so the matching "set" flag stays false.
KeyCondition Condition(const std::u16string& value, KeyState state, KeyType type,
                       std::optional<std::u16string> expected = std::nullopt) {
  KeyCondition condition;
  condition.keyNameSet = true;
  condition.keyName = kExamplesPath + value;
  condition.keyStateSet = true;
  condition.keyState = state;
  condition.keyTypeSet = type != KeyType::kNone;
  condition.keyType = type;
  condition.keyValueSet = expected.has_value();
  // An unset value is stored as empty text; the flag above is what tells it from a value that was
  // given as empty.
  condition.keyValue = expected.value_or(u"");
  return condition;
}

// Compares member by member with EXPECT, so one run reports each member that differs, by name. Of
// the mask, only whether it was set is compared.
void ExpectSameCondition(const KeyCondition& actual, const KeyCondition& expected) {
  EXPECT_EQ(actual.negate, expected.negate);
  EXPECT_EQ(actual.keyNameSet, expected.keyNameSet);
  EXPECT_EQ(actual.keyName, expected.keyName);
  EXPECT_EQ(actual.keyStateSet, expected.keyStateSet);
  EXPECT_EQ(actual.keyState, expected.keyState);
  EXPECT_EQ(actual.keyTypeSet, expected.keyTypeSet);
  EXPECT_EQ(actual.keyType, expected.keyType);
  EXPECT_EQ(actual.keyValueSet, expected.keyValueSet);
  EXPECT_EQ(actual.keyValue, expected.keyValue);
  EXPECT_EQ(actual.keyCompareSet, expected.keyCompareSet);
  EXPECT_EQ(actual.keyCompare, expected.keyCompare);
  EXPECT_EQ(actual.keyMaskSet, expected.keyMaskSet);
}

// Works on its own copy, so it can wrap a Condition() call directly in the table.
KeyCondition Compared(KeyCondition condition, KeyCompare compare) {
  condition.keyCompareSet = true;
  condition.keyCompare = compare;
  return condition;
}

// Every section loads without a single report, even with "-debug=TRUE", and
// means what its comment says.
TEST(ExampleIniTest, EverySectionLoadsAsItsCommentDescribes) {
  struct Case {
    std::u16string section;
    CheckType checkType;
    KeyCondition precondition;
    KeyCondition trigger;
    std::int32_t timeout;
    std::int32_t polling;
    CommandList exec;
    CommandList onTimeout;
    CommandList onUnmatch;
    bool repeat;
  };
  // Empty braces stand for a default condition or an empty command list. Texts are expected as
  // loaded, before use: the list value keeps its ";:" prefix in one string, and %%VALUE%% is still
  // a placeholder.
  const Case cases[] = {
      {u"backup-finished",
       CheckType::kBoth,
       {},
       Condition(u"Backup\\Result", KeyState::kExists, KeyType::kDword),
       kNoTimeout,
       1000,
       {u"notepad.exe|C:\\Backup\\backup.log"},
       {},
       {},
       false},
      {u"vpn-dropped",
       CheckType::kChange,
       {},
       Condition(u"VPN\\SessionId", KeyState::kNotExists, KeyType::kNone),
       kNoTimeout,
       50,
       {u"sleep 2000", u"sync rasdial.exe|\"Office VPN\"",
        u"notepad.exe|C:\\Users\\Public\\vpn-dropped.txt"},
       {},
       {u"nothing"},
       false},
      {u"presentation",
       CheckType::kChange,
       {},
       Condition(u"Presenter\\Mode", KeyState::kExists, KeyType::kString, u"fullscreen"),
       kNoTimeout,
       50,
       {u"notepad.exe|C:\\Users\\Public\\presenter-notes.txt"},
       {},
       {u"nothing"},
       false},
      {u"battery-low",
       CheckType::kBoth,
       {},
       Compared(Condition(u"Power\\Battery", KeyState::kExists, KeyType::kDword, u"20"),
                KeyCompare::kLess),
       kNoTimeout,
       10000,
       {u"notepad.exe|C:\\Users\\Public\\battery-low.txt"},
       {},
       {},
       false},
      {u"printer-errors",
       CheckType::kBoth,
       {},
       Compared(Condition(u"Printer\\ErrorCode", KeyState::kExists, KeyType::kDword, u"0"),
                KeyCompare::kNotEqual),
       kNoTimeout,
       1000,
       {u"notepad.exe|C:\\Users\\Public\\printer-error-%%VALUE%%.txt"},
       {},
       {},
       true},
      {u"dock-network",
       CheckType::kBoth,
       {},
       Condition(u"Dock\\Network", KeyState::kExists, KeyType::kDword, u"1"),
       5000,
       50,
       {u"notepad.exe|\\\\server\\share\\welcome.txt"},
       {u"notepad.exe|C:\\Users\\Public\\offline.txt"},
       {},
       false},
      {u"office-sync",
       CheckType::kCurrent,
       Condition(u"Network\\Profile", KeyState::kExists, KeyType::kString, u"office"),
       Condition(u"Sync\\Folders", KeyState::kExists, KeyType::kMultiString,
                 u";:Documents;Pictures"),
       kNoTimeout,
       50,
       {u"notepad.exe|C:\\Users\\Public\\sync-office.txt"},
       {},
       {u"notepad.exe|C:\\Users\\Public\\sync-skipped.txt"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.section));
    // A new fake for each case, so boxes from one section can't count against the next.
    FakePlatform platform;
    platform.SetFile(kIniPath, std::string(ExampleIniBytes()));
    WatchSettings settings;
    ASSERT_TRUE(ReadIniSection(&settings, kIniPath, c.section, MessageReporter(true)));
    // The message is evaluated only when the check fails, that is, when there is a box, so index 0
    // is never read from an empty list.
    EXPECT_TRUE(platform.boxes.empty()) << testing::PrintToString(platform.boxes[0].text);
    EXPECT_EQ(settings.checkType, c.checkType);
    ExpectSameCondition(settings.precondition, c.precondition);
    ExpectSameCondition(settings.trigger, c.trigger);
    EXPECT_EQ(settings.timeout, c.timeout);
    EXPECT_EQ(settings.polling, c.polling);
    EXPECT_EQ(settings.exec, c.exec);
    EXPECT_EQ(settings.onTimeout, c.onTimeout);
    EXPECT_EQ(settings.onUnmatch, c.onUnmatch);
    EXPECT_EQ(settings.repeat, c.repeat);
  }
}

// The runs that settle at start: the registry as it is when the program
// starts, and what the program then launches.
TEST(ExampleIniTest, SectionsThatDecideAtStartLaunchWhatTheirCommentSays) {
  struct Value {
    std::u16string name;  // below Software\Tolvaren Examples
    std::uint32_t type;
    std::string data;
  };
  struct Case {
    std::u16string section;
    std::vector<Value> registry;
    std::vector<std::u16string> launched;  // file|parameters
  };
  // The length is given because a string built from the bare literal would stop at the first NUL
  // and hold no bytes at all.
  const std::string dword0("\0\0\0\0", 4);
  const std::string dword1("\1\0\0\0", 4);
  const Value office{u"Network\\Profile", win::kRegSz, Utf16Data({u"office"}, false)};
  // The values sit close to the limits: battery 0x13 is 19, just below 20, and "fullscreen"
  // already present launches nothing, since that section waits for a change. For office-sync,
  // "Office" with a capital and the two folders in reverse order must both count as no match.
  const Case cases[] = {
      {u"backup-finished",
       {{u"Backup\\Result", win::kRegDword, dword0}},
       {u"notepad.exe|C:\\Backup\\backup.log"}},
      // Missing at start: onUnmatch, which is "nothing".
      {u"vpn-dropped", {}, {}},
      {u"presentation", {{u"Presenter\\Mode", win::kRegSz, Utf16Data({u"fullscreen"}, false)}}, {}},
      {u"battery-low",
       {{u"Power\\Battery", win::kRegDword, std::string("\x13\0\0\0", 4)}},
       {u"notepad.exe|C:\\Users\\Public\\battery-low.txt"}},
      {u"dock-network",
       {{u"Dock\\Network", win::kRegDword, dword1}},
       {u"notepad.exe|\\\\server\\share\\welcome.txt"}},
      {u"office-sync",
       {office, {u"Sync\\Folders", win::kRegMultiSz, Utf16Data({u"Documents", u"Pictures"}, true)}},
       {u"notepad.exe|C:\\Users\\Public\\sync-office.txt"}},
      {u"office-sync", {}, {u"notepad.exe|C:\\Users\\Public\\sync-skipped.txt"}},
      {u"office-sync",
       {{u"Network\\Profile", win::kRegSz, Utf16Data({u"Office"}, false)},
        {u"Sync\\Folders", win::kRegMultiSz, Utf16Data({u"Documents", u"Pictures"}, true)}},
       {u"notepad.exe|C:\\Users\\Public\\sync-skipped.txt"}},
      {u"office-sync",
       {office, {u"Sync\\Folders", win::kRegMultiSz, Utf16Data({u"Pictures", u"Documents"}, true)}},
       {u"notepad.exe|C:\\Users\\Public\\sync-skipped.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.section) + " with " + std::to_string(c.registry.size()) +
                 " values");
    FakePlatform platform;
    platform.SetFile(kIniPath, std::string(ExampleIniBytes()));
    for (const Value& value : c.registry) {
      // Splits at the last backslash: "Backup\Result" gives the key "Backup" and the value
      // "Result". Each name in the table needs a backslash; without one, the whole name would
      // serve as both key and value.
      const std::size_t last = value.name.rfind(u'\\');
      platform.SetRegistryValue(RegistryRoot::kCurrentUser, kExamples + value.name.substr(0, last),
                                value.name.substr(last + 1), value.type, value.data);
    }
    // The command line names only the section, so the program has to find the INI file by itself.
    // The exit code is the same whether the commands, the onUnmatch list or "nothing" ran.
    EXPECT_EQ(RunProgram(InstanceHandle{}, u"-section=" + c.section), kExitWatched);
    EXPECT_TRUE(platform.threads.empty());  // decided without watching
    EXPECT_TRUE(platform.boxes.empty());
    // Flattened to the table's "file|parameters" form, so one comparison covers the number, order
    // and content of the launches; an empty list demands that nothing was started.
    std::vector<std::u16string> launched;
    for (const ShellExecuteInfo& launch : platform.launches) {
      launched.push_back(launch.file + u"|" + launch.parameters);
    }
    EXPECT_EQ(launched, c.launched);
  }
}

// The example parameter file sets the log, beside the program, and nothing
// else: its other options are comments, and no line is rejected.
TEST(ExampleParamFileTest, SetsTheLogAndNothingElse) {
  FakePlatform platform;
  platform.SetFile(u"C:\\Programs\\Tolvaren\\tolvarenParam.txt", std::string(ExampleParamBytes()));
  LaunchOptions options;
  // No parameter file is named in the arguments, so it has to be found from the program's own
  // path.
  ASSERT_TRUE(ParseLaunchOptions(&options, platform.moduleFileName, u"-section=backup-finished",
                                 MessageReporter(true)));
  EXPECT_TRUE(platform.boxes.empty()) << testing::PrintToString(platform.boxes[0].text);
  // Starts from the defaults and changes just two members, so another option set by the file would
  // make the two descriptions differ.
  LaunchOptions expected;
  expected.section = u"backup-finished";
  expected.logFile = u"tolvaren.log";
  EXPECT_EQ(DescribeOptions(options, platform.moduleFileName),
            DescribeOptions(expected, platform.moduleFileName));
}

}  // namespace
}  // namespace tolvaren
