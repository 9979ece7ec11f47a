#include "watch/watch_loop.h"

#include "app/app_state.h"
#include "exec/command_runner.h"
#include "instances/section_lock.h"
#include "registry/condition.h"
#include "registry/registry_probe.h"
#include "text/text_ops.h"
#include "watch/watcher.h"

namespace tolvaren {
namespace {

bool Holds(const KeyCondition& condition, const RegistryProbe& probe) {
  return ConditionHolds(condition, probe.GetSnapshot());
}

// Polls until the trigger holds (true) or the watcher thread ends (false).
bool WaitForTrigger(const WatchSettings& settings, RegistryProbe* trigger) {
  Platform& platform = CurrentPlatform();
  const AppState& app = App();
  trigger->Reopen();
  if (Holds(settings.trigger, *trigger)) return true;
  const auto polling = static_cast<std::uint32_t>(settings.polling);
  // The end of the watcher thread is looked at before the registry is read
  // again: a watch that timed out or was stopped during the wait runs no
  // exec list, whatever the trigger says by then.
  while (platform.WaitForSingleObject(app.watcherThread, polling) == win::kWaitTimeout) {
    trigger->Reopen();
    if (Holds(settings.trigger, *trigger)) return true;
  }
  return false;
}

}  // namespace

void RunWatch(SectionLock* lock) {
  const WatchSettings& settings = App().settings;
  RegistryProbe precondition;
  RegistryProbe trigger;

  if (settings.precondition.keyNameSet) {
    precondition.Open(settings.precondition.keyName);
    if (!Holds(settings.precondition, precondition)) {
      lock->Release();
      RunCommandList(CommandListKind::kOnUnmatch);
      return;
    }
  }

  // The same path read for the precondition serves the first trigger test.
  if (settings.precondition.keyNameSet &&
      EqualsExact(settings.precondition.keyName.text(), settings.trigger.keyName.text())) {
    trigger.Swap(precondition);
  } else {
    trigger.Open(settings.trigger.keyName);
  }

  if (Holds(settings.trigger, trigger)) {
    lock->Release();
    RunCommandList(settings.checkType == CheckType::kChange ? CommandListKind::kOnUnmatch
                                                            : CommandListKind::kExec);
    return;
  }
  if (settings.checkType == CheckType::kCurrent) {
    lock->Release();
    RunCommandList(CommandListKind::kOnUnmatch);
    return;
  }

  StartWatcher(lock);
  const bool triggered = WaitForTrigger(settings, &trigger);
  StopWatcher();
  if (triggered) {
    RunCommandList(CommandListKind::kExec);
  } else if (App().timedOut) {
    RunCommandList(CommandListKind::kOnTimeout);
  }
  ReleaseWatcher(kWatcherEndPatience);
}

}  // namespace tolvaren
