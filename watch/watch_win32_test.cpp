// Whole watches: tolvaren.exe runs side by side under Windows (or Wine), each
// in a folder of its own, with its trigger in a registry key of its own and
// the tests' recorder program as its commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <vector>

#include "platform/win32.h"
#include "tests/watch_harness.h"
#include "tests/win32_harness.h"
#include "watch/watcher.h"

namespace tolvaren {
namespace {

using harness::Box;
using harness::ChildProcess;
using harness::ScratchKey;
using harness::TempFolder;
using harness::Utf16;
using harness::Utf8;

constexpr DWORD kPatience = 30000;

// One section in a folder of its own: the program, its INI file, and a
// record file for each command list that the watch may run.
class WatchFixture {
 public:
  // The section is `head`, then a name made unique from the stem.
  explicit WatchFixture(const std::u16string& stem, const std::u16string& head = u"")
      : program_(folder_.CopyProgram()), key_(stem), section_(head + harness::UniqueName(stem)) {}

  const std::u16string& section() const { return section_; }
  const ScratchKey& key() const { return key_; }
  std::u16string Trigger() const { return key_.ValuePath(u"Trigger"); }
  std::u16string Record(const std::u16string& list) const { return folder_.File(list + u".txt"); }
  bool Ran(const std::u16string& list) const {
    return ::GetFileAttributesW(native::Wide(Record(list))) != INVALID_FILE_ATTRIBUTES;
  }
  // The lists that left a record, in a fixed order.
  std::u16string RanLists() const {
    std::u16string ran;
    for (const std::u16string list : {u"exec", u"onTimeout", u"onUnmatch"}) {
      if (Ran(list)) ran += (ran.empty() ? u"" : u",") + list;
    }
    return ran;
  }

  // Writes the section: `entries` first, then one recorder command per list.
  // The commands are "sync ": the watch ends only after the recorder has
  // written its record.
  void WriteIni(const std::u16string& entries) const {
    std::u16string text = u"[" + section_ + u"]\r\n" + entries;
    for (const std::u16string list : {u"exec", u"onTimeout", u"onUnmatch"}) {
      text += list + u"=sync " + harness::RecorderPath() + u"|out=" + Record(list) + u"\r\n";
    }
    ASSERT_TRUE(folder_.Write(u"tolvaren.ini", Utf8(text)));
  }
  // A DWORD trigger that holds at 1, with the given check type and timeout.
  void WriteDwordWatch(const std::u16string& checkType, const std::u16string& timeout) const {
    WriteIni(u"checkType=" + checkType + u"\r\ntriggerKeyName=" + Trigger() +
             u"\r\ntriggerKeyState=exists\r\ntriggerKeyType=DWORD\r\ntriggerKeyValue=1\r\n"
             u"timeout=" +
             timeout + u"\r\n");
  }

  bool Start(ChildProcess* run, const std::u16string& options = u"",
             const std::u16string& desktop = u"") const {
    return run->Start(program_, options + (options.empty() ? u"" : u" ") + u"-section=" + section_,
                      desktop);
  }
  // A watch that waits: started, and its window up.
  bool StartWaiting(ChildProcess* run, const std::u16string& options = u"") const {
    return Start(run, options) && harness::WaitForWatchWindow(section_, kPatience) != nullptr;
  }

