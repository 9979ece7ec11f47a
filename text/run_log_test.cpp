#include "text/run_log.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/constants.h"
#include "tests/fake_platform.h"

namespace tolvaren {
namespace {

constexpr char16_t kLog[] = u"C:\\Programs\\Tolvaren\\watch.log";

TEST(RunLogTest, LineFormat) {
  struct Case {
    const char* name;
    LocalTime time;
    std::u16string_view text;
    std::string line;
  };
  const Case cases[] = {
      {"east of Greenwich",
       {2026, 12, 24, 5, 1, 2, 123, 540},
       u"開始",
       "2026-12-24T05:01:02.123+09:00 4711 [wlan] \xE9\x96\x8B\xE5\xA7\x8B\r\n"},
      {"west, with half hours",
       {2027, 1, 2, 23, 59, 59, 7, -210},
       u"x",
       "2027-01-02T23:59:59.007-03:30 4711 [wlan] x\r\n"},
      {"at Greenwich",
       {2026, 6, 1, 0, 0, 0, 0, 0},
       u"",
       "2026-06-01T00:00:00.000+00:00 4711 [wlan] \r\n"},
      {"line feeds and NULs stay inside the line",
       {2026, 6, 1, 0, 0, 0, 0, 0},
       std::u16string_view(u"a\nb\0c\r", 6),
       "2026-06-01T00:00:00.000+00:00 4711 [wlan] a\xE2\x86\xB5"
       "b\xE2\x90\x80"
       "c\r\r\n"},
      {"a pair and a lone surrogate",
       {2026, 6, 1, 0, 0, 0, 0, 0},
       u"\U0001F600\xD800",
       "2026-06-01T00:00:00.000+00:00 4711 [wlan] \xF0\x9F\x98\x80\xEF\xBF\xBD\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatLogLine(c.time, 4711, u"[wlan]", c.text), c.line);
  }
}

TEST(RunLogTest, EventsBeforeTheFileIsKnownComeFirstWithTheirOwnTimes) {
  FakePlatform platform;
  RunLog log;
  platform.localTime.second = 1;
  log.Write(u"first");
  platform.localTime.second = 2;
  log.Write(u"second");
  EXPECT_EQ(platform.fileWrites, 0);
  log.SetSection(u"[wlan]");
  log.SetFile(kLog);
  platform.localTime.second = 3;
  log.Write(u"third");
  EXPECT_EQ(platform.FileContents(kLog),
            "2026-12-24T05:01:01.123+09:00 4711 [wlan] first\r\n"
            "2026-12-24T05:01:02.123+09:00 4711 [wlan] second\r\n"
            "2026-12-24T05:01:03.123+09:00 4711 [wlan] third\r\n");
  // One write a line, each on a handle of its own, closed at once.
  EXPECT_EQ(platform.fileWrites, 3);
  EXPECT_EQ(platform.closedHandles.size(), 3u);
}

TEST(RunLogTest, ARunWithoutALogDropsWhatItKept) {
  FakePlatform platform;
  RunLog log;
  EXPECT_TRUE(log.accepting());
  for (int i = 0; i < 1000; ++i) log.Write(u"kept");  // bounded meanwhile
  log.SetFile(u"");
  EXPECT_FALSE(log.accepting());
  log.Write(u"nowhere");
  EXPECT_EQ(platform.fileWrites, 0);
  EXPECT_EQ(platform.calls.size(), static_cast<std::size_t>(kLogPendingLimit));  // times only
}

TEST(RunLogTest, ALargeFileIsRenamedToOldFirst) {
  FakePlatform platform;
  const std::u16string old = std::u16string(kLog) + u".old";
  platform.SetFile(old, "older\r\n");
  platform.SetFile(kLog, std::string(kLogRolloverBytes, 'x'));  // not over the limit
  RunLog log;
  log.SetSection(u"[wlan]");
  log.SetFile(kLog);
  log.Write(u"a");
  EXPECT_EQ(platform.FileContents(old), "older\r\n");
  log.Write(u"b");  // now over it
  EXPECT_EQ(platform.FileContents(old).size(), kLogRolloverBytes + 45);
  EXPECT_EQ(platform.FileContents(kLog), "2026-12-24T05:01:02.123+09:00 4711 [wlan] b\r\n");
}

TEST(RunLogTest, ALogThatCannotBeWrittenIsPassedOver) {
  FakePlatform platform;
  platform.unwritablePaths.insert(kLog);
  RunLog log;
  log.SetFile(kLog);
  log.Write(u"a");
  EXPECT_FALSE(platform.HasFile(kLog));
  platform.unwritablePaths.clear();
  platform.failWrites = true;
  log.Write(u"b");
  EXPECT_EQ(platform.FileContents(kLog), "");
  EXPECT_EQ(platform.closedHandles.size(), 1u);
}

// The runs logging to one file take turns through a mutex named after it:
// each line waits a bounded time for it and gives it back, and a line whose
// turn does not come is written all the same.
TEST(RunLogTest, LinesTakeTurnsAtTheFile) {
  EXPECT_EQ(LogTurnName(u"C:\\Logs\\Watch.log"), LogTurnName(u"c:\\logs\\WATCH.LOG"));
  EXPECT_NE(LogTurnName(u"C:\\Logs\\a.log"), LogTurnName(u"C:\\Logs\\b.log"));
  EXPECT_EQ(LogTurnName(u"C:\\Logs\\a.log").substr(0, 19), u"Local\\Tolvaren.log.");
  EXPECT_EQ(LogTurnName(std::u16string(4000, u'x')).size(), 19u + 16u);

  FakePlatform platform;
  {
    RunLog log;
    log.SetSection(u"[wlan]");
    log.SetFile(kLog);
    ASSERT_EQ(platform.mutexes.size(), 1u);
    const Handle mutex = platform.mutexes[0].first;
    EXPECT_EQ(platform.mutexes[0].second, LogTurnName(kLog));
    platform.waitResults = {win::kWaitObject0, win::kWaitAbandoned, win::kWaitTimeout};
    log.Write(u"a");
    log.Write(u"b");
    log.Write(u"c");
    EXPECT_EQ(platform.waits, (std::vector<std::pair<Handle, std::uint32_t>>(
                                  3, std::make_pair(mutex, kLogTurnPatience))));
    EXPECT_EQ(platform.releasedMutexes, (std::vector<Handle>{mutex, mutex}));
    EXPECT_EQ(platform.fileWrites, 3);
    // A copy, as a watcher thread keeps, has a handle of its own.
    const RunLog copy = log;
    ASSERT_EQ(platform.mutexes.size(), 2u);
    EXPECT_EQ(platform.mutexes[1].second, LogTurnName(kLog));
    platform.closedHandles.clear();
  }
  EXPECT_EQ(platform.closedHandles.size(), 2u);  // each handle once
  // A mutex that cannot be made costs only the turns.
  platform.failCreateMutex = true;
  RunLog log;
  log.SetFile(kLog);
  log.Write(u"d");
  EXPECT_EQ(platform.fileWrites, 4);
}

}  // namespace
}  // namespace tolvaren
