#include "exec/command_runner.h"

#include "exec/launcher.h"
#include "platform/constants.h"
#include "platform/platform.h"
#include "text/messages.h"
#include "text/numbers.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

constexpr std::u16string_view kSyncPrefix = u"sync ";
constexpr std::u16string_view kSleepPrefix = u"sleep ";
constexpr std::u16string_view kNothing = u"nothing";

// A command once the clipboard's text is in it.
void RunCommandText(ShellSession* shell, bool sync, const std::u16string& text) {
  if (EqualsNoCase(text, kNothing)) {
    if (shell->log != nullptr) {
      shell->log->Log(messages::FillPlaceholders(messages::kLogNothing, {shell->command}));
    }
    return;
  }
  std::uint32_t milliseconds = 0;
  if (ParseSleepCommand(text, &milliseconds)) {
    if (shell->log != nullptr) {
      shell->log->Log(messages::FillPlaceholders(
          messages::kLogSleep, {shell->command, messages::FormatUnsigned(milliseconds)}));
      shell->log->ReleaseLog();
    }
    CurrentPlatform().Sleep(milliseconds);
    return;
  }
  LaunchCommand(shell, sync, text);
}

// The order matters: "sync " is taken from the command as written, and the
// clipboard may supply a whole command, "nothing" and sleeps included. The
// clipboard is opened only for a command that uses it: while it is open,
// another program's copy or paste fails.
// Each command is logged as written: the clipboard's text, which often
// holds a password, never, nor anything made from it (a pause's length, the
// word "nothing", a launch's error or its process): a command that uses it
// is logged by one line that says so alone.
void RunCommand(ShellSession* shell, std::u16string_view command) {
  const SyncPrefixSplit split = SplitSyncPrefix(command);
  const bool clipboard = split.text.find(kClipboardPlaceholder) != std::u16string::npos;
  const std::u16string text =
      clipboard ? ReplaceAll(split.text, kClipboardPlaceholder, ReadClipboardText()) : split.text;
  shell->command = command;
  if (clipboard && shell->log != nullptr) {
    shell->log->Log(messages::FillPlaceholders(messages::kLogClipboardCommand, {command}));
    ShellSession unlogged = *shell;
    unlogged.log = nullptr;
    RunCommandText(&unlogged, split.sync, text);
    shell->prepared = unlogged.prepared;
    return;
  }
  RunCommandText(shell, split.sync, text);
}

}  // namespace

bool RunCommandList(const CommandList& list, const MessageReporter& reporter) {
  std::u16string listing(messages::kCommandList);
  for (const std::u16string& command : list) {
    listing += u'\n';
    listing += command;
  }
  // The list's lines wait until it would wait anyway, or has run: no line
  // is written before a launch.
  reporter.HoldLog();
  reporter.Report(listing, win::kMbOk);
  // A run runs one list at most, so the list's launches are the run's.
  ShellSession shell;
  if (reporter.logging()) shell.log = &reporter;
  for (const std::u16string& command : list) RunCommand(&shell, command);
  reporter.ReleaseLog();
  return true;
}

SyncPrefixSplit SplitSyncPrefix(std::u16string_view command) {
  if (!StartsWithNoCase(command, kSyncPrefix)) return {false, std::u16string(command)};
  return {true, std::u16string(command.substr(kSyncPrefix.size()))};
}

std::u16string ReadClipboardText() {
  Platform& platform = CurrentPlatform();
  std::u16string text;
  if (!platform.OpenClipboard(kNoWindow)) return text;
  if (!platform.GetClipboardData(win::kCfUnicodeText, &text)) text.clear();
  platform.CloseClipboard();
  return text;
}

bool ParseSleepCommand(std::u16string_view text, std::uint32_t* milliseconds) {
  if (!StartsWithNoCase(text, kSleepPrefix)) return false;
  std::int64_t number = 0;
  if (!ReadDecimal(text.substr(kSleepPrefix.size()), DecimalRange::kClamp, &number)) return false;
  *milliseconds = number < 0 ? 0 : static_cast<std::uint32_t>(number);
  return true;
}

}  // namespace tolvaren
