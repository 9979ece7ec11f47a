/*
 * Settles what a run does about watches that already run: ApplyExecMode builds one ControlRequest,
 * hands it to ApplyMode and returns its answer. Modes aimed at this run's own watch look it up by
 * class and title, while the bulk closing modes, the reset and the list enumerate windows and
 * filter them by class name. Callbacks get their context as an integer holding a pointer, so that
 * object stays on the caller's stack until the enumeration returns. Messages go out through Send,
 * which counts them in the request, so the summary line can be logged only after ApplyMode is
 * done.
 */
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

// Undoes the cast made where the enumeration starts; `parameter` must hold the address of a live
// ControlRequest.
ControlRequest& RequestAt(std::intptr_t parameter) {
  return *reinterpret_cast<ControlRequest*>(parameter);
}

WindowHandle FindThisWatch(const LaunchOptions& options) {
  return CurrentPlatform().FindWindowW(std::u16string(kProgramName), options.windowTitle);
}

// Anything but WM_CLOSE reads as RESET, so a third kind of message would need its own name here.
std::u16string_view MessageName(std::uint32_t message) {
  return message == win::kWmClose ? u"WM_CLOSE" : u"RESET";
}

// Bounded: any program may make a window of the watcher class and stop
// answering. A send that times out counts as done, and the run goes on.
// `title` is the window's, when the caller has read it.
void Send(ControlRequest* request, WindowHandle window, std::uint32_t message,
          std::u16string title = std::u16string()) {
  Platform& platform = CurrentPlatform();
  // The title serves the log alone, so it is not read when nothing is logged.
  const bool logging = request->reporter.logging();
  // Read first: a closed watch's window is gone once the send returns.
  if (logging && title.empty()) title = platform.GetWindowTextW(window);
  std::intptr_t answer = 0;
  // Both parameters are zero, as the message itself is the whole request. The value in `answer` is
  // not used; whether the call succeeded only chooses the log text.
  const bool answered = platform.SendMessageTimeoutW(window, message, 0, 0, win::kSmtoAbortIfHung,
                                                     kControlMessagePatience, &answer);
  ++request->sent;
  if (!logging) return;
  request->reporter.Log(messages::FillPlaceholders(
      answered ? messages::kLogControlSent : messages::kLogControlUnanswered,
      {MessageName(message), title}));
}

// The section part of a watcher window's title, or false for other windows.
bool WatcherSection(WindowHandle window, std::u16string* title) {
  Platform& platform = CurrentPlatform();
  const std::u16string className = platform.GetClassNameW(window, kClassNameCapacity);
  // `title` is left untouched when the class does not match.
  if (!EqualsExact(className, kProgramName)) return false;
  *title = platform.GetWindowTextW(window);
  return true;
}

// An empty `section` matches every part in the prefix, infix and postfix modes.
bool SelectedForClosing(ExecMode mode, std::u16string_view section, std::u16string_view part) {
  switch (mode) {
    case ExecMode::kCloseAll:
      return true;
    case ExecMode::kClosePrefix:
      // substr clamps its count, so a part shorter than the section is compared whole and differs:
      // "ne" against "net".
      return part.substr(0, section.size()) == section;
    case ExecMode::kCloseInfix:
      return part.find(section) != std::u16string_view::npos;
    case ExecMode::kClosePostfix:
      // The size test must come first: the subtraction is unsigned and would wrap for a shorter
      // part, making substr throw. For "subnet" and "net" it compares from position 3.
      return part.size() >= section.size() && part.substr(part.size() - section.size()) == section;
    default:
      return false;
  }
}

void CloseEveryMatchingWatch(ControlRequest* request, std::u16string_view announcement) {
  Report(request->reporter, announcement);
  CurrentPlatform().EnumWindows(CloseMatchingWatches, reinterpret_cast<std::intptr_t>(request));
}

