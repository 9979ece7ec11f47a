#include "watch/watcher.h"

#include <string>
#include <utility>

#include "instances/section_lock.h"
#include "text/messages.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

constexpr std::uint32_t kActivationInfoSize = 12;

constexpr std::uint32_t kNotifyIconFlags = win::kNifMessage | win::kNifIcon | win::kNifTip;
constexpr std::uint32_t kTimeoutResolution = 1000;

void CloseWindow(WindowHandle window) {
  CurrentPlatform().SendMessageW(window, win::kWmClose, 0, 0);
}

// A new taskbar shows none of the icons of the one before, nor any added
// while there was none (a watch started at log-on, before the shell).
std::intptr_t OnTaskbarCreated(const Watcher& watcher) {
  if (!watcher.closing) CurrentPlatform().Shell_NotifyIconW(win::kNimAdd, watcher.notifyIcon);
  return 0;
}

// The first of the timeout and a close wins: a timeout that fires while the
// window is already closing for another reason changes nothing. The winner
// names the end.
bool BeginClosing(Watcher* watcher, WatchEnd end) {
  if (watcher->closing.exchange(true)) return false;
  watcher->end = end;
  return true;
}

// Closes the window for a reason of its own thread.
void CloseFor(Watcher* watcher, WindowHandle window, WatchEnd end) {
  watcher->closeAsked = end;
  CloseWindow(window);
}

void AskToEndTheWatch(Watcher* watcher, WindowHandle window) {
  // A long title is cut, not the question after it: the box must still ask.
  const std::size_t question = messages::kExitQuestion.size() - std::u16string_view(u"%s").size();
  const std::u16string text = messages::FillPlaceholders(
      messages::kExitQuestion, {CutAtCharacter(watcher->title, kExitQuestionLimit - question)});
  MessageReporter reporter;
  reporter.SetLog(&watcher->log);
  const std::int32_t answer =
      reporter.ShowAlways(text, ExitQuestionCaption(), win::kMbOkCancel | win::kMbIconQuestion);
  // No answer (no box could be shown) is no OK: any program can send the
  // icon's message.
  if (answer == win::kIdOk) {
    CloseFor(watcher, window, WatchEnd::kExitQuestion);
  } else {
    reporter.Log(messages::kLogExitDeclined);
  }
}

// Who asked for this close: this thread, the watch loop, or another process
// (the watch loop's thread and the timer's are the only others here, and
// both have said so first).
WatchEnd CloseCause(Watcher* watcher) {
  const WatchEnd asked = std::exchange(watcher->closeAsked, WatchEnd::kNone);
  if (asked != WatchEnd::kNone) return asked;
  if (watcher->stopRequested) return WatchEnd::kStopped;
  return CurrentPlatform().InSendMessage() ? WatchEnd::kSentClose : WatchEnd::kOtherClose;
}

// The icon goes here, while its window still exists: every end of the watch
// closes the window, and so passes here before the message loop ends.
std::intptr_t OnClose(Watcher* watcher, WindowHandle window, std::uintptr_t wParam,
                      std::intptr_t lParam) {
  BeginClosing(watcher, CloseCause(watcher));
  StopTimeoutTimer(watcher);
  CurrentPlatform().Shell_NotifyIconW(win::kNimDelete, watcher->notifyIcon);
  return CurrentPlatform().DefWindowProcW(window, win::kWmClose, wParam, lParam);
}

std::intptr_t OnDestroy(Watcher* watcher, WindowHandle window) {
  // Nobody may send to this handle any more: the system can give it to
  // another window.
  WindowHandle expected = window;
  watcher->window.compare_exchange_strong(expected, kNoWindow);
  CurrentPlatform().PostQuitMessage(0);
  return 0;
}

std::intptr_t OnTimer(Watcher* watcher, WindowHandle window) {
  if (BeginClosing(watcher, WatchEnd::kTimerMessage)) watcher->timedOut = true;
  CloseWindow(window);
  return 0;
}

std::intptr_t OnCommand(Watcher* watcher, WindowHandle window, std::uintptr_t wParam,
                        std::intptr_t lParam) {
  if ((wParam & 0xFFFF) != kWatchCloseCommand) {
    return CurrentPlatform().DefWindowProcW(window, win::kWmCommand, wParam, lParam);
  }
  CloseFor(watcher, window, WatchEnd::kCloseCommand);
  return 0;
}

