/*
 * Builds a text of several lines about one watch section and shows it in a single box at the end.
 * Settings come first, then the precondition and the trigger, each tested once against registry
 * values read here, then the search for a running watch. The two test results give the verdict,
 * and the command lists are only counted. Warnings handed in by the caller close the text.
 */
#include "watch/dry_run.h"

#include <cstdint>

#include "options/watch_identity.h"
#include "platform/constants.h"
#include "platform/platform.h"
#include "registry/condition.h"
#include "registry/registry_probe.h"
#include "registry/value_text.h"
#include "text/messages.h"
#include "text/text_ops.h"
#include "watch/start_action.h"

namespace tolvaren {
namespace {

std::u16string Count(const CommandList& list) {
  return messages::FormatDecimal(static_cast<std::int32_t>(list.size()));
}

// kWait leaves the switch and shares the final return, which gives the function a result on every
// path.
std::u16string_view ActionWord(StartAction action) {
  switch (action) {
    case StartAction::kExec:
      return u"exec";
    case StartAction::kOnUnmatch:
      return u"onUnmatch";
    case StartAction::kWait:
      break;
  }
  return messages::kCheckWait;
}

// The line feed goes in front, so the text must already hold its first line, and it ends without a
// feed.
void AppendLine(std::u16string* text, std::u16string_view line) {
  *text += u'\n';
  *text += line;
}

}  // namespace

void ShowDryRun(const WatchSettings& settings, std::u16string_view iniPath,
                const std::u16string& windowTitle, const MessageReporter& reporter,
                const std::vector<EntryNote>& warnings) {
  std::u16string text = messages::FillPlaceholders(messages::kIniFile, {iniPath});
  AppendLine(&text, messages::FillPlaceholders(
                        messages::kCheckSettings,
                        {CheckTypeWord(settings.checkType),
                         settings.timeout == kNoTimeout ? u"infinite"
                                                        : messages::FormatDecimal(settings.timeout),
                         PollingText(settings)}));

  // As a watch does, one read serves both conditions when they name the
  // same value.
  RegistryProbe precondition;
  RegistryProbe trigger;
  // Stays true when no precondition is set, so that the trigger alone decides the verdict.
  bool preconditionHolds = true;
  if (settings.precondition.keyNameSet) {
    precondition.Open(settings.precondition.keyName);
    preconditionHolds = ConditionHolds(settings.precondition, precondition.GetSnapshot());
    AppendLine(
        &text,
        messages::FillPlaceholders(
            messages::kCheckPrecondition,
            {DescribeTest(settings.precondition, precondition.GetSnapshot(), preconditionHolds)}));
  } else {
    AppendLine(&text, messages::kCheckNoPrecondition);
  }
  // The comparison is exact: texts that differ only in letter case count as two names and are read
  // separately. Without a precondition there is no first read to share.
  const bool samePath =
      settings.precondition.keyNameSet &&
      EqualsExact(settings.precondition.keyName.text(), settings.trigger.keyName.text());
  if (!samePath) trigger.Open(settings.trigger.keyName);
  // With one shared name the trigger's probe was never opened, so its snapshot must not be used;
  // the precondition's stands in for it.
  const ValueSnapshot& triggerValue = samePath ? precondition.GetSnapshot() : trigger.GetSnapshot();
  const bool triggerHolds = ConditionHolds(settings.trigger, triggerValue);
  AppendLine(&text, messages::FillPlaceholders(
                        messages::kCheckTrigger,
                        {DescribeTest(settings.trigger, triggerValue, triggerHolds)}));

  // Looked for only: a TOGGLE started now would close it.
  const bool running =
      CurrentPlatform().FindWindowW(std::u16string(kProgramName), windowTitle) != kNoWindow;
  AppendLine(&text, running ? messages::kCheckRunning : messages::kCheckNotRunning);

  // A failed precondition settles the verdict without asking ActionAtStart. Otherwise the check
  // type matters: a trigger that holds gives exec for "current" but onUnmatch for "change", where
  // a trigger that fails gives a wait.
  const StartAction action =
      preconditionHolds ? ActionAtStart(settings.checkType, triggerHolds) : StartAction::kOnUnmatch;
  AppendLine(&text, messages::FillPlaceholders(messages::kCheckVerdict, {ActionWord(action)}));
  AppendLine(&text, messages::FillPlaceholders(messages::kCheckLists,
                                               {Count(settings.exec), Count(settings.onTimeout),
                                                Count(settings.onUnmatch)}));
  for (const EntryNote& warning : warnings) AppendLine(&text, WarningLine(warning));
  // The reporter may be disabled, and a dry run would then have no output through a call that
  // respects that.
  reporter.ShowAlways(text, reporter.GetCaption(), win::kMbOk);
}

}  // namespace tolvaren
