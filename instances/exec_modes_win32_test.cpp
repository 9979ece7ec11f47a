// Instance control between real runs of tolvaren.exe under Windows (or Wine):
// runs started together, a window of the watcher class that does not answer,
// and sections far longer than a title buffer. Every section is the test's
// own, so other tests' watches are never touched.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/watch_harness.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

using harness::ChildProcess;
using harness::TempFolder;
using harness::Utf8;

constexpr DWORD kPatience = 30000;
// A control run that meets a window that does not answer waits for it a few
// seconds, never for ever.
constexpr DWORD kBoundedRun = 15000;

// One section in a folder of its own; the watch waits for a trigger that
// never comes, with the given timeout.
class Section {
 public:
  explicit Section(std::u16string section, const std::u16string& timeout = u"infinite")
      : program_(folder_.CopyProgram()), key_(u"modes"), section_(std::move(section)) {
    const std::u16string ini = u"[" + section_ + u"]\r\ncheckType=change\r\npolling=1\r\n" +
                               u"triggerKeyName=" + key_.ValuePath(u"T") +
                               u"\r\ntriggerKeyState=exists\r\ntimeout=" + timeout + u"\r\n";
    EXPECT_TRUE(folder_.Write(u"tolvaren.ini", Utf8(ini)));
  }
  const std::u16string& name() const { return section_; }
  bool Start(ChildProcess* run, const std::u16string& mode) const {
    return run->Start(program_, u"-execmode=" + mode + u" -section=" + section_);
  }
  std::optional<DWORD> Run(const std::u16string& mode, DWORD milliseconds = kPatience) const {
    ChildProcess run;
    if (!Start(&run, mode)) return std::nullopt;
    return run.WaitForExit(milliseconds);
  }

 private:
  TempFolder folder_;
  std::u16string program_;
  harness::ScratchKey key_;
  std::u16string section_;
};

// Runs started in one go; the runs still alive are ended when it goes.
using Runs = std::vector<std::unique_ptr<ChildProcess>>;
Runs StartTogether(const Section& section, const std::vector<std::u16string>& modes) {
  Runs runs;
  for (const std::u16string& mode : modes) {
    runs.push_back(std::make_unique<ChildProcess>());
    EXPECT_TRUE(section.Start(runs.back().get(), mode));
  }
  return runs;
}

int Alive(const Runs& runs) {
  int alive = 0;
  for (const auto& run : runs) alive += run->WaitForExit(0) ? 0 : 1;
  return alive;
}

// Every run is either over or a watch with its window.
bool Settled(const Section& section, const Runs& runs) {
  const ULONGLONG deadline = ::GetTickCount64() + kPatience;
  while (::GetTickCount64() < deadline) {
    const int windows = harness::CountWatchWindows(section.name());
    if (Alive(runs) == windows) return true;
    ::Sleep(20);
  }
  return false;
}

// Closes what is left and checks that every run ends, with a run's exit code.
void CloseAndCheckAllEnd(const Section& section, Runs* runs) {
  const int left = harness::CountWatchWindows(section.name());
  for (int closing = 0; closing < left; ++closing) {
    EXPECT_EQ(section.Run(u"CLOSE"), std::optional<DWORD>(1));
  }
  for (const auto& run : *runs) {
    const std::optional<DWORD> code = run->WaitForExit(kPatience);
    ASSERT_TRUE(code) << "a run is left";
    EXPECT_LE(*code, 1u);
  }
  EXPECT_EQ(harness::CountWatchWindows(section.name()), 0);
}

TEST(ExecModesWin32, OpenRunsStartedTogetherMakeOneWatch) {
  const Section section(harness::UniqueName(u"together-open"));
  Runs runs = StartTogether(section, std::vector<std::u16string>(16, u"OPEN"));
  ASSERT_TRUE(Settled(section, runs));
  EXPECT_EQ(harness::CountWatchWindows(section.name()), 1);
  EXPECT_EQ(Alive(runs), 1);
  CloseAndCheckAllEnd(section, &runs);
}

TEST(ExecModesWin32, ToggleRunsStartedTogetherLeaveAtMostOne) {
  const Section section(harness::UniqueName(u"together-toggle"));
  Runs runs = StartTogether(section, std::vector<std::u16string>(20, u"TOGGLE"));
  ASSERT_TRUE(Settled(section, runs));
  EXPECT_LE(harness::CountWatchWindows(section.name()), 1);
  CloseAndCheckAllEnd(section, &runs);
}

