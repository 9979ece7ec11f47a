#include "text/run_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/constants.h"
#include "tests/fake_platform.h"
#include "text/messages.h"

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
       "c\xE2\x90\x8D\r\n"},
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
  // The events kept go in one write, then one write a line, each on a
  // handle of its own, closed at once.
  EXPECT_EQ(platform.fileWrites, 2);
  EXPECT_EQ(platform.closedHandles.size(), 2u);
}

// A held log keeps its lines, each with its own time, and writes them in
// one go once released; the end of the run releases them too.
TEST(RunLogTest, AHeldLogWritesItsLinesOnceReleased) {
  FakePlatform platform;
  RunLog log;
  log.SetSection(u"[wlan]");
  log.SetFile(kLog);
  log.Hold();
  platform.localTime.second = 1;
  log.Write(u"first");
  platform.localTime.second = 2;
  log.Write(u"second");
  EXPECT_EQ(std::count(platform.calls.begin(), platform.calls.end(), "OpenFileForAppend"), 0);
  EXPECT_TRUE(platform.waits.empty());  // not even the turn is asked for
  log.Release();
  platform.localTime.second = 3;
  log.Write(u"third");
  EXPECT_EQ(platform.FileContents(kLog),
            "2026-12-24T05:01:01.123+09:00 4711 [wlan] first\r\n"
            "2026-12-24T05:01:02.123+09:00 4711 [wlan] second\r\n"
            "2026-12-24T05:01:03.123+09:00 4711 [wlan] third\r\n");
  EXPECT_EQ(platform.fileWrites, 2);

  log.Hold();
  log.Write(u"fourth");
  log.Flush();
  EXPECT_NE(platform.FileContents(kLog).find(" fourth\r\n"), std::string::npos);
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

// Nothing inside the section or the text can end the line, for any reader,
// or steer a terminal.
TEST(RunLogTest, ControlsAndLineBreaksAreWrittenVisibly) {
  struct Case {
    char16_t unit;
    std::string written;
  };
  const Case cases[] = {
      {u'\0', "\xE2\x90\x80"},    {u'\x01', "\xE2\x90\x81"}, {u'\t', "\t"},
      {u'\n', "\xE2\x86\xB5"},    {u'\x0B', "\xE2\x90\x8B"}, {u'\x0C', "\xE2\x90\x8C"},
      {u'\r', "\xE2\x90\x8D"},    {u'\x1B', "\xE2\x90\x9B"}, {u'\x1C', "\xE2\x90\x9C"},
      {u'\x1F', "\xE2\x90\x9F"},  {u'\x7F', "\xE2\x90\xA1"}, {u'\x85', "<U+0085>"},
      {u'\u2028', "<U+2028>"},    {u'\u2029', "<U+2029>"},   {u'\x80', "\xC2\x80"},
      {u'\u2400', "\xE2\x90\x80"}, {u' ', " "},
  };
  const LocalTime time{2026, 6, 1, 0, 0, 0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.unit));
    const std::u16string text = std::u16string(u"a") + c.unit + u"b";
    EXPECT_EQ(FormatLogLine(time, 7, u"[" + text + u"]", text),
              "2026-06-01T00:00:00.000+00:00 7 [a" + c.written + "b] a" + c.written + "b\r\n");
  }
}

