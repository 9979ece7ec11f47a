// LIST sees every watch of the machine, so these tests share the CLOSEALL
// tests' Wine prefix (or Windows session), where no other test's watch runs.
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

constexpr DWORD kPatience = 30000;

// Watches of the given sections, each with `entries` besides its trigger,
// waiting for a trigger that never comes unless the test sets it; closed at
// the end, each checked to end as a watch does.
class Watches {
 public:
  explicit Watches(const std::vector<std::u16string>& sections, const std::u16string& entries = u"")
      : program_(folder_.CopyProgram()), key_(u"list") {
    std::u16string ini;
    for (const std::u16string& section : sections) {
      ini += u"[" + section + u"]\r\ncheckType=change\r\ntriggerKeyName=" + key_.ValuePath(u"T") +
             u"\r\ntriggerKeyState=exists\r\n" + entries;
    }
    EXPECT_TRUE(folder_.Write(u"tolvaren.ini", harness::Utf8(ini)));
  }
  ~Watches() {
    ChildProcess closeAll;
    EXPECT_TRUE(closeAll.Start(program_, u"-execmode=CLOSEALL"));
    EXPECT_EQ(closeAll.WaitForExit(kPatience), std::optional<DWORD>(1));
    for (const auto& run : runs_) EXPECT_EQ(run->WaitForExit(kPatience), std::optional<DWORD>(0));
  }
  Watches(const Watches&) = delete;
  Watches& operator=(const Watches&) = delete;

  const std::u16string& program() const { return program_; }
  const harness::ScratchKey& key() const { return key_; }
  std::u16string LogPath() const { return folder_.File(u"run.log"); }
  // A watch of the section, once its window is there (the count of windows
  // of that section has grown).
  bool Start(const std::u16string& section, const std::u16string& options = u"") {
    const int before = harness::CountWatchWindows(section);
    runs_.push_back(std::make_unique<ChildProcess>());
    if (!runs_.back()->Start(program_,
                             options + (options.empty() ? u"" : u" ") + u"-section=" + section)) {
      return false;
    }
    return WaitForWindows(section, before + 1);
  }
  bool AllRunning() const {
    for (const auto& run : runs_) {
      if (run->WaitForExit(0)) return false;
    }
    return true;
  }

  static bool WaitForWindows(const std::u16string& section, int count) {
    const ULONGLONG deadline = ::GetTickCount64() + kPatience;
    while (harness::CountWatchWindows(section) < count) {
      if (::GetTickCount64() > deadline) return false;
      ::Sleep(10);
    }
    return true;
  }

 private:
  harness::TempFolder folder_;
  std::u16string program_;
  harness::ScratchKey key_;
  std::vector<std::unique_ptr<ChildProcess>> runs_;
};

struct Listed {
  std::optional<DWORD> exitCode;
  std::optional<harness::Box> box;  // the only one
};

// A LIST run to its end, its box answered.
Listed List(const std::u16string& program) {
  const harness::RunOutcome run = harness::RunToEnd(program, u"-execmode=LIST", kPatience);
  Listed listed{run.exitCode, std::nullopt};
  EXPECT_EQ(run.boxes.size(), 1u);
  if (run.boxes.size() == 1) {
    listed.box = run.boxes[0];
    EXPECT_TRUE(listed.box->hasOk);
    EXPECT_FALSE(listed.box->hasCancel);
  }
  return listed;
}

TEST(ListWin32, NoWatch) {
  harness::TempFolder folder;
  const Listed listed = List(folder.CopyProgram());
  ASSERT_TRUE(listed.box);
  EXPECT_EQ(listed.box->text, u"起動中のインスタンスはありません");
  EXPECT_EQ(listed.box->caption, u"Tolvaren []");
  EXPECT_EQ(listed.exitCode, std::optional<DWORD>(1));
}

TEST(ListWin32, OneWatchGoesOnAfterwards) {
  Watches watches({u"wlan"});
  ASSERT_TRUE(watches.Start(u"wlan"));
  const Listed listed = List(watches.program());
  ASSERT_TRUE(listed.box);
  EXPECT_EQ(listed.box->text, u"起動中のインスタンス: 1\n[wlan]");
  EXPECT_EQ(listed.box->caption, u"Tolvaren []");
  EXPECT_EQ(listed.exitCode, std::optional<DWORD>(1));
  EXPECT_TRUE(watches.AllRunning());
  EXPECT_EQ(harness::CountWatchWindows(u"wlan"), 1);
}

