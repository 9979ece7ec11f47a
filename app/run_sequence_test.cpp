#include "app/run_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/app_state.h"
#include "tests/fake_platform.h"
#include "watch/watcher.h"

namespace tolvaren {
namespace {

// A section that loads, in the INI file beside the fake's executable.
constexpr char kIniFile[] =
    "[wlan]\ntriggerKeyName=HKEY_CURRENT_USER\\Software\\T\\Ready\ntriggerKeyState=exists\n"
    "[wlan 2]\ntriggerKeyName=HKEY_CURRENT_USER\\Software\\T\\Ready\ntriggerKeyState=exists\n";

class RunSequenceTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetApp();
    platform.SetFile(u"C:\\Programs\\Tolvaren\\tolvaren.ini", kIniFile);
  }
  void TearDown() override { ResetApp(); }

  bool Called(const std::string& name) const {
    return std::find(platform.calls.begin(), platform.calls.end(), name) != platform.calls.end();
  }

  FakePlatform platform;
};

TEST_F(RunSequenceTest, AWatchRunEndsWithZeroAndNoBox) {
  EXPECT_EQ(RunProgram(InstanceHandle{0x400000}, u"-section=wlan"), kExitWatched);
  EXPECT_TRUE(platform.boxes.empty());
  EXPECT_EQ(App().moduleFileName, platform.moduleFileName);
  EXPECT_EQ(App().instance, InstanceHandle{0x400000});
  ASSERT_EQ(platform.registeredClasses.size(), 1u);
  EXPECT_EQ(platform.registeredClasses[0].className, u"Tolvaren");
  EXPECT_EQ(platform.registeredClasses[0].instance, InstanceHandle{0x400000});
  EXPECT_EQ(platform.registeredClasses[0].procedure, &WatcherWindowProc);
  EXPECT_TRUE(Called("SHInitExtraControls"));
}

TEST_F(RunSequenceTest, ReporterFollowsTheDebugOptionAndNamesTheWatch) {
  EXPECT_EQ(RunProgram(InstanceHandle{}, u"-debug=TRUE -section=wlan 2"), kExitWatched);
  EXPECT_TRUE(App().reporter.enabled());
  EXPECT_EQ(App().reporter.GetCaption(), u"Tolvaren [wlan 2]");
  // The settings' reporter is a copy with the same switch and caption.
  EXPECT_TRUE(App().settings.reporter.enabled());
  EXPECT_EQ(App().settings.reporter.GetCaption(), u"Tolvaren [wlan 2]");

  ResetApp();
  platform.calls.clear();
  // CLOSEALL settles the request without watching.
  EXPECT_EQ(RunProgram(InstanceHandle{}, u"-execmode=CLOSEALL"), kExitNotWatched);
  EXPECT_FALSE(Called("RegisterClassW"));
  EXPECT_FALSE(App().reporter.enabled());
  EXPECT_EQ(App().reporter.GetCaption(), u"Tolvaren []");
}

TEST_F(RunSequenceTest, RejectedOptionsEndTheRunBeforeAnythingElse) {
  for (const std::u16string commandLine : {u"", u"-debug=maybe -section=wlan"}) {
    ResetApp();
    platform.calls.clear();
    EXPECT_EQ(RunProgram(InstanceHandle{}, commandLine), kExitNotWatched);
    EXPECT_FALSE(Called("RegisterClassW")) << testing::PrintToString(commandLine);
    EXPECT_FALSE(Called("SHInitExtraControls"));
  }
  ASSERT_EQ(platform.boxes.size(), 2u);
  EXPECT_EQ(platform.boxes[0].text, u"sectionが未定義");
  EXPECT_EQ(platform.boxes[1].text, u" パラメータ不正\n-debug=maybe");
}

TEST_F(RunSequenceTest, UnregisteredClassEndsTheRunSilently) {
  platform.failRegisterClass = true;
  EXPECT_EQ(RunProgram(InstanceHandle{}, u"-debug=TRUE -section=wlan"), kExitNotWatched);
  // Only the settings' own announcement.
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].text, u"INIファイル(C:\\Programs\\Tolvaren\\tolvaren.ini)");
}

TEST_F(RunSequenceTest, WithoutAModulePathFilesAreLookedForInNoFolder) {
  platform.moduleFileName.clear();
  platform.SetFile(u"\\Param.txt", "-showicon=FALSE\n");
  platform.SetFile(u"\\.ini", kIniFile);
  EXPECT_EQ(RunProgram(InstanceHandle{}, u"-section=wlan"), kExitWatched);
  EXPECT_FALSE(App().options.showIcon);
}

}  // namespace
}  // namespace tolvaren
