#include "exec/launcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/constants.h"
#include "platform/folder_browser.h"
#include "tests/fake_platform.h"

namespace tolvaren {
namespace {

// The header of a shell link with no sections, then its terminal block: the
// least a link must hold to be taken for a sound one.
std::string MinimalShellLink() {
  std::string link(
      "\x4C\x00\x00\x00\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00"
      "\x00\x00\x00\x46",
      20);
  link.resize(0x4C + 4, '\0');
  return link;
}

struct LaunchCase {
  std::u16string command;
  bool launched = false;  // whether the shell is asked at all
  std::u16string file{};
  std::u16string parameters{};
};

class LauncherTest : public testing::Test {
 protected:
  // Launches each command without "sync " and checks what the shell got.
  void ExpectLaunches(const std::vector<LaunchCase>& cases) {
    for (const LaunchCase& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.command.substr(0, 40)));
      platform.launches.clear();
      EXPECT_EQ(LaunchCommand(&shell, false, c.command), c.launched);
      if (!c.launched) {
        EXPECT_TRUE(platform.launches.empty());
        continue;
      }
      ASSERT_EQ(platform.launches.size(), 1u);
      EXPECT_EQ(platform.launches[0].file, c.file);
      EXPECT_EQ(platform.launches[0].parameters, c.parameters);
    }
  }

  void SetUp() override {
    platform.SetFolder(u"\\My Documents");
    platform.shortcutTargets = {
        {u"\\quoted.lnk", u"\"\\Windows\\app.exe\"   -x"},
        {u"\\quoted blanks.lnk", u"\"\\Program Files\\a b.exe\"   "},
        {u"\\quoted bare.lnk", u"\"\\Windows\\app.exe\""},
        {u"\\quoted glued.lnk", u"\"\\Windows\\app.exe\"-x \"y z\""},
        {u"\\quoted tab.lnk", u"\"\\Windows\\app.exe\"\t-x"},
        {u"\\unclosed.lnk", u"\"\\Windows\\app.exe -x"},
        {u"\\unquoted.lnk", u"\\Windows\\app.exe -x"},
        {u"\\empty quotes.lnk", u"\"\" -x"},
        {u"\\folder.lnk", u"\"\\My Documents\" -x"},
        {u"\\nul.lnk", std::u16string(u"\"\\a.exe\" -x\0-y", 14)},
        {u"\\fits.lnk", u"\\" + std::u16string(258, u'f')},
        {u"\\too long.lnk", u"\\" + std::u16string(259, u'g')},
        {u"\\x.LNK", u"\\Windows\\other.exe"},
        {u".lnk", u"\\Windows\\other.exe"},
    };
  }
  FakePlatform platform;
  ShellSession shell;
};

