// The section's lock and the guard against two watches of one section, with
// real runs of tolvaren.exe under Windows (or Wine): a lock held by another
// program, a run whose box waits for a person, and two watches whose windows
// come in either order. Every section is the test's own; every run logs to one
// file, whose lines tell which process did what.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instances/section_lock.h"
#include "platform/win32.h"
#include "tests/watch_harness.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

using harness::Box;
using harness::ChildProcess;
using harness::TempFolder;
using harness::Utf16;
using harness::Utf8;

constexpr DWORD kPatience = 30000;
// Longer than a run waits for the lock, and than the start of a watch waits
// for its window, with room to spare.
constexpr DWORD kLockPatience = kSectionLockPatience + kPatience;

struct LogLine {
  DWORD processId = 0;
  std::u16string text;
};

// One section in a folder of its own: a watch that waits for the DWORD T to
// be 1 and then runs the recorder once; every run logs to run.log there.
class Section {
 public:
  explicit Section(const std::u16string& stem, const std::u16string& head = u"")
      : program_(folder_.CopyProgram()), key_(stem), section_(head + harness::UniqueName(stem)) {
    const std::u16string ini =
        u"[" + section_ + u"]\r\ncheckType=change\r\ntriggerKeyName=" + key_.ValuePath(u"T") +
        u"\r\ntriggerKeyState=exists\r\ntriggerKeyType=DWORD\r\ntriggerKeyValue=1\r\n"
        u"exec=sync " +
        harness::RecorderPath() + u"|out=" + folder_.File(u"exec.txt") + u"\r\n";
    EXPECT_TRUE(folder_.Write(u"tolvaren.ini", Utf8(ini)));
  }
  const std::u16string& name() const { return section_; }
  std::u16string title() const { return u"[" + section_ + u"]"; }
  bool Start(ChildProcess* run, const std::u16string& options) const {
    return run->Start(program_, u"-log=run.log " + options + u" -section=" + section_);
  }
  bool Fire() const { return key_.SetDword(u"T", 1); }

  std::vector<LogLine> Log() const {
    std::vector<LogLine> lines;
    const std::optional<std::string> bytes = harness::WaitForFile(folder_.File(u"run.log"), 0);
    if (!bytes) return lines;
    std::size_t at = 0;
    while (at < bytes->size()) {
      std::size_t end = bytes->find("\r\n", at);
      if (end == std::string::npos) end = bytes->size();
      const std::string line = bytes->substr(at, end - at);
      at = end + 2;
      // time, process id, "[section]", text
      const std::size_t time = line.find(' ');
      const std::size_t id = line.find(' ', time + 1);
      const std::size_t section = line.find("] ", id + 1);
      if (time == std::string::npos || id == std::string::npos || section == std::string::npos) {
        continue;
      }
      lines.push_back(LogLine{static_cast<DWORD>(std::stoul(line.substr(time + 1, id - time - 1))),
                              Utf16(line.substr(section + 2))});
    }
    return lines;
  }
  std::vector<std::u16string> TextsOf(DWORD processId) const {
    std::vector<std::u16string> texts;
    for (const LogLine& line : Log()) {
      if (line.processId == processId) texts.push_back(line.text);
    }
    return texts;
  }
  bool Logged(DWORD processId, const std::u16string& text) const {
    const std::vector<std::u16string> texts = TextsOf(processId);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // Waits for a line of the process's that begins with `head`.
  bool WaitForLine(DWORD processId, const std::u16string& head, DWORD milliseconds) const {
    const ULONGLONG deadline = ::GetTickCount64() + milliseconds;
    do {
      for (const std::u16string& text : TextsOf(processId)) {
        if (text.rfind(head, 0) == 0) return true;
      }
      ::Sleep(10);
    } while (::GetTickCount64() < deadline);
    return false;
  }
  // How many times any run of this section ran its exec list.
  int ExecRuns() const {
    int runs = 0;
    for (const LogLine& line : Log()) runs += line.text == u"実行リスト exec 1件" ? 1 : 0;
    return runs;
  }

 private:
  TempFolder folder_;
  std::u16string program_;
  harness::ScratchKey key_;
  std::u16string section_;
};

// The section's lock, held by this test as another program could.
class HeldLock {
 public:
  explicit HeldLock(const Section& section)
      : mutex_(::CreateMutexW(nullptr, FALSE, native::Wide(SectionLockName(section.title())))) {
    // A watch that has just started may still hold it for a moment.
    held_ = mutex_.IsValid() && ::WaitForSingleObject(mutex_.Get(), kPatience) == WAIT_OBJECT_0;
  }
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return held_; }
  void Release() {
    if (held_) ::ReleaseMutex(mutex_.Get());
    held_ = false;
  }

