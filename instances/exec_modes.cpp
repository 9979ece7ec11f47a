#include "instances/exec_modes.h"

#include "app/app_state.h"
#include "platform/constants.h"
#include "text/messages.h"
#include "text/text_ops.h"
#include "watch/watcher.h"

namespace tolvaren {
namespace {

// Class names are at most 256 characters; titles are read whole.
constexpr std::int32_t kClassNameCapacity = 257;

void Report(std::u16string_view text) { App().reporter.Report(std::u16string(text), win::kMbOk); }

WindowHandle FindThisWatch() {
  const LaunchOptions& options = App().options;
  return CurrentPlatform().FindWindowW(options.windowClass, options.windowTitle);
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
  if (!EqualsExact(className, App().options.windowClass)) return false;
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

void CloseEveryMatchingWatch(std::u16string_view announcement) {
  Report(announcement);
  CurrentPlatform().EnumWindows(CloseMatchingWatches, 0);
}

void ResetThisWatch() {
  Report(messages::kReset);
  CurrentPlatform().EnumWindows(ResetMatchingWatches, 0);
}

}  // namespace

std::u16string_view SectionPartOf(std::u16string_view title) {
  if (title.size() < 2) return std::u16string_view();
  return title.substr(1, title.size() - 2);
}

bool CloseMatchingWatches(WindowHandle window, std::intptr_t) {
  std::u16string title;
  if (!WatcherSection(window, &title)) return true;
  const LaunchOptions& options = App().options;
  if (SelectedForClosing(options.execMode, options.section, SectionPartOf(title))) {
    Send(window, win::kWmClose);
  }
  return true;
}

bool ResetMatchingWatches(WindowHandle window, std::intptr_t) {
  std::u16string title;
  if (!WatcherSection(window, &title)) return true;
  if (EqualsExact(SectionPartOf(title), App().options.section)) Send(window, WM_WATCH_RESET);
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

bool ApplyExecMode() {
  switch (App().options.execMode) {
    case ExecMode::kToggle: {
      const WindowHandle watch = FindThisWatch();
      if (watch == kNoWindow) return true;
      Send(watch, win::kWmClose);
      return false;
    }
    case ExecMode::kOpen:
      if (FindThisWatch() == kNoWindow) return true;
      Report(messages::kAlreadyRunning);
      return false;
    case ExecMode::kClose: {
      const WindowHandle watch = FindThisWatch();
      if (watch != kNoWindow) {
        Send(watch, win::kWmClose);
      } else {
        Report(messages::kNotRunning);
      }
      return false;
    }
    case ExecMode::kCloseAll:
      CloseEveryMatchingWatch(messages::kCloseAll);
      return false;
    case ExecMode::kClosePrefix:
      CloseEveryMatchingWatch(messages::kClosePrefix);
      return false;
    case ExecMode::kCloseInfix:
      CloseEveryMatchingWatch(messages::kCloseInfix);
      return false;
    case ExecMode::kClosePostfix:
      CloseEveryMatchingWatch(messages::kClosePostfix);
      return false;
    case ExecMode::kReset:
      ResetThisWatch();
      return false;
    case ExecMode::kOpenReset:
      if (FindThisWatch() == kNoWindow) return true;
      ResetThisWatch();
      return false;
  }
  return false;
}

}  // namespace tolvaren