// What the shell is handed for each form of command, with and without "sync ".
TEST_F(LauncherTest, CommandFormsReachTheShell) {
  const std::u16string browser = kFolderBrowser;
  const LaunchCase cases[] = {
      // The first "|" splits; nothing is trimmed around it.
      {u"\\Windows\\app.exe|-a|b", true, u"\\Windows\\app.exe", u"-a|b"},
      {u" app.exe | -x ", true, u" app.exe ", u" -x "},
      {u"\\My Documents\\x.lnk|", true, u"\\My Documents\\x.lnk", u""},
      {u"\\quoted.lnk|-y", true, u"\\quoted.lnk", u"-y"},  // not resolved
      {u"|-x", false},
      {u"|", false},
      {u"", false},
      {u"abc", true, u"abc", u""},
      {u"\\Windows\\app.exe -x", true, u"\\Windows\\app.exe -x", u""},
      // Shortcuts: exactly ".lnk", in small letters.
      {u"\\quoted.lnk", true, u"\\Windows\\app.exe", u"-x"},
      {u"\\quoted blanks.lnk", true, u"\\Program Files\\a b.exe", u""},
      {u"\\quoted bare.lnk", true, u"\\Windows\\app.exe", u""},
      {u"\\quoted glued.lnk", true, u"\\Windows\\app.exe", u"-x \"y z\""},
      {u"\\quoted tab.lnk", true, u"\\Windows\\app.exe", u"\t-x"},
      {u"\\unclosed.lnk", true, u"\\Windows\\app.exe -x", u""},
      {u"\\unquoted.lnk", true, u"\\Windows\\app.exe -x", u""},
      {u"\\nul.lnk", true, u"\\a.exe", u"-x"},
      {u"\\fits.lnk", true, u"\\" + std::u16string(258, u'f'), u""},
      {u"\\too long.lnk", false},  // never cut to the buffer
      {u"\\missing.lnk", false},
      {u"\\empty quotes.lnk", false},
      {u".lnk", true, u"\\Windows\\other.exe", u""},
      {u"\\x.LNK", true, u"\\x.LNK", u""},
      {u"lnk", true, u"lnk", u""},
      // CR and LF leave the file, never the parameters.
      {u"\\Windows\\app.exe\r\n", true, u"\\Windows\\app.exe", u""},
      {u"\\Windows\\app.exe\n\r\r", true, u"\\Windows\\app.exe", u""},
      {u"\\Windows\\app.exe \r\n|-x\r\n", true, u"\\Windows\\app.exe ", u"-x\r\n"},
      {u"\\quoted.lnk\r\n", true, u"\\quoted.lnk", u""},
      // Folders open in the folder browser, their parameters dropped.
      {u"\\My Documents", true, browser, u"\"\\My Documents\""},
      {u"\\My Documents\r\n|-x", true, browser, u"\"\\My Documents\""},
      {u"\\folder.lnk", true, browser, u"\"\\My Documents\""},
  };
  for (const bool sync : {false, true}) {
    for (const LaunchCase& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.command) + (sync ? " with sync" : ""));
      platform.launches.clear();
      platform.waits.clear();
      platform.closedHandles.clear();
      EXPECT_TRUE(LaunchCommand(&shell, sync, c.command));
      if (!c.launched) {
        EXPECT_TRUE(platform.launches.empty());
        continue;
      }
      ASSERT_EQ(platform.launches.size(), 1u);
      const ShellExecuteInfo& launch = platform.launches[0];
      EXPECT_EQ(launch.file, c.file);
      EXPECT_EQ(launch.parameters, c.parameters);
      EXPECT_EQ(launch.window, kNoWindow);
      EXPECT_EQ(launch.mask, win::kSeeMaskNoAsync | (sync ? win::kSeeMaskNoCloseProcess : 0u));
      if (sync) {
        ASSERT_EQ(platform.waits.size(), 1u);
        EXPECT_EQ(platform.waits[0].first, launch.process);
        EXPECT_EQ(platform.waits[0].second, win::kInfinite);
        EXPECT_EQ(platform.closedHandles, std::vector<Handle>{launch.process});
      } else {
        EXPECT_TRUE(platform.waits.empty());
        EXPECT_TRUE(platform.closedHandles.empty());
      }
    }
  }
}