// Written on this thread as the reset arrives; the log takes lines from any
// thread once the run has named its file.
void LogReset(const Watcher& watcher) {
  if (!watcher.log.accepting()) return;
  watcher.log.Write(messages::FillPlaceholders(
      messages::kLogReset, {watcher.timeout > 0 ? messages::FormatDecimal(watcher.timeout)
                                                : std::u16string(u"infinite")}));
}

// Owns a process opened to read its times.
class ProcessTimesHandle {
 public:
  explicit ProcessTimesHandle(std::uint32_t processId)
      : handle_(CurrentPlatform().OpenProcess(processId)) {}
  ~ProcessTimesHandle() {
    if (handle_ != kNoHandle) CurrentPlatform().CloseHandle(handle_);
  }
  ProcessTimesHandle(const ProcessTimesHandle&) = delete;
  ProcessTimesHandle& operator=(const ProcessTimesHandle&) = delete;

  bool CreationTime(std::uint64_t* time) const {
    return handle_ != kNoHandle && CurrentPlatform().GetProcessTimes(handle_, time);
  }

 private:
  Handle handle_;
};

// When a process was created, and its id, which orders processes created
// in the same tick.
struct ProcessAge {
  std::uint64_t created = 0;
  std::uint32_t id = 0;
  bool EarlierThan(const ProcessAge& other) const {
    return created != other.created ? created < other.created : id < other.id;
  }
};

bool ReadCreationTime(std::uint32_t processId, std::uint64_t* created) {
  return ProcessTimesHandle(processId).CreationTime(created);
}

void LogDuplicate(const Watcher& watcher, std::u16string_view format, std::uint32_t processId) {
  if (!watcher.log.accepting()) return;
  watcher.log.Write(messages::FillPlaceholders(format, {messages::FormatUnsigned(processId)}));
}

// Asked by another watch of the section that found itself earlier.
std::intptr_t OnDuplicateCheck(Watcher* watcher, WindowHandle window) {
  if (!watcher->closing && YieldsToEarlierWatch(*watcher, window, false)) {
    CloseFor(watcher, window, WatchEnd::kDuplicate);
  }
  return 0;
}

// The timer follows the main thread's flag; a list that ends restarts it
// in full, as a reset does.
std::intptr_t OnListMessage(Watcher* watcher) {
  const bool running = watcher->listRunning;
  if (running == watcher->timerHeld) return 0;
  StopTimeoutTimer(watcher);
  watcher->timerHeld = running;
  StartTimeoutTimer(watcher);
  return 0;
}

// Once the window is published (or will not be), the main thread lets go of
// the section's lock: another run now finds this watch.
void SignalReady(const Watcher& watcher) {
  if (watcher.ready != kNoHandle) CurrentPlatform().SetEvent(watcher.ready);
}

}  // namespace

bool StartWatcher(Watcher* watcher, SectionLock* lock, const MessageReporter& reporter) {
  Platform& platform = CurrentPlatform();
  // A record that served an earlier watch (tests run many in one process)
  // starts afresh; its thread has ended or been given up.
  watcher->window = kNoWindow;
  watcher->stopRequested = false;
  watcher->closing = false;
  watcher->timedOut = false;
  watcher->windowFailed = false;
  watcher->end = WatchEnd::kNone;
  watcher->closeAsked = WatchEnd::kNone;
  watcher->timerActive = false;
  watcher->timerHeld = false;
  watcher->listRunning = false;
  watcher->taskbarCreated = 0;
  watcher->ready = lock->ReadySignal();
  watcher->thread.Reset(platform.CreateThread(WatcherThreadMain, watcher));
  if (watcher->thread.get() != kNoHandle) {
    lock->ReleaseWhenReady(kWatcherReadyPatience);
    return true;
  }
  const std::uint32_t error = platform.GetLastError();
  lock->Release();
  reporter.Report(
      messages::FillPlaceholders(
          messages::kCreateThreadFailed,
          {messages::FormatDecimal(static_cast<std::int32_t>(error)), messages::FormatHex8(error)}),
      win::kMbIconError);
  return false;
}

void StopWatcher(Watcher* watcher) {
  // Published before the window is looked at; the watcher thread publishes
  // its window before it looks at this, so one of the two closes it.
  watcher->stopRequested = true;
  const WindowHandle window = watcher->window;
  if (window != kNoWindow) CloseWindow(window);
}

