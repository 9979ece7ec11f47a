#include "watch/watch_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "instances/section_lock.h"
#include "platform/constants.h"
#include "registry/change_notifier.h"
#include "tests/fake_platform.h"
#include "text/messages.h"
#include "text/run_log.h"
#include "watch/watcher.h"

namespace tolvaren {
namespace {

constexpr char16_t kTriggerPath[] = u"HKEY_CURRENT_USER\\Software\\W\\Trigger";

// What happens at each wait of the polling loop.
enum class AtWait {
  kNothing,
  kTriggerHolds,
  kTriggerFalls,  // the trigger stops holding
  kTimeout,
  kTimeoutWithTriggerHolding,
  kStopped
};

struct Scenario {
  CheckType checkType = CheckType::kBoth;
  bool holdsAtStart = false;
  bool holdsAtFirstReread = false;
  std::vector<AtWait> waits;  // one entry per wait; the loop must not wait more
};

class WatchLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    settings.trigger.keyNameSet = true;
    settings.trigger.keyName = kTriggerPath;
    settings.trigger.keyStateSet = true;
    settings.trigger.keyState = KeyState::kExists;
    settings.trigger.keyTypeSet = true;
    settings.trigger.keyType = KeyType::kDword;
    settings.trigger.keyValueSet = true;
    settings.trigger.keyValue = u"1";
    settings.polling = 75;
    settings.exec = {u"exec.exe"};
    settings.onUnmatch = {u"unmatch.exe"};
    settings.onTimeout = {u"timeout.exe"};
    platform.AddRegistryKey(RegistryRoot::kCurrentUser, u"Software\\W");
  }

  void SetTrigger(bool holds) {
    platform.SetRegistryValue(RegistryRoot::kCurrentUser, u"Software\\W", u"Trigger",
                              win::kRegDword, DwordBytes(holds ? 1 : 0));
  }
  std::vector<std::u16string> Launched() const {
    std::vector<std::u16string> files;
    for (const ShellExecuteInfo& launch : platform.launches) files.push_back(launch.file);
    return files;
  }
  int Count(const std::string& call) const {
    return static_cast<int>(std::count(platform.calls.begin(), platform.calls.end(), call));
  }

  // Runs the watch through the scenario; the trigger becomes true on the
  // registry read that follows a wait marked kTriggerHolds.
  void Run(const Scenario& scenario) {
    settings.checkType = scenario.checkType;
    SetTrigger(scenario.holdsAtStart);
    waitScript = scenario.waits;
    holdsAtFirstReread = scenario.holdsAtFirstReread;
    platform.waitHandler = [this](Handle, std::uint32_t milliseconds) -> std::uint32_t {
      WatchLoopTest& test = *this;
      if (milliseconds == kWatcherEndPatience) {  // the run waits for the thread's end
        ++test.releases;
        return win::kWaitObject0;
      }
      EXPECT_EQ(milliseconds, 75u);
      if (test.waitsSeen >= test.waitScript.size()) {
        ADD_FAILURE() << "waited more often than the scenario allows";
        return win::kWaitObject0;
      }
      switch (test.waitScript[test.waitsSeen++]) {
        case AtWait::kNothing:
          return win::kWaitTimeout;
        case AtWait::kTriggerHolds:
          test.SetTrigger(true);
          return win::kWaitTimeout;
        case AtWait::kTriggerFalls:
          test.SetTrigger(false);
          return win::kWaitTimeout;
        case AtWait::kTimeoutWithTriggerHolding:
          test.SetTrigger(true);
          [[fallthrough]];
        case AtWait::kTimeout:
          test.watcher.timedOut = true;
          return win::kWaitObject0;
        case AtWait::kStopped:
          return win::kWaitObject0;
      }
      return win::kWaitFailed;
    };
    platform.threadHandler = [this](ThreadRoutine, void*) {
      // The immediate re-read after the watcher thread started.
      if (holdsAtFirstReread) SetTrigger(true);
    };
    SectionLock lock;
    watched = RunWatch(settings, true, reporter, &watcher, &lock);
    EXPECT_EQ(waitsSeen, waitScript.size()) << "the loop ended before the scenario did";
  }

  FakePlatform platform;
  WatchSettings settings;
  MessageReporter reporter;
  Watcher watcher;
  std::vector<AtWait> waitScript;
  std::size_t waitsSeen = 0;
  int releases = 0;
  bool holdsAtFirstReread = false;
  bool watched = false;
};