// A "sync " launch waits only for a process the shell really started, and
// closes its handle after the wait.
TEST_F(LauncherTest, SyncWaitsOnlyForAStartedProcess) {
  struct Case {
    const char* name;
    bool succeeds;
    bool givesProcess;
    bool result;
    bool waits;
  };
  const Case cases[] = {
      {"started", true, true, true, true},
      {"failed", false, true, false, false},
      {"started without a process", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform.calls.clear();
    platform.waits.clear();
    platform.closedHandles.clear();
    platform.launchSucceeds = c.succeeds;
    platform.launchGivesNoProcess = !c.givesProcess;
    EXPECT_EQ(LaunchCommand(&shell, true, u"\\Windows\\app.exe"), c.result);
    std::vector<std::string> after;
    const auto launch = std::find(platform.calls.begin(), platform.calls.end(), "ShellExecuteExW");
    ASSERT_NE(launch, platform.calls.end());
    after.assign(launch + 1, platform.calls.end());
    if (c.waits) {
      EXPECT_EQ(after, (std::vector<std::string>{"WaitForSingleObject", "CloseHandle"}));
    } else {
      EXPECT_TRUE(after.empty());
    }
  }
}

TEST_F(LauncherTest, FailedLaunchIsReturnedAndNothingShown) {
  platform.launchSucceeds = false;
  EXPECT_FALSE(LaunchCommand(&shell, false, u"\\Windows\\missing.exe"));
  EXPECT_FALSE(LaunchCommand(&shell, false, u"\\quoted.lnk"));
  EXPECT_TRUE(LaunchCommand(&shell, false, u"\\missing.lnk"));  // nothing to launch
  EXPECT_EQ(platform.launches.size(), 2u);
  EXPECT_TRUE(platform.boxes.empty());
}

// The flag is the launch's own: "sync " waits for that launch only, and a
// launch after it does not wait.
TEST_F(LauncherTest, SyncFlagBelongsToItsLaunch) {
  EXPECT_TRUE(LaunchFile(&shell, u"\\a.exe", u"", false));
  EXPECT_TRUE(LaunchFile(&shell, u"\\b.exe", u"", true));
  EXPECT_TRUE(LaunchCommand(&shell, true, u"\\c.exe"));
  EXPECT_TRUE(LaunchCommand(&shell, false, u"\\d.exe"));
  ASSERT_EQ(platform.launches.size(), 4u);
  const std::uint32_t handedOver = win::kSeeMaskNoAsync;
  EXPECT_EQ(platform.launches[0].mask, handedOver);
  EXPECT_EQ(platform.launches[1].mask, handedOver | win::kSeeMaskNoCloseProcess);
  EXPECT_EQ(platform.launches[2].mask, handedOver | win::kSeeMaskNoCloseProcess);
  EXPECT_EQ(platform.launches[3].mask, handedOver);
}

// COM is set up once, before the shell first resolves or launches anything,
// and not at all by a run that launches nothing.
TEST_F(LauncherTest, ShellIsPreparedOnceBeforeItsFirstUse) {
  EXPECT_TRUE(LaunchCommand(&shell, false, u""));
  EXPECT_TRUE(LaunchCommand(&shell, false, u"|x"));
  EXPECT_EQ(platform.comInitializations, 0);

  EXPECT_TRUE(LaunchCommand(&shell, false, u"\\quoted.lnk"));
  EXPECT_TRUE(LaunchCommand(&shell, true, u"\\b.exe"));
  EXPECT_EQ(platform.comInitializations, 1);
  std::vector<std::string> shellCalls;
  for (const std::string& call : platform.calls) {
    if (call == "CoInitializeEx" || call == "SHGetShortcutTarget" || call == "ShellExecuteExW") {
      shellCalls.push_back(call);
    }
  }
  EXPECT_EQ(shellCalls, (std::vector<std::string>{"CoInitializeEx", "SHGetShortcutTarget",
                                                  "ShellExecuteExW", "ShellExecuteExW"}));
}

// The file is measured as the shell will get it, the environment's variables
// put in by the program: below the path limit it starts, a URL up to 900
// characters; a result the shell would expand again never starts.
TEST_F(LauncherTest, FileIsMeasuredExpanded) {
  platform.environment = {{u"DIR", u"\\Windows"},
                          {u"LONG", u"\\" + std::u16string(259, u'l')},
                          {u"TWICE", u"%DIR%\\app.exe"}};
  platform.SetFolder(u"\\Windows");
  const std::u16string browser = kFolderBrowser;
  const std::vector<LaunchCase> cases = {
      {u"\\" + std::u16string(258, u'a'), true, u"\\" + std::u16string(258, u'a')},
      {u"\\" + std::u16string(259, u'a'), false},
      {u"\\" + std::u16string(5000, u'a') + u"|x", false},
      {u"%dir%\\app.exe|x", true, u"\\Windows\\app.exe", u"x"},
      {u"%DIR%|x", true, browser, u"\"\\Windows\""},
      {u"%LONG%", false},
      {u"%TWICE%", false},
      {u"%UNSET%\\app.exe", true, u"%UNSET%\\app.exe"},
      {u"ab:" + std::u16string(897, u'u'), true, u"ab:" + std::u16string(897, u'u')},
      {u"ab:" + std::u16string(898, u'u'), false},
      {u"C:" + std::u16string(300, u'u'), false},  // a drive, not a URL
      {u"\\app.exe|" + std::u16string(40000, u'p'), true, u"\\app.exe",
       std::u16string(40000, u'p')},
  };
  ExpectLaunches(cases);
}

// A shortcut named through variables is read once they are put in, a
// desktop shell link and a device text shortcut alike, and its name is
// measured as any file's: from 260 characters on, variables counted, it
// starts nothing.
TEST_F(LauncherTest, ShortcutNamedThroughVariablesIsReadExpanded) {
  const std::u16string fits = u"\\" + std::u16string(252, u'f');  // 253 + 6 = 259
  const std::u16string over = u"\\" + std::u16string(253, u'o');  // 254 + 6 = 260
  platform.environment = {{u"DESK", u"\\Desktop"},
                          {u"LINK", u"\\Desktop\\text.lnk"},
                          {u"TWICE", u"%DESK%\\text.lnk"},
                          {u"FITS", fits},
                          {u"OVER", over}};
  platform.shortcutTargets[u"\\Desktop\\text.lnk"] = u"\"\\Windows\\app.exe\" -t";
  platform.shortcutTargets[fits + u"\\x.lnk"] = u"\\Windows\\fits.exe";
  platform.shortcutTargets[over + u"\\x.lnk"] = u"\\Windows\\over.exe";
  platform.SetFile(u"\\Desktop\\desktop.lnk", MinimalShellLink());
  platform.shellLinks[u"\\Desktop\\desktop.lnk"] = {u"\\Windows\\app.exe", u"-d", u"",
                                                    win::kSwShowNormal};
  const std::vector<LaunchCase> cases = {
      {u"%DESK%\\text.lnk", true, u"\\Windows\\app.exe", u"-t"},
      {u"%desk%\\desktop.lnk", true, u"\\Windows\\app.exe", u"-d"},
      {u"%LINK%", true, u"\\Windows\\app.exe", u"-t"},  // a shortcut once put in
      {u"%TWICE%", false},
      {u"%FITS%\\x.lnk", true, u"\\Windows\\fits.exe"},
      {u"%OVER%\\x.lnk", false},
      {u"%DESK%\\desktop.lnk|-y", true, u"\\Desktop\\desktop.lnk", u"-y"},
      {u"%DESK%\\text.lnk\r\n", true, u"\\Desktop\\text.lnk"},  // the shell's to open
  };
  ExpectLaunches(cases);
}

// Shell links are known by their first bytes, whatever their name, and
// followed four in a row at most. A link the program resolves starts the end
// of its chain with its own parameters; any other goes to the shell as it is.
TEST_F(LauncherTest, ChainsOfShellLinksEndWithinFourLinks) {
  const std::string link = MinimalShellLink();
  // A chain of `count` links "\\NAMEi.lnk", the last one to \\app.exe.
  const auto chain = [&](const std::u16string& name, int count) {
    for (int i = 1; i <= count; ++i) {
      const std::u16string path = u"\\" + name + static_cast<char16_t>(u'0' + i) + u".lnk";
      const std::u16string next =
          i == count ? u"\\app.exe" : u"\\" + name + static_cast<char16_t>(u'1' + i) + u".lnk";
      platform.SetFile(path, link);
      platform.shellLinks[path].path = next;
      platform.shellLinks[path].arguments =
          u"-from" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    }
  };
  chain(u"four", 4);
  chain(u"five", 5);
  platform.SetFile(u"\\app.exe", "MZ");
  platform.SetFile(u"\\self.LNK", link);
  platform.shellLinks[u"\\self.LNK"].path = u"\\self.LNK";
  platform.SetFile(u"\\signature only", std::string("\x4C\x00\x00\x00 junk", 9));
  const std::vector<LaunchCase> cases = {
      {u"\\four1.lnk", true, u"\\app.exe", u"-from1"},
      {u"\\four2.lnk", true, u"\\app.exe", u"-from2"},
      {u"\\four1.lnk|x", true, u"\\four1.lnk", u"x"},
      {u"\\five1.lnk", false},
      {u"\\five1.lnk|", false},
      {u"\\five2.lnk|", true, u"\\five2.lnk"},
      {u"\\self.LNK", false},
      {u"\\signature only", false},
  };
  ExpectLaunches(cases);
}

// Only the first bytes of a file are read to tell a link.
TEST_F(LauncherTest, FileIsNeverReadWholeToTellALink) {
  platform.SetFile(u"\\big.doc", std::string(1 << 20, 'x'));
  EXPECT_TRUE(LaunchCommand(&shell, false, u"\\big.doc"));
  EXPECT_EQ(std::count(platform.calls.begin(), platform.calls.end(), "ReadFileBytes"), 0);
  EXPECT_EQ(platform.launches.size(), 1u);
}

// The program ends right after its last launch, so every launch waits until
// the shell has handed it over; none asks the shell to put variables in.
TEST_F(LauncherTest, EveryLaunchIsHandedOverBeforeItReturns) {
  platform.SetFile(u"\\desktop.lnk", MinimalShellLink());
  platform.shellLinks[u"\\desktop.lnk"].path = u"\\Windows\\app.exe";
  for (const bool sync : {false, true}) {
    for (const std::u16string command :
         {u"\\Windows\\app.exe", u"a.exe|%X%", u"\\quoted.lnk", u"\\desktop.lnk", u"\\My Documents",
          u"http://example.com/"}) {
      SCOPED_TRACE(testing::PrintToString(command) + (sync ? " with sync" : ""));
      platform.launches.clear();
      EXPECT_TRUE(LaunchCommand(&shell, sync, command));
      ASSERT_EQ(platform.launches.size(), 1u);
      EXPECT_EQ(platform.launches[0].mask,
                win::kSeeMaskNoAsync | (sync ? win::kSeeMaskNoCloseProcess : 0u));
    }
  }
}

// A desktop shell link named by the command starts its target, the
// variables put in, with the link's arguments, working folder and show
// command; one without a path goes to the shell as it is. A device text
// shortcut has no folder or show command of its own.
TEST_F(LauncherTest, DesktopShellLinkStartsAsTheShellWould) {
  const std::string head = MinimalShellLink();
  platform.environment = {{u"DIR", u"\\Windows"}};
  const std::pair<std::u16string, ShellLinkData> links[] = {
      {u"\\full.lnk", {u"%DIR%\\app.exe", u"-x \"y z\"", u"%DIR%\\work", win::kSwShowMaximized}},
      {u"\\plain.lnk", {u"\\Windows\\app.exe", u"", u"", win::kSwShowNormal}},
      {u"\\minimized.lnk", {u"\\Windows\\app.exe", u"-m", u"D:\\", win::kSwShowMinNoActive}},
      {u"\\advertised.lnk", {u"", u"", u"", win::kSwShowNormal}},
  };
  for (const auto& link : links) {
    platform.SetFile(link.first, head);
    platform.shellLinks[link.first] = link.second;
  }
  struct Case {
    std::u16string command;
    std::u16string file;
    std::u16string parameters;
    std::u16string directory;
    std::int32_t show;
  };
  const Case cases[] = {
      {u"\\full.lnk", u"\\Windows\\app.exe", u"-x \"y z\"", u"\\Windows\\work",
       win::kSwShowMaximized},
      {u"\\plain.lnk", u"\\Windows\\app.exe", u"", u"", win::kSwShowNormal},
      {u"\\minimized.lnk", u"\\Windows\\app.exe", u"-m", u"D:\\", win::kSwShowMinNoActive},
      {u"\\advertised.lnk", u"\\advertised.lnk", u"", u"", win::kSwShowNormal},
      {u"\\full.lnk|-y", u"\\full.lnk", u"-y", u"", win::kSwShowNormal},  // the shell's to start
      {u"\\quoted.lnk", u"\\Windows\\app.exe", u"-x", u"", win::kSwShowNormal},
      {u"\\Windows\\app.exe", u"\\Windows\\app.exe", u"", u"", win::kSwShowNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.command));
    platform.launches.clear();
    EXPECT_TRUE(LaunchCommand(&shell, false, c.command));
    ASSERT_EQ(platform.launches.size(), 1u);
    EXPECT_EQ(platform.launches[0].file, c.file);
    EXPECT_EQ(platform.launches[0].parameters, c.parameters);
    EXPECT_EQ(platform.launches[0].directory, c.directory);
    EXPECT_EQ(platform.launches[0].show, c.show);
  }
}

// A folder reaches the folder browser as one quoted argument, blanks and
// commas and all; a backslash before the closing quote is doubled, so that
// it does not escape the quote.
TEST_F(LauncherTest, FolderGoesToTheBrowserQuoted) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"D:\\Data\\a,b", u"\"D:\\Data\\a,b\""},
      {u"D:\\sp ace", u"\"D:\\sp ace\""},
      {u"D:\\", u"\"D:\\\\\""},
      {u"\\\\server\\share\\\\", u"\"\\\\server\\share\\\\\\\\\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.first));
    platform.SetFolder(c.first);
    platform.launches.clear();
    EXPECT_TRUE(LaunchCommand(&shell, false, c.first));
    ASSERT_EQ(platform.launches.size(), 1u);
    EXPECT_EQ(platform.launches[0].file, kFolderBrowser);
    EXPECT_EQ(platform.launches[0].parameters, c.second);
  }
}

}  // namespace
}  // namespace tolvaren