 private:
  native::ScopedHandle mutex_;
  bool held_ = false;
};

using Runs = std::vector<std::unique_ptr<ChildProcess>>;

Runs StartRuns(const Section& section, int count, const std::u16string& options) {
  Runs runs;
  for (int i = 0; i < count; ++i) {
    runs.push_back(std::make_unique<ChildProcess>());
    EXPECT_TRUE(section.Start(runs.back().get(), options));
  }
  return runs;
}

int Alive(const Runs& runs) {
  int alive = 0;
  for (const auto& run : runs) alive += run->WaitForExit(0) ? 0 : 1;
  return alive;
}

// Waits until each run has ended or has become a watch (besides `others`
// watches of the section that are not among the runs).
bool Settled(const Section& section, const Runs& runs, int others, DWORD milliseconds) {
  const ULONGLONG deadline = ::GetTickCount64() + milliseconds;
  do {
    if (harness::CountWatchWindows(section.name()) == Alive(runs) + others) return true;
    ::Sleep(20);
  } while (::GetTickCount64() < deadline);
  return false;
}

// The process whose watch window this is.
DWORD WatchProcess(const Section& section) {
  DWORD processId = 0;
  ::GetWindowThreadProcessId(harness::FindWatchWindow(section.name()), &processId);
  return processId;
}

std::u16string LockTimedOut(const Section& section) {
  return u"セクションのロック " + SectionLockName(section.title()) + u" を" +
         Utf16(std::to_string(kSectionLockPatience)) + u"ミリ秒待っても得られない";
}

constexpr char16_t kDeclined[] = u"セクションのロックを得られないため監視を開始しない";

// Runs that waited in vain for a lock another program holds start no watch,
// each saying why and ending with 1; runs that find a watch still close or
// reset it. Once the lock is free, one watch starts and its exec list runs
// once.
TEST(SectionLockWin32, RunsThatCannotTakeTheLockStartNoWatch) {
  const Section idle(u"held-open");
  const Section running(u"held-close");
  ChildProcess watch;
  ASSERT_TRUE(running.Start(&watch, u"-execmode=OPEN"));
  ASSERT_NE(harness::WaitForWatchWindow(running.name(), kPatience), nullptr);

  HeldLock idleLock(idle);
  HeldLock runningLock(running);
  ASSERT_TRUE(idleLock.held());
  ASSERT_TRUE(runningLock.held());
  Runs opens = StartRuns(idle, 4, u"-execmode=OPEN");
  Runs debugOpen = StartRuns(idle, 1, u"-debug=TRUE -execmode=OPEN");
  ChildProcess closing;
  ASSERT_TRUE(running.Start(&closing, u"-execmode=CLOSE"));

  ASSERT_TRUE(Settled(idle, opens, 0, kLockPatience));
  EXPECT_EQ(harness::CountWatchWindows(idle.name()), 0);
  for (const auto& run : opens) {
    EXPECT_EQ(run->WaitForExit(kPatience), std::optional<DWORD>(1));
    EXPECT_TRUE(idle.Logged(run->id(), LockTimedOut(idle)));
    EXPECT_TRUE(idle.Logged(run->id(), kDeclined));
  }
  // Under "-debug=TRUE" the box says so, after the INI file's.
  std::vector<Box> boxes;
  EXPECT_EQ(debugOpen[0]->WaitForExitRecordingBoxes(kLockPatience, &boxes),
            std::optional<DWORD>(1));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text.rfind(u"INIファイル(", 0), 0u);
  EXPECT_EQ(boxes[1].text, kDeclined);
  EXPECT_EQ(boxes[1].caption, u"Tolvaren " + idle.title());
  // The watch it found is closed all the same.
  EXPECT_EQ(closing.WaitForExit(kLockPatience), std::optional<DWORD>(1));
  EXPECT_TRUE(running.Logged(closing.id(), LockTimedOut(running)));
  EXPECT_EQ(watch.WaitForExit(kPatience), std::optional<DWORD>(0));

  idleLock.Release();
  ChildProcess later;
  ASSERT_TRUE(idle.Start(&later, u"-execmode=OPEN"));
  ASSERT_NE(harness::WaitForWatchWindow(idle.name(), kPatience), nullptr);
  ASSERT_TRUE(idle.Fire());
  EXPECT_EQ(later.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(idle.ExecRuns(), 1);
}

