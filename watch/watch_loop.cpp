#include "watch/watch_loop.h"

#include "exec/command_runner.h"
#include "instances/section_lock.h"
#include "registry/change_notifier.h"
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
bool PollForTrigger(const WatchSettings& settings, const Watcher& watcher, RegistryProbe* trigger) {
  Platform& platform = CurrentPlatform();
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

// The same, woken at once by the registry's change notifications as well.
// A poll still comes every polling period, counted from the last one, so a
// change that no notification tells of costs what it costs without them.
bool NotifiedWaitForTrigger(const WatchSettings& settings, const Watcher& watcher,
                            RegistryProbe* trigger, ChangeNotifier* notifier) {
  Platform& platform = CurrentPlatform();
  const auto polling = static_cast<std::uint32_t>(settings.polling);
  // The thread first: of several handles set at once, the wait names the
  // lowest, so a stopped or timed-out watch still runs no exec list.
  const Handle handles[] = {watcher.thread.get(), notifier->valueEvent(), notifier->subkeyEvent()};
  std::uint32_t lastPoll = platform.GetTickCount();
  for (;;) {
    const std::uint32_t elapsed = platform.GetTickCount() - lastPoll;
    const std::uint32_t wait = elapsed >= polling ? 0 : polling - elapsed;
    const std::uint32_t result = platform.WaitForMultipleObjects(handles, 3, wait);
    if (result == win::kWaitObject0 + 1) {
      // Armed again before the read, so that a change made meanwhile wakes
      // the next wait or is seen by this read.
      if (!notifier->RearmValue()) {
        trigger->Reopen();  // the key went; the notifications followed
      } else if (!trigger->ReadThrough(notifier->valueKey())) {
        notifier->Follow();
        trigger->Reopen();
      }
    } else if (result == win::kWaitObject0 + 2) {
      notifier->SubkeysChanged();
      trigger->Reopen();
    } else if (result == win::kWaitTimeout) {
      trigger->Reopen();
      lastPoll = platform.GetTickCount();
      // A key that came or went without a word (the merged classes view
      // tells nothing) moves the notifications now.
      if (trigger->isOpen() != notifier->watchesValueKey()) notifier->Follow();
    } else {
      // The thread ended, or the wait itself failed: the watch is over or
      // can go on polling only.
      if (result == win::kWaitObject0) return false;
      return PollForTrigger(settings, watcher, trigger);
    }
    if (Holds(settings.trigger, *trigger)) return true;
  }
}

bool WaitForTrigger(const WatchSettings& settings, const Watcher& watcher, bool notify,
                    RegistryProbe* trigger) {
  trigger->Reopen();
  if (Holds(settings.trigger, *trigger)) return true;
  ChangeNotifier notifier;
  if (notify && trigger->location().root != RegistryRoot::kNone &&
      notifier.Start(trigger->location())) {
    // Read once more: a change made while the keys were being armed told
    // nothing.
    trigger->Reopen();
    if (Holds(settings.trigger, *trigger)) return true;
    return NotifiedWaitForTrigger(settings, watcher, trigger, &notifier);
  }
  return PollForTrigger(settings, watcher, trigger);
}

}  // namespace

bool RunWatch(const WatchSettings& settings, bool notify, const MessageReporter& reporter,
              Watcher* watcher, SectionLock* lock) {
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
  const bool triggered = WaitForTrigger(settings, *watcher, notify, &trigger);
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
