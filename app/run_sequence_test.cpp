/*
 * Drives the program's start-up, from command line to exit code, against a FakePlatform that
 * supplies files, windows and failures and records calls, boxes, messages and locks. RunProgram
 * yields only an exit code, so the tests read the rest from the fake; where a run's settings or
 * its lock matter, they call ProcessCommandLine and inspect the RunRecord and SectionLock it was
 * given. Neither function is handed a platform: a fake must exist before the run starts, and a
 * second run under the same fake adds to its records. Tables of cases therefore make a fake per
 * case or clear the records between runs.
 */
#include "app/run_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "instances/section_lock.h"
#include "tests/fake_platform.h"
#include "text/messages.h"
#include "watch/watcher.h"

namespace tolvaren {
namespace {

// A section that loads, in the INI file beside the fake's executable.
constexpr char kIniFile[] =
    "[wlan]\ntriggerKeyName=HKEY_CURRENT_USER\\Software\\T\\Ready\ntriggerKeyState=exists\n"
    "[wlan 2]\ntriggerKeyName=HKEY_CURRENT_USER\\Software\\T\\Ready\ntriggerKeyState=exists\n";

class RunSequenceTest : public testing::Test {
 protected:
  // The folder and base name match the fake's executable, tolvaren.exe in C:\Programs\Tolvaren,
  // which is where a run without an INI option looks. A test that needs other sections sets the
  // same path again.
  void SetUp() override { platform.SetFile(u"C:\\Programs\\Tolvaren\\tolvaren.ini", kIniFile); }

  // The run as far as the command line takes it.
  RunRecord Process(std::u16string_view commandLine) {
    // The lock lives only as long as this call, so the returned record describes a run whose
    // section is no longer locked. Tests that ask about the lock itself keep their own
    // SectionLock.
    RunRecord run;
    run.moduleFileName = platform.moduleFileName;
    SectionLock lock;
    ProcessCommandLine(&run, commandLine, &lock);
    return run;
  }

  // Looks through all calls since the fake was made or its list was last cleared. A test with
  // several runs has to clear the list first, or a call from an earlier run counts for a later
  // one.
  bool Called(const std::string& name) const {
    return std::find(platform.calls.begin(), platform.calls.end(), name) != platform.calls.end();
  }

