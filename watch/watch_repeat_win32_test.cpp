// Watches that repeat ("repeat=TRUE"), run whole under Windows (or Wine):
// each fire runs exec and the watch goes on, with its window there, until it
// is stopped or times out. What each did is read from the run's log.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "tests/watch_harness.h"
#include "tests/win32_harness.h"
#include "watch/watcher.h"

namespace tolvaren {
namespace {

using harness::Box;
using harness::ChildProcess;
using harness::Utf16;
using harness::Utf8;

constexpr DWORD kPatience = 30000;

// One repeating section in a folder of its own, its trigger a DWORD that
// holds at 1, its log in the folder. Its exec is "nothing", or with
// `execSleep` set, the recorder as a sync command: its record "exec", its
// stamp "exec-start" (written as it starts), and a pause of that many
// milliseconds.
class RepeatFixture {
 public:
  RepeatFixture(const std::u16string& stem, const std::u16string& entries,
                std::optional<int> execSleep = std::nullopt)
      : program_(folder_.CopyProgram()), key_(stem), section_(harness::UniqueName(stem)) {
    const std::u16string exec =
        execSleep ? u"sync " + harness::RecorderPath() + u"|out=" + Record(u"exec") + u" stamp=" +
                        Record(u"exec-start") + u" sleep=" + Utf16(std::to_string(*execSleep))
                  : u"nothing";
    const std::u16string text =
        u"[" + section_ + u"]\r\ncheckType=both\r\nrepeat=TRUE\r\ntriggerKeyName=" +
        key_.ValuePath(u"Trigger") +
        u"\r\ntriggerKeyState=exists\r\ntriggerKeyType=DWORD\r\ntriggerKeyValue=1\r\n" + entries +
        u"exec=" + exec + u"\r\nonTimeout=sync " + harness::RecorderPath() + u"|out=" +
        Record(u"onTimeout") + u"\r\n";
    EXPECT_TRUE(folder_.Write(u"tolvaren.ini", Utf8(text)));
    EXPECT_TRUE(key_.SetDword(u"Trigger", 0));
  }

  const std::u16string& section() const { return section_; }
  bool Set(DWORD value) const { return key_.SetDword(u"Trigger", value); }
  std::u16string Record(const std::u16string& name) const { return folder_.File(name + u".txt"); }
  bool Exists(const std::u16string& name) const {
    return ::GetFileAttributesW(native::Wide(Record(name))) != INVALID_FILE_ATTRIBUTES;
  }

  bool Start(ChildProcess* run, const std::u16string& options = u"") const {
    return run->Start(program_, options + (options.empty() ? u"" : u" ") + u"-section=" + section_);
  }
  // Started, its window up, its first wait begun (the log says so).
  bool StartWaiting(ChildProcess* run) const {
    return Start(run, u"\"-log=" + LogPath() + u"\"") &&
           harness::WaitForWatchWindow(section_, kPatience) != nullptr &&
           harness::WaitForWaitStart(LogPath(), kPatience);
  }
  std::optional<DWORD> RunMode(const std::u16string& mode) const {
    ChildProcess run;
    if (!Start(&run, u"-execmode=" + mode)) return std::nullopt;
    return run.WaitForExit(kPatience);
  }

  std::u16string LogPath() const { return folder_.File(u"run.log"); }
  // The log's lines of this section, each with its time of day in
  // milliseconds, and its text after "[section] ".
  struct Line {
    long milliseconds;
    std::u16string text;
  };
  std::vector<Line> LogLines() const {
    std::vector<Line> lines;
    const std::string log = harness::WaitForFile(LogPath(), 0).value_or("");
    const std::string mark = "[" + Utf8(section_) + "] ";
    for (std::size_t begin = log.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; begin < log.size();) {
      std::size_t end = log.find("\r\n", begin);
      if (end == std::string::npos) end = log.size();
      const std::size_t at = log.find(mark, begin);
      if (at != std::string::npos && at < end && at - begin > 23) {
        // "YYYY-MM-DDTHH:MM:SS.mmm..."
        const std::string stamp = log.substr(begin, 23);
        const long ms = std::atol(stamp.substr(11, 2).c_str()) * 3600000L +
                        std::atol(stamp.substr(14, 2).c_str()) * 60000L +
                        std::atol(stamp.substr(17, 2).c_str()) * 1000L +
                        std::atol(stamp.substr(20, 3).c_str());
        lines.push_back({ms, Utf16(log.substr(at + mark.size(), end - at - mark.size()))});
      }
      begin = end + 2;
    }
    return lines;
  }
  std::vector<Line> LinesStarting(const std::u16string& head) const {
    std::vector<Line> found;
    for (const Line& line : LogLines()) {
      if (line.text.compare(0, head.size(), head) == 0) found.push_back(line);
    }
    return found;
  }
  // The texts of the last two lines.
  std::vector<std::u16string> LastLines() const {
    const std::vector<Line> lines = LogLines();
    std::vector<std::u16string> last;
    for (std::size_t i = lines.size() < 2 ? 0 : lines.size() - 2; i < lines.size(); ++i) {
      last.push_back(lines[i].text);
    }
    return last;
  }
  int Fires() const { return static_cast<int>(LinesStarting(u"発火 ").size()); }
  // Waits until the log holds `count` lines that start with `head`.
  bool WaitForLines(const std::u16string& head, std::size_t count) const {
    const ULONGLONG deadline = ::GetTickCount64() + kPatience;
    do {
      if (LinesStarting(head).size() >= count) return true;
      ::Sleep(5);
    } while (::GetTickCount64() < deadline);
    return false;
  }

