#include "instances/section_lock.h"

#include <gtest/gtest.h>

#include <string>

#include "app/app_state.h"
#include "app/run_sequence.h"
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
TEST(SectionLockTest, TakenByTheModesThatLookForTheirOwnWatch) {
  struct Case {
    const char* commandLine;
    bool locks;
  };
  const Case cases[] = {
      {"-section=net", true},
      {"-execmode=OPEN -section=net", true},
      {"-execmode=CLOSE -section=net", true},
      {"-execmode=RESET -section=net", true},
      {"-execmode=OPENRESET -section=net", true},
      {"-execmode=CLOSEALL", false},
      {"-execmode=CLOSEPREFIX -section=net", false},
      {"-execmode=CLOSEINFIX -section=net", false},
      {"-execmode=CLOSEPOSTFIX -section=net", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    ResetApp();
    FakePlatform platform;
    App().moduleFileName = platform.moduleFileName;
    {
      SectionLock lock;
      const std::string narrow = c.commandLine;
      ProcessCommandLine(std::u16string(narrow.begin(), narrow.end()), &lock);
      EXPECT_EQ(lock.held(), c.locks);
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
      EXPECT_EQ(platform.releasedMutexes, std::vector<Handle>{platform.mutexes[0].first});
      EXPECT_EQ(platform.closedHandles, std::vector<Handle>{platform.mutexes[0].first});
    }
    ResetApp();
  }
}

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
  SectionLock lock;
  EXPECT_FALSE(lock.Acquire(u"[net]", 10));
  EXPECT_TRUE(platform.waits.empty());
}

}  // namespace
}  // namespace tolvaren
