/*
 * Runs ActionAtStart over a table that pairs each check type with both trigger states.
 */
#include "watch/start_action.h"

#include <gtest/gtest.h>

namespace tolvaren {
namespace {

TEST(StartActionTest, EveryCheckTypeWithTheTriggerHoldingOrNot) {
  struct Case {
    CheckType checkType;
    bool triggerHolds;
    StartAction action;
  };
  // kBoth acts like kCurrent when the trigger holds (kExec) and like kChange when it does not
  // (kWait).
  const Case cases[] = {
      {CheckType::kCurrent, true, StartAction::kExec},
      {CheckType::kCurrent, false, StartAction::kOnUnmatch},
      {CheckType::kChange, true, StartAction::kOnUnmatch},
      {CheckType::kChange, false, StartAction::kWait},
      {CheckType::kBoth, true, StartAction::kExec},
      {CheckType::kBoth, false, StartAction::kWait},
  };
  for (const Case& c : cases) {
    // A mismatch does not stop the loop, so one run reports every wrong row.
    EXPECT_EQ(ActionAtStart(c.checkType, c.triggerHolds), c.action)
        << static_cast<int>(c.checkType) << " " << c.triggerHolds;
  }
}

}  // namespace
}  // namespace tolvaren
