#include "watch/start_action.h"

namespace tolvaren {

StartAction ActionAtStart(CheckType checkType, bool triggerHolds) {
  if (triggerHolds) {
    // A change watch needs the trigger to become true: holding already is
    // no change.
    return checkType == CheckType::kChange ? StartAction::kOnUnmatch : StartAction::kExec;
  }
  return checkType == CheckType::kCurrent ? StartAction::kOnUnmatch : StartAction::kWait;
}

}  // namespace tolvaren
