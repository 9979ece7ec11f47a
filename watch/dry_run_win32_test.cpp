// The dry run of real runs of tolvaren.exe under Windows (or Wine): the box
// read from the real dialog, the exit code, and the commands and watches it
// must leave alone.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/watch_harness.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

using harness::ChildProcess;
using harness::RunOutcome;
using harness::RunToEnd;
using harness::ScratchKey;
using harness::TempFolder;
using harness::Utf8;

constexpr DWORD kPatience = 30000;

// Sections of one INI file whose every list is the recorder, writing ran.txt.
class CheckFixture {
 public:
  CheckFixture() : program_(folder_.CopyProgram()), key_(u"check") {}

  const ScratchKey& key() const { return key_; }
  std::u16string Path(const std::u16string& value) const { return key_.ValuePath(value); }
  std::u16string Ini() const { return folder_.File(u"tolvaren.ini"); }
  const std::u16string& program() const { return program_; }
  std::u16string Record() const { return folder_.File(u"ran.txt"); }
  bool Ran() const {
    return ::GetFileAttributesW(native::Wide(Record())) != INVALID_FILE_ATTRIBUTES;
  }
  // Each section with its entries, then "exec" and "onUnmatch" commands.
  void Write(const std::vector<std::pair<std::u16string, std::u16string>>& sections) const {
    const std::u16string command = harness::RecorderPath() + u"|out=" + Record();
    std::u16string text;
    for (const auto& [section, entries] : sections) {
      text += u"[" + section + u"]\r\n" + entries + u"exec=" + command + u"\r\nexec=" + command +
              u"\r\nonUnmatch=" + command + u"\r\n";
    }
    ASSERT_TRUE(folder_.Write(u"tolvaren.ini", Utf8(text)));
  }
  RunOutcome Check(const std::u16string& section, const std::u16string& options = u"") const {
    return RunToEnd(program_, options + u"-execmode=CHECK -section=" + section);
  }

 private:
  TempFolder folder_;
  std::u16string program_;
  ScratchKey key_;
};

std::u16string Lines(const std::vector<std::u16string>& lines) {
  std::u16string text;
  for (const std::u16string& line : lines) text += (text.empty() ? u"" : u"\n") + line;
  return text;
}

// Each verdict a run started now would reach, from the registry as it is.
TEST(DryRunWin32, ShowsWhatARunStartedNowWouldDo) {
  const CheckFixture fixture;
  ASSERT_TRUE(fixture.key().SetDword(u"Ready", 10));
  ASSERT_TRUE(fixture.key().SetString(u"Name", u"テキスト"));
  const std::u16string ready = fixture.Path(u"Ready");
  const std::u16string name = fixture.Path(u"Name");
  const std::u16string missing = fixture.Path(u"Missing");
  const std::u16string readyTest =
      u"trigger: " + ready + u" exists DWORD \"10\" = DWORD 4バイト 10 (0x0000000A) : 成立";
  struct Case {
    std::u16string section, entries;
    std::vector<std::u16string> lines;  // after the INI file's line
  };
  const Case cases[] = {
      {harness::UniqueName(u"exec"),
       u"triggerKeyName=" + ready +
           u"\r\ntriggerKeyState=exists\r\ntriggerKeyType=DWORD\r\n"
           u"triggerKeyValue=10\r\n",
       {u"checkType=current timeout=infinite polling=50", u"precond: なし", readyTest,
        u"起動中のインスタンス: なし", u"判定: exec", u"exec: 2件 onTimeout: 0件 onUnmatch: 1件"}},
      {harness::UniqueName(u"unmatch"),
       u"checkType=change\r\ntimeout=5000\r\ntriggerKeyName=" + name +
           u"\r\ntriggerKeyState=exists\r\ntriggerKeyType=STRING\r\ntriggerKeyValue=テキスト\r\n",
       {u"checkType=change timeout=5000 polling=50", u"precond: なし",
        u"trigger: " + name + u" exists STRING \"テキスト\" = STRING 10バイト \"テキスト\" : 成立",
        u"起動中のインスタンス: なし", u"判定: onUnmatch",
        u"exec: 2件 onTimeout: 0件 onUnmatch: 1件"}},
      {harness::UniqueName(u"wait"),
       u"checkType=both\r\npolling=250\r\nprecondKeyName=" + ready +
           u"\r\nprecondKeyState=exists\r\ntriggerKeyName=" + missing +
           u"\r\ntriggerKeyState=exists\r\n",
       {u"checkType=both timeout=infinite polling=250",
        u"precond: " + ready + u" exists = DWORD 4バイト 10 (0x0000000A) : 成立",
        u"trigger: " + missing + u" exists = 値なし : 不成立", u"起動中のインスタンス: なし",
        u"判定: 待機", u"exec: 2件 onTimeout: 0件 onUnmatch: 1件"}},
      // A watch that repeats says so; one that does not, as before.
      {harness::UniqueName(u"repeat"),
       u"checkType=both\r\nrepeat=true\r\ntriggerKeyName=" + missing +
           u"\r\ntriggerKeyState=exists\r\n",
       {u"checkType=both timeout=infinite polling=50 repeat=TRUE", u"precond: なし",
        u"trigger: " + missing + u" exists = 値なし : 不成立", u"起動中のインスタンス: なし",
        u"判定: 待機", u"exec: 2件 onTimeout: 0件 onUnmatch: 1件"}},
      {harness::UniqueName(u"once"),
       u"checkType=both\r\nrepeat=FALSE\r\ntriggerKeyName=" + missing +
           u"\r\ntriggerKeyState=exists\r\n",
       {u"checkType=both timeout=infinite polling=50", u"precond: なし",
        u"trigger: " + missing + u" exists = 値なし : 不成立", u"起動中のインスタンス: なし",
        u"判定: 待機", u"exec: 2件 onTimeout: 0件 onUnmatch: 1件"}},
      // The trigger is still read and shown; the precondition decides.
      {harness::UniqueName(u"precondition"),
       u"precondKeyName=" + missing + u"\r\nprecondKeyState=exists\r\ntriggerKeyName=" + ready +
           u"\r\ntriggerKeyState=exists\r\ntriggerKeyType=DWORD\r\ntriggerKeyValue=10\r\n",
       {u"checkType=current timeout=infinite polling=50",
        u"precond: " + missing + u" exists = 値なし : 不成立", readyTest,
        u"起動中のインスタンス: なし", u"判定: onUnmatch",
        u"exec: 2件 onTimeout: 0件 onUnmatch: 1件"}},
  };
  std::vector<std::pair<std::u16string, std::u16string>> sections;
  for (const Case& c : cases) sections.emplace_back(c.section, c.entries);
  fixture.Write(sections);
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.section));
    std::vector<std::u16string> lines = {u"INIファイル(" + fixture.Ini() + u")"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    const RunOutcome run = fixture.Check(c.section);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, Lines(lines));
    EXPECT_EQ(run.boxes[0].caption, u"Tolvaren [" + c.section + u"]");
    EXPECT_TRUE(run.boxes[0].hasOk);
    EXPECT_FALSE(run.boxes[0].hasCancel);
  }
  EXPECT_FALSE(fixture.Ran()) << "a dry run ran a command";
}

