#include "exec/launcher.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/constants.h"
#include "platform/folder_browser.h"
#include "platform/platform.h"
#include "platform/shell_link.h"
#include "text/messages.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

constexpr std::u16string_view kShortcutSuffix = u".lnk";
// The target buffer of the device's shell, terminator included.
constexpr std::int32_t kShortcutTargetCapacity = 260;
// Wine's shell faults on a file text of about 1,000 characters; a URL is
// taken up to this length, any other file below the system's path limit.
constexpr std::size_t kMaxUrl = 900;
// Links followed in a row at most; the shell follows a loop of links until
// its stack overflows.
constexpr int kMaxLinks = 4;

// Owns the process handle a launch returns, and closes it once.
class ProcessHandle {
 public:
  explicit ProcessHandle(Handle handle) : handle_(handle) {}
  ~ProcessHandle() {
    if (handle_ != kNoHandle) CurrentPlatform().CloseHandle(handle_);
  }
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  Handle get() const { return handle_; }

 private:
  Handle handle_;
};

// A line of the session's log about its command: `format` with the command
// first, then `values`.
void LogLaunch(const ShellSession& shell, std::u16string_view format,
               std::u16string_view first = {}, std::u16string_view second = {},
               std::u16string_view third = {}) {
  if (shell.log == nullptr) return;
  shell.log->Log(messages::FillPlaceholders(format, {shell.command, first, second, third}));
}

void LogNothingToLaunch(const ShellSession& shell) {
  LogLaunch(shell, messages::kLogLaunchNothing);
}

void LogRefused(const ShellSession& shell, std::u16string_view reason) {
  LogLaunch(shell, messages::kLogLaunchRefused, reason);
}

// What the shell did, right after it returned (`error` is its error then).
void LogShellResult(const ShellSession& shell, bool launched, Handle process, std::uint32_t error) {
  if (shell.log == nullptr) return;
  Platform& platform = CurrentPlatform();
  if (!launched) {
    std::u16string text = platform.FormatMessageW(error);
    if (text.empty()) text = messages::kLogUnknown;
    LogLaunch(shell, messages::kLogLaunchFailed, messages::FormatUnsigned(error), text);
  } else if (process == kNoHandle) {
    LogLaunch(shell, messages::kLogLaunchedNoProcess);
  } else {
    LogLaunch(shell, messages::kLogLaunched,
              messages::FormatUnsigned(platform.GetProcessId(process)));
  }
}

void LogExitCode(const ShellSession& shell, Handle process) {
  if (shell.log == nullptr) return;
  Platform& platform = CurrentPlatform();
  std::uint32_t code = 0;
  LogLaunch(shell, messages::kLogSyncEnded,
            messages::FormatUnsigned(platform.GetProcessId(process)),
            platform.GetExitCodeProcess(process, &code) ? messages::FormatUnsigned(code)
                                                        : std::u16string(messages::kLogUnknown));
}

// COM is initialised on the main thread before the shell is first used, and
// not at start-up: most runs launch nothing.
void PrepareShell(ShellSession* shell) {
  if (shell->prepared) return;
  shell->prepared = true;
  CurrentPlatform().CoInitializeEx();
}

bool EndsWithShortcutSuffix(std::u16string_view text) {
  return text.size() >= kShortcutSuffix.size() &&
         text.substr(text.size() - kShortcutSuffix.size()) == kShortcutSuffix;
}

struct FileAndParameters {
  std::u16string file;
  std::u16string parameters;
};

// A shortcut's target and how it is started.
struct ShortcutTarget {
  std::u16string file;  // empty: nothing to start
  std::u16string parameters;
  std::u16string directory;  // a shell link's working folder, variables not put in
  std::int32_t show = win::kSwShowNormal;
  bool toShell = false;  // a shell link that only the shell can start
};

// A quoted target is a program path in quotes, then its parameters after
// spaces; an unquoted one is a file name as it stands, blanks and all.
FileAndParameters SplitShortcutTarget(std::u16string_view target) {
  if (target.empty() || target.front() != u'"') return {std::u16string(target), std::u16string()};
  target.remove_prefix(1);
  const std::size_t closing = target.find(u'"');
  if (closing == std::u16string_view::npos) return {std::u16string(target), std::u16string()};
  std::u16string_view rest = target.substr(closing + 1);
  const std::size_t first = rest.find_first_not_of(u' ');
  rest = first == std::u16string_view::npos ? std::u16string_view() : rest.substr(first);
  return {std::u16string(target.substr(0, closing)), std::u16string(rest)};
}