  FakePlatform platform;
};

TEST_F(RunSequenceTest, AWatchRunEndsWithZeroAndNoBox) {
  // The trigger's key is not in the fake registry, so the condition does not hold and the section
  // has no command for that. This still counts as having watched: the exit code tells whether a
  // watch took place, not how it was decided.
  EXPECT_EQ(RunProgram(InstanceHandle{0x400000}, u"-section=wlan"), kExitWatched);
  EXPECT_TRUE(platform.boxes.empty());
  ASSERT_EQ(platform.registeredClasses.size(), 1u);
  EXPECT_EQ(platform.registeredClasses[0].className, u"Tolvaren");
  EXPECT_EQ(platform.registeredClasses[0].instance, InstanceHandle{0x400000});
  EXPECT_EQ(platform.registeredClasses[0].procedure, &WatcherWindowProc);
  EXPECT_TRUE(Called("SHInitExtraControls"));
}

// A watch whose watcher thread or window cannot be created did not watch. Only
// the thread's failure has a box, under "-debug=TRUE".
TEST_F(RunSequenceTest, AWatchThatCouldNotStartEndsWithOne) {
  struct Case {
    const char* name;
    bool failThread;
    // Only boxes with the error icon are listed here; the debug boxes are filtered out before the
    // comparison.
    std::vector<std::u16string> errorBoxes;
  };
  // The fake's last error, 8, appears in the box in both notations, as 8 and as 0x00000008. The
  // window's failure has the same last error but leaves no error box, hence the empty list.
  const Case cases[] = {
      {"thread", true, {u"CreateThread() failed: GetLastError()=8(0x00000008)"}},
      {"window", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    // The fixture's sections leave checkType at its default, current. A watch that waits for a
    // change is needed here to get as far as the thread and the window that are made to fail.
    fake.SetFile(u"C:\\Programs\\Tolvaren\\tolvaren.ini",
                 "[wlan]\ncheckType=change\ntriggerKeyName=HKEY_CURRENT_USER\\Software\\T\\Ready\n"
                 "triggerKeyState=exists\n");
    fake.failCreateThread = c.failThread;
    fake.lastError = 8;
    // The opposite of failCreateThread, so each case has exactly one failure and its result can be
    // put down to that one.
    fake.failCreateWindow = !c.failThread;
    // Runs the thread's routine at once on the calling thread. What the watcher does is thus over
    // before the creating call returns, and the result does not depend on timing.
    fake.threadHandler = [](ThreadRoutine routine, void* parameter) { routine(parameter); };
    EXPECT_EQ(RunProgram(InstanceHandle{}, u"-debug=TRUE -section=wlan"), kExitNotWatched);
    std::vector<std::u16string> errorBoxes;
    for (const FakePlatform::ShownBox& box : fake.boxes) {
      // The style combines several flags, so the icon is tested as a bit and not by comparing the
      // whole value.
      if ((box.style & win::kMbIconError) != 0) errorBoxes.push_back(box.text);
    }
    EXPECT_EQ(errorBoxes, c.errorBoxes);
    EXPECT_FALSE(fake.boxes.empty());  // the debug boxes before the watch
  }
}

TEST_F(RunSequenceTest, ReporterFollowsTheDebugOptionAndNamesTheWatch) {
  // The space in the section's name needs no quotes: the caption below shows that both "wlan" and
  // "2" were taken as the value.
  EXPECT_EQ(RunProgram(InstanceHandle{}, u"-debug=TRUE -section=wlan 2"), kExitWatched);
  // The same command line goes through a second time because RunProgram does not give its record
  // away.
  const RunRecord debug = Process(u"-debug=TRUE -section=wlan 2");
  EXPECT_TRUE(debug.reporter.enabled());
  EXPECT_EQ(debug.reporter.GetCaption(), u"Tolvaren [wlan 2]");

  // The watch above registered the window class; without clearing, the check that CLOSEALL
  // registers none would find that earlier call.
  platform.calls.clear();
  // CLOSEALL settles the request without watching.
  EXPECT_EQ(RunProgram(InstanceHandle{}, u"-execmode=CLOSEALL"), kExitNotWatched);
  EXPECT_FALSE(Called("RegisterClassW"));
  const RunRecord closeAll = Process(u"-execmode=CLOSEALL");
  EXPECT_FALSE(closeAll.reporter.enabled());
  EXPECT_EQ(closeAll.reporter.GetCaption(), u"Tolvaren []");
}

TEST_F(RunSequenceTest, RejectedOptionsEndTheRunBeforeAnythingElse) {
  // The two lines fail for different reasons: the empty one names no section, the other gives a
  // flag a value that is neither TRUE nor FALSE.
  for (const std::u16string commandLine : {u"", u"-debug=maybe -section=wlan"}) {
    // Only the calls are cleared. The boxes add up over both runs, which is why two are expected
    // after the loop, in the order of the command lines.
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
  // With debugging on, even a diagnostic box about the class would be shown, so a total of one box
  // proves that the failure has none.
  EXPECT_EQ(RunProgram(InstanceHandle{}, u"-debug=TRUE -section=wlan"), kExitNotWatched);
  // Only the settings' own announcement.
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].text, u"INIファイル(C:\\Programs\\Tolvaren\\tolvaren.ini)");
}

TEST_F(RunSequenceTest, WithoutAModulePathFilesAreLookedForInNoFolder) {
  // File names are built from the module path's folder and base name. With both empty, what is
  // left is "\" and the suffix: "\Param.txt" where tolvaren.exe would have tolvarenParam.txt
  // beside it, and "\.ini" for tolvaren.ini.
  platform.moduleFileName.clear();
  platform.SetFile(u"\\Param.txt", "-showicon=FALSE\n");
  platform.SetFile(u"\\.ini", kIniFile);
  EXPECT_EQ(RunProgram(InstanceHandle{}, u"-section=wlan"), kExitWatched);
  // The record's module path stays empty, like the fake's, so this call looks in the same places
  // as the run above and shows what was read there.
  RunRecord run;
  SectionLock lock;
  ASSERT_TRUE(ProcessCommandLine(&run, u"-section=wlan", &lock));
  // The command line says nothing about the icon; the value comes from "\Param.txt".
  EXPECT_FALSE(run.options.showIcon);
}

TEST_F(RunSequenceTest, AFailedLoadEndsTheRunBeforeTheWindowClass) {
  EXPECT_EQ(RunProgram(InstanceHandle{}, u"-section=absent"), kExitNotWatched);
  EXPECT_TRUE(platform.registeredClasses.empty());
  EXPECT_EQ(platform.boxes.size(), 1u);
  // A second run in the same process must not be held back by the first one's failure. The counts
  // cover both runs: no class after the first, one after the second, and the single box belongs to
  // the first.
  EXPECT_EQ(RunProgram(InstanceHandle{}, u"-section=wlan"), kExitWatched);
  EXPECT_EQ(platform.registeredClasses.size(), 1u);
}

// Where "-log=run.log" leads: a bare file name is taken to be in the executable's folder.
constexpr char16_t kLogPath[] = u"C:\\Programs\\Tolvaren\\run.log";

// Without "-log=" no run opens a file to append to, whatever it does.
TEST_F(RunSequenceTest, WithoutALogNoFileIsOpened) {
  // The text is appended to kIniFile, which ends inside [wlan 2], so "exec=nothing" becomes a line
  // of that section and [late] starts a new one. The timeout gives the waiting watch of [late] an
  // end.
  platform.SetFile(u"C:\\Programs\\Tolvaren\\tolvaren.ini",
                   std::string(kIniFile) +
                       "exec=nothing\n[late]\ncheckType=change\n"
                       "triggerKeyName=HKEY_CURRENT_USER\\Software\\T\\Ready\n"
                       "triggerKeyState=exists\ntimeout=10\n");
  platform.threadHandler = [](ThreadRoutine routine, void* parameter) { routine(parameter); };
  // Between them these runs end in different ways: after a watch, with debug boxes, at a rejected
  // option, without a section, with a settled request, at a section that is absent and after a
  // watch with a timeout.
  for (const std::u16string commandLine :
       {u"-section=wlan", u"-debug=TRUE -section=wlan 2", u"-debug=maybe -section=wlan", u"",
        u"-execmode=CLOSEALL", u"-section=absent", u"-section=late"}) {
    // The exit codes differ and are checked elsewhere; here only the file activity over all runs
    // counts.
    RunProgram(InstanceHandle{}, commandLine);
  }
  EXPECT_FALSE(Called("OpenFileForAppend"));
  EXPECT_EQ(platform.fileWrites, 0);
}

// From its start to its exit code, a run's log says what each step found:
// the debug boxes' texts among its own lines, without "-debug=TRUE".
TEST_F(RunSequenceTest, ALogTellsTheRunFromStartToEnd) {
  platform.SetFile(u"C:\\Programs\\Tolvaren\\tolvarenParam.txt", "-showicon=FALSE\n");
  // Three lines in the section make the "3項目" of the log. The short root name HKCU is accepted,
  // and the log repeats it as written.
  platform.SetFile(u"C:\\Programs\\Tolvaren\\tolvaren.ini",
                   "[wlan]\ntriggerKeyName=HKCU\\Software\\T\\Ready\ntriggerKeyState=exists\n"
                   "onUnmatch=nothing\n");
  EXPECT_EQ(RunProgram(InstanceHandle{}, u"-log=run.log -section=wlan"), kExitWatched);
  EXPECT_TRUE(platform.boxes.empty());
  // The whole list is compared, so an extra, missing or moved line fails the test. The key is
  // absent, hence "exists" does not hold and the one onUnmatch command is run. A line break in a
  // box's text becomes U+21B5 in the log, which keeps each entry on one line.
  const std::vector<std::u16string> expected = {
      u"開始 C:\\Programs\\Tolvaren\\tolvaren.exe 版" TOLVAREN_PROGRAM_VERSION
      " コマンドライン: -log=run.log -section=wlan",
      u"パラメータファイル(C:\\Programs\\Tolvaren\\tolvarenParam.txt) 読み込み",
      u"オプション execmode=TOGGLE section=wlan showtask=FALSE showicon=FALSE debug=FALSE "
      u"notify=TRUE paramfile=C:\\Programs\\Tolvaren\\tolvarenParam.txt "
      u"inifile=C:\\Programs\\Tolvaren\\tolvaren.ini log=C:\\Programs\\Tolvaren\\run.log",
      u"インスタンス制御 TOGGLE: 送信0件 続行",
      u"INIファイル(C:\\Programs\\Tolvaren\\tolvaren.ini)",
      u"INIファイル読み込み C:\\Programs\\Tolvaren\\tolvaren.ini 文字コード UTF-8",
      u"セクション [wlan]: 3項目",
      u"設定 checkType=current timeout=infinite polling=50 precond=なし "
      u"trigger=HKCU\\Software\\T\\Ready exists exec=0件 onTimeout=0件 onUnmatch=1件",
      u"trigger: HKCU\\Software\\T\\Ready exists = 値なし : 不成立",
      u"実行リスト onUnmatch 1件",
      u"実行コマンド:\u21B5nothing",
      u"何もしない nothing",
      u"終了コード 0",
  };
  EXPECT_EQ(LogTexts(platform, kLogPath, u"[wlan]"), expected);
}

// A rejected option ends the run as it always has, and reaches the log even
// when the log is named after it; a rejected line of the parameter file
// costs only its line.
TEST_F(RunSequenceTest, RejectedOptionsReachTheLog) {
  struct Case {
    const char* name;
    std::string paramFile;
    std::u16string commandLine;
    int exitCode;
    std::u16string rejected;
  };
  // In the first two cases the log that is used is named after the rejected option, so the
  // rejection has to be kept until the log's name is settled. In the last two the name comes from
  // the parameter file, and only there does the run go on to watch.
  const Case cases[] = {
      {"log named after it", "", u"-debug=maybe -log=run.log -section=wlan", kExitNotWatched,
       u" パラメータ不正\u21B5-debug=maybe"},
      {"the last log named wins", "", u"-log=a.log -notify=no \"-log=run.log\" -section=wlan",
       kExitNotWatched, u" パラメータ不正\u21B5-notify=no"},
      {"log in the parameter file", "-log=run.log\n", u"-showtask=1 -section=wlan", kExitNotWatched,
       u" パラメータ不正\u21B5-showtask=1"},
      {"parameter file line", "-showicon=no\n-log=run.log\n", u"-section=wlan", kExitWatched,
       u" パラメータ不正\u21B5-showicon=no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.SetFile(u"C:\\Programs\\Tolvaren\\tolvaren.ini", kIniFile);
    // Without this test the cases with no parameter file would get an empty one, which is a
    // different situation from having none.
    if (!c.paramFile.empty())
      fake.SetFile(u"C:\\Programs\\Tolvaren\\tolvarenParam.txt", c.paramFile);
    EXPECT_EQ(RunProgram(InstanceHandle{}, c.commandLine), c.exitCode);
    ASSERT_EQ(fake.boxes.size(), 1u);
    // The log's text and the box's differ in one character, the line break. The heading with its
    // leading space is 8 characters and U+21B5 is the ninth, so substr(9) starts at the option,
    // such as "-debug=maybe", and the box has "\n" in front of it.
    EXPECT_EQ(fake.boxes[0].text, std::u16string(u" パラメータ不正\n") + c.rejected.substr(9));
    const std::vector<std::u16string> texts = LogTexts(fake, kLogPath, u"[wlan]");
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.rejected), texts.end());
    EXPECT_EQ(texts.back(), u"終了コード " + messages::FormatDecimal(c.exitCode));
    // A log named earlier and then replaced by a later "-log=" must not even be created.
    EXPECT_FALSE(fake.HasFile(u"C:\\Programs\\Tolvaren\\a.log"));
  }
}

// A dry run of a valid section ends with 0, of an invalid one with 1 after
// the load's failure box; it registers no class and launches nothing. LIST
// ends with 1, like the other modes that settle a request.
TEST_F(RunSequenceTest, CheckAndListEndWithTheirOwnCodes) {
  struct Case {
    const char16_t* commandLine;
    int exitCode;
    std::vector<std::u16string> captions;
  };
  // The number of captions is also the number of boxes expected. The mode's value is accepted in
  // lower case too, and an absent section gives the failure box alone, with no dry-run box after
  // it.
  const Case cases[] = {
      {u"-execmode=CHECK -section=wlan", kExitChecked, {u"Tolvaren [wlan]"}},
      {u"-execmode=check -debug=TRUE -section=wlan",
       kExitChecked,
       {u"Tolvaren [wlan]", u"Tolvaren [wlan]"}},  // the INI file's, then the dry run's
      {u"-execmode=CHECK -section=absent", kExitNotWatched, {u"Tolvaren [absent]"}},
      {u"-execmode=LIST", kExitNotWatched, {u"Tolvaren []"}},
      {u"-execmode=LIST -section=wlan", kExitNotWatched, {u"Tolvaren []"}},  // names none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.commandLine)));
    FakePlatform fake;
    // There is a command for either outcome of the trigger, so a dry run that carried out its
    // decision would leave a launch behind whichever way it went.
    fake.SetFile(u"C:\\Programs\\Tolvaren\\tolvaren.ini",
                 "[wlan]\ntriggerKeyName=HKEY_CURRENT_USER\\Software\\T\\Ready\n"
                 "triggerKeyState=exists\nexec=a.exe\nonUnmatch=b.exe\n");
    EXPECT_EQ(RunProgram(InstanceHandle{}, c.commandLine), c.exitCode);
    std::vector<std::u16string> captions;
    for (const FakePlatform::ShownBox& box : fake.boxes) captions.push_back(box.caption);
    EXPECT_EQ(captions, c.captions);
    EXPECT_TRUE(fake.registeredClasses.empty());
    EXPECT_TRUE(fake.launches.empty());
    EXPECT_TRUE(fake.threads.empty());
  }
}

// Where no desktop is visible, neither box is shown; the log has their text,
// one line each.
TEST_F(RunSequenceTest, CheckAndListTextsGoToTheLogUnseen) {
  platform.windowStationVisible = false;
  // Stands for a running watch. LIST counts it, and the dry run of [wlan] reports it as present
  // without being stopped by it.
  platform.AddWindow(u"Tolvaren", u"[wlan]");
  EXPECT_EQ(RunProgram(InstanceHandle{}, u"-log=run.log -execmode=LIST"), kExitNotWatched);
  EXPECT_EQ(RunProgram(InstanceHandle{}, u"-log=run.log -execmode=CHECK -section=wlan"),
            kExitChecked);
  EXPECT_TRUE(platform.boxes.empty());
  // Both runs wrote to the same file, so the second must have appended: the texts of both are
  // looked for in it.
  const std::string log = platform.FileContents(u"C:\\Programs\\Tolvaren\\run.log");
  // The fake's clock gives a fixed time, so the start of each line can be written out in full and
  // is the same for both runs.
  const std::string time = "2026-12-24T05:01:02.123+09:00 4711 ";
  EXPECT_NE(log.find(time + ToUtf8(u"[] 起動中のインスタンス: 1↵[wlan]\r\n")), std::string::npos)
      << log;
  // The value is missing, so "exists" does not hold and the verdict is onUnmatch, with 0 commands
  // because the section has none. Searching from the time to "\r\n" shows that the whole text is a
  // single line.
  EXPECT_NE(log.find(time + ToUtf8(u"[wlan] INIファイル(C:\\Programs\\Tolvaren\\tolvaren.ini)↵"
                                   u"checkType=current timeout=infinite polling=50↵precond: なし↵"
                                   u"trigger: HKEY_CURRENT_USER\\Software\\T\\Ready exists = 値なし"
                                   u" : 不成立↵起動中のインスタンス: あり↵判定: onUnmatch↵"
                                   u"exec: 0件 onTimeout: 0件 onUnmatch: 0件\r\n")),
            std::string::npos)
      << log;
}

// A section whose watch waits, beside the fake's executable.
constexpr char kWaitingIni[] =
    "[wait]\ncheckType=change\ntriggerKeyName=HKEY_CURRENT_USER\\Software\\T\\Ready\n"
    "triggerKeyState=exists\nexec=a.exe\n";

// A run that did not get its section's lock still closes and resets what it
// finds, but starts no watch: the log says why, the debug box says so, and
// the run ends with 1.
TEST(RunSequenceLockTest, ARunThatMissedTheLockStartsNoWatch) {
  struct Case {
    const char* name;
    std::u16string commandLine;
    bool watchRuns;
    bool mutexFails;
    std::vector<std::u16string> boxes;
    std::vector<std::uint32_t> sent;  // to the running watch
  };
  const std::u16string ini = u"INIファイル(C:\\Programs\\Tolvaren\\tolvaren.ini)";
  const std::u16string declined = u"セクションのロックを得られないため監視を開始しない";
  // With no watch running, the INI file is loaded and announced before the start is declined. With
  // one running, the request is settled by a message to it, or by doing nothing for OPEN, and no
  // INI box comes. Closing has no debug box, resetting has one.
  const Case cases[] = {
      {"OPEN", u"-execmode=OPEN", false, false, {ini, declined}, {}},
      {"TOGGLE", u"-execmode=TOGGLE", false, false, {ini, declined}, {}},
      {"OPENRESET", u"-execmode=OPENRESET", false, false, {ini, declined}, {}},
      {"no mutex", u"-execmode=OPEN", false, true, {ini, declined}, {}},
      {"OPEN, running", u"-execmode=OPEN", true, false, {u"すでに起動しているため何もしない"}, {}},
      {"TOGGLE, running", u"-execmode=TOGGLE", true, false, {}, {win::kWmClose}},
      {"CLOSE, running", u"-execmode=CLOSE", true, false, {}, {win::kWmClose}},
      {"RESET, running",
       u"-execmode=RESET",
       true,
       false,
       {u"起動中インスタンスをリセットする"},
       {WM_WATCH_RESET}},
      {"OPENRESET, running",
       u"-execmode=OPENRESET",
       true,
       false,
       {u"起動中インスタンスをリセットする"},
       {WM_WATCH_RESET}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.SetFile(u"C:\\Programs\\Tolvaren\\tolvaren.ini", kWaitingIni);
    const WindowHandle watch = c.watchRuns ? fake.AddWindow(u"Tolvaren", u"[wait]") : kNoWindow;
    fake.failCreateMutex = c.mutexFails;
    // Shows up in the log only where creating the mutex fails; in the other cases the reason is
    // the wait that ran out.
    fake.lastError = 1450;
    // The section's lock is held elsewhere; the log's turn is not.
    fake.waitHandler = [&fake](Handle handle, std::uint32_t) {
      // A handle does not tell which lock it is for, so its name is looked up among the mutexes
      // created. The timeout is returned at once: the log speaks of 10000 milliseconds, but the
      // test does not spend them.
      for (const auto& [mutex, name] : fake.mutexes) {
        if (mutex == handle && name == SectionLockName(u"[wait]")) return win::kWaitTimeout;
      }
      return win::kWaitObject0;
    };
    // Debugging is on because the box about the declined start is a debug box. The exit code is
    // the same for all cases, since none of them starts a watch.
    EXPECT_EQ(RunProgram(InstanceHandle{},
                         u"-debug=TRUE -log=t.log " + c.commandLine + u" -section=wait"),
              kExitNotWatched);
    std::vector<std::u16string> boxes;
    for (const FakePlatform::ShownBox& box : fake.boxes) boxes.push_back(box.text);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_TRUE(fake.threads.empty());
    EXPECT_TRUE(fake.launches.empty());
    std::vector<std::uint32_t> sent;
    for (const auto& message : fake.sentMessages) {
      // Only messages to the watch set up above are compared, which leaves out what the run may
      // send to other windows.
      if (message.window == watch) sent.push_back(message.message);
    }
    EXPECT_EQ(sent, c.sent);
    const std::vector<std::u16string> log =
        LogTexts(fake, u"C:\\Programs\\Tolvaren\\t.log", u"[wait]");
    const std::u16string why = c.mutexFails ? u"セクションのロック " + SectionLockName(u"[wait]") +
                                                  u" を作成できない: エラー 1450"
                                            : u"セクションのロック " + SectionLockName(u"[wait]") +
                                                  u" を10000ミリ秒待っても得られない";
    // Searched for anywhere in the log, since what surrounds it depends on the mode; the exit
    // code, by contrast, must be the last line.
    EXPECT_NE(std::find(log.begin(), log.end(), why), log.end());
    EXPECT_EQ(log.back(), u"終了コード 1");
  }
}

// A box never waits for a person while the run holds its section's lock:
// the boxes come, in their order, once it is let go. The log has each text
// where it came.
TEST(RunSequenceLockTest, BoxesWaitUntilTheLockIsLetGo) {
  struct Case {
    const char* name;
    std::u16string commandLine;
    bool watchRuns;
    std::vector<std::u16string> boxes;
  };
  // Each case has one box, from a different stage: a watch found, none found, a section that fails
  // to load, and the announcement of the INI file before a watch starts.
  const Case cases[] = {
      {"OPEN, running",
       u"-debug=TRUE -execmode=OPEN -section=wait",
       true,
       {u"すでに起動しているため何もしない"}},
      {"CLOSE, none running",
       u"-debug=TRUE -execmode=CLOSE -section=wait",
       false,
       {u"起動していないため何もしない"}},
      {"a section not found",
       u"-execmode=OPEN -section=none",
       false,
       {u"INIファイル読み込み失敗\nファイル(C:\\Programs\\Tolvaren\\tolvaren.ini)\n"
        u"セクション(none)"}},
      {"a watch",
       u"-debug=TRUE -execmode=OPEN -section=wait",
       false,
       {u"INIファイル(C:\\Programs\\Tolvaren\\tolvaren.ini)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.SetFile(u"C:\\Programs\\Tolvaren\\tolvaren.ini", kWaitingIni);
    if (c.watchRuns) fake.AddWindow(u"Tolvaren", u"[wait]");
    RunProgram(InstanceHandle{}, c.commandLine);
    std::vector<std::u16string> boxes;
    for (const FakePlatform::ShownBox& box : fake.boxes) boxes.push_back(box.text);
    EXPECT_EQ(boxes, c.boxes);
    // Each search finds the first call of its kind, so the comparison covers every box: if the
    // first comes after the release, the later ones do too. With no box at all it would hold
    // trivially; the comparison of the texts above catches that.
    const auto released = std::find(fake.calls.begin(), fake.calls.end(), "ReleaseMutex");
    const auto shown = std::find(fake.calls.begin(), fake.calls.end(), "MessageBoxW");
    ASSERT_NE(released, fake.calls.end());
    EXPECT_LT(released, shown);
  }
}

TEST(RunSequenceLockTest, TakenByTheModesThatLookForTheirOwnWatch) {
  struct Case {
    const char* commandLine;
    bool locks;
    bool goesOn;  // to watch, still holding the lock; a run that ends lets go at once
  };
  // Without "-execmode=" the mode is TOGGLE, which locks. CHECK is the one mode here that goes on
  // without a lock, so "goes on" does not imply "holds the lock".
  const Case cases[] = {
      {"-section=net", true, true},
      {"-execmode=OPEN -section=net", true, true},
      {"-execmode=CLOSE -section=net", true, false},
      {"-execmode=RESET -section=net", true, false},
      {"-execmode=OPENRESET -section=net", true, true},
      {"-execmode=CLOSEALL", false, false},
      {"-execmode=CLOSEPREFIX -section=net", false, false},
      {"-execmode=CLOSEINFIX -section=net", false, false},
      {"-execmode=CLOSEPOSTFIX -section=net", false, false},
      {"-execmode=CHECK -section=net", false, true},
      {"-execmode=LIST", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    // No INI file is set up: ProcessCommandLine settles the mode and the lock, and the section is
    // not loaded yet.
    FakePlatform platform;
    RunRecord run;
    run.moduleFileName = platform.moduleFileName;
    {
      // Declared in a block of its own so that it is destroyed before the checks on releasing
      // below.
      SectionLock lock;
      const std::string narrow = c.commandLine;
      // Widens character by character, which is right only because the command lines in the table
      // are plain ASCII.
      ProcessCommandLine(&run, std::u16string(narrow.begin(), narrow.end()), &lock);
      // CLOSE locks but ends, so the lock is already free here; OPEN keeps it for the start of the
      // watch.
      EXPECT_EQ(lock.held(), c.locks && c.goesOn);
      if (c.locks) {
        ASSERT_EQ(platform.mutexes.size(), 1u);
        EXPECT_EQ(platform.mutexes[0].second, SectionLockName(u"[net]"));
        ASSERT_EQ(platform.waits.size(), 1u);
        EXPECT_EQ(platform.waits[0],
                  std::make_pair(platform.mutexes[0].first, kSectionLockPatience));
      } else {
        EXPECT_TRUE(platform.mutexes.empty());
      }
    }
    if (c.locks) {
      // Exactly one release and one close, whether the lock was let go early, as for CLOSE, or by
      // the end of the block, as for OPEN. A lock let go early must not be released again when it
      // is destroyed.
      EXPECT_EQ(platform.releasedMutexes, std::vector<Handle>{platform.mutexes[0].first});
      EXPECT_EQ(platform.closedHandles, std::vector<Handle>{platform.mutexes[0].first});
    }
  }
}

}  // namespace
}  // namespace tolvaren