 private:
  harness::TempFolder folder_;
  std::u16string program_;
  harness::ScratchKey key_;
  std::u16string section_;
};

// Fires, re-arms and fires again on a new edge; a value written again as it
// was, or one that stays, fires nothing; a stop ends it with exit code 0 and
// no list.
TEST(RepeatWin32, FiresOnEachNewEdgeOnly) {
  RepeatFixture watch(u"repeat", u"timeout=infinite\r\n");
  ChildProcess run;
  ASSERT_TRUE(watch.StartWaiting(&run));
  ASSERT_TRUE(watch.Set(1));
  ASSERT_TRUE(watch.WaitForLines(u"発火 1回目", 1));
  ASSERT_TRUE(watch.Set(1));
  EXPECT_FALSE(run.WaitForExit(1000));
  EXPECT_EQ(watch.Fires(), 1) << "a value that stays fired again";
  ASSERT_TRUE(watch.Set(0));
  ASSERT_TRUE(watch.WaitForLines(u"再監視: ", 1));
  ASSERT_TRUE(watch.Set(1));
  ASSERT_TRUE(watch.WaitForLines(u"発火 2回目", 1));
  EXPECT_NE(harness::FindWatchWindow(watch.section()), nullptr);
  EXPECT_EQ(watch.RunMode(u"CLOSE"), std::optional<DWORD>(1));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(watch.Fires(), 2);
  EXPECT_EQ(watch.LinesStarting(u"実行リスト exec ").size(), 2u);
  EXPECT_EQ(watch.LastLines(), (std::vector<std::u16string>{u"実行リストなし", u"終了コード 0"}));
  EXPECT_FALSE(watch.Exists(u"onTimeout"));
}

// A value that flips a thousand times a second for five seconds fires at
// most once per polling period: between two fires lies at least one.
TEST(RepeatWin32, AFlappingValueFiresAtMostOncePerPollingPeriod) {
  constexpr long kPolling = 100;
  RepeatFixture watch(u"flap", u"timeout=infinite\r\npolling=100\r\n");
  ChildProcess run;
  ASSERT_TRUE(watch.StartWaiting(&run));
  const ULONGLONG start = ::GetTickCount64();
  std::thread flipper([&watch, start] {
    DWORD value = 0;
    int flips = 0;
    while (::GetTickCount64() - start < 5000) {
      value ^= 1;
      watch.Set(value);
      // A thousand a second: each millisecond's flip, caught up when late.
      if (++flips > static_cast<int>(::GetTickCount64() - start)) ::Sleep(1);
    }
    watch.Set(0);
  });
  flipper.join();
  EXPECT_EQ(watch.RunMode(u"CLOSE"), std::optional<DWORD>(1));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  const std::vector<RepeatFixture::Line> fires = watch.LinesStarting(u"発火 ");
  EXPECT_GE(fires.size(), 2u);
  EXPECT_LE(fires.size(), static_cast<std::size_t>(5000 / kPolling + 1));
  for (std::size_t i = 1; i < fires.size(); ++i) {
    EXPECT_GE(fires[i].milliseconds - fires[i - 1].milliseconds, kPolling)
        << "fires " << i << " and " << i + 1;
  }
}

// The timeout starts afresh after each fire and then ends the watch with
// onTimeout; it does not run out while a list runs.
TEST(RepeatWin32, TheTimeoutRestartsAfterAFireAndEndsTheWatch) {
  RepeatFixture watch(u"timeout", u"timeout=3000\r\n", 4000);
  ChildProcess run;
  const ULONGLONG start = ::GetTickCount64();
  ASSERT_TRUE(watch.StartWaiting(&run));
  while (::GetTickCount64() - start < 1500) ::Sleep(20);
  ASSERT_TRUE(watch.Set(1));
  ASSERT_TRUE(harness::WaitForFile(watch.Record(u"exec"), kPatience));
  const ULONGLONG listEnd = ::GetTickCount64();
  // The first timeout (at 3 s) fell while the list ran: the watch is there.
  EXPECT_NE(harness::FindWatchWindow(watch.section()), nullptr);
  EXPECT_FALSE(watch.Exists(u"onTimeout"));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_GE(::GetTickCount64() - listEnd, 3000u - 200u);
  EXPECT_TRUE(watch.Exists(u"onTimeout"));
  EXPECT_EQ(watch.Fires(), 1);
  const std::vector<RepeatFixture::Line> end = watch.LinesStarting(u"待機終了: ");
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].text, u"待機終了: タイムアウト");
}

