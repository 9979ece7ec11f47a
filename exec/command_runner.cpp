#include "exec/command_runner.h"

#include "exec/launcher.h"
#include "platform/constants.h"
#include "platform/platform.h"
#include "registry/value_text.h"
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

constexpr std::size_t kPlaceholderCount = 4;
constexpr std::u16string_view kPlaceholders[kPlaceholderCount] = {
    kClipboardPlaceholder, kValuePlaceholder, kSectionPlaceholder, kListPlaceholder};

// One pass over `text`, the next occurrence of each placeholder kept, so
// that a long command is read once; `with` holds what each becomes.
std::u16string Paste(std::u16string_view text, const std::u16string_view (&with)[kPlaceholderCount],
                     std::size_t (&next)[kPlaceholderCount]) {
  std::u16string pasted;
  std::size_t position = 0;
  for (;;) {
    std::size_t first = std::u16string_view::npos;
    std::size_t which = kPlaceholderCount;
    for (std::size_t i = 0; i < kPlaceholderCount; ++i) {
      // One that began inside a placeholder just replaced is looked for again.
      if (next[i] != std::u16string_view::npos && next[i] < position) {
        next[i] = text.find(kPlaceholders[i], position);
      }
      if (next[i] < first) {
        first = next[i];
        which = i;
      }
    }
    if (which == kPlaceholderCount) break;
    pasted.append(text.substr(position, first - position));
    pasted.append(with[which]);
    position = first + kPlaceholders[which].size();
    next[which] = text.find(kPlaceholders[which], position);
  }
  pasted.append(text.substr(position));
  return pasted;
}

void FindPlaceholders(std::u16string_view text, std::size_t (&next)[kPlaceholderCount]) {
  for (std::size_t i = 0; i < kPlaceholderCount; ++i) next[i] = text.find(kPlaceholders[i]);
}

// What the commands of one list share.
struct ListRun {
  ShellSession shell;
  const ListContext* context = nullptr;
  bool valueMade = false;
  std::u16string value;  // made for the first command that holds %%VALUE%%
};

// The order matters: "sync " is taken from the command as written, and the
// clipboard may supply a whole command, "nothing" and sleeps included. The
// clipboard is opened only for a command that uses it: while it is open,
// another program's copy or paste fails.
// Each command is logged as written: the clipboard's text, which often
// holds a password, never, nor anything made from it (a pause's length, the
// word "nothing", a launch's error or its process): a command that uses it
// is logged by one line that says so alone. The other placeholders are
// logged as written too, and what came of the command as ever.
void RunCommand(ListRun* run, std::u16string_view command) {
  ShellSession* shell = &run->shell;
  const SyncPrefixSplit split = SplitSyncPrefix(command);
  std::size_t next[kPlaceholderCount];
  FindPlaceholders(split.text, next);
  const bool clipboard = next[0] != std::u16string_view::npos;
  const bool pastes = clipboard || next[1] != std::u16string_view::npos ||
                      next[2] != std::u16string_view::npos || next[3] != std::u16string_view::npos;
  std::u16string text;
  if (pastes) {
    const std::u16string clipboardText = clipboard ? ReadClipboardText() : std::u16string();
    if (next[1] != std::u16string_view::npos && !run->valueMade) {
      run->valueMade = true;
      if (run->context->value != nullptr) run->value = PastedValueText(*run->context->value);
    }
    const std::u16string_view with[kPlaceholderCount] = {clipboardText, run->value,
                                                         run->context->section, run->context->list};
    text = Paste(split.text, with, next);
  } else {
    text = split.text;
  }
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

bool RunCommandList(const CommandList& list, const MessageReporter& reporter,
                    const ListContext& context) {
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
  ListRun run;
  run.context = &context;
  if (reporter.logging()) run.shell.log = &reporter;
  for (const std::u16string& command : list) RunCommand(&run, command);
  reporter.ReleaseLog();
  return true;
}

std::u16string PastePlaceholders(std::u16string_view text, std::u16string_view clipboard,
                                 std::u16string_view value, const ListContext& context) {
  std::size_t next[kPlaceholderCount];
  FindPlaceholders(text, next);
  const std::u16string_view with[kPlaceholderCount] = {clipboard, value, context.section,
                                                       context.list};
  return Paste(text, with, next);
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
