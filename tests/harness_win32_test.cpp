// The test prefix itself: a program that crashes under it must end at once,
// so that a fault in the program under test fails its test instead of
// leaving the system's crash dialog waiting for a user until the time-out.
#include <gtest/gtest.h>

#include "platform/win32.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

TEST(TestPrefix, CrashEndsTheProgramAtOnce) {
  harness::TempFolder folder;
  harness::ChildProcess crash;
  ASSERT_TRUE(crash.Start(folder.CopyRecorder(u"crash.exe"), u"crash"));
  EXPECT_EQ(crash.WaitForExit(10000), std::optional<DWORD>(EXCEPTION_ACCESS_VIOLATION));
}

}  // namespace
}  // namespace tolvaren