 private:
  TempFolder folder_;
  std::u16string program_;
  ScratchKey key_;
  std::u16string section_;
};

TEST(WatchWin32, TriggerBecomingTrueWhilePollingRunsExec) {
  WatchFixture watch(u"typical");
  watch.WriteDwordWatch(u"both", u"60000");
  ASSERT_TRUE(watch.key().SetDword(u"Trigger", 0));
  ChildProcess run;
  ASSERT_TRUE(watch.StartWaiting(&run));
  ASSERT_TRUE(watch.key().SetDword(u"Trigger", 1));
  ASSERT_TRUE(harness::WaitForFile(watch.Record(u"exec"), kPatience));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(watch.RanLists(), u"exec");
  EXPECT_EQ(harness::FindWatchWindow(watch.section()), nullptr);
}

TEST(WatchWin32, StateAtStartDecidesAtOnce) {
  struct Case {
    std::u16string checkType;
    bool holds;
    std::u16string ran;
  };
  const Case cases[] = {
      {u"current", true, u"exec"},
      {u"current", false, u"onUnmatch"},
      {u"change", true, u"onUnmatch"},
      {u"both", true, u"exec"},
  };
  for (const Case& c : cases) {
    WatchFixture watch(u"start");
    watch.WriteDwordWatch(c.checkType, u"infinite");
    ASSERT_TRUE(watch.key().SetDword(u"Trigger", c.holds ? 1 : 0));
    ChildProcess run;
    ASSERT_TRUE(watch.Start(&run));
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
    EXPECT_EQ(watch.RanLists(), c.ran) << Utf8(c.checkType) << " " << c.holds;
  }
}

TEST(WatchWin32, FailedPreconditionRunsOnUnmatchWithoutWatching) {
  WatchFixture watch(u"precondition");
  watch.WriteIni(u"checkType=change\r\nprecondKeyName=" + watch.key().ValuePath(u"Missing") +
                 u"\r\nprecondKeyState=exists\r\ntriggerKeyName=" + watch.Trigger() +
                 u"\r\ntriggerKeyState=exists\r\n");
  ChildProcess run;
  ASSERT_TRUE(watch.Start(&run));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(watch.RanLists(), u"onUnmatch");
}

TEST(WatchWin32, TimeoutRunsOnTimeoutWithinItsResolution) {
  WatchFixture watch(u"timeout");
  watch.WriteDwordWatch(u"change", u"1000");
  ChildProcess run;
  const ULONGLONG start = ::GetTickCount64();
  ASSERT_TRUE(watch.Start(&run));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  const ULONGLONG elapsed = ::GetTickCount64() - start;
  EXPECT_EQ(watch.RanLists(), u"onTimeout");
  EXPECT_GE(elapsed, 1000u);
  EXPECT_LT(elapsed, 1000u + 1000u + 5000u);  // the timer's resolution, and Wine's start-up
}

TEST(WatchWin32, SecondToggleClosesTheWatchAndNoListRuns) {
  WatchFixture watch(u"toggle");
  watch.WriteDwordWatch(u"both", u"infinite");
  ChildProcess first;
  ASSERT_TRUE(watch.StartWaiting(&first));
  ChildProcess second;
  ASSERT_TRUE(watch.Start(&second, u"-execmode=TOGGLE"));
  EXPECT_EQ(second.WaitForExit(kPatience), std::optional<DWORD>(1));
  EXPECT_EQ(first.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(watch.RanLists(), u"");
}

TEST(WatchWin32, OpenAndCloseActOnlyOnTheirOwnSection) {
  WatchFixture watch(u"open");
  watch.WriteDwordWatch(u"both", u"infinite");
  ChildProcess running;
  ASSERT_TRUE(watch.StartWaiting(&running, u"-execmode=OPEN"));

  // OPEN while it runs: nothing happens, and the debug box says so.
  ChildProcess open;
  ASSERT_TRUE(watch.Start(&open, u"-execmode=OPEN -debug=TRUE"));
  std::optional<Box> box = open.WaitForBox(kPatience);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, u"すでに起動しているため何もしない");
  EXPECT_EQ(box->caption, u"Tolvaren [" + watch.section() + u"]");
  harness::PressButton(*box, IDOK);
  EXPECT_EQ(open.WaitForExit(kPatience), std::optional<DWORD>(1));
  EXPECT_FALSE(running.WaitForExit(0));

  // CLOSE of another letter case is another section: nothing to close.
  ChildProcess closeOther;
  std::u16string upper = watch.section();
  for (char16_t& c : upper) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  ASSERT_TRUE(
      closeOther.Start(harness::ProgramPath(), u"-execmode=CLOSE -debug=TRUE -section=" + upper));
  box = closeOther.WaitForBox(kPatience);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, u"起動していないため何もしない");
  harness::PressButton(*box, IDOK);
  EXPECT_EQ(closeOther.WaitForExit(kPatience), std::optional<DWORD>(1));
  EXPECT_FALSE(running.WaitForExit(0));