// A box that waits for a person holds up no other run: a CLOSE started while
// an OPEN run's "already running" box waits closes the watch at once, and
// OPEN runs started while a watch's first box waits find that watch.
TEST(SectionLockWin32, ABoxThatWaitsHoldsUpNoOtherRun) {
  {
    const Section section(u"box-close");
    ChildProcess watch;
    ASSERT_TRUE(section.Start(&watch, u"-execmode=OPEN"));
    ASSERT_NE(harness::WaitForWatchWindow(section.name(), kPatience), nullptr);
    ChildProcess asking;
    ASSERT_TRUE(section.Start(&asking, u"-debug=TRUE -execmode=OPEN"));
    const std::optional<Box> box = asking.WaitForBox(kPatience);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, u"すでに起動しているため何もしない");
    ChildProcess closing;
    ASSERT_TRUE(section.Start(&closing, u"-execmode=CLOSE"));
    // Far less than the lock's patience: the run never waited for it.
    EXPECT_EQ(closing.WaitForExit(kSectionLockPatience / 2), std::optional<DWORD>(1));
    EXPECT_EQ(watch.WaitForExit(kPatience), std::optional<DWORD>(0));
    ASSERT_TRUE(harness::PressButton(*box, IDOK));
    EXPECT_EQ(asking.WaitForExit(kPatience), std::optional<DWORD>(1));
  }
  {
    const Section section(u"box-open");
    ChildProcess first;
    ASSERT_TRUE(section.Start(&first, u"-debug=TRUE -execmode=OPEN"));
    const std::optional<Box> box = first.WaitForBox(kPatience);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text.rfind(u"INIファイル(", 0), 0u);
    Runs opens = StartRuns(section, 4, u"-execmode=OPEN");
    ASSERT_TRUE(Settled(section, opens, 1, kLockPatience));
    EXPECT_EQ(Alive(opens), 0);
    EXPECT_EQ(harness::CountWatchWindows(section.name()), 1);
    EXPECT_EQ(WatchProcess(section), first.id());
    for (const auto& run : opens) {
      EXPECT_EQ(run->WaitForExit(kPatience), std::optional<DWORD>(1));
      EXPECT_FALSE(section.Logged(run->id(), LockTimedOut(section)));
    }
    ASSERT_TRUE(harness::PressButton(*box, IDOK));
    ASSERT_TRUE(section.WaitForLine(first.id(), u"待機開始", kPatience));
    ASSERT_TRUE(section.Fire());
    std::vector<Box> more;
    EXPECT_EQ(first.WaitForExitRecordingBoxes(kPatience, &more), std::optional<DWORD>(0));
    EXPECT_EQ(section.ExecRuns(), 1);
  }
}

// Holds up, in every process of the desktop, the creation of the watch
// windows of sections beginning with "delayed-window" in the processes
// started while an event is named (a global CBT hook; see
// tests/refuse_window_win32.cpp).
class WindowDelayer {
 public:
  WindowDelayer()
      : library_(::LoadLibraryW(
            native::Wide(harness::ExecutableFolder() + u"\\tolvaren_refuse_window.dll"))) {
    if (library_ == nullptr) return;
    const auto hook = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void (*)()>(::GetProcAddress(library_, "DelayWatchWindow")));
    if (hook != nullptr) hook_ = ::SetWindowsHookExW(WH_CBT, hook, library_, 0);
  }
  ~WindowDelayer() {
    if (hook_ != nullptr) ::UnhookWindowsHookEx(hook_);
    if (library_ != nullptr) ::FreeLibrary(library_);
  }
  WindowDelayer(const WindowDelayer&) = delete;
  WindowDelayer& operator=(const WindowDelayer&) = delete;
  bool ok() const { return hook_ != nullptr; }

 private:
  HMODULE library_;
  HHOOK hook_ = nullptr;
};