// Whether `file` is a shell link, known by its first bytes whatever its
// name; `sound` tells whether its structure lies within it. Only the head of
// any other file is read.
bool IsShellLink(const std::u16string& file, bool* sound) {
  Platform& platform = CurrentPlatform();
  std::string bytes;
  if (!platform.ReadFileHead(file, kShellLinkHead.size(), &bytes) || bytes != kShellLinkHead) {
    return false;
  }
  *sound = platform.ReadFileHead(file, kMaxShellLinkBytes + 1, &bytes) && IsSoundShellLink(bytes);
  return true;
}

// A desktop shell link is read as the shell reads it: path, arguments,
// working folder and show command; a link without a path (an installer's
// advertised shortcut) goes to the shell as it is. A device text shortcut
// is a command line in the device's buffer.
ShortcutTarget ResolveShortcut(ShellSession* shell, const std::u16string& shortcut) {
  PrepareShell(shell);
  Platform& platform = CurrentPlatform();
  bool sound = false;
  if (IsShellLink(shortcut, &sound)) {
    ShellLinkData link;
    if (!sound) return ShortcutTarget();
    if (!platform.ReadShellLink(shortcut, &link)) return ShortcutTarget();
    if (link.path.empty()) return {shortcut, std::u16string(), std::u16string(), link.show, true};
    return {link.path, link.arguments, link.workingFolder, link.show, false};
  }
  // A target the platform cannot resolve, or one too long for the buffer,
  // comes back empty, and then nothing is launched.
  std::u16string target;
  platform.SHGetShortcutTarget(shortcut, &target, kShortcutTargetCapacity);
  const std::size_t nul = target.find(u'\0');
  if (nul != std::u16string::npos) target.resize(nul);
  FileAndParameters split = SplitShortcutTarget(target);
  return {std::move(split.file), std::move(split.parameters), std::u16string(), win::kSwShowNormal,
          false};
}

// A scheme of two or more letters ("http", "mailto", ...) then ":"; a single
// letter is a drive.
bool IsUrl(std::u16string_view text) {
  std::size_t letters = 0;
  while (letters < text.size() && ((text[letters] >= u'a' && text[letters] <= u'z') ||
                                   (text[letters] >= u'A' && text[letters] <= u'Z'))) {
    ++letters;
  }
  return letters >= 2 && letters < text.size() && text[letters] == u':';
}

// The file text as the shell gets it: the environment's variables put in
// here, so that what is measured is what the shell starts. False when it is
// too long for the shell, or when the shell would put variables in once more
// (a value that names another variable) and so start something unmeasured.
bool ShellFile(std::u16string_view file, std::u16string* shellFile) {
  Platform& platform = CurrentPlatform();
  std::u16string again;
  if (!platform.ExpandEnvironmentStringsW(TrimRight(file, u"\r\n"), shellFile) ||
      !platform.ExpandEnvironmentStringsW(*shellFile, &again) || again != *shellFile) {
    return false;
  }
  return shellFile->size() < (IsUrl(*shellFile) ? kMaxUrl + 1 : win::kMaxPath);
}

// Follows the chain of shell links from `file`, `links` links already
// followed, to the first file that is no link. False when the chain holds
// more than kMaxLinks links (a loop never ends), a damaged link (the shell's
// parser reads past its buffers on one) or a link that leads nowhere. A link
// that only the shell can start ends the chain.
bool FollowLinks(ShellSession* shell, std::u16string* file, int links) {
  bool sound = false;
  while (IsShellLink(*file, &sound)) {
    if (!sound || ++links > kMaxLinks) return false;
    const ShortcutTarget target = ResolveShortcut(shell, *file);
    if (target.toShell) return true;
    if (target.file.empty() || !ShellFile(target.file, file)) return false;
  }
  return true;
}

// The parameters that make the folder browser open `folder`: the path in
// quotes, so that blanks and commas stay in it, and a backslash before the
// closing quote doubled, so that it does not escape the quote (D:\ goes as
// "D:\\").
std::u16string FolderParameter(std::u16string_view folder) {
  std::u16string quoted = u"\"";
  quoted += folder;
  const std::size_t kept = folder.find_last_not_of(u'\\');
  const std::size_t trailing =
      kept == std::u16string_view::npos ? folder.size() : folder.size() - kept - 1;
  quoted.append(trailing, u'\\');
  quoted += u'"';
  return quoted;
}