// A window of the watcher class that never answers, made by another program.
class HungWindow {
 public:
  explicit HungWindow(const std::u16string& section) {
    const std::u16string recorder = folder_.CopyRecorder(u"hung.exe");
    EXPECT_TRUE(process_.Start(recorder, u"hang=[" + section + u"]"));
    EXPECT_NE(harness::WaitForWatchWindow(section, kPatience), nullptr);
  }
  ~HungWindow() { EXPECT_TRUE(harness::EndProcess(process_.id())); }
  HungWindow(const HungWindow&) = delete;
  HungWindow& operator=(const HungWindow&) = delete;

 private:
  TempFolder folder_;
  ChildProcess process_;
};

TEST(ExecModesWin32, AWindowThatDoesNotAnswerHoldsNoControlRun) {
  const Section section(harness::UniqueName(u"hung"));
  const HungWindow hung(section.name());
  for (const std::u16string mode : {u"TOGGLE", u"CLOSE", u"RESET", u"OPENRESET"}) {
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_EQ(section.Run(mode, kBoundedRun), std::optional<DWORD>(1)) << Utf8(mode);
    EXPECT_LT(::GetTickCount64() - start, kBoundedRun) << Utf8(mode);
  }
}

// Sections far beyond a 255-character title buffer: unique at both ends, so
// that the closing modes can only ever match this test's watch.
std::u16string LongSection() {
  const std::u16string unique = harness::UniqueName(u"long");
  return unique + std::u16string(30000 - 2 * unique.size(), u'L') + unique;
}

TEST(ExecModesWin32, LongSectionsAreToggledAndClosedByPart) {
  const Section section(LongSection());
  const std::u16string& name = section.name();
  const std::u16string head = name.substr(0, 400);
  const std::u16string tail = name.substr(name.size() - 400);
  struct Case {
    std::u16string mode;
    std::u16string section;  // of the closing run
  };
  const Case cases[] = {
      {u"TOGGLE", name},
      {u"CLOSEPREFIX", head},
      {u"CLOSEINFIX", head.substr(1)},
      {u"CLOSEPOSTFIX", tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.mode));
    ChildProcess watch;
    ASSERT_TRUE(section.Start(&watch, u"TOGGLE"));
    ASSERT_NE(harness::WaitForWatchWindow(name, kPatience), nullptr);
    ChildProcess closing;
    ASSERT_TRUE(
        closing.Start(harness::ProgramPath(), u"-execmode=" + c.mode + u" -section=" + c.section));
    EXPECT_EQ(closing.WaitForExit(kPatience), std::optional<DWORD>(1));
    EXPECT_EQ(watch.WaitForExit(kPatience), std::optional<DWORD>(0));
    EXPECT_EQ(harness::CountWatchWindows(name), 0);
  }
}

TEST(ExecModesWin32, LongSectionsAreReset) {
  // The timer's resolution is a second: each check leaves it that much room.
  constexpr ULONGLONG kTimeout = 6000;
  const Section section(LongSection(), u"6000");
  ChildProcess watch;
  const ULONGLONG start = ::GetTickCount64();
  ASSERT_TRUE(section.Start(&watch, u"OPENRESET"));
  ASSERT_NE(harness::WaitForWatchWindow(section.name(), kPatience), nullptr);
  while (::GetTickCount64() - start < 2000) ::Sleep(20);
  EXPECT_EQ(section.Run(u"RESET"), std::optional<DWORD>(1));
  ASSERT_LT(::GetTickCount64() - start, 3000u);
  while (::GetTickCount64() - start < kTimeout + 1000) ::Sleep(20);
  ASSERT_FALSE(watch.WaitForExit(0)) << "RESET did not restart the timeout";
  // OPENRESET while it runs resets it again and starts no second watch.
  EXPECT_EQ(section.Run(u"OPENRESET"), std::optional<DWORD>(1));
  const ULONGLONG openResetAt = ::GetTickCount64();
  EXPECT_EQ(harness::CountWatchWindows(section.name()), 1);
  EXPECT_EQ(watch.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_GE(::GetTickCount64() - openResetAt, kTimeout - 100);
}

}  // namespace
}  // namespace tolvaren