// A section that cannot be watched fails as a run of it would: the load's
// failure box, exit code 1, no dry run box. The box goes on with what is
// missing.
TEST(DryRunWin32, AnInvalidSectionFailsTheLoad) {
  const CheckFixture fixture;
  const std::u16string stateless = harness::UniqueName(u"stateless");
  const std::u16string absent = harness::UniqueName(u"absent");
  fixture.Write({{stateless, u"triggerKeyName=" + fixture.Path(u"Ready") + u"\r\n"}});
  for (const auto& [section, more] :
       {std::pair{stateless, std::u16string(u"\ntriggerKeyStateが未指定です")},
        std::pair{absent, std::u16string()}}) {
    SCOPED_TRACE(Utf8(section));
    const RunOutcome run = fixture.Check(section);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(1));
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, u"INIファイル読み込み失敗\nファイル(" + fixture.Ini() +
                                     u")\nセクション(" + section + u")" + more);
    EXPECT_EQ(run.boxes[0].caption, u"Tolvaren [" + section + u"]");
  }
  // With "-debug=TRUE" the reason comes first.
  const RunOutcome debug = fixture.Check(stateless, u"-debug=TRUE ");
  EXPECT_EQ(debug.exitCode, std::optional<DWORD>(1));
  EXPECT_EQ(debug.Texts(),
            (std::vector<std::u16string>{
                u"INIファイル(" + fixture.Ini() + u")", u"triggerKeyStateが未指定です",
                u"INIファイル読み込み失敗\nファイル(" + fixture.Ini() + u")\nセクション(" +
                    stateless + u")\ntriggerKeyStateが未指定です"}));
  EXPECT_FALSE(fixture.Ran());
}

// While a watch of the section waits, the dry run says so and leaves it
// waiting; the watch still ends as it would have.
TEST(DryRunWin32, SeesARunningWatchAndLeavesItAlone) {
  const CheckFixture fixture;
  const std::u16string section = harness::UniqueName(u"running");
  const std::u16string trigger = fixture.Path(u"Trigger");
  fixture.Write({{section, u"checkType=change\r\npolling=20\r\ntriggerKeyName=" + trigger +
                               u"\r\ntriggerKeyState=exists\r\n"}});
  ChildProcess watch;
  ASSERT_TRUE(watch.Start(fixture.program(), u"-section=" + section));
  ASSERT_NE(harness::WaitForWatchWindow(section, kPatience), nullptr);

  const RunOutcome run = fixture.Check(section);
  EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(
      run.boxes[0].text,
      Lines({u"INIファイル(" + fixture.Ini() + u")",
             u"checkType=change timeout=infinite polling=20", u"precond: なし",
             u"trigger: " + trigger + u" exists = 値なし : 不成立", u"起動中のインスタンス: あり",
             u"判定: 待機", u"exec: 2件 onTimeout: 0件 onUnmatch: 1件"}));
  EXPECT_FALSE(watch.WaitForExit(0)) << "the dry run ended the watch";
  EXPECT_EQ(harness::CountWatchWindows(section), 1);
  EXPECT_FALSE(fixture.Ran());

  // Still watching: the trigger fires it.
  ASSERT_TRUE(fixture.key().SetDword(u"Trigger", 1));
  EXPECT_EQ(watch.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_TRUE(harness::WaitForFile(fixture.Record(), kPatience));
}

// Where no desktop is visible, the box cannot be shown: the run ends with 0
// at once.
TEST(DryRunWin32, UnseenBoxDoesNotHoldTheRun) {
  harness::HiddenStation station;
  ASSERT_TRUE(station.IsValid());
  const CheckFixture fixture;
  const std::u16string section = harness::UniqueName(u"unseen");
  fixture.Write(
      {{section, u"triggerKeyName=" + fixture.Path(u"Ready") + u"\r\ntriggerKeyState=exists\r\n"}});
  ChildProcess run;
  ASSERT_TRUE(run.Start(fixture.program(), u"-execmode=CHECK -section=" + section, station.path()));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_FALSE(fixture.Ran());
}

}  // namespace
}  // namespace tolvaren