TEST_F(WatchLoopTest, DecisionTable) {
  struct Case {
    const char* name;
    Scenario scenario;
    std::vector<std::u16string> launched;
    bool watched;
  };
  using W = AtWait;
  const Case cases[] = {
      {"current, holds", {CheckType::kCurrent, true, false, {}}, {u"exec.exe"}, false},
      {"current, does not hold", {CheckType::kCurrent, false, false, {}}, {u"unmatch.exe"}, false},
      {"change, holds at once", {CheckType::kChange, true, false, {}}, {u"unmatch.exe"}, false},
      {"both, holds at once", {CheckType::kBoth, true, false, {}}, {u"exec.exe"}, false},
      {"change, holds at the re-read", {CheckType::kChange, false, true, {}}, {u"exec.exe"}, true},
      {"both, holds after polls",
       {CheckType::kBoth, false, false, {W::kNothing, W::kNothing, W::kTriggerHolds}},
       {u"exec.exe"},
       true},
      {"change, times out",
       {CheckType::kChange, false, false, {W::kNothing, W::kTimeout}},
       {u"timeout.exe"},
       true},
      {"timeout wins over a trigger that holds by then",
       {CheckType::kChange, false, false, {W::kTimeoutWithTriggerHolding}},
       {u"timeout.exe"},
       true},
      {"stopped", {CheckType::kBoth, false, false, {W::kNothing, W::kStopped}}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    platform.calls.clear();
    platform.launches.clear();
    platform.threads.clear();
    waitsSeen = 0;
    releases = 0;
    SetUp();
    Run(c.scenario);
    EXPECT_EQ(Launched(), c.launched);
    EXPECT_EQ(platform.threads.size(), c.watched ? 1u : 0u);
    // A watch that waited ends only after its watcher thread, and closes it.
    EXPECT_EQ(releases, c.watched ? 1 : 0);
    EXPECT_EQ(platform.closedHandles.size(), c.watched ? 1u : 0u);
    platform.closedHandles.clear();
    // Every key opened is closed once the watch is over.
    EXPECT_EQ(platform.keyOpens, platform.keyCloses);
  }
}

// A watch that repeats: each wait of the scenario is a poll, and after
// each fire the first wait is the pause of one polling period.
TEST_F(WatchLoopTest, ARepeatingWatchFiresOnEachNewEdge) {
  struct Case {
    const char* name;
    Scenario scenario;
    std::vector<std::u16string> launched;
  };
  using W = AtWait;
  const std::vector<Case> cases = {
      {"fires, re-arms and fires again; a stop in the pause ends it",
       {CheckType::kBoth,
        false,
        false,
        {W::kTriggerHolds, W::kNothing, W::kNothing, W::kTriggerFalls, W::kTriggerHolds,
         W::kStopped}},
       {u"exec.exe", u"exec.exe"}},
      {"a value that stays fires once, then times out",
       {CheckType::kChange,
        false,
        false,
        {W::kTriggerHolds, W::kNothing, W::kNothing, W::kTimeout}},
       {u"exec.exe", u"timeout.exe"}},
      {"a fall in the pause is seen as the pause ends",
       {CheckType::kBoth,
        false,
        false,
        {W::kTriggerHolds, W::kTriggerFalls, W::kTriggerHolds, W::kStopped}},
       {u"exec.exe", u"exec.exe"}},
      {"holding at the start: exec at once, then the pause and a new edge",
       {CheckType::kBoth,
        true,
        false,
        {W::kNothing, W::kTriggerFalls, W::kTriggerHolds, W::kStopped}},
       {u"exec.exe", u"exec.exe"}},
      {"current, holding at the start, goes on watching as well",
       {CheckType::kCurrent, true, false, {W::kNothing, W::kTimeout}},
       {u"exec.exe", u"timeout.exe"}},
      {"current, not holding: onUnmatch ends it",
       {CheckType::kCurrent, false, false, {}},
       {u"unmatch.exe"}},
      {"change, holding at the start: onUnmatch ends it",
       {CheckType::kChange, true, false, {}},
       {u"unmatch.exe"}},
      {"stopped while it waits for the trigger to stop holding",
       {CheckType::kBoth, false, true, {W::kNothing, W::kNothing, W::kStopped}},
       {u"exec.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    platform.calls.clear();
    platform.launches.clear();
    platform.threads.clear();
    platform.closedHandles.clear();
    waitsSeen = 0;
    releases = 0;
    SetUp();
    settings.repeat = true;
    Run(c.scenario);
    EXPECT_EQ(Launched(), c.launched);
    EXPECT_TRUE(watched);
    EXPECT_EQ(platform.keyOpens, platform.keyCloses);
  }
}

TEST_F(WatchLoopTest, EveryPollOpensTheKeyAgain) {
  Run({CheckType::kChange,
       false,
       false,
       {AtWait::kNothing, AtWait::kNothing, AtWait::kTriggerHolds}});
  // The first test, the re-read after the start, and one per wait.
  EXPECT_EQ(Count("RegOpenKeyExW"), 1 + 1 + 3);
  EXPECT_EQ(Count("RegCloseKey"), 1 + 1 + 3);
}

// A long watch whose trigger value keeps changing shape: every key the polls
// open is closed again, at no moment is more than the precondition's and the
// trigger's key open, and the trigger is still seen when it finally holds.
TEST_F(WatchLoopTest, LongWatchClosesEveryKeyItOpens) {
  constexpr int kPolls = 100000;
  settings.checkType = CheckType::kChange;
  settings.precondition.keyNameSet = true;
  settings.precondition.keyName = u"HKEY_CURRENT_USER\\Software\\W\\Pre";
  settings.precondition.keyStateSet = true;
  settings.precondition.keyState = KeyState::kNotExists;
  SetTrigger(false);
  platform.waitHandler = [this](Handle, std::uint32_t milliseconds) -> std::uint32_t {
    auto& test = *this;
    if (milliseconds == kWatcherEndPatience) return win::kWaitObject0;
    FakePlatform& fake = test.platform;
    EXPECT_LE(fake.keyOpens - fake.keyCloses, 2);
    const int poll = static_cast<int>(test.waitsSeen++);
    const std::u16string key = u"Software\\W";
    switch (poll % 5) {
      case 0:
        fake.RemoveRegistryValue(RegistryRoot::kCurrentUser, key, u"Trigger");
        break;
      case 1:
        fake.SetRegistryValue(RegistryRoot::kCurrentUser, key, u"Trigger", win::kRegDword,
                              DwordBytes(1) + std::string(3000, '\0'));
        break;
      case 2:
        fake.SetRegistryValue(RegistryRoot::kCurrentUser, key, u"Trigger", win::kRegSz,
                              Utf16Bytes(u"1"));
        break;
      case 3:
        fake.SetRegistryValue(RegistryRoot::kCurrentUser, key, u"Trigger", win::kRegDword,
                              std::string("\x01", 1));
        break;
      default:
        test.SetTrigger(poll + 1 >= kPolls);
        break;
    }
    fake.calls.clear();  // the record of a hundred thousand polls is not needed
    return win::kWaitTimeout;
  };
  SectionLock lock;
  RunWatch(settings, true, reporter, &watcher, &lock);
  EXPECT_EQ(waitsSeen, static_cast<std::size_t>(kPolls));
  EXPECT_EQ(Launched(), std::vector<std::u16string>{u"exec.exe"});
  EXPECT_EQ(platform.keyOpens, 1 + 1 + 1 + kPolls);  // precondition, first test, re-read, polls
  EXPECT_EQ(platform.keyCloses, platform.keyOpens);
}

TEST_F(WatchLoopTest, FailedThreadStartEndsTheWatchWithoutAList) {
  platform.failCreateThread = true;
  settings.checkType = CheckType::kChange;
  SetTrigger(false);
  platform.waitResults = {win::kWaitFailed};
  SectionLock lock;
  EXPECT_FALSE(RunWatch(settings, true, reporter, &watcher, &lock));
  EXPECT_TRUE(platform.launches.empty());
  EXPECT_TRUE(platform.waits.empty());  // never waits on the missing thread
}

// The watcher thread runs at once and cannot create its window: the watch
// ends at the first wait and runs no list, as one that could not start.
TEST_F(WatchLoopTest, WindowThatCannotBeCreatedEndsTheWatchWithoutAList) {
  platform.RegisterClassW(WindowClass{InstanceHandle{}, WatcherWindowProc, u"Tolvaren"});
  platform.failCreateWindow = true;
  platform.threadHandler = [](ThreadRoutine routine, void* parameter) { routine(parameter); };
  settings.checkType = CheckType::kChange;
  SetTrigger(false);
  SectionLock lock;
  EXPECT_FALSE(RunWatch(settings, true, reporter, &watcher, &lock));
  EXPECT_TRUE(platform.launches.empty());
}

// A run that tried its section's lock in vain runs what its first test
// decides, but starts no watch: its debug box says so, and no list runs.
TEST_F(WatchLoopTest, AMissedLockStartsNoWatch) {
  struct Case {
    CheckType checkType;
    bool holdsAtStart;
    std::vector<std::u16string> launched;
    bool starts;  // would start a watch
  };
  const Case cases[] = {
      {CheckType::kChange, false, {}, true},
      {CheckType::kBoth, false, {}, true},
      {CheckType::kBoth, true, {u"exec.exe"}, false},
      {CheckType::kCurrent, false, {u"unmatch.exe"}, false},
  };
  for (const Case& c : cases) {
    FakePlatform fresh;
    fresh.AddRegistryKey(RegistryRoot::kCurrentUser, u"Software\\W");
    fresh.SetRegistryValue(RegistryRoot::kCurrentUser, u"Software\\W", u"Trigger", win::kRegDword,
                           DwordBytes(c.holdsAtStart ? 1 : 0));
    fresh.waitResults = {win::kWaitTimeout};
    settings.checkType = c.checkType;
    MessageReporter debug(true);
    SectionLock lock;
    ASSERT_FALSE(lock.Acquire(u"[wlan]", kSectionLockPatience));
    EXPECT_EQ(RunWatch(settings, true, debug, &watcher, &lock), !c.starts);
    EXPECT_TRUE(fresh.threads.empty());
    std::vector<std::u16string> files;
    for (const ShellExecuteInfo& launch : fresh.launches) files.push_back(launch.file);
    EXPECT_EQ(files, c.launched);
    std::vector<std::u16string> boxes;
    for (const FakePlatform::ShownBox& box : fresh.boxes) boxes.push_back(box.text);
    if (c.starts) {
      EXPECT_EQ(boxes,
                std::vector<std::u16string>{u"セクションのロックを得られないため監視を開始しない"});
    }
  }
}

// A watch that repeats and holds at the start runs exec as any start does,
// but without the lock opens no window after it.
TEST_F(WatchLoopTest, AMissedLockOpensNoWindowAfterAnExecAtOnce) {
  SetTrigger(true);
  settings.checkType = CheckType::kBoth;
  settings.repeat = true;
  platform.waitResults = {win::kWaitTimeout};
  MessageReporter debug(true);
  SectionLock lock;
  ASSERT_FALSE(lock.Acquire(u"[wlan]", kSectionLockPatience));
  EXPECT_FALSE(RunWatch(settings, true, debug, &watcher, &lock));
  EXPECT_TRUE(platform.threads.empty());
  EXPECT_EQ(Launched(), std::vector<std::u16string>{u"exec.exe"});
  ASSERT_FALSE(platform.boxes.empty());
  EXPECT_EQ(platform.boxes.back().text, u"セクションのロックを得られないため監視を開始しない");
}

// A watch whose window finds an earlier watch of its section gives way
// before it waits: no list runs, whatever the trigger says, and the run did
// not watch.
TEST_F(WatchLoopTest, AWatchThatGivesWayRunsNoList) {
  platform.RegisterClassW(WindowClass{InstanceHandle{}, WatcherWindowProc, u"Tolvaren"});
  platform.AddWindow(u"Tolvaren", u"[wlan]");
  platform.windows.back().processId = 900;
  platform.processCreationTimes = {{900, 50}, {4711, 100}};
  platform.threadHandler = [this](ThreadRoutine routine, void* parameter) {
    routine(parameter);
    SetTrigger(true);  // would be seen by the wait's first read
  };
  watcher.title = u"[wlan]";
  settings.checkType = CheckType::kChange;
  SetTrigger(false);
  SectionLock lock;
  EXPECT_FALSE(RunWatch(settings, true, reporter, &watcher, &lock));
  EXPECT_EQ(watcher.end, WatchEnd::kDuplicate);
  EXPECT_TRUE(platform.launches.empty());
  EXPECT_TRUE(platform.multiWaits.empty());
  EXPECT_EQ(platform.windows.size(), 1u);  // the earlier one's
}

// The section's lock is let go before any list runs, and, for a watch, only
// once the watcher thread has published its window.
TEST_F(WatchLoopTest, SectionLockIsLetGoBeforeAnyListAndOnceTheWindowExists) {
  struct Case {
    const char* name;
    CheckType checkType;
    bool holdsAtStart;
    std::vector<std::u16string> launched;
  };
  const Case cases[] = {
      {"trigger holds at start", CheckType::kBoth, true, {u"exec.exe"}},
      {"current check fails", CheckType::kCurrent, false, {u"unmatch.exe"}},
      {"watch", CheckType::kChange, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform.calls.clear();
    platform.launches.clear();
    platform.waits.clear();
    watcher.title = u"[wlan]";
    platform.RegisterClassW(WindowClass{InstanceHandle{}, WatcherWindowProc, u"Tolvaren"});
    // The fake runs the watcher thread at once; its empty queue ends it.
    platform.threadHandler = [](ThreadRoutine routine, void* parameter) { routine(parameter); };
    settings.checkType = c.checkType;
    SetTrigger(c.holdsAtStart);
    {
      SectionLock lock;
      ASSERT_TRUE(lock.Acquire(u"[wlan]", kSectionLockPatience));
      RunWatch(settings, true, reporter, &watcher, &lock);
      EXPECT_FALSE(lock.held());
    }
    ReleaseWatcher(&watcher, 0);
    EXPECT_EQ(Launched(), c.launched);
    const auto at = [&](const std::string& call) {
      return std::find(platform.calls.begin(), platform.calls.end(), call) - platform.calls.begin();
    };
    EXPECT_EQ(Count("ReleaseMutex"), 1);
    EXPECT_LT(at("ReleaseMutex"), at("ShellExecuteExW"));  // "not found" is the end
    if (c.launched.empty()) {
      EXPECT_LT(at("CreateWindowExW"), at("SetEvent"));
      EXPECT_LT(at("SetEvent"), at("ReleaseMutex"));
      EXPECT_EQ(platform.waits[1], std::make_pair(platform.events.at(0), kWatcherReadyPatience));
    } else {
      EXPECT_EQ(Count("CreateEventW"), 0);
    }
  }
}

// What happens at a wait of a watch that the registry's notifications wake.
enum class Wake {
  kTriggerHolds,         // the trigger's value becomes 1
  kSiblingRewritten,     // another value of the key is written a hundred times
  kPollDue,              // the polling period passes untold
  kHeldBriefly,          // the value is 1 for a moment and 0 again, then the period passes
  kStoppedWhilePending,  // the trigger comes to hold as the watch is stopped
  kTimedOutWhilePending,
  kKeyMade,        // the trigger's key and value are made, two levels below the nearest key
  kOtherValue,     // the trigger's value becomes a number that does not hold
  kLockedKeyMade,  // the trigger's key is made with its value, readable but not to be watched
  kTriggerFalls,   // the trigger's value becomes 0
};

class NotifiedWatchLoopTest : public WatchLoopTest {
 protected:
  void SetUp() override {
    WatchLoopTest::SetUp();
    platform.registryNotifications = true;
    settings.checkType = CheckType::kChange;
  }

  // Runs the watch through `wakes`, one a wait; the loop must not wait more.
  void RunWakes(std::vector<Wake> wakes, bool notify = true) {
    script = std::move(wakes);
    const auto act = [this](std::uint32_t milliseconds) -> std::uint32_t {
      auto& test = *this;
      FakePlatform& fake = test.platform;
      if (test.wakesSeen >= test.script.size()) {
        ADD_FAILURE() << "waited more often than the scenario allows";
        return win::kWaitObject0;
      }
      test.timeouts.push_back(milliseconds);
      switch (test.script[test.wakesSeen++]) {
        case Wake::kTriggerHolds:
          test.SetTrigger(true);
          return win::kWaitObject0 + 1;
        case Wake::kSiblingRewritten:
          for (int i = 0; i < 100; ++i) {
            fake.SetRegistryValue(RegistryRoot::kCurrentUser, u"Software\\W", u"Sibling",
                                  win::kRegDword, DwordBytes(i));
          }
          return win::kWaitObject0 + 1;
        case Wake::kPollDue:
          fake.tickCount += milliseconds;
          return win::kWaitTimeout;
        case Wake::kHeldBriefly:
          test.SetTrigger(true);
          if (!fake.eventsSet.empty()) return win::kWaitObject0 + 1;  // told at once
          test.SetTrigger(false);
          fake.tickCount += milliseconds;
          return win::kWaitTimeout;
        case Wake::kStoppedWhilePending:
          test.SetTrigger(true);
          test.watcher.end = test.endSeen;
          return win::kWaitObject0;
        case Wake::kTimedOutWhilePending:
          test.SetTrigger(true);
          test.watcher.timedOut = true;
          test.watcher.end = test.endSeen;
          return win::kWaitObject0;
        case Wake::kOtherValue:
          fake.SetRegistryValue(RegistryRoot::kCurrentUser, u"Software\\W", u"Trigger",
                                win::kRegDword, DwordBytes(2 + test.wakesSeen));
          return win::kWaitObject0 + 1;
        case Wake::kKeyMade:
          fake.SetRegistryValue(RegistryRoot::kCurrentUser, u"Software\\W", u"Trigger",
                                win::kRegDword, DwordBytes(1));
          return win::kWaitObject0 + 2;
        case Wake::kTriggerFalls:
          test.SetTrigger(false);
          return win::kWaitObject0 + 1;
        case Wake::kLockedKeyMade:
          fake.RefuseNotify(RegistryRoot::kCurrentUser, u"Software\\W");
          test.SetTrigger(false);
          return win::kWaitObject0 + 2;
      }
      return win::kWaitFailed;
    };
    platform.multiWaitHandler = [this, act](const Handle* handles, std::uint32_t count,
                                            std::uint32_t milliseconds) {
      EXPECT_EQ(count, 4u);
      EXPECT_EQ(handles[0], watcher.thread.get());
      const std::uint32_t result = act(milliseconds);
      // What the wait names is what the platform would: the thread first,
      // then a set event.
      if (result != win::kWaitObject0 && result != win::kWaitTimeout) {
        EXPECT_EQ(platform.TakeSetEvent(handles, count), result);
      }
      return result;
    };
    platform.waitHandler = [this, act](Handle handle, std::uint32_t milliseconds) -> std::uint32_t {
      // The run's log takes its turn at the file.
      for (const auto& [mutex, name] : platform.mutexes) {
        if (mutex == handle) return win::kWaitObject0;
      }
      if (milliseconds == kWatcherEndPatience) return win::kWaitObject0;
      const std::uint32_t result = act(milliseconds);
      return result == win::kWaitObject0 ? result : win::kWaitTimeout;
    };
    SectionLock lock;
    RunWatch(settings, notify, reporter, &watcher, &lock);
    EXPECT_EQ(wakesSeen, script.size()) << "the loop ended before the scenario did";
    // Every key and event is let go once the watch is over.
    EXPECT_EQ(platform.keyOpens, platform.keyCloses);
    for (Handle event : platform.events) {
      EXPECT_NE(std::find(platform.closedHandles.begin(), platform.closedHandles.end(), event),
                platform.closedHandles.end());
    }
  }

  std::vector<Wake> script;
  std::size_t wakesSeen = 0;
  std::vector<std::uint32_t> timeouts;
  WatchEnd endSeen = WatchEnd::kNone;  // what the watcher names as its end, at a stop
};

struct NotifiedCase {
  const char* name;
  bool keyAtStart;
  std::vector<Wake> wakes;
  std::vector<std::u16string> launched;
};

class NotifiedDecisionTest : public NotifiedWatchLoopTest,
                             public testing::WithParamInterface<NotifiedCase> {};

TEST_P(NotifiedDecisionTest, RunsTheListTheWakesCallFor) {
  const NotifiedCase& c = GetParam();
  SetTrigger(false);
  if (!c.keyAtStart) platform.RemoveRegistryKey(RegistryRoot::kCurrentUser, u"Software\\W");
  RunWakes(c.wakes);
  EXPECT_EQ(Launched(), c.launched);
}

using W = Wake;
INSTANTIATE_TEST_SUITE_P(
    Wakes, NotifiedDecisionTest,
    testing::Values(
        NotifiedCase{"ToldAtOnce", true, {W::kTriggerHolds}, {u"exec.exe"}},
        NotifiedCase{"AfterOtherWritesAndAPoll",
                     true,
                     {W::kSiblingRewritten, W::kPollDue, W::kTriggerHolds},
                     {u"exec.exe"}},
        NotifiedCase{"AKeyMadeLater", false, {W::kPollDue, W::kKeyMade}, {u"exec.exe"}},
        NotifiedCase{"AMomentOfHoldingIsSeen", true, {W::kHeldBriefly}, {u"exec.exe"}},
        NotifiedCase{
            "StoppedAsItComesToHold", true, {W::kSiblingRewritten, W::kStoppedWhilePending}, {}},
        NotifiedCase{
            "TimedOutAsItComesToHold", true, {W::kTimedOutWhilePending}, {u"timeout.exe"}}),
    [](const testing::TestParamInfo<NotifiedCase>& info) { return std::string(info.param.name); });

TEST_F(NotifiedWatchLoopTest, AWakeReadsOnceThroughTheWatchedKey) {
  SetTrigger(false);
  int readsAtWake = -1;
  int opensAtWake = -1;
  platform.threadHandler = [this, &readsAtWake, &opensAtWake](ThreadRoutine, void*) {
    readsAtWake = Count("RegQueryValueExW");
    opensAtWake = platform.keyOpens;
  };
  RunWakes({Wake::kSiblingRewritten, Wake::kSiblingRewritten, Wake::kTriggerHolds});
  // Before the first wait: the first test, the keys opened for notification
  // (the root, the parent, the key), and the read after arming.
  const int reads = Count("RegQueryValueExW") - readsAtWake;
  EXPECT_EQ(platform.keyOpens - opensAtWake, 1 + 3 + 1);
  // Then one read a wake and no open, however many writes each wake stood for.
  EXPECT_EQ(reads, 1 + 1 + 3);
  EXPECT_EQ(Launched(), std::vector<std::u16string>{u"exec.exe"});
}

// Keys deleted and made again as fast as the walks arm them leave the
// notifier unsettled: the wait then lasts kFollowAgainMilliseconds, not the
// period, and its end follows the keys again, which then tell of the change.
TEST_F(NotifiedWatchLoopTest, KeysThatKeepMovingAreFollowedAgainSoonNotAtThePoll) {
  SetTrigger(false);
  int moves = 0;
  platform.armHandler = [&](const FakePlatform::ArmedNotification& armed) {
    if (armed.subKey != u"Software" || moves >= kFollowRounds) return;
    ++moves;
    platform.RemoveRegistryKey(RegistryRoot::kCurrentUser, u"Software");
    SetTrigger(false);
  };
  RunWakes({Wake::kPollDue, Wake::kTriggerHolds});
  EXPECT_EQ(moves, kFollowRounds);
  EXPECT_EQ(timeouts,
            (std::vector<std::uint32_t>{kFollowAgainMilliseconds, 75 - kFollowAgainMilliseconds}));
  EXPECT_EQ(Launched(), std::vector<std::u16string>{u"exec.exe"});
}

// A wake 30 ms into the period: the wait after it lasts the rest.
TEST_F(NotifiedWatchLoopTest, TheRestOfThePeriodFollowsAWake) {
  SetTrigger(false);
  std::vector<std::uint32_t> waits;
  int wake = 0;
  platform.multiWaitHandler = [&](const Handle* handles, std::uint32_t count,
                                  std::uint32_t milliseconds) -> std::uint32_t {
    waits.push_back(milliseconds);
    switch (wake++) {
      case 0:
        platform.tickCount += 30;
        platform.SetRegistryValue(RegistryRoot::kCurrentUser, u"Software\\W", u"Sibling",
                                  win::kRegDword, DwordBytes(1));
        return platform.TakeSetEvent(handles, count);
      case 1:
        platform.tickCount += milliseconds;
        return win::kWaitTimeout;
      default:
        return win::kWaitObject0;
    }
  };
  SectionLock lock;
  RunWatch(settings, true, reporter, &watcher, &lock);
  EXPECT_EQ(waits, (std::vector<std::uint32_t>{75, 45, 75}));
}

TEST_F(NotifiedWatchLoopTest, WithoutNotifyOrWithoutThePlatformsNotificationsItOnlyPolls) {
  struct Case {
    const char* name;
    bool notify;
    bool platformNotifies;
  };
  const Case cases[] = {{"-notify=FALSE", false, true}, {"a platform without them", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform.calls.clear();
    platform.launches.clear();
    wakesSeen = 0;
    platform.registryNotifications = c.platformNotifies;
    SetTrigger(false);
    // A moment of holding between polls goes unseen, as it always has.
    RunWakes({Wake::kHeldBriefly, Wake::kTriggerHolds}, c.notify);
    EXPECT_EQ(Launched(), std::vector<std::u16string>{u"exec.exe"});
    EXPECT_EQ(Count("WaitForMultipleObjects"), 0);
    EXPECT_EQ(Count("RegOpenKeyForNotifyW"), 0);
    EXPECT_EQ(Count("RegNotifyChangeKeyValue"), 0);
    EXPECT_EQ(Count("CreateEventW"), 0);
  }
}

TEST_F(NotifiedWatchLoopTest, AWaitThatFailsGoesOnPolling) {
  SetTrigger(false);
  platform.multiWaitHandler = [](const Handle*, std::uint32_t, std::uint32_t) {
    return win::kWaitFailed;
  };
  platform.waitResults = {win::kWaitTimeout};
  platform.threadHandler = nullptr;
  int polls = 0;
  platform.waitHandler = [&](Handle, std::uint32_t milliseconds) -> std::uint32_t {
    if (milliseconds == kWatcherEndPatience) return win::kWaitObject0;
    if (++polls == 2) SetTrigger(true);
    return polls < 3 ? win::kWaitTimeout : win::kWaitObject0;
  };
  SectionLock lock;
  RunWatch(settings, true, reporter, &watcher, &lock);
  EXPECT_EQ(Count("WaitForMultipleObjects"), 1);
  EXPECT_EQ(Launched(), std::vector<std::u16string>{u"exec.exe"});
  EXPECT_EQ(platform.keyOpens, platform.keyCloses);
}

class PreconditionTest : public WatchLoopTest {
 protected:
  void SetPrecondition(const std::u16string& path, KeyState state) {
    KeyCondition& precondition = settings.precondition;
    precondition.keyNameSet = true;
    precondition.keyName = path;
    precondition.keyStateSet = true;
    precondition.keyState = state;
  }
};

TEST_F(PreconditionTest, FailingPreconditionRunsOnUnmatchWithoutReadingTheTrigger) {
  SetPrecondition(u"HKEY_CURRENT_USER\\Software\\W\\Missing", KeyState::kExists);
  Run({CheckType::kCurrent, true, false, {}});
  EXPECT_EQ(Launched(), std::vector<std::u16string>{u"unmatch.exe"});
  EXPECT_EQ(Count("RegOpenKeyExW"), 1);
}

TEST_F(PreconditionTest, SamePathIsReadOnceForBoth) {
  SetPrecondition(kTriggerPath, KeyState::kExists);
  Run({CheckType::kCurrent, true, false, {}});
  EXPECT_EQ(Launched(), std::vector<std::u16string>{u"exec.exe"});
  EXPECT_EQ(Count("RegQueryValueExW"), 1);
  EXPECT_EQ(platform.keyOpens, platform.keyCloses);
}

TEST_F(PreconditionTest, PathsDifferingInLetterCaseAreReadSeparately) {
  SetPrecondition(u"HKEY_CURRENT_USER\\Software\\w\\Trigger", KeyState::kNotExists);
  Run({CheckType::kCurrent, true, false, {}});
  EXPECT_EQ(Count("RegOpenKeyExW"), 2);
}

constexpr char16_t kLogPath[] = u"C:\\w.log";
constexpr char16_t kHoldsNot[] =
    u"HKEY_CURRENT_USER\\Software\\W\\Trigger exists DWORD \"1\" = DWORD 4バイト 0 "
    u"(0x00000000) : 不成立";
constexpr char16_t kHolds[] =
    u"HKEY_CURRENT_USER\\Software\\W\\Trigger exists DWORD \"1\" = DWORD 4バイト 1 "
    u"(0x00000001) : 成立";

// The watches of the tables above with the run's log on.
class LoggedWatchTest : public NotifiedWatchLoopTest {
 protected:
  void SetUp() override {
    NotifiedWatchLoopTest::SetUp();
    log.SetSection(u"[w]");
    log.SetFile(kLogPath);
    reporter.SetLog(&log);
    SetTrigger(false);
  }
  std::vector<std::u16string> Lines(const std::u16string& path = kLogPath) {
    return LogTexts(platform, path, u"[w]");
  }

  RunLog log;
};

using Texts = std::vector<std::u16string>;

TEST_F(LoggedWatchTest, AWatchThatFires) {
  RunWakes({Wake::kSiblingRewritten, Wake::kPollDue, Wake::kTriggerHolds});
  EXPECT_EQ(Lines(), (Texts{std::u16string(u"trigger: ") + kHoldsNot,
                            std::u16string(u"trigger(待機開始): ") + kHoldsNot,
                            u"待機開始 polling=75 timeout=infinite 通知=あり",
                            std::u16string(u"trigger(変化): ") + kHolds, u"待機終了: トリガー成立",
                            u"実行リスト exec 1件", u"実行コマンド:\u21B5exec.exe",
                            u"起動 exec.exe: プロセス 6001"}));
}

// A watch that repeats: a line for each fire and each re-arm, and the wait's
// end once it is stopped.
TEST_F(LoggedWatchTest, ARepeatingWatchLogsEachFireAndReArm) {
  settings.repeat = true;
  RunWakes({Wake::kTriggerHolds, Wake::kPollDue, Wake::kTriggerFalls, Wake::kTriggerHolds,
            Wake::kStoppedWhilePending});
  const std::u16string list[] = {u"実行リスト exec 1件", u"実行コマンド:\u21B5exec.exe"};
  EXPECT_EQ(
      Lines(),
      (Texts{std::u16string(u"trigger: ") + kHoldsNot,
             std::u16string(u"trigger(待機開始): ") + kHoldsNot,
             u"待機開始 polling=75 timeout=infinite 通知=あり",
             std::u16string(u"trigger(変化): ") + kHolds, u"発火 1回目", list[0], list[1],
             u"起動 exec.exe: プロセス 6001", std::u16string(u"再監視: ") + kHoldsNot,
             std::u16string(u"trigger(変化): ") + kHolds, u"発火 2回目", list[0], list[1],
             u"起動 exec.exe: プロセス 6002", std::u16string(u"trigger(最後の読み取り): ") + kHolds,
             u"待機終了: 停止", u"実行リストなし"}));
}

// From the test that ends the wait to the launch, no line touches the file:
// the lines follow the launch, in order, with their own times.
TEST_F(LoggedWatchTest, NoLineIsWrittenBetweenTheTriggerAndTheLaunch) {
  RunWakes({Wake::kSiblingRewritten, Wake::kPollDue, Wake::kTriggerHolds});
  const auto launch = std::find(platform.calls.begin(), platform.calls.end(), "ShellExecuteExW");
  ASSERT_NE(launch, platform.calls.end());
  // The three lines of the start, one open each.
  EXPECT_EQ(std::count(platform.calls.begin(), launch, "OpenFileForAppend"), 3);
  EXPECT_EQ(Lines().size(), 8u);
}

// However the wait ends, the log says how, with the trigger's last reading.
TEST_F(LoggedWatchTest, HowTheWaitEnded) {
  struct Case {
    Wake wake;
    WatchEnd end;
    Texts last;  // after the trigger's last reading
  };
  const Case cases[] = {
      {Wake::kTimedOutWhilePending,
       WatchEnd::kTimeout,
       {u"待機終了: タイムアウト", u"実行リスト onTimeout 1件", u"実行コマンド:\u21B5timeout.exe",
        u"起動 timeout.exe: プロセス 6001"}},
      {Wake::kTimedOutWhilePending,
       WatchEnd::kTimerMessage,
       {u"待機終了: タイムアウト (WM_TIMER)", u"実行リスト onTimeout 1件",
        u"実行コマンド:\u21B5timeout.exe", u"起動 timeout.exe: プロセス 6001"}},
      {Wake::kStoppedWhilePending,
       WatchEnd::kSentClose,
       {u"待機終了: 停止 (別のプロセスから送られた WM_CLOSE: 別の実行の CLOSE、TOGGLE など)",
        u"実行リストなし"}},
      {Wake::kStoppedWhilePending,
       WatchEnd::kOtherClose,
       {u"待機終了: 停止 (ほかからの WM_CLOSE)", u"実行リストなし"}},
      {Wake::kStoppedWhilePending,
       WatchEnd::kExitQuestion,
       {u"待機終了: 停止 (通知アイコンの終了確認)", u"実行リストなし"}},
      {Wake::kStoppedWhilePending,
       WatchEnd::kCloseCommand,
       {u"待機終了: 停止 (WM_COMMAND 40000)", u"実行リストなし"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.last[0]));
    const std::u16string path =
        u"C:\\" + messages::FormatDecimal(static_cast<std::int32_t>(c.end)) + u".log";
    log.SetFile(path);  // the lines of this case alone
    wakesSeen = 0;
    platform.processIds.clear();
    SetTrigger(false);
    endSeen = c.end;
    RunWakes({Wake::kPollDue, c.wake}, false);
    Texts expected = {std::u16string(u"trigger: ") + kHoldsNot,
                      std::u16string(u"trigger(待機開始): ") + kHoldsNot,
                      u"待機開始 polling=75 timeout=infinite 通知=なし (-notify=FALSE)",
                      std::u16string(u"trigger(最後の読み取り): ") + kHoldsNot};
    expected.insert(expected.end(), c.last.begin(), c.last.end());
    EXPECT_EQ(Lines(path), expected);
  }
}

// A key of the trigger's path that can be read but not watched: the wait
// polls only, and the log says which key refused and why, at the start of
// the wait or when the watch meets the key.
TEST_F(LoggedWatchTest, AKeyThatRefusesNotificationsIsPolledAndTheLogSaysWhy) {
  platform.errorTexts[5] = u"アクセスが拒否されました。";
  const std::u16string refusal =
      u"通知を受け付けないキー HKEY_CURRENT_USER\\Software\\W: エラー 5 "
      u"(アクセスが拒否されました。)";
  struct Case {
    const char* name;
    bool atStart;
    std::vector<Wake> wakes;
    Texts lines;  // after the first test and its reread
  };
  const Case cases[] = {
      {"at the start",
       true,
       {Wake::kPollDue, Wake::kTriggerHolds},
       {u"待機開始 polling=75 timeout=infinite 通知=なし (" + refusal + u")"}},
      {"during the wait",
       false,
       {Wake::kLockedKeyMade, Wake::kPollDue, Wake::kTriggerHolds},
       {u"待機開始 polling=75 timeout=infinite 通知=あり",
        u"通知停止 (" + refusal + u"): 以後ポーリングのみ"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = c.atStart ? u"C:\\start.log" : u"C:\\during.log";
    log.SetFile(path);
    wakesSeen = 0;
    timeouts.clear();
    platform.processIds.clear();
    platform.launches.clear();
    if (c.atStart) {
      SetTrigger(false);
      platform.RefuseNotify(RegistryRoot::kCurrentUser, u"Software\\W");
    } else {
      platform.RemoveRegistryKey(RegistryRoot::kCurrentUser, u"Software\\W");
    }
    RunWakes(c.wakes);
    const std::u16string first =
        c.atStart ? kHoldsNot
                  : u"HKEY_CURRENT_USER\\Software\\W\\Trigger exists DWORD \"1\" = 値なし : 不成立";
    Texts expected = {u"trigger: " + first, u"trigger(待機開始): " + first};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back(std::u16string(u"trigger(変化): ") + kHolds);
    const Texts lines = Lines(path);
    EXPECT_EQ(Texts(lines.begin(), lines.begin() + std::min(lines.size(), expected.size())),
              expected);
    // Polled only from then on, every period.
    EXPECT_EQ(timeouts.back(), 75u);
    EXPECT_EQ(Launched(), std::vector<std::u16string>{u"exec.exe"});
  }
}

// An idle watch writes nothing: a value that keeps changing without the
// verdict changing costs no line, however many polls see it.
TEST_F(LoggedWatchTest, AnIdleWatchWritesNothing) {
  std::vector<Wake> wakes;
  for (int i = 0; i < 500; ++i) {
    wakes.push_back(Wake::kSiblingRewritten);
    wakes.push_back(Wake::kOtherValue);
    wakes.push_back(Wake::kPollDue);
  }
  wakes.push_back(Wake::kTimedOutWhilePending);
  RunWakes(wakes);
  EXPECT_EQ(Lines().size(), 8u);
  // Three at the start; the rest, from the end of the wait on, in one go
  // after the launch.
  EXPECT_EQ(platform.fileWrites, 4);
}

TEST_F(LoggedWatchTest, APreconditionThatFails) {
  settings.precondition.keyNameSet = true;
  settings.precondition.keyName = u"HKCU\\Software\\W\\Missing";
  settings.precondition.keyStateSet = true;
  settings.precondition.keyState = KeyState::kExists;
  RunWakes({});
  EXPECT_EQ(Lines(), (Texts{u"precond: HKCU\\Software\\W\\Missing exists = 値なし : 不成立",
                            u"実行リスト onUnmatch 1件", u"実行コマンド:\u21B5unmatch.exe",
                            u"起動 unmatch.exe: プロセス 6001"}));
}

// Each list learns why it runs: the section, its own name, and the trigger
// as read when the list was chosen (in onTimeout the last reading, not what
// the value became since; nothing when a precondition failed first).
TEST_F(PreconditionTest, ListsGetTheirSectionNameAndTheTriggerAsRead) {
  struct Case {
    const char* name;
    CheckType checkType;
    bool holdsAtStart;
    AtWait last;  // the wait that ends it, after one that changes nothing; kNothing: none
    std::u16string parameters;
    bool preconditionFails = false;
  };
  const Case cases[] = {
      {"exec at once", CheckType::kCurrent, true, AtWait::kNothing, u"[1] wlan exec"},
      {"onUnmatch at once", CheckType::kCurrent, false, AtWait::kNothing, u"[0] wlan onUnmatch"},
      {"precondition fails", CheckType::kCurrent, true, AtWait::kNothing, u"[] wlan onUnmatch",
       true},
      {"exec after polls", CheckType::kChange, false, AtWait::kTriggerHolds, u"[1] wlan exec"},
      {"onTimeout", CheckType::kChange, false, AtWait::kTimeoutWithTriggerHolding,
       u"[0] wlan onTimeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform.launches.clear();
    waitsSeen = 0;
    settings = WatchSettings();
    SetUp();
    settings.section = u"wlan";
    if (c.preconditionFails) {
      SetPrecondition(u"HKEY_CURRENT_USER\\Software\\W\\Missing", KeyState::kExists);
    }
    const std::u16string command = u"p.exe|[%%VALUE%%] %%SECTION%% %%LIST%%";
    settings.exec = settings.onUnmatch = settings.onTimeout = {command};
    Scenario scenario{c.checkType, c.holdsAtStart, false, {}};
    if (c.last != AtWait::kNothing) scenario.waits = {AtWait::kNothing, c.last};
    Run(scenario);
    std::vector<std::u16string> parameters;
    for (const ShellExecuteInfo& launch : platform.launches)
      parameters.push_back(launch.parameters);
    EXPECT_EQ(parameters, std::vector<std::u16string>{c.parameters});
  }
}

}  // namespace
}  // namespace tolvaren