  ChildProcess close;
  ASSERT_TRUE(watch.Start(&close, u"-execmode=CLOSE"));
  EXPECT_EQ(close.WaitForExit(kPatience), std::optional<DWORD>(1));
  EXPECT_EQ(running.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(watch.RanLists(), u"");
}

TEST(WatchWin32, ClosePrefixInfixPostfix) {
  // Sections S+net, S+network, sub+S+net and S+Net; the closing run names S+net.
  struct Case {
    std::u16string mode;
    std::vector<int> ended;  // indexes into the four sections
  };
  const Case cases[] = {
      {u"CLOSEPREFIX", {0, 1}},
      {u"CLOSEINFIX", {0, 1, 2}},
      {u"CLOSEPOSTFIX", {0, 2}},
  };
  for (const Case& c : cases) {
    const std::u16string stem = harness::UniqueName(u"rel");
    const std::u16string sections[] = {stem + u"net", stem + u"network", u"sub" + stem + u"net",
                                       stem + u"Net"};
    TempFolder folder;
    const std::u16string program = folder.CopyProgram();
    ScratchKey key(u"rel");
    std::u16string ini;
    for (const std::u16string& section : sections) {
      ini += u"[" + section + u"]\r\ncheckType=change\r\ntriggerKeyName=" + key.ValuePath(u"T") +
             u"\r\ntriggerKeyState=exists\r\n";
    }
    ASSERT_TRUE(folder.Write(u"tolvaren.ini", Utf8(ini)));
    ChildProcess watches[4];
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(watches[i].Start(program, u"-section=" + sections[i]));
      ASSERT_NE(harness::WaitForWatchWindow(sections[i], kPatience), nullptr);
    }
    ChildProcess closing;
    ASSERT_TRUE(closing.Start(program, u"-execmode=" + c.mode + u" -section=" + stem + u"net"));
    EXPECT_EQ(closing.WaitForExit(kPatience), std::optional<DWORD>(1)) << Utf8(c.mode);
    for (int i = 0; i < 4; ++i) {
      const bool expected = std::find(c.ended.begin(), c.ended.end(), i) != c.ended.end();
      // A closed watch ends at once: the others are given a moment to prove they go on.
      const std::optional<DWORD> code = watches[i].WaitForExit(expected ? kPatience : 1000);
      EXPECT_EQ(code.has_value(), expected) << Utf8(c.mode) << " " << Utf8(sections[i]);
      if (code) {
        EXPECT_EQ(*code, 0u);
      }
    }
  }
}

TEST(WatchWin32, ResetRestartsTheTimeout) {
  WatchFixture watch(u"reset");
  watch.WriteDwordWatch(u"change", u"5000");
  ChildProcess run;
  const ULONGLONG start = ::GetTickCount64();
  ASSERT_TRUE(watch.StartWaiting(&run));
  while (::GetTickCount64() - start < 3000) ::Sleep(20);
  ChildProcess reset;
  ASSERT_TRUE(watch.Start(&reset, u"-execmode=RESET"));
  EXPECT_EQ(reset.WaitForExit(kPatience), std::optional<DWORD>(1));
  const ULONGLONG resetAt = ::GetTickCount64();
  const ULONGLONG firstTimeout = start + 5000 + 500;
  if (firstTimeout > resetAt) {
    EXPECT_FALSE(run.WaitForExit(static_cast<DWORD>(firstTimeout - resetAt)))
        << "the watch ended at its first timeout";
  }
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_GE(::GetTickCount64() - resetAt, 5000u - 100u);
  EXPECT_EQ(watch.RanLists(), u"onTimeout");
}

TEST(WatchWin32, OpenResetStartsOrResets) {
  WatchFixture watch(u"openreset");
  watch.WriteDwordWatch(u"change", u"4000");
  ChildProcess first;
  const ULONGLONG start = ::GetTickCount64();
  ASSERT_TRUE(watch.StartWaiting(&first, u"-execmode=OPENRESET"));
  while (::GetTickCount64() - start < 2000) ::Sleep(20);
  ChildProcess second;
  ASSERT_TRUE(watch.Start(&second, u"-execmode=RESETOPEN"));
  EXPECT_EQ(second.WaitForExit(kPatience), std::optional<DWORD>(1));
  EXPECT_EQ(first.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_GE(::GetTickCount64() - start, 2000u + 4000u - 100u);
  EXPECT_EQ(watch.RanLists(), u"onTimeout");
}

TEST(WatchWin32, ExitQuestionFromTheNotifyIcon) {
  WatchFixture watch(u"question");
  watch.WriteDwordWatch(u"change", u"infinite");
  ChildProcess run;
  ASSERT_TRUE(watch.StartWaiting(&run));
  HWND window = harness::FindWatchWindow(watch.section());
  for (const int answer : {IDCANCEL, IDOK}) {
    ASSERT_TRUE(::PostMessageW(window, WM_WATCH_NOTIFY, 0, WM_LBUTTONUP));
    const std::optional<Box> box = run.WaitForBox(kPatience);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->caption, u"Tolvaren 終了確認");
    EXPECT_EQ(box->text, u"[" + watch.section() + u"]\n終了しますか？");
    EXPECT_TRUE(box->hasOk);
    EXPECT_TRUE(box->hasCancel);
    ASSERT_TRUE(harness::PressButton(*box, answer));
    if (answer == IDCANCEL) {
      EXPECT_FALSE(run.WaitForExit(1000)) << "Cancel leaves the watch running";
    }
  }
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(watch.RanLists(), u"");
}

struct DesktopSearch {
  std::u16string title;
  HWND found = nullptr;
};

BOOL CALLBACK FindWatchOnDesktop(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<DesktopSearch*>(parameter);
  wchar_t className[16] = {};
  ::GetClassNameW(window, className, 16);
  const int length = ::GetWindowTextLengthW(window);
  std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1);
  ::GetWindowTextW(window, text.data(), length + 1);
  if (std::wstring(className) == L"Tolvaren" &&
      native::FromWide(text.data(), static_cast<std::size_t>(length)) == search->title) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The watch window of the given title on a desktop other than the caller's.
HWND FindOnDesktop(HDESK desktop, const std::u16string& title) {
  DesktopSearch search{title};
  ::EnumDesktopWindows(desktop, FindWatchOnDesktop, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// On a window station nobody sees, no box is shown: a watch under
// "-debug=TRUE" runs to its end as if each box had been answered with OK.
TEST(WatchWin32, UnseenBoxesDoNotHoldTheWatch) {
  harness::HiddenStation station;
  ASSERT_TRUE(station.IsValid());
  WatchFixture watch(u"unseen");
  watch.WriteDwordWatch(u"current", u"infinite");
  ASSERT_TRUE(watch.key().SetDword(u"Trigger", 1));
  ChildProcess run;
  ASSERT_TRUE(watch.Start(&run, u"-debug=TRUE", station.path()));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(watch.RanLists(), u"exec");
}

// There the exit question counts as Cancel: any program can send the icon's
// message, and nobody could answer it. The watch goes on and still fires.
TEST(WatchWin32, UnseenExitQuestionCountsAsCancel) {
  harness::HiddenStation station;
  ASSERT_TRUE(station.IsValid());
  WatchFixture watch(u"unasked");
  watch.WriteDwordWatch(u"change", u"infinite");
  ASSERT_TRUE(watch.key().SetDword(u"Trigger", 0));
  ChildProcess run;
  ASSERT_TRUE(watch.Start(&run, u"", station.path()));
  // Windows are found per desktop: the watch's is looked for on its own.
  HWND window = nullptr;
  const ULONGLONG deadline = ::GetTickCount64() + kPatience;
  while (window == nullptr && ::GetTickCount64() < deadline) {
    window = FindOnDesktop(station.desktop(), u"[" + watch.section() + u"]");
    if (window == nullptr && run.WaitForExit(10)) break;
  }
  ASSERT_NE(window, nullptr) << "no watch window";
  // The send returns once the window has handled the click.
  DWORD_PTR result = 0;
  const bool clicked = ::SendMessageTimeoutW(window, WM_WATCH_NOTIFY, 0, WM_LBUTTONUP, SMTO_NORMAL,
                                             10000, &result) != 0;
  ASSERT_TRUE(clicked) << "the click was not handled: a box waits for an answer";
  EXPECT_FALSE(run.WaitForExit(0)) << "the question ended the watch";
  ASSERT_TRUE(watch.key().SetDword(u"Trigger", 1));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(watch.RanLists(), u"exec");
}

// A long title is cut so that the box still asks its question, within 255
// characters and never inside a surrogate pair.
TEST(WatchWin32, ExitQuestionOfALongSectionKeepsTheQuestion) {
  const std::u16string x245(245, u'x');
  struct Case {
    std::u16string head;  // of the section
    std::u16string shownTitle;
  };
  const Case cases[] = {
      {x245 + u"x", u"[" + x245 + u"x"},
      {x245 + u"\U0001F600", u"[" + x245},  // the cut falls inside the pair
  };
  for (const Case& c : cases) {
    WatchFixture watch(u"long", c.head);
    watch.WriteDwordWatch(u"change", u"infinite");
    ChildProcess run;
    ASSERT_TRUE(watch.StartWaiting(&run));
    ASSERT_TRUE(::PostMessageW(harness::FindWatchWindow(watch.section()), WM_WATCH_NOTIFY, 0,
                               WM_LBUTTONUP));
    const std::optional<Box> box = run.WaitForBox(kPatience);
    ASSERT_TRUE(box);
    const std::u16string question = u"\n終了しますか？";
    EXPECT_EQ(box->text, c.shownTitle + question);
    ASSERT_TRUE(harness::PressButton(*box, IDOK));
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  }
}

// The trigger holding while the exit question is open ends the watch: the
// question goes away with the window, and the run does not wait for an answer.
TEST(WatchWin32, TriggerWhileTheExitQuestionIsOpen) {
  WatchFixture watch(u"asked");
  watch.WriteDwordWatch(u"change", u"infinite");
  ASSERT_TRUE(watch.key().SetDword(u"Trigger", 0));
  ChildProcess run;
  ASSERT_TRUE(watch.StartWaiting(&run));
  ASSERT_TRUE(
      ::PostMessageW(harness::FindWatchWindow(watch.section()), WM_WATCH_NOTIFY, 0, WM_LBUTTONUP));
  ASSERT_TRUE(run.WaitForBox(kPatience));
  ASSERT_TRUE(watch.key().SetDword(u"Trigger", 1));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(watch.RanLists(), u"exec");
}

TEST(WatchWin32, MessagesFromAnotherProgram) {
  struct Case {
    UINT message;
    WPARAM wParam;
    std::u16string ran;
  };
  const Case cases[] = {
      {WM_TIMER, 1, u"onTimeout"},
      {WM_COMMAND, MAKEWPARAM(kWatchCloseCommand, 0), u""},
      {WM_CLOSE, 0, u""},
  };
  for (const Case& c : cases) {
    WatchFixture watch(u"message");
    watch.WriteDwordWatch(u"change", u"infinite");
    ChildProcess run;
    ASSERT_TRUE(watch.StartWaiting(&run));
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(harness::FindWatchWindow(watch.section()), c.message, c.wParam, 0,
                          SMTO_NORMAL, kPatience, &result);
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0)) << c.message;
    EXPECT_EQ(watch.RanLists(), c.ran) << c.message;
  }
}

// The taskbar broadcasts "TaskbarCreated" whenever it starts: the watch adds
// its icon again, also when it was started while there was no taskbar.
TEST(WatchWin32, NotifyIconComesBackWhenTheTaskbarStarts) {
  WatchFixture watch(u"taskbar");
  watch.WriteDwordWatch(u"change", u"infinite");
  ChildProcess run;
  ASSERT_TRUE(watch.StartWaiting(&run));  // its icon went nowhere: no taskbar yet
  HWND window = harness::FindWatchWindow(watch.section());
  const UINT taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
  ASSERT_NE(taskbarCreated, 0u);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    // Each round is a taskbar of its own, the one before gone with its icons.
    harness::TaskbarStandIn taskbar;
    ASSERT_TRUE(taskbar.ok());
    ASSERT_TRUE(::PostMessageW(HWND_BROADCAST, taskbarCreated, 0, 0));
    ASSERT_TRUE(taskbar.WaitFor(window, NIM_ADD, 1, kPatience));
    const std::vector<harness::TaskbarStandIn::Icon> icons = taskbar.IconsOf(window);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].id, kNotifyIconId);
    EXPECT_EQ(icons[0].callbackMessage, WM_WATCH_NOTIFY);
    if (start == 2) {
      // Its end takes the icon away.
      ::SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_NORMAL, kPatience, nullptr);
      EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
      EXPECT_TRUE(taskbar.WaitFor(window, NIM_DELETE, 1, kPatience));
    }
  }
  EXPECT_EQ(watch.RanLists(), u"");
}

