#include "watch/watch_loop.h"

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
bool WaitForTrigger(const WatchSettings& settings, const Watcher& watcher, RegistryProbe* trigger) {
  Platform& platform = CurrentPlatform();
  trigger->Reopen();
  if (Holds(settings.trigger, *trigger)) return true;
  const auto polling = static_cast<std::uint32_t>(settings.polling);
  // The end of the watcher thread is looked at before the registry is read
  // again: a watch that timed out or was stopped during the wait runs no
  // exec list, whatever the trigger says by then.
  while (platform.WaitForSingleObject(watcher.thread.get(), polling) == win::kWaitTimeout) {
    trigger->Reopen();
    if (Holds(settings.trigger, *trigger)) return true;
  }
  return false;
}

}  // namespace

bool RunWatch(const WatchSettings& settings, const MessageReporter& reporter, Watcher* watcher,
              SectionLock* lock) {
  RegistryProbe precondition;
  RegistryProbe trigger;

  if (settings.precondition.keyNameSet) {
    precondition.Open(settings.precondition.keyName);
    if (!Holds(settings.precondition, precondition)) {
      lock->Release();
      RunCommandList(settings.onUnmatch, reporter);
      return true;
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
    RunCommandList(settings.checkType == CheckType::kChange ? settings.onUnmatch : settings.exec,
                   reporter);
    return true;
  }
  if (settings.checkType == CheckType::kCurrent) {
    lock->Release();
    RunCommandList(settings.onUnmatch, reporter);
    return true;
  }

  watcher->timeout = settings.timeout;
  if (!StartWatcher(watcher, lock, reporter)) return false;
  const bool triggered = WaitForTrigger(settings, *watcher, &trigger);
  StopWatcher(watcher);
  if (triggered) {
    RunCommandList(settings.exec, reporter);
  } else if (watcher->timedOut) {
    RunCommandList(settings.onTimeout, reporter);
  }
  ReleaseWatcher(watcher, kWatcherEndPatience);
  // A trigger that held at the first look, before the window failed, ran
  // its list: that run did watch.
  return triggered || !watcher->windowFailed;
}

}  // namespace tolvaren
