#include "instances/exec_modes.h"

#include <algorithm>
#include <vector>

#include "options/watch_identity.h"
#include "platform/constants.h"
#include "text/messages.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

// Class names are at most 256 characters; titles are read whole.
constexpr std::int32_t kClassNameCapacity = 257;

void Report(const MessageReporter& reporter, std::u16string_view text) {
  reporter.Report(std::u16string(text), win::kMbOk);
}

const LaunchOptions& OptionsAt(std::intptr_t parameter) {
  return *reinterpret_cast<const LaunchOptions*>(parameter);
}

WindowHandle FindThisWatch(const LaunchOptions& options) {
  return CurrentPlatform().FindWindowW(std::u16string(kProgramName), options.windowTitle);
}

// Bounded: any program may make a window of the watcher class and stop
// answering. A send that times out counts as done, and the run goes on.
void Send(WindowHandle window, std::uint32_t message) {
  std::intptr_t answer = 0;
  CurrentPlatform().SendMessageTimeoutW(window, message, 0, 0, win::kSmtoAbortIfHung,
                                        kControlMessagePatience, &answer);
}

// The section part of a watcher window's title, or false for other windows.
bool WatcherSection(WindowHandle window, std::u16string* title) {
  Platform& platform = CurrentPlatform();
  const std::u16string className = platform.GetClassNameW(window, kClassNameCapacity);
  if (!EqualsExact(className, kProgramName)) return false;
  *title = platform.GetWindowTextW(window);
  return true;
}

bool SelectedForClosing(ExecMode mode, std::u16string_view section, std::u16string_view part) {
  switch (mode) {
    case ExecMode::kCloseAll:
      return true;
    case ExecMode::kClosePrefix:
      return part.substr(0, section.size()) == section;
    case ExecMode::kCloseInfix:
      return part.find(section) != std::u16string_view::npos;
    case ExecMode::kClosePostfix:
      return part.size() >= section.size() && part.substr(part.size() - section.size()) == section;
    default:
      return false;
  }
}

void CloseEveryMatchingWatch(const LaunchOptions& options, const MessageReporter& reporter,
                             std::u16string_view announcement) {
  Report(reporter, announcement);
  CurrentPlatform().EnumWindows(CloseMatchingWatches, reinterpret_cast<std::intptr_t>(&options));
}

void ResetThisWatch(const LaunchOptions& options, const MessageReporter& reporter) {
  Report(reporter, messages::kReset);
  CurrentPlatform().EnumWindows(ResetMatchingWatches, reinterpret_cast<std::intptr_t>(&options));
}

bool CollectWatchTitles(WindowHandle window, std::intptr_t parameter) {
  std::u16string title;
  if (WatcherSection(window, &title)) {
    reinterpret_cast<std::vector<std::u16string>*>(parameter)->push_back(std::move(title));
  }
  return true;
}

// Only reads class names and titles, which never waits for the window's
// thread: a window that stopped answering costs nothing.
void ListWatches(const MessageReporter& reporter) {
  std::vector<std::u16string> titles;
  CurrentPlatform().EnumWindows(CollectWatchTitles, reinterpret_cast<std::intptr_t>(&titles));
  std::u16string text;
  if (titles.empty()) {
    text = messages::kListNone;
  } else {
    std::sort(titles.begin(), titles.end());  // ordinal: by UTF-16 code units
    text = messages::FillPlaceholders(
        messages::kListCount, {messages::FormatDecimal(static_cast<std::int32_t>(titles.size()))});
    for (const std::u16string& title : titles) {
      text += u'\n';
      text += title;
    }
  }
  reporter.ShowAlways(text, reporter.GetCaption(), win::kMbOk);
}

}  // namespace

bool CloseMatchingWatches(WindowHandle window, std::intptr_t parameter) {
  std::u16string title;
  if (!WatcherSection(window, &title)) return true;
  const LaunchOptions& options = OptionsAt(parameter);
  if (SelectedForClosing(options.execMode, options.section, SectionPartOf(title))) {
    Send(window, win::kWmClose);
  }
  return true;
}

bool ResetMatchingWatches(WindowHandle window, std::intptr_t parameter) {
  std::u16string title;
  if (!WatcherSection(window, &title)) return true;
  if (EqualsExact(SectionPartOf(title), OptionsAt(parameter).section)) {
    Send(window, WM_WATCH_RESET);
  }
  return true;
}

bool LocksItsSection(ExecMode mode) {
  switch (mode) {
    case ExecMode::kToggle:
    case ExecMode::kOpen:
    case ExecMode::kClose:
    case ExecMode::kReset:
    case ExecMode::kOpenReset:
      return true;
    default:
      return false;
  }
}

bool ApplyExecMode(const LaunchOptions& options, const MessageReporter& reporter) {
  switch (options.execMode) {
    case ExecMode::kToggle: {
      const WindowHandle watch = FindThisWatch(options);
      if (watch == kNoWindow) return true;
      Send(watch, win::kWmClose);
      return false;
    }
    case ExecMode::kOpen:
      if (FindThisWatch(options) == kNoWindow) return true;
      Report(reporter, messages::kAlreadyRunning);
      return false;
    case ExecMode::kClose: {
      const WindowHandle watch = FindThisWatch(options);
      if (watch != kNoWindow) {
        Send(watch, win::kWmClose);
      } else {
        Report(reporter, messages::kNotRunning);
      }
      return false;
    }
    case ExecMode::kCloseAll:
      CloseEveryMatchingWatch(options, reporter, messages::kCloseAll);
      return false;
    case ExecMode::kClosePrefix:
      CloseEveryMatchingWatch(options, reporter, messages::kClosePrefix);
      return false;
    case ExecMode::kCloseInfix:
      CloseEveryMatchingWatch(options, reporter, messages::kCloseInfix);
      return false;
    case ExecMode::kClosePostfix:
      CloseEveryMatchingWatch(options, reporter, messages::kClosePostfix);
      return false;
    case ExecMode::kReset:
      ResetThisWatch(options, reporter);
      return false;
    case ExecMode::kOpenReset:
      if (FindThisWatch(options) == kNoWindow) return true;
      ResetThisWatch(options, reporter);
      return false;
    case ExecMode::kCheck:
      return true;  // the dry run only looks, once the settings are read
    case ExecMode::kList:
      ListWatches(reporter);
      return false;
  }
  return false;
}

}  // namespace tolvaren
