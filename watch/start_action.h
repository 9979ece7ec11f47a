// What a watch does after its first look at the trigger, its precondition
// having held (one that fails runs onUnmatch, whatever the trigger says): the
// rule the watch loop follows and the dry run reports.
#pragma once

#include "config/watch_settings.h"

namespace tolvaren {

enum class StartAction {
  kExec,       // run exec at once
  kOnUnmatch,  // run onUnmatch at once
  kWait,       // wait for the trigger, the timeout or a stop
};

StartAction ActionAtStart(CheckType checkType, bool triggerHolds);

}  // namespace tolvaren