// The announcement is made even when no window turns out to match.
void ResetThisWatch(ControlRequest* request) {
  Report(request->reporter, messages::kReset);
  CurrentPlatform().EnumWindows(ResetMatchingWatches, reinterpret_cast<std::intptr_t>(request));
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
    // Equal titles are kept, so two windows of one section count as two.
    text = messages::FillPlaceholders(
        messages::kListCount, {messages::FormatDecimal(static_cast<std::int32_t>(titles.size()))});
    for (const std::u16string& title : titles) {
      text += u'\n';
      text += title;
    }
  }
  // The list is this mode's whole result, so it must not depend on the debug boxes as Report does.
  reporter.ShowAlways(text, reporter.GetCaption(), win::kMbOk);
}

// The mode's work; every message sent is counted in `request`.
bool ApplyMode(const LaunchOptions& options, const MessageReporter& reporter,
               ControlRequest* request);

}  // namespace

bool CloseMatchingWatches(WindowHandle window, std::intptr_t parameter) {
  std::u16string title;
  if (!WatcherSection(window, &title)) return true;
  ControlRequest& request = RequestAt(parameter);
  const LaunchOptions& options = request.options;
  if (SelectedForClosing(options.execMode, options.section, SectionPartOf(title))) {
    // Hands over the title already read, so the log names the text that was matched.
    Send(&request, window, win::kWmClose, title);
  }
  return true;
}

bool ResetMatchingWatches(WindowHandle window, std::intptr_t parameter) {
  std::u16string title;
  if (!WatcherSection(window, &title)) return true;
  ControlRequest& request = RequestAt(parameter);
  // Whole equality, not a prefix: a reset of "net" leaves "[network]" alone.
  if (EqualsExact(SectionPartOf(title), request.options.section)) {
    Send(&request, window, WM_WATCH_RESET, title);
  }
  return true;
}

// The default covers the bulk closing modes, CHECK and LIST, none of which decides by whether this
// section's window exists.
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
  ControlRequest request{options, reporter};
  const bool goesOn = ApplyMode(options, reporter, &request);
  if (reporter.logging()) {
    reporter.Log(messages::FillPlaceholders(
        messages::kLogInstanceControl,
        {ExecModeWord(options.execMode), messages::FormatDecimal(request.sent),
         goesOn ? messages::kLogGoesOn : messages::kLogRunEnds}));
  }
  return goesOn;
}

namespace {

bool ApplyMode(const LaunchOptions& options, const MessageReporter& reporter,
               ControlRequest* request) {
  switch (options.execMode) {
    case ExecMode::kToggle: {
      const WindowHandle watch = FindThisWatch(options);
      // No watch to close, so this run goes on to become it.
      if (watch == kNoWindow) return true;
      Send(request, watch, win::kWmClose);
      // The run ends even if the watch did not answer, since Send returns no result.
      return false;
    }
    case ExecMode::kOpen:
      if (FindThisWatch(options) == kNoWindow) return true;
      Report(reporter, messages::kAlreadyRunning);
      return false;
    case ExecMode::kClose: {
      const WindowHandle watch = FindThisWatch(options);
      if (watch != kNoWindow) {
        Send(request, watch, win::kWmClose);
      } else {
        Report(reporter, messages::kNotRunning);
      }
      return false;
    }
    case ExecMode::kCloseAll:
      CloseEveryMatchingWatch(request, messages::kCloseAll);
      return false;
    case ExecMode::kClosePrefix:
      CloseEveryMatchingWatch(request, messages::kClosePrefix);
      return false;
    case ExecMode::kCloseInfix:
      CloseEveryMatchingWatch(request, messages::kCloseInfix);
      return false;
    case ExecMode::kClosePostfix:
      CloseEveryMatchingWatch(request, messages::kClosePostfix);
      return false;
    case ExecMode::kReset:
      ResetThisWatch(request);
      return false;
    case ExecMode::kOpenReset:
      // The handle only tells that a watch is there; the reset itself finds its window by
      // enumeration.
      if (FindThisWatch(options) == kNoWindow) return true;
      ResetThisWatch(request);
      return false;
    case ExecMode::kCheck:
      return true;  // the dry run only looks, once the settings are read
    case ExecMode::kList:
      ListWatches(reporter);
      return false;
  }
  // Reached only by a value without a case above; the run then ends instead of starting a watch.
  return false;
}

}  // namespace
}  // namespace tolvaren
