#include "instances/section_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/constants.h"
#include "tests/fake_platform.h"

namespace tolvaren {
namespace {

TEST(SectionLockTest, NameIsTheTitlesHashAfterTheLocalPrefix) {
  // FNV-1a 64 of nothing is its offset basis.
  EXPECT_EQ(SectionLockName(u""), u"Local\\Tolvaren.cbf29ce484222325");
  EXPECT_EQ(SectionLockName(u"a"), u"Local\\Tolvaren.af63dc4c8601ec8c");
  const std::u16string name = SectionLockName(u"[" + std::u16string(30000, u'\\') + u"]");
  EXPECT_EQ(name.size(), 15u + 16u);
  EXPECT_EQ(name.find(u'\\', 6), std::u16string::npos);  // none after "Local\"
  // Letter case makes another section, and another lock.
  EXPECT_NE(SectionLockName(u"[net]"), SectionLockName(u"[Net]"));
}

// Which runs take the lock, and when it is let go; every handle is closed once.
TEST(SectionLockTest, AbandonedCountsAsTakenAndABusyLockIsNotWaitedForAgain) {
  struct Case {
    std::uint32_t waitResult;
    bool held;
  };
  for (const Case& c : {Case{win::kWaitObject0, true}, Case{win::kWaitAbandoned, true},
                        Case{win::kWaitTimeout, false}, Case{win::kWaitFailed, false}}) {
    FakePlatform platform;
    platform.waitResults = {c.waitResult};
    {
      SectionLock lock;
      EXPECT_EQ(lock.Acquire(u"[net]", 10), c.held);
      EXPECT_EQ(lock.ReadySignal() != kNoHandle, c.held);
      lock.ReleaseWhenReady(20);
      EXPECT_FALSE(lock.held());
    }
    EXPECT_EQ(platform.releasedMutexes.size(), c.held ? 1u : 0u);
    // The mutex, and the event when the lock was held.
    EXPECT_EQ(platform.closedHandles.size(), c.held ? 2u : 1u);
    EXPECT_EQ(platform.waits.size(), c.held ? 2u : 1u);
  }
}

TEST(SectionLockTest, NoMutexMeansNoLockAndNoWait) {
  FakePlatform platform;
  platform.failCreateMutex = true;
  platform.lastError = 1450;
  SectionLock lock;
  EXPECT_FALSE(lock.Acquire(u"[net]", 10));
  EXPECT_TRUE(platform.waits.empty());
  EXPECT_TRUE(lock.missed());
  EXPECT_EQ(lock.error(), 1450u);
}

// A lock is missed only when a wait for it was tried in vain: one never
// tried, or held and let go, is not.
TEST(SectionLockTest, MissedOnlyWhenTriedInVain) {
  struct Case {
    bool tried;
    std::uint32_t waitResult;
    bool missed;
  };
  for (const Case& c : {Case{false, win::kWaitObject0, false}, Case{true, win::kWaitObject0, false},
                        Case{true, win::kWaitTimeout, true}}) {
    FakePlatform platform;
    platform.waitResults = {c.waitResult};
    SectionLock lock;
    if (c.tried) lock.Acquire(u"[net]", 10);
    lock.Release();
    EXPECT_EQ(lock.missed(), c.missed);
    EXPECT_EQ(lock.error(), 0u);
  }
}

// While the lock is held, the boxes of its reporter wait: they come once it
// is let go, whichever way. A lock not taken holds nothing back.
TEST(SectionLockTest, BoxesWaitUntilTheLockIsLetGo) {
  for (const std::uint32_t waitResult : {win::kWaitObject0, win::kWaitTimeout}) {
    const bool taken = waitResult == win::kWaitObject0;
    for (const bool whenReady : {false, true}) {
      FakePlatform platform;
      platform.waitResults = {waitResult};
      MessageReporter reporter(true);
      SectionLock lock;
      lock.HoldBoxesOf(&reporter);
      lock.Acquire(u"[net]", 10);
      reporter.Report(u"held", win::kMbOk);
      EXPECT_EQ(platform.boxes.size(), taken ? 0u : 1u);
      if (whenReady) {
        lock.ReadySignal();
        lock.ReleaseWhenReady(20);
      } else {
        lock.Release();
      }
      ASSERT_EQ(platform.boxes.size(), 1u);
      EXPECT_EQ(platform.boxes[0].text, u"held");
      if (taken) {
        // After the mutex was let go.
        const auto released =
            std::find(platform.calls.begin(), platform.calls.end(), "ReleaseMutex");
        const auto shown = std::find(platform.calls.begin(), platform.calls.end(), "MessageBoxW");
        EXPECT_LT(released, shown);
      }
    }
  }
}

}  // namespace
}  // namespace tolvaren