struct StartSettings {
  std::u16string directory;  // variables not put in
  std::int32_t show = win::kSwShowNormal;
};

// Starts `file` as LaunchFile does, in the working folder and with the show
// command given.
bool Launch(ShellSession* shell, std::u16string_view file, std::u16string_view parameters,
            const StartSettings& settings, bool sync) {
  if (file.empty()) {
    LogNothingToLaunch(*shell);
    return true;
  }
  Platform& platform = CurrentPlatform();
  ShellExecuteInfo info;
  if (!ShellFile(file, &info.file)) {
    LogRefused(*shell, messages::kLogRefusedName);
    return false;
  }
  // A link goes to the shell as it is, once its chain is known to end.
  std::u16string end = info.file;
  if (!FollowLinks(shell, &end, 0)) {
    LogRefused(*shell, messages::kLogRefusedLinks);
    return false;
  }
  // The parameters go as written: the started program sees what was
  // configured, and no mask asks the shell to put variables in.
  info.parameters = std::u16string(parameters);
  if (!settings.directory.empty() &&
      !platform.ExpandEnvironmentStringsW(settings.directory, &info.directory)) {
    LogRefused(*shell, messages::kLogRefusedFolder);
    return false;
  }
  info.show = settings.show;
  const std::uint32_t attributes = platform.GetFileAttributesW(info.file);
  if (attributes != win::kInvalidFileAttributes &&
      (attributes & win::kFileAttributeDirectory) != 0) {
    info.parameters = FolderParameter(info.file);
    info.file = kFolderBrowser;
  }
  // The run may end right after this launch: the shell must have handed it
  // over (a DDE conversation, for one) before it returns.
  info.mask = win::kSeeMaskNoAsync;
  // The log names the process: the handle tells its id.
  if (sync || shell->log != nullptr) info.mask |= win::kSeeMaskNoCloseProcess;
  PrepareShell(shell);
  const bool launched = platform.ShellExecuteExW(&info);
  const std::uint32_t error = launched || shell->log == nullptr ? 0 : platform.GetLastError();
  // Whatever handle comes back is ours to close; only a "sync " launch waits
  // on it. A launch that gives none (a desktop shell link) is not waited for.
  const ProcessHandle process(launched ? info.process : kNoHandle);
  LogShellResult(*shell, launched, process.get(), error);
  if (sync && process.get() != kNoHandle) {
    if (shell->log != nullptr) shell->log->ReleaseLog();
    platform.WaitForSingleObject(process.get(), win::kInfinite);
    LogExitCode(*shell, process.get());
  }
  return launched;
}

}  // namespace

bool LaunchCommand(ShellSession* shell, bool sync, std::u16string_view text) {
  const std::size_t bar = text.find(u'|');
  if (bar != std::u16string_view::npos) {
    return LaunchFile(shell, text.substr(0, bar), text.substr(bar + 1), sync);
  }
  // The variables are put in first: the file they name is the one known as
  // a shortcut and read as one. A file the shell cannot take goes on as any
  // other file, to be refused there; one that ends in line ends goes to the
  // shell as it is.
  std::u16string shortcut;
  if (TrimRight(text, u"\r\n").size() == text.size() && ShellFile(text, &shortcut) &&
      EndsWithShortcutSuffix(shortcut)) {
    // A target that is itself a link is followed here too, and its end
    // started as this shortcut says: its parameters, folder and show command.
    const ShortcutTarget target = ResolveShortcut(shell, shortcut);
    if (target.file.empty()) {
      LogNothingToLaunch(*shell);
      return true;
    }
    if (target.toShell) return LaunchFile(shell, shortcut, std::u16string_view(), sync);
    std::u16string file;
    if (!ShellFile(target.file, &file)) {
      LogRefused(*shell, messages::kLogRefusedName);
      return false;
    }
    if (!FollowLinks(shell, &file, 1)) {
      LogRefused(*shell, messages::kLogRefusedLinks);
      return false;
    }
    return Launch(shell, file, target.parameters, {target.directory, target.show}, sync);
  }
  return LaunchFile(shell, text, std::u16string_view(), sync);
}

bool LaunchFile(ShellSession* shell, std::u16string_view file, std::u16string_view parameters,
                bool sync) {
  return Launch(shell, file, parameters, StartSettings(), sync);
}

}  // namespace tolvaren
