#include "watch/watch_loop.h"

#include "exec/command_runner.h"
#include "instances/section_lock.h"
#include "registry/change_notifier.h"
#include "registry/condition.h"
#include "registry/registry_probe.h"
#include "registry/value_text.h"
#include "text/messages.h"
#include "text/text_ops.h"
#include "watch/start_action.h"
#include "watch/watcher.h"

namespace tolvaren {
namespace {

bool Holds(const KeyCondition& condition, const RegistryProbe& probe) {
  return ConditionHolds(condition, probe.GetSnapshot());
}

// One condition test in the log: `format` with the condition, the value
// read and the verdict. Nothing is made when nothing is logged.
void LogTest(const MessageReporter& reporter, std::u16string_view format,
             const KeyCondition& condition, const RegistryProbe& probe, bool holds) {
  if (!reporter.logging()) return;
  reporter.Log(
      messages::FillPlaceholders(format, {DescribeTest(condition, probe.GetSnapshot(), holds)}));
}

// A poll logs only the test that ends the wait: the verdict changes once.
// From the test that ends the wait, the log keeps its lines until the list
// has launched (RunLog::Hold). A wait for the trigger to stop holding (a
// watch that repeats, after a fire) ends with the re-arm's line.
bool Reached(const WatchSettings& settings, const MessageReporter& reporter,
             const RegistryProbe& trigger, bool wanted) {
  if (Holds(settings.trigger, trigger) != wanted) return false;
  if (wanted) {
    reporter.HoldLog();
    LogTest(reporter, messages::kLogTriggerChanged, settings.trigger, trigger, true);
  } else {
    LogTest(reporter, messages::kLogRepeatRearm, settings.trigger, trigger, false);
  }
  return true;
}

std::u16string TimeoutText(std::int32_t timeout) {
  return timeout == kNoTimeout ? std::u16string(u"infinite") : messages::FormatDecimal(timeout);
}

void LogWaitStart(const WatchSettings& settings, const MessageReporter& reporter,
                  std::u16string_view notifications) {
  if (!reporter.logging()) return;
  reporter.Log(messages::FillPlaceholders(
      messages::kLogWaitStart,
      {messages::FormatDecimal(settings.polling), TimeoutText(settings.timeout), notifications}));
}

std::u16string_view EndText(const Watcher& watcher) {
  if (watcher.timedOut) {
    return watcher.end == WatchEnd::kTimerMessage ? messages::kLogEndTimerMessage
                                                  : messages::kLogEndTimeout;
  }
  if (watcher.windowFailed) return messages::kLogEndWindowFailed;
  switch (watcher.end.load()) {
    case WatchEnd::kExitQuestion:
      return messages::kLogEndExitQuestion;
    case WatchEnd::kCloseCommand:
      return messages::kLogEndCloseCommand;
    case WatchEnd::kSentClose:
      return messages::kLogEndSentClose;
    case WatchEnd::kOtherClose:
      return messages::kLogEndOtherClose;
    case WatchEnd::kDuplicate:
      return messages::kLogEndDuplicate;
    default:
      return messages::kLogEndStopped;
  }
}

// How the wait ended; for a wait the trigger did not end, its last reading
// (which, in a watch that repeats, may be one that still held).
void LogWaitEnd(const WatchSettings& settings, const MessageReporter& reporter,
                const Watcher& watcher, bool triggered, const RegistryProbe& trigger) {
  if (!reporter.logging()) return;
  if (!triggered) {
    LogTest(reporter, messages::kLogTriggerLast, settings.trigger, trigger,
            Holds(settings.trigger, trigger));
  }
  reporter.Log(messages::FillPlaceholders(
      messages::kLogWaitEnd, {triggered ? messages::kLogEndTrigger : EndText(watcher)}));
}

// The list in the log, by its name and size, and then its commands.
void RunList(const ListContext& context, const CommandList& list, const MessageReporter& reporter) {
  reporter.HoldLog();
  if (reporter.logging()) {
    reporter.Log(messages::FillPlaceholders(
        messages::kLogList,
        {context.list, messages::FormatDecimal(static_cast<std::int32_t>(list.size()))}));
  }
  RunCommandList(list, reporter, context);
}

// Why the notifier watches nothing: the key that refused, named as the
// trigger's path names its root, and the system's error.
std::u16string RefusalText(const WatchSettings& settings, const ChangeNotifier& notifier) {
  const std::u16string& path = settings.trigger.keyName.text();
  std::u16string key = path.substr(0, path.find(u'\\'));
  if (!notifier.refusedKey().empty()) key += u'\\' + notifier.refusedKey();
  const auto error = static_cast<std::uint32_t>(notifier.refusedError());
  std::u16string reason = CurrentPlatform().FormatMessageW(error);
  if (reason.empty()) reason = messages::kLogUnknown;
  return messages::FillPlaceholders(messages::kLogNotifyRefusedKey,
                                    {key, messages::FormatUnsigned(error), reason});
}

// Polls until the trigger's verdict is `wanted` (true) or the watcher thread
// ends (false).
bool PollForTrigger(const WatchSettings& settings, const Watcher& watcher,
                    const MessageReporter& reporter, RegistryProbe* trigger, bool wanted) {
  Platform& platform = CurrentPlatform();
  const auto polling = static_cast<std::uint32_t>(settings.polling);
  // The end of the watcher thread is looked at before the registry is read
  // again: a watch that timed out or was stopped during the wait runs no
  // exec list, whatever the trigger says by then.
  while (platform.WaitForSingleObject(watcher.thread.get(), polling) == win::kWaitTimeout) {
    trigger->Reopen();
    if (Reached(settings, reporter, *trigger, wanted)) return true;
  }
  return false;
}

// The same, woken at once by the registry's change notifications as well.
// A poll still comes every polling period, counted from the last one, so a
// change that no notification tells of costs what it costs without them.
bool NotifiedWaitForTrigger(const WatchSettings& settings, const Watcher& watcher,
                            const MessageReporter& reporter, RegistryProbe* trigger,
                            ChangeNotifier* notifier, bool wanted) {
  Platform& platform = CurrentPlatform();
  const auto polling = static_cast<std::uint32_t>(settings.polling);
  // The thread first: of several handles set at once, the wait names the
  // lowest, so a stopped or timed-out watch still runs no exec list.
  const Handle handles[] = {watcher.thread.get(), notifier->valueEvent(), notifier->subkeyEvent(),
                            notifier->aboveEvent()};
  std::uint32_t lastPoll = platform.GetTickCount();
  for (;;) {
    const std::uint32_t elapsed = platform.GetTickCount() - lastPoll;
    std::uint32_t wait = elapsed >= polling ? 0 : polling - elapsed;
    // Keys that kept moving through the last walks may tell nothing more:
    // they are followed again soon, not at the poll.
    const bool followAgain = !notifier->settled() && wait > kFollowAgainMilliseconds;
    if (followAgain) wait = kFollowAgainMilliseconds;
    const std::uint32_t result = platform.WaitForMultipleObjects(handles, 4, wait);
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
    } else if (result == win::kWaitObject0 + 3) {
      notifier->AboveChanged();
      trigger->Reopen();
    } else if (result == win::kWaitTimeout && followAgain) {
      notifier->Follow();
      trigger->Reopen();
    } else if (result == win::kWaitTimeout) {
      trigger->Reopen();
      lastPoll = platform.GetTickCount();
      // A key that came or went without a word (the merged classes view
      // tells nothing) moves the notifications now.
      if (trigger->isOpen() != notifier->watchesValueKey() || !notifier->settled()) {
        notifier->Follow();
      }
    } else {
      // The thread ended, or the wait itself failed: the watch is over or
      // can go on polling only.
      if (result == win::kWaitObject0) return false;
      return PollForTrigger(settings, watcher, reporter, trigger, wanted);
    }
    if (Reached(settings, reporter, *trigger, wanted)) return true;
    if (notifier->refused()) {
      if (reporter.logging()) {
        reporter.Log(messages::FillPlaceholders(messages::kLogNotifyStopped,
                                                {RefusalText(settings, *notifier)}));
      }
      return PollForTrigger(settings, watcher, reporter, trigger, wanted);
    }
  }
}

// Waits until the trigger's verdict is `wanted`: true when it is, false when
// the watcher thread ended first. Only the watch's first wait logs how it
// waits.
bool WaitForTrigger(const WatchSettings& settings, const Watcher& watcher, bool notify,
                    const MessageReporter& reporter, RegistryProbe* trigger, bool wanted,
                    bool first) {
  trigger->Reopen();
  if (first) {
    const bool holds = Holds(settings.trigger, *trigger);
    LogTest(reporter, messages::kLogTriggerReread, settings.trigger, *trigger, holds);
    if (holds == wanted) {
      if (!wanted) LogTest(reporter, messages::kLogRepeatRearm, settings.trigger, *trigger, false);
      return true;
    }
  } else if (Reached(settings, reporter, *trigger, wanted)) {
    return true;
  }
  ChangeNotifier notifier;
  if (notify && trigger->location().root != RegistryRoot::kNone &&
      notifier.Start(trigger->location())) {
    if (notifier.refused()) {
      if (first && reporter.logging()) {
        LogWaitStart(settings, reporter,
                     messages::FillPlaceholders(messages::kLogNotifyRefused,
                                                {RefusalText(settings, notifier)}));
      }
      return PollForTrigger(settings, watcher, reporter, trigger, wanted);
    }
    if (first) LogWaitStart(settings, reporter, messages::kLogNotifyInUse);
    // Read once more: a change made while the keys were being armed told
    // nothing.
    trigger->Reopen();
    if (Reached(settings, reporter, *trigger, wanted)) return true;
    return NotifiedWaitForTrigger(settings, watcher, reporter, trigger, &notifier, wanted);
  }
  if (first) {
    LogWaitStart(settings, reporter,
                 notify ? messages::kLogNotifyUnavailable : messages::kLogNotifyOff);
  }
  return PollForTrigger(settings, watcher, reporter, trigger, wanted);
}

void LogFire(const MessageReporter& reporter, std::int32_t fire) {
  if (!reporter.logging()) return;
  reporter.Log(
      messages::FillPlaceholders(messages::kLogRepeatFire, {messages::FormatDecimal(fire)}));
}

// A watch that repeats, its window open: each fire runs exec with the
// window still there, so that other runs find the watch and the user can
// stop it, and with the timeout held; the timeout then starts afresh. A
// new fire needs the trigger seen not holding and then holding, and never
// comes within one polling period of the list's end, which keeps a value
// that flaps from starting programs in a loop. Returns the number of fires
// once the watcher thread has ended.
std::int32_t RepeatWhileWatched(const WatchSettings& settings, Watcher* watcher, bool notify,
                                const MessageReporter& reporter, RegistryProbe* trigger,
                                std::int32_t fires) {
  Platform& platform = CurrentPlatform();
  bool first = true;
  for (;;) {
    if (fires > 0) {
      // A stop during the list, or during this pause, ends the watch here.
      if (platform.WaitForSingleObject(watcher->thread.get(),
                                       static_cast<std::uint32_t>(settings.polling)) !=
          win::kWaitTimeout) {
        return fires;
      }
      if (!WaitForTrigger(settings, *watcher, notify, reporter, trigger, false, first)) {
        return fires;
      }
      first = false;
    }
    if (!WaitForTrigger(settings, *watcher, notify, reporter, trigger, true, first)) return fires;
    first = false;
    reporter.HoldLog();
    LogFire(reporter, ++fires);
    SetListRunning(watcher, true);
    // Each fire's commands get the reading that made it.
    RunList({settings.section, u"exec", &trigger->GetSnapshot()}, settings.exec, reporter);
    SetListRunning(watcher, false);
  }
}

}  // namespace