// A whole line, time and section included, holds at most kLogLineLimit
// characters (UTF-16 code units): a longer one keeps its start, never half
// of a surrogate pair, and ends with "…(n)", n the characters cut.
TEST(RunLogTest, LongLinesAreCut) {
  const LocalTime time{2026, 6, 1, 0, 0, 0, 0, 0};
  const std::string head = "2026-06-01T00:00:00.000+00:00 7 [s] ";  // 36 characters
  const std::size_t room = kLogLineLimit - head.size();
  struct Case {
    const char* name;
    std::u16string text;
    std::string line;  // without its line end
  };
  std::string forms;
  for (int i = 0; i < 1018; ++i) forms += "<U+2028>";
  const Case cases[] = {
      {"at the limit", std::u16string(room, u'x'), head + std::string(room, 'x')},
      {"one over it", std::u16string(room + 1, u'x'),
       head + std::string(room - 4, 'x') + "\xE2\x80\xA6(5)"},
      {"a thousand over it", std::u16string(room + 1000, u'x'),
       head + std::string(room - 7, 'x') + "\xE2\x80\xA6(1007)"},
      {"1.1 MB", std::u16string(1100000, u'x'),
       head + std::string(room - 10, 'x') + "\xE2\x80\xA6(1091854)"},
      {"a pair after the cut", std::u16string(room - 8, u'x') + u"\U0001F600\U0001F600xxxxx",
       head + std::string(room - 8, 'x') + "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xE2\x80\xA6(5)"},
      {"a pair at the cut", std::u16string(room - 7, u'x') + u"\U0001F600\U0001F600xxxxx",
       head + std::string(room - 7, 'x') + "\xF0\x9F\x98\x80\xE2\x80\xA6(7)"},
      {"visible forms count as written", std::u16string(room, u'\u2028'),
       head + forms + "<U+2" + "\xE2\x80\xA6(57100)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = FormatLogLine(time, 7, u"[s]", c.text);
    ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
    const std::string body = line.substr(0, line.size() - 2);
    EXPECT_TRUE(body == c.line) << body.substr(body.size() - 30);
  }
}

// Lines of a run with its turn free are written as they come, each in its
// turn, which they take without waiting.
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
    platform.waitResults = {win::kWaitObject0, win::kWaitAbandoned};
    log.Write(u"a");
    log.Write(u"b");
    EXPECT_EQ(platform.waits, (std::vector<std::pair<Handle, std::uint32_t>>(
                                  2, std::make_pair(mutex, std::uint32_t{0}))));
    EXPECT_EQ(platform.releasedMutexes, (std::vector<Handle>{mutex, mutex}));
    EXPECT_EQ(platform.fileWrites, 2);
    EXPECT_TRUE(platform.threads.empty());
    // A copy, as a watcher thread keeps, writes through the same turn.
    const RunLog copy = log;
    copy.Write(u"c");
    EXPECT_EQ(platform.mutexes.size(), 1u);
    EXPECT_EQ(platform.fileWrites, 3);
    platform.closedHandles.clear();
  }
  EXPECT_EQ(platform.closedHandles, std::vector<Handle>{platform.mutexes[0].first});
  // A mutex that cannot be made costs only the turns.
  platform.failCreateMutex = true;
  RunLog log;
  log.SetFile(kLog);
  log.Write(u"d");
  EXPECT_EQ(platform.fileWrites, 4);
}

// A line whose turn is not free at once does not wait: a thread of the log
// waits for it, then writes it and every line the run wrote meanwhile, in
// order. The run waits at most kLogTurnPatience in all: after a wait that
// timed out, no line waits again.
TEST(RunLogTest, ABusyTurnIsWaitedForByAThreadWithinTheRunsPatience) {
  FakePlatform platform;
  RunLog log;
  log.SetSection(u"[wlan]");
  log.SetFile(kLog);
  const Handle mutex = platform.mutexes[0].first;
  const auto lines = [&](std::initializer_list<const char*> texts) {
    std::string all;
    for (const char* text : texts) {
      all += std::string("2026-12-24T05:01:02.123+09:00 4711 [wlan] ") + text + "\r\n";
    }
    return all;
  };
  // Busy at once: the line is kept, and so is the next, without a wait.
  platform.waitResults = {win::kWaitTimeout};
  log.Write(u"a");
  ASSERT_EQ(platform.threads.size(), 1u);
  log.Write(u"b");
  EXPECT_EQ(platform.waits.size(), 1u);
  EXPECT_EQ(platform.FileContents(kLog), "");
  // The thread's wait: 300 ms until the turn comes.
  platform.waitHandler = [&](Handle handle, std::uint32_t milliseconds) {
    if (handle == mutex && milliseconds > 0) platform.tickCount += 300;
    return win::kWaitObject0;
  };
  RunLog::WriterMain(platform.threads[0].parameter);
  EXPECT_EQ(platform.waits.back(), std::make_pair(mutex, kLogTurnPatience));
  EXPECT_EQ(platform.FileContents(kLog), lines({"a", "b"}));
  EXPECT_EQ(platform.releasedMutexes, std::vector<Handle>{mutex});
  ASSERT_EQ(platform.events.size(), 1u);
  EXPECT_EQ(platform.setEvents, std::vector<Handle>{platform.events[0]});  // idle again
  // Free again: written at once.
  platform.waitHandler = nullptr;
  log.Write(u"c");
  EXPECT_EQ(platform.FileContents(kLog), lines({"a", "b", "c"}));
  // Busy once more: the next thread waits what is left, 200 ms, in vain.
  platform.waitResults = {win::kWaitTimeout, win::kWaitTimeout};
  log.Write(u"d");
  ASSERT_EQ(platform.threads.size(), 2u);
  RunLog::WriterMain(platform.threads[1].parameter);
  EXPECT_EQ(platform.waits.back(), std::make_pair(mutex, std::uint32_t{200}));
  EXPECT_EQ(platform.FileContents(kLog), lines({"a", "b", "c", "d"}));  // without the turn
  // From now on no line waits, nor takes the turn.
  const std::size_t waits = platform.waits.size();
  log.Write(u"e");
  EXPECT_EQ(platform.waits.size(), waits);
  EXPECT_EQ(platform.threads.size(), 2u);
  EXPECT_EQ(platform.FileContents(kLog), lines({"a", "b", "c", "d", "e"}));
}

