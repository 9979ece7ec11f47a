/*
 * Runs the dry run against a fake platform and compares the whole text of its box, line by line as
 * the user would see it. A helper fills the registry, adds windows, turns section entries into
 * settings and returns what the platform recorded. The table then varies check type, precondition
 * and trigger, and each row also has to leave launches and window messages at zero.
 */
#include "watch/dry_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/constants.h"
#include "tests/fake_platform.h"

namespace tolvaren {
namespace {

constexpr char16_t kIniPath[] = u"C:\\Programs\\Tolvaren\\tolvaren.ini";
constexpr char16_t kCaption[] = u"Tolvaren [wlan]";

// Holds copies of what the platform recorded, because the platform is gone once the helper
// returns.
struct Outcome {
  std::vector<FakePlatform::ShownBox> boxes;
  std::size_t launches = 0;
  std::size_t messages = 0;  // sent or posted to any window
};

// The dry run of the section's entries, with the trigger's value (a DWORD
// named Ready) 1, and the precondition's (On) absent.
Outcome DryRun(const SectionEntries& entries, bool watchRuns = false) {
  FakePlatform platform;
  platform.SetRegistryValue(RegistryRoot::kCurrentUser, u"Software\\W", u"Ready", win::kRegDword,
                            DwordBytes(1));
  if (watchRuns) platform.AddWindow(u"Tolvaren", u"[wlan]");
  // Both windows are present in every row, and each differs from a running watch in one respect:
  // this one in the title, the next in the class. A search that ignored either would report a
  // running watch in rows that expect none.
  platform.AddWindow(u"Tolvaren", u"[Wlan]");  // another section
  platform.AddWindow(u"Other", u"[wlan]");
  MessageReporter reporter;  // not enabled: the box is shown all the same
  reporter.SetCaption(kCaption);
  WatchSettings settings;
  // The entries take the same way into the settings as text would, so values not given, such as
  // polling=50, come from the defaults.
  EXPECT_TRUE(ApplySectionEntries(&settings, entries, reporter));
  ShowDryRun(settings, kIniPath, u"[wlan]", reporter);
  return {platform.boxes, platform.launches.size(),
          platform.sentMessages.size() + platform.postedMessages.size()};
}

// One name spells the root key in full and the other in short; the box is expected to show each as
// it was written.
const std::u16string kReady = u"HKEY_CURRENT_USER\\Software\\W\\Ready";
const std::u16string kOn = u"HKCU\\Software\\W\\On";

TEST(DryRunTest, EachLineAsTheRegistryAndSettingsHaveIt) {
  const std::u16string head = u"INIファイル(C:\\Programs\\Tolvaren\\tolvaren.ini)\n";
  const std::u16string holds =
      u"trigger: " + kReady + u" exists DWORD \"1\" = DWORD 4バイト 1 (0x00000001) : 成立\n";
  const std::u16string fails =
      u"trigger: " + kReady + u" exists DWORD \"2\" = DWORD 4バイト 1 (0x00000001) : 不成立\n";
  // The stored value is 1, so "1" makes a trigger that holds and "2" one that fails, with all else
  // equal.
  const auto expecting = [](const std::u16string& value) {
    return SectionEntries{{u"triggerKeyName", kReady},
                          {u"triggerKeyState", u"exists"},
                          {u"triggerKeyType", u"DWORD"},
                          {u"triggerKeyValue", value}};
  };
  const SectionEntries holding = expecting(u"1");
  const SectionEntries failing = expecting(u"2");
  // Takes the first list by value, so the shared `holding` and `failing` lists stay as they are
  // for later rows.
  const auto with = [](SectionEntries entries, const SectionEntries& more) {
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
  };
  struct Case {
    const char* name;
    SectionEntries entries;
    bool watchRuns;
    std::u16string text;
  };
  // Where both conditions appear, the rows are chosen so that the verdict shows which one decided.
  // In "precondition fails" the trigger holds and would give exec under "current", yet onUnmatch
  // is expected. In "both on one value" the precondition holds and the negated trigger fails on
  // the same value, so onUnmatch comes from the trigger. An empty onTimeout entry counts too,
  // which makes 2 in "change, failing". A timeout of -1 reads as infinite, and repeat=FALSE shows
  // nothing.
  const Case cases[] = {
      {"current, holding", holding, false,
       head + u"checkType=current timeout=infinite polling=50\nprecond: なし\n" + holds +
           u"起動中のインスタンス: なし\n判定: exec\nexec: 0件 onTimeout: 0件 onUnmatch: 0件"},
      {"current, failing", with(failing, {{u"exec", u"a.exe"}, {u"onUnmatch", u"b.exe"}}), false,
       head + u"checkType=current timeout=infinite polling=50\nprecond: なし\n" + fails +
           u"起動中のインスタンス: なし\n判定: onUnmatch\nexec: 1件 onTimeout: 0件 onUnmatch: 1件"},
      {"change, holding", with(holding, {{u"checkType", u"change"}}), true,
       head + u"checkType=change timeout=infinite polling=50\nprecond: なし\n" + holds +
           u"起動中のインスタンス: あり\n判定: onUnmatch\nexec: 0件 onTimeout: 0件 onUnmatch: 0件"},
      {"change, failing",
       with(failing, {{u"checkType", u"CHANGE"},
                      {u"timeout", u"60000"},
                      {u"polling", u"250"},
                      {u"onTimeout", u"t.exe"},
                      {u"onTimeout", u""}}),
       false,
       head + u"checkType=change timeout=60000 polling=250\nprecond: なし\n" + fails +
           u"起動中のインスタンス: なし\n判定: 待機\nexec: 0件 onTimeout: 2件 onUnmatch: 0件"},
      {"both, holding", with(holding, {{u"checkType", u"both"}, {u"timeout", u"-1"}}), false,
       head + u"checkType=both timeout=infinite polling=50\nprecond: なし\n" + holds +
           u"起動中のインスタンス: なし\n判定: exec\nexec: 0件 onTimeout: 0件 onUnmatch: 0件"},
      {"both, repeating", with(failing, {{u"checkType", u"both"}, {u"repeat", u"TRUE"}}), false,
       head + u"checkType=both timeout=infinite polling=50 repeat=TRUE\nprecond: なし\n" + fails +
           u"起動中のインスタンス: なし\n判定: 待機\nexec: 0件 onTimeout: 0件 onUnmatch: 0件"},
      {"both, not repeating", with(failing, {{u"checkType", u"both"}, {u"repeat", u"FALSE"}}),
       false,
       head + u"checkType=both timeout=infinite polling=50\nprecond: なし\n" + fails +
           u"起動中のインスタンス: なし\n判定: 待機\nexec: 0件 onTimeout: 0件 onUnmatch: 0件"},
      {"both, failing", with(failing, {{u"checkType", u"both"}}), true,
       head + u"checkType=both timeout=infinite polling=50\nprecond: なし\n" + fails +
           u"起動中のインスタンス: あり\n判定: 待機\nexec: 0件 onTimeout: 0件 onUnmatch: 0件"},
      // The trigger is still tested and shown; the precondition decides.
      {"precondition fails",
       with(holding, {{u"precondKeyName", kOn}, {u"precondKeyState", u"exists"}}), false,
       head + u"checkType=current timeout=infinite polling=50\nprecond: " + kOn +
           u" exists = 値なし : 不成立\n" + holds +
           u"起動中のインスタンス: なし\n判定: onUnmatch\nexec: 0件 onTimeout: 0件 onUnmatch: 0件"},
      {"precondition holds, negated",
       with(failing, {{u"precondKeyName", kOn},
                      {u"precondKeyState", u"exists"},
                      {u"precondNegate", u"TRUE"},
                      {u"checkType", u"both"}}),
       false,
       head + u"checkType=both timeout=infinite polling=50\nprecond: " + kOn +
           u" exists negate = 値なし : 成立\n" + fails +
           u"起動中のインスタンス: なし\n判定: 待機\nexec: 0件 onTimeout: 0件 onUnmatch: 0件"},
      // One value read for both.
      {"both on one value",
       {{u"precondKeyName", kReady},
        {u"precondKeyState", u"exists"},
        {u"precondKeyType", u"DWORD"},
        {u"triggerKeyName", kReady},
        {u"triggerKeyState", u"exists"},
        {u"triggerNegate", u"TRUE"}},
       false,
       head + u"checkType=current timeout=infinite polling=50\nprecond: " + kReady +
           u" exists DWORD = DWORD 4バイト 1 (0x00000001) : 成立\ntrigger: " + kReady +
           u" exists negate = DWORD 4バイト 1 (0x00000001) : 不成立\n" +
           u"起動中のインスタンス: なし\n判定: onUnmatch\nexec: 0件 onTimeout: 0件 onUnmatch: 0件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = DryRun(c.entries, c.watchRuns);
    // Fatal, because the checks below index the first box.
    ASSERT_EQ(outcome.boxes.size(), 1u);
    EXPECT_EQ(outcome.boxes[0].text, c.text);
    EXPECT_EQ(outcome.boxes[0].caption, kCaption);
    // The dry run passes only the OK style; the topmost and foreground flags are added on the way
    // to the platform.
    EXPECT_EQ(outcome.boxes[0].style, win::kMbOk | win::kMbTopmost | win::kMbSetForeground);
    EXPECT_EQ(outcome.boxes[0].owner, kNoWindow);
    // The row "current, failing" has an onUnmatch command and the verdict onUnmatch, and still
    // nothing may start.
    EXPECT_EQ(outcome.launches, 0u);
    // Also covers the rows in which a watch's window exists: it is looked up but gets no message.
    EXPECT_EQ(outcome.messages, 0u);
  }
}

}  // namespace
}  // namespace tolvaren