void SetListRunning(Watcher* watcher, bool running) {
  watcher->listRunning = running;
  const WindowHandle window = watcher->window;
  if (window != kNoWindow) CurrentPlatform().SendMessageW(window, WM_WATCH_LIST, 0, 0);
}

void ReleaseWatcher(Watcher* watcher, std::uint32_t milliseconds) {
  if (watcher->thread.get() == kNoHandle) return;
  CurrentPlatform().WaitForSingleObject(watcher->thread.get(), milliseconds);
  watcher->thread.Close();
}

std::uint32_t WatcherThreadMain(void* parameter) {
  Platform& platform = CurrentPlatform();
  auto* watcher = static_cast<Watcher*>(parameter);
  // Read before the window exists: from then on other runs may wait for it.
  if (!ReadCreationTime(platform.GetCurrentProcessId(), &watcher->processCreated)) {
    watcher->processCreated = 0;
  }
  const WindowHandle window =
      platform.CreateWindowExW(0, std::u16string(kProgramName), watcher->title, win::kWsPopup,
                               win::kCwUseDefault, win::kCwUseDefault, win::kCwUseDefault,
                               win::kCwUseDefault, kNoWindow, watcher->instance, watcher);
  if (window == kNoWindow) {
    // Read by the main thread once this thread has ended.
    watcher->windowFailed = true;
    SignalReady(*watcher);
    return 0;
  }
  watcher->window = window;
  // Looked for before the lock is let go, and the end named before the main
  // thread goes on: a watch that gives way waits for nothing.
  const bool givesWay = YieldsToEarlierWatch(*watcher, window, true);
  if (givesWay) CloseFor(watcher, window, WatchEnd::kDuplicate);
  SignalReady(*watcher);
  if (givesWay) {
    // The window is gone; the loop below ends at once.
  } else if (watcher->stopRequested) {
    // The watch ended before its window existed: it must not outlive it.
    CloseWindow(window);
  } else {
    if (watcher->showTask) platform.ShowWindow(window, win::kSwShowNoActivate);
    if (watcher->showIcon) AddNotifyIcon(watcher);
    StartTimeoutTimer(watcher);
  }

  Message message;
  while (platform.GetMessageW(&message) > 0) {
    platform.TranslateMessage(message);
    platform.DispatchMessageW(message);
  }
  return static_cast<std::uint32_t>(message.wParam);
}

std::intptr_t WatcherWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
  Platform& platform = CurrentPlatform();
  auto* watcher = static_cast<Watcher*>(platform.WindowUserData(window));
  if (watcher == nullptr) return platform.DefWindowProcW(window, message, wParam, lParam);
  // A registered number, not known before the program runs.
  if (message == watcher->taskbarCreated && message != 0) return OnTaskbarCreated(*watcher);
  switch (message) {
    case win::kWmCreate:
      watcher->activation = ActivationInfo{};
      watcher->activation.size = kActivationInfoSize;
      return 0;
    case win::kWmDestroy:
      return OnDestroy(watcher, window);
    case win::kWmActivate:
      if ((wParam & 0xFFFF) != win::kWaInactive) SendToBottom(window);
      return 0;
    case win::kWmClose:
      return OnClose(watcher, window, wParam, lParam);
    case win::kWmSettingChange:
      platform.SHHandleWMSettingChange(window, wParam, lParam, &watcher->activation);
      return 0;
    case win::kWmCommand:
      return OnCommand(watcher, window, wParam, lParam);
    case win::kWmTimer:
      return OnTimer(watcher, window);
    case WM_WATCH_NOTIFY:
      if (static_cast<std::uint32_t>(lParam) == win::kWmLButtonUp) {
        AskToEndTheWatch(watcher, window);
      }
      return 0;
    case WM_WATCH_DUPLICATE:
      return OnDuplicateCheck(watcher, window);
    case WM_WATCH_LIST:
      return OnListMessage(watcher);
    case WM_WATCH_RESET:
      StopTimeoutTimer(watcher);
      StartTimeoutTimer(watcher);
      LogReset(*watcher);
      return 0;
    default:
      return platform.DefWindowProcW(window, message, wParam, lParam);
  }
}