bool RunWatch(const WatchSettings& settings, bool notify, const MessageReporter& reporter,
              Watcher* watcher, SectionLock* lock) {
  RegistryProbe precondition;
  RegistryProbe trigger;

  if (settings.precondition.keyNameSet) {
    precondition.Open(settings.precondition.keyName);
    const bool holds = Holds(settings.precondition, precondition);
    LogTest(reporter, messages::kLogPrecondition, settings.precondition, precondition, holds);
    if (!holds) {
      lock->Release();
      // The trigger was not read: %%VALUE%% is empty.
      RunList({settings.section, u"onUnmatch", nullptr}, settings.onUnmatch, reporter);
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

  const bool holds = Holds(settings.trigger, trigger);
  LogTest(reporter, messages::kLogTrigger, settings.trigger, trigger, holds);
  const StartAction action = ActionAtStart(settings.checkType, holds);
  // A watch that repeats goes on watching after an exec at once.
  const bool firesAtStart = settings.repeat && action == StartAction::kExec;
  if (action != StartAction::kWait && !firesAtStart) {
    lock->Release();
    if (action == StartAction::kExec) {
      RunList({settings.section, u"exec", &trigger.GetSnapshot()}, settings.exec, reporter);
    } else {
      RunList({settings.section, u"onUnmatch", &trigger.GetSnapshot()}, settings.onUnmatch,
              reporter);
    }
    return true;
  }

  // Without the lock this run cannot know that no other run starts the
  // section's watch now: it starts none.
  const bool missed = lock->missed();
  if (firesAtStart) {
    lock->Release();
    reporter.HoldLog();
    LogFire(reporter, 1);
    RunList({settings.section, u"exec", &trigger.GetSnapshot()}, settings.exec, reporter);
  }
  if (missed) {
    reporter.Report(std::u16string(messages::kLockNotTaken), win::kMbOk);
    return false;
  }
  watcher->timeout = settings.timeout;
  if (!StartWatcher(watcher, lock, reporter)) return firesAtStart;
  // A later watch of a section that already has one gave way as its window
  // came: it runs no list and waits for nothing.
  if (watcher->end == WatchEnd::kDuplicate) {
    ReleaseWatcher(watcher, kWatcherEndPatience);
    return firesAtStart;
  }
  bool triggered = false;
  std::int32_t fires = firesAtStart ? 1 : 0;
  if (settings.repeat) {
    fires = RepeatWhileWatched(settings, watcher, notify, reporter, &trigger, fires);
  } else {
    triggered = WaitForTrigger(settings, *watcher, notify, reporter, &trigger, true, true);
  }
  reporter.HoldLog();
  StopWatcher(watcher);
  LogWaitEnd(settings, reporter, *watcher, triggered, trigger);
  // The trigger's last reading: the one that held, or the one before the end.
  if (triggered) {
    RunList({settings.section, u"exec", &trigger.GetSnapshot()}, settings.exec, reporter);
  } else if (watcher->timedOut) {
    RunList({settings.section, u"onTimeout", &trigger.GetSnapshot()}, settings.onTimeout, reporter);
  } else {
    reporter.Log(messages::kLogNoList);
    reporter.ReleaseLog();
  }
  ReleaseWatcher(watcher, kWatcherEndPatience);
  // A trigger that held at the first look, before the window failed, ran
  // its list: that run did watch. A watch that gave way to an earlier one of
  // its section did not.
  return triggered || fires > 0 || (!watcher->windowFailed && watcher->end != WatchEnd::kDuplicate);
}

}  // namespace tolvaren