// An event that lets one run's watch window be created.
class WindowRelease {
 public:
  WindowRelease()
      : name_(u"Local\\" + harness::UniqueName(u"TolvarenWindowRelease") +
              Utf16(std::to_string(Count()++))),
        event_(::CreateEventW(nullptr, TRUE, FALSE, native::Wide(name_))) {}
  // Starts the run with its window held up until Set.
  bool Start(const Section& section, ChildProcess* run) const {
    ::SetEnvironmentVariableW(L"TOLVAREN_TEST_DELAY_WINDOW", native::Wide(name_));
    const bool started = section.Start(run, u"-execmode=OPEN");
    ::SetEnvironmentVariableW(L"TOLVAREN_TEST_DELAY_WINDOW", nullptr);
    return started;
  }
  void Set() const { ::SetEvent(event_.Get()); }

 private:
  static int& Count() {
    static int count = 0;
    return count;
  }
  std::u16string name_;
  native::ScopedHandle event_;
};

// Waits until the run that holds the section's lock has let go of it.
bool WaitUntilTheLockIsFree(const Section& section) {
  native::ScopedHandle mutex(
      ::CreateMutexW(nullptr, FALSE, native::Wide(SectionLockName(section.title()))));
  const DWORD waited = ::WaitForSingleObject(mutex.Get(), kLockPatience);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return false;
  ::ReleaseMutex(mutex.Get());
  return true;
}

std::u16string DuplicateLine(const char16_t* format, DWORD processId) {
  std::u16string text = format;
  text.replace(text.find(u"%s"), 2, Utf16(std::to_string(processId)));
  return text;
}

constexpr char16_t kYields[] =
    u"同じセクションの監視がプロセス %s にもある: こちらが後に起動したため終了する";
constexpr char16_t kAsked[] =
    u"同じセクションの監視がプロセス %s にもある: あちらが後に起動したため確認を求めた";

// Two watches of one section made to exist at once: the first run's window
// is held up past the time its start waits for it, so the lock is let go and
// a second run starts a watch as well. Whichever window comes second, the
// later run gives way, with a line naming the earlier one, runs no list and
// ends with 1; the earlier watch goes on, and its exec list runs once.
TEST(SectionLockWin32, OfTwoWatchesOfASectionTheLaterGivesWay) {
  const WindowDelayer delayer;
  ASSERT_TRUE(delayer.ok());
  for (const bool earlierWindowFirst : {false, true}) {
    SCOPED_TRACE(earlierWindowFirst ? "the earlier run's window first" : "the later's first");
    const Section section(u"dup", u"delayed-window");
    const WindowRelease earlierWindow;
    const WindowRelease laterWindow;
    ChildProcess earlier;
    ASSERT_TRUE(earlierWindow.Start(section, &earlier));
    // It holds the lock from before its first test of the trigger.
    ASSERT_TRUE(section.WaitForLine(earlier.id(), u"trigger: ", kPatience));
    ASSERT_TRUE(WaitUntilTheLockIsFree(section));
    ChildProcess later;
    if (earlierWindowFirst) {
      ASSERT_TRUE(laterWindow.Start(section, &later));
      ASSERT_TRUE(section.WaitForLine(later.id(), u"trigger: ", kPatience));
      earlierWindow.Set();
      ASSERT_NE(harness::WaitForWatchWindow(section.name(), kPatience), nullptr);
      laterWindow.Set();
    } else {
      ASSERT_TRUE(section.Start(&later, u"-execmode=OPEN"));
      ASSERT_NE(harness::WaitForWatchWindow(section.name(), kPatience), nullptr);
      earlierWindow.Set();
    }
    EXPECT_EQ(later.WaitForExit(kPatience), std::optional<DWORD>(1));
    EXPECT_TRUE(section.Logged(later.id(), DuplicateLine(kYields, earlier.id())));
    EXPECT_EQ(section.Logged(earlier.id(), DuplicateLine(kAsked, later.id())), !earlierWindowFirst);
    EXPECT_EQ(harness::CountWatchWindows(section.name()), 1);
    EXPECT_EQ(WatchProcess(section), earlier.id());
    ASSERT_TRUE(section.WaitForLine(earlier.id(), u"待機開始", kPatience));
    ASSERT_TRUE(section.Fire());
    EXPECT_EQ(earlier.WaitForExit(kPatience), std::optional<DWORD>(0));
    EXPECT_EQ(section.ExecRuns(), 1);
  }
}

}  // namespace
}  // namespace tolvaren