// Refuses the watch windows of the sections that begin with "refused-window",
// in every process, while it lives (a global CBT hook).
class WindowRefuser {
 public:
  WindowRefuser()
      : library_(::LoadLibraryW(
            native::Wide(harness::ExecutableFolder() + u"\\tolvaren_refuse_window.dll"))) {
    if (library_ == nullptr) return;
    const auto hook = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void (*)()>(::GetProcAddress(library_, "RefuseWatchWindow")));
    if (hook != nullptr) hook_ = ::SetWindowsHookExW(WH_CBT, hook, library_, 0);
  }
  ~WindowRefuser() {
    if (hook_ != nullptr) ::UnhookWindowsHookEx(hook_);
    if (library_ != nullptr) ::FreeLibrary(library_);
  }
  WindowRefuser(const WindowRefuser&) = delete;
  WindowRefuser& operator=(const WindowRefuser&) = delete;
  bool ok() const { return hook_ != nullptr; }

 private:
  HMODULE library_;
  HHOOK hook_ = nullptr;
};

// A watch whose window cannot be created did not watch: it ends at once with
// exit code 1, runs no list and shows no box of its own.
TEST(WatchWin32, WatchWhoseWindowCannotBeCreatedEndsWithOne) {
  WindowRefuser refuser;
  ASSERT_TRUE(refuser.ok());
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    WatchFixture watch(u"w", u"refused-window");
    watch.WriteDwordWatch(u"change", u"infinite");
    ChildProcess run;
    ASSERT_TRUE(watch.Start(&run, debug ? u"-debug=TRUE" : u""));
    std::vector<Box> boxes;
    EXPECT_EQ(run.WaitForExitRecordingBoxes(kPatience, &boxes), std::optional<DWORD>(1));
    EXPECT_EQ(watch.RanLists(), u"");
    // Under "-debug=TRUE" only the box naming the INI file, before the watch.
    ASSERT_EQ(boxes.size(), debug ? 1u : 0u);
    if (debug) {
      EXPECT_EQ(boxes[0].text.rfind(u"INIファイル(", 0), 0u) << Utf8(boxes[0].text);
    }
  }
}