// Two windows of one section: a watch, and a window of its class and title
// that another program made after it (a watch looks for such a window only
// as its own comes, and a second run of the section finds the first). Both
// are listed, in ordinal order of their UTF-16 units: "N" (U+004E) before
// "ネ" (U+30CD).
TEST(ListWin32, ThreeWatchesOneSectionTwice) {
  const std::u16string twice = u"ネット";
  Watches watches({twice, u"Net"});
  ASSERT_TRUE(watches.Start(twice));
  harness::TempFolder folder;
  ChildProcess other;  // ended before the watches are closed
  ASSERT_TRUE(other.Start(folder.CopyRecorder(u"other.exe"), u"hang=[" + twice + u"]"));
  ASSERT_TRUE(Watches::WaitForWindows(twice, 2));
  ASSERT_TRUE(watches.Start(u"Net"));

  const Listed listed = List(watches.program());
  ASSERT_TRUE(listed.box);
  EXPECT_EQ(listed.box->text, u"起動中のインスタンス: 3\n[Net]\n[ネット]\n[ネット]");
  EXPECT_EQ(listed.box->caption, u"Tolvaren []");
  EXPECT_EQ(listed.exitCode, std::optional<DWORD>(1));
  EXPECT_TRUE(watches.AllRunning());
  EXPECT_EQ(harness::CountWatchWindows(twice), 2);
}

// A window of the watch class that never answers is listed like any other,
// and costs the run nothing: titles are read without a message to it, so the
// run takes less than one bounded send to such a window would (3 s).
TEST(ListWin32, AWindowThatDoesNotAnswerIsListedAtOnce) {
  harness::TempFolder folder;
  ChildProcess hung;
  ASSERT_TRUE(hung.Start(folder.CopyRecorder(u"hung.exe"), u"hang=[hung]"));
  ASSERT_NE(harness::WaitForWatchWindow(u"hung", kPatience), nullptr);
  const std::u16string program = folder.CopyProgram();
  const ULONGLONG start = ::GetTickCount64();
  const Listed listed = List(program);
  EXPECT_LT(::GetTickCount64() - start, 3000u);
  ASSERT_TRUE(listed.box);
  EXPECT_EQ(listed.box->text, u"起動中のインスタンス: 1\n[hung]");
  EXPECT_EQ(listed.exitCode, std::optional<DWORD>(1));
  EXPECT_TRUE(harness::EndProcess(hung.id()));
}

// Waits until the log at `path` holds `text`.
bool WaitForLogText(const std::u16string& path, const std::u16string& text) {
  const std::string wanted = harness::Utf8(text);
  const ULONGLONG deadline = ::GetTickCount64() + kPatience;
  do {
    if (harness::WaitForFile(path, 0).value_or("").find(wanted) != std::string::npos) return true;
    ::Sleep(5);
  } while (::GetTickCount64() < deadline);
  return false;
}

// A watch that repeats keeps its window through each fire: LIST shows it
// between fires as before the first.
TEST(ListWin32, ARepeatingWatchIsListedBetweenFires) {
  Watches watches({u"repeat"}, u"repeat=TRUE\r\nexec=nothing\r\n");
  ASSERT_TRUE(watches.Start(u"repeat", u"\"-log=" + watches.LogPath() + u"\""));
  ASSERT_TRUE(harness::WaitForWaitStart(watches.LogPath(), kPatience));
  ASSERT_TRUE(watches.key().SetDword(u"T", 1));
  ASSERT_TRUE(WaitForLogText(watches.LogPath(), u"] 発火 1回目"));
  ASSERT_TRUE(watches.key().Delete(u"T"));
  ASSERT_TRUE(WaitForLogText(watches.LogPath(), u"] 再監視: "));
  const Listed listed = List(watches.program());
  ASSERT_TRUE(listed.box);
  EXPECT_EQ(listed.box->text, u"起動中のインスタンス: 1\n[repeat]");
  EXPECT_EQ(listed.exitCode, std::optional<DWORD>(1));
  EXPECT_TRUE(watches.AllRunning());
}

}  // namespace
}  // namespace tolvaren