enum class Stop { kToggle, kClose, kExitQuestion };

// Stops the watch `run` of `watch` as `stop` says: TOGGLE and CLOSE runs end
// with 1; the exit question is answered OK.
void StopWatch(const RepeatFixture& watch, ChildProcess* run, Stop stop) {
  switch (stop) {
    case Stop::kToggle:
      EXPECT_EQ(watch.RunMode(u"TOGGLE"), std::optional<DWORD>(1));
      return;
    case Stop::kClose:
      EXPECT_EQ(watch.RunMode(u"CLOSE"), std::optional<DWORD>(1));
      return;
    case Stop::kExitQuestion: {
      HWND window = harness::FindWatchWindow(watch.section());
      ASSERT_NE(window, nullptr);
      ASSERT_TRUE(::PostMessageW(window, WM_WATCH_NOTIFY, 0, WM_LBUTTONUP));
      const std::optional<Box> box = run->WaitForBox(kPatience);
      ASSERT_TRUE(box);
      EXPECT_EQ(box->text, u"[" + watch.section() + u"]\n終了しますか？");
      ASSERT_TRUE(harness::PressButton(*box, IDOK));
      return;
    }
  }
}

// TOGGLE, CLOSE and the exit question stop a repeating watch while it waits
// between fires, and while its sync list runs: then the list runs to its
// end, the watch ends with it, and no other list runs. Exit code 0.
TEST(RepeatWin32, StopsDuringAWaitAndDuringASyncList) {
  struct Case {
    const char* name;
    Stop stop;
    bool duringList;
  };
  const Case cases[] = {
      {"TOGGLE in the wait", Stop::kToggle, false},
      {"CLOSE in the wait", Stop::kClose, false},
      {"the exit question in the wait", Stop::kExitQuestion, false},
      {"TOGGLE in the list", Stop::kToggle, true},
      {"CLOSE in the list", Stop::kClose, true},
      {"the exit question in the list", Stop::kExitQuestion, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RepeatFixture watch(u"stop", u"timeout=infinite\r\n", c.duringList ? 4000 : 0);
    ChildProcess run;
    ASSERT_TRUE(watch.StartWaiting(&run));
    ASSERT_TRUE(watch.Set(1));
    if (c.duringList) {
      ASSERT_TRUE(harness::WaitForFile(watch.Record(u"exec-start"), kPatience));
      // The window stays while the list runs.
      EXPECT_NE(harness::FindWatchWindow(watch.section()), nullptr);
    } else {
      ASSERT_TRUE(harness::WaitForFile(watch.Record(u"exec"), kPatience));
      ASSERT_TRUE(watch.Set(0));
      ASSERT_TRUE(watch.WaitForLines(u"再監視: ", 1));
    }
    StopWatch(watch, &run, c.stop);
    if (c.duringList) {
      EXPECT_FALSE(watch.Exists(u"exec")) << "the stop came after the list";
    }
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
    EXPECT_TRUE(watch.Exists(u"exec"));
    EXPECT_EQ(watch.Fires(), 1);
    EXPECT_EQ(watch.LastLines(), (std::vector<std::u16string>{u"実行リストなし", u"終了コード 0"}));
    EXPECT_EQ(harness::FindWatchWindow(watch.section()), nullptr);
  }
}

// A trigger that holds at the start runs exec at once, then the watch opens
// its window and waits for a new edge.
TEST(RepeatWin32, HoldingAtTheStartRunsExecThenWatches) {
  RepeatFixture watch(u"atonce", u"timeout=infinite\r\n");
  ASSERT_TRUE(watch.Set(1));
  ChildProcess run;
  ASSERT_TRUE(watch.StartWaiting(&run));
  EXPECT_EQ(watch.Fires(), 1);
  ASSERT_TRUE(watch.Set(0));
  ASSERT_TRUE(watch.WaitForLines(u"再監視: ", 1));
  ASSERT_TRUE(watch.Set(1));
  ASSERT_TRUE(watch.WaitForLines(u"発火 2回目", 1));
  EXPECT_EQ(watch.RunMode(u"TOGGLE"), std::optional<DWORD>(1));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace tolvaren