TEST(WatchWin32, ShowTaskMakesTheWindowVisible) {
  for (const bool show : {false, true}) {
    WatchFixture watch(u"showtask");
    watch.WriteDwordWatch(u"change", u"infinite");
    ChildProcess run;
    ASSERT_TRUE(watch.StartWaiting(&run, show ? u"-showtask=TRUE" : u""));
    HWND window = harness::FindWatchWindow(watch.section());
    // The window is shown right after it is created.
    bool visible = false;
    for (int i = 0; i < 200 && !(visible = ::IsWindowVisible(window)) && show; ++i) ::Sleep(10);
    EXPECT_EQ(visible, show);
    ::SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_NORMAL, kPatience, nullptr);
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  }
}

// A trigger that holds right after the watch started stops the watch while
// its window may not exist yet: no window may be left, and the run ends at
// once after its list.
TEST(WatchWin32, EarlyTriggerLeavesNoWindowBehind) {
  for (int round = 0; round < 10; ++round) {
    WatchFixture watch(u"early");
    watch.WriteIni(u"checkType=change\r\npolling=1\r\ntriggerKeyName=" + watch.Trigger() +
                   u"\r\ntriggerKeyState=exists\r\n");
    ChildProcess run;
    ASSERT_TRUE(watch.Start(&run));
    ::Sleep(static_cast<DWORD>(round * 15));
    ASSERT_TRUE(watch.key().SetDword(u"Trigger", 1));
    const ULONGLONG set = ::GetTickCount64();
    ASSERT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0)) << "round " << round;
    EXPECT_LT(::GetTickCount64() - set, 4000u) << "round " << round;
    // The watch either saw the value absent at start and waited, or saw it
    // already there: change then runs onUnmatch.
    const std::u16string ran = watch.RanLists();
    EXPECT_TRUE(ran == u"exec" || ran == u"onUnmatch") << Utf8(ran);
    EXPECT_EQ(harness::FindWatchWindow(watch.section()), nullptr);
  }
}

}  // namespace
}  // namespace tolvaren