// The end of a run waits for the lines a thread still writes, at most
// kLogFlushPatience; a run whose lines are all written does not wait.
TEST(RunLogTest, TheEndOfARunWaitsForTheLinesKept) {
  FakePlatform platform;
  {
    RunLog log;
    log.SetFile(kLog);
    log.Write(u"a");
    log.Flush();
    EXPECT_EQ(platform.waits.size(), 1u);  // the turn's
    platform.waitResults = {win::kWaitTimeout};
    log.Write(u"b");
    ASSERT_EQ(platform.threads.size(), 1u);
  }
  ASSERT_EQ(platform.events.size(), 1u);
  EXPECT_EQ(platform.waits.back(), std::make_pair(platform.events[0], kLogFlushPatience));
  RunLog::WriterMain(platform.threads[0].parameter);  // the thread ends; nothing stays behind
  EXPECT_NE(platform.FileContents(kLog).find(" b\r\n"), std::string::npos);
}

// One writer at a time: a file another writer has open is tried again by a
// thread, every kLogBusyRetry, within the run's patience for it; past that,
// the lines are dropped.
TEST(RunLogTest, AFileAnotherWriterHasOpenIsTriedAgain) {
  FakePlatform platform;
  RunLog log;
  log.SetFile(kLog);
  platform.busyOpens[kLog] = 3;
  log.Write(u"a");
  ASSERT_EQ(platform.threads.size(), 1u);
  EXPECT_EQ(platform.FileContents(kLog), "");
  RunLog::WriterMain(platform.threads[0].parameter);
  EXPECT_EQ(platform.sleeps, (std::vector<std::uint32_t>{kLogBusyRetry, kLogBusyRetry}));
  EXPECT_NE(platform.FileContents(kLog).find(" a\r\n"), std::string::npos);
  platform.busyOpens[kLog] = 1000;
  log.Write(u"b");
  ASSERT_EQ(platform.threads.size(), 2u);
  RunLog::WriterMain(platform.threads[1].parameter);
  EXPECT_EQ(platform.sleeps.size(), kLogBusyPatience / kLogBusyRetry);
  EXPECT_EQ(platform.FileContents(kLog).find(" b\r\n"), std::string::npos);
  platform.busyOpens.clear();
  log.Write(u"c");
  EXPECT_NE(platform.FileContents(kLog).find(" c\r\n"), std::string::npos);
}

// A log that cannot be renamed to .old is tried once by a run; it then takes
// lines until one takes it past kLogFullBytes, then one line that says it is
// full, then nothing from any run.
TEST(RunLogTest, ALogThatCannotRollOverStopsOnceFull) {
  FakePlatform platform;
  platform.unrenamablePaths.insert(kLog);
  const std::string line = "2026-12-24T05:01:02.123+09:00 4711 [wlan] a\r\n";  // 45 bytes
  platform.SetFile(kLog, std::string(kLogFullBytes - 50, 'x'));
  {
    RunLog log;
    log.SetSection(u"[wlan]");
    log.SetFile(kLog);
    for (int i = 0; i < 4; ++i) log.Write(u"a");
  }
  int renames = 0;
  for (const std::string& call : platform.calls) renames += call == "MoveFileExW" ? 1 : 0;
  EXPECT_EQ(renames, 1);
  const std::string full = ToUtf8(u"2026-12-24T05:01:02.123+09:00 4711 [wlan] ") +
                           ToUtf8(messages::kLogFull) + "\r\n";
  const std::string expected = std::string(kLogFullBytes - 50, 'x') + line + line + full;
  EXPECT_EQ(platform.FileContents(kLog), expected);
  RunLog next;
  next.SetFile(kLog);
  next.Write(u"a");
  EXPECT_EQ(platform.FileContents(kLog), expected);
}

}  // namespace
}  // namespace tolvaren