// The platform's search is exact: the system's own ignores letter case, and
// the watches of [net] and [Net] are two. It asks the system for the
// windows of this class and title only, so the look costs a few calls
// however many windows there are.
bool YieldsToEarlierWatch(const Watcher& watcher, WindowHandle window, bool askLater) {
  // Without its own age a watch cannot tell which is later: it stays, as
  // with another whose age cannot be read.
  if (watcher.processCreated == 0) return false;
  Platform& platform = CurrentPlatform();
  const std::u16string className(kProgramName);
  const ProcessAge own{watcher.processCreated, platform.GetCurrentProcessId()};
  WindowHandle other = kNoWindow;
  while ((other = platform.FindWindowExW(other, className, watcher.title)) != kNoWindow) {
    if (other == window) continue;
    const std::uint32_t processId = platform.GetWindowThreadProcessId(other);
    if (processId == 0 || processId == own.id) continue;
    ProcessAge age{0, processId};
    if (!ReadCreationTime(processId, &age.created)) {
      LogDuplicate(watcher, messages::kLogDuplicateUnknown, processId);
    } else if (age.EarlierThan(own)) {
      LogDuplicate(watcher, messages::kLogDuplicateYields, processId);
      return true;
    } else if (askLater) {
      platform.PostMessageW(other, WM_WATCH_DUPLICATE, 0, 0);
      LogDuplicate(watcher, messages::kLogDuplicateAsked, processId);
    }
  }
  return false;
}

void AddNotifyIcon(Watcher* watcher) {
  Platform& platform = CurrentPlatform();
  watcher->notifyIcon = NotifyIconData{};
  watcher->notifyIcon.window = watcher->window;
  watcher->notifyIcon.id = kNotifyIconId;
  watcher->notifyIcon.flags = kNotifyIconFlags;
  watcher->notifyIcon.callbackMessage = WM_WATCH_NOTIFY;
  watcher->notifyIcon.tip = std::u16string(kProgramName);
  watcher->notifyIcon.icon = platform.LoadImageW(watcher->instance, kNotifyIconResource);
  // The taskbar runs unelevated: an elevated run would not hear it otherwise.
  watcher->taskbarCreated = platform.RegisterWindowMessageW(kTaskbarCreatedMessage);
  if (watcher->taskbarCreated != 0) {
    platform.ChangeWindowMessageFilterEx(watcher->window, watcher->taskbarCreated,
                                         win::kMsgfltAllow);
  }
  platform.Shell_NotifyIconW(win::kNimAdd, watcher->notifyIcon);
}

void StartTimeoutTimer(Watcher* watcher) {
  if (watcher->timerActive || watcher->timerHeld || watcher->timeout <= 0 || watcher->closing) {
    return;
  }
  watcher->timerId = CurrentPlatform().timeSetEvent(static_cast<std::uint32_t>(watcher->timeout),
                                                    kTimeoutResolution, OnTimeoutElapsed, watcher,
                                                    win::kTimeOneShot);
  watcher->timerActive = true;
}

void StopTimeoutTimer(Watcher* watcher) {
  if (!watcher->timerActive) return;
  // Never waits for a callback in flight. The closing flag, which the
  // callback claims first, makes its late arrival harmless.
  CurrentPlatform().timeKillEvent(watcher->timerId);
  watcher->timerActive = false;
}

// The timer's thread may post to the window but not send to it (Windows
// allows only a few calls there). The close is claimed before the post, so
// whatever the window handles in between (a reset, the user's close) finds
// the watch ended by its timeout.
void OnTimeoutElapsed(std::uint32_t timerId, void* user) {
  auto* watcher = static_cast<Watcher*>(user);
  if (!BeginClosing(watcher, WatchEnd::kTimeout)) return;
  watcher->timedOut = true;
  Platform& platform = CurrentPlatform();
  platform.timeKillEvent(timerId);
  const WindowHandle window = watcher->window;
  if (window != kNoWindow) platform.PostMessageW(window, win::kWmClose, 0, 0);
}

void SendToBottom(WindowHandle window) {
  if (window == kNoWindow) return;
  Platform& platform = CurrentPlatform();
  platform.SetWindowPos(window, win::kHwndBottom, 0, 0, 0, 0,
                        win::kSwpHideWindow | win::kSwpNoMove);
  platform.SetWindowPos(window, win::kHwndBottom, 0, 0, 0, 0,
                        win::kSwpShowWindow | win::kSwpNoActivate | win::kSwpNoMove);
}

}  // namespace tolvaren
