#include "watch/watcher.h"

#include <string>

#include "app/app_state.h"
#include "instances/section_lock.h"
#include "text/messages.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

// The shell's activation record of the watcher window (the device keeps its
// focus state in it).
ActivationInfo activationInfo;
constexpr std::uint32_t kActivationInfoSize = 12;

constexpr std::uint32_t kNotifyIconFlags = win::kNifMessage | win::kNifIcon | win::kNifTip;
constexpr std::uint32_t kTimeoutResolution = 1000;

void CloseWindow(WindowHandle window) {
  CurrentPlatform().SendMessageW(window, win::kWmClose, 0, 0);
}

// The first of the timeout and a close wins: a timeout that fires while the
// window is already closing for another reason changes nothing.
bool BeginClosing() { return !App().closing.exchange(true); }

void AskToEndTheWatch(WindowHandle window) {
  const AppState& app = App();
  // A long title is cut, not the question after it: the box must still ask.
  const std::size_t question = messages::kExitQuestion.size() - std::u16string_view(u"%s").size();
  const std::u16string text = messages::FillPlaceholders(
      messages::kExitQuestion,
      {CutAtCharacter(app.options.windowTitle, kExitQuestionLimit - question)});
  const std::u16string caption =
      messages::FillPlaceholders(messages::kExitQuestionCaption, {app.options.windowClass});
  const std::int32_t answer = CurrentPlatform().MessageBoxW(
      kNoWindow, text, caption, win::kMbOkCancel | win::kMbIconQuestion);
  if (answer == win::kIdOk) CloseWindow(window);
}

std::intptr_t OnClose(WindowHandle window, std::uintptr_t wParam, std::intptr_t lParam) {
  AppState& app = App();
  BeginClosing();
  StopTimeoutTimer();
  CurrentPlatform().Shell_NotifyIconW(win::kNimDelete, app.notifyIcon);
  return CurrentPlatform().DefWindowProcW(window, win::kWmClose, wParam, lParam);
}

std::intptr_t OnDestroy(WindowHandle window) {
  // Nobody may send to this handle any more: the system can give it to
  // another window.
  WindowHandle expected = window;
  App().watcherWindow.compare_exchange_strong(expected, kNoWindow);
  CurrentPlatform().PostQuitMessage(0);
  return 0;
}

std::intptr_t OnTimer(WindowHandle window) {
  if (BeginClosing()) App().timedOut = true;
  CloseWindow(window);
  return 0;
}

std::intptr_t OnCommand(WindowHandle window, std::uintptr_t wParam, std::intptr_t lParam) {
  if ((wParam & 0xFFFF) != ID_WATCH_CLOSE) {
    return CurrentPlatform().DefWindowProcW(window, win::kWmCommand, wParam, lParam);
  }
  CloseWindow(window);
  return 0;
}

std::intptr_t OnPaint(WindowHandle window) {
  Platform& platform = CurrentPlatform();
  PaintRecord paint;
  if (platform.BeginPaint(window, &paint)) platform.EndPaint(window, paint);
  return 0;
}

// Once the window is published (or will not be), the main thread lets go of
// the section's lock: another run now finds this watch.
void SignalReady() {
  const Handle ready = App().watcherReady;
  if (ready != kNoHandle) CurrentPlatform().SetEvent(ready);
}

}  // namespace

void StartWatcher(SectionLock* lock) {
  Platform& platform = CurrentPlatform();
  AppState& app = App();
  app.watcherReady = lock->ReadySignal();
  app.watcherThread = platform.CreateThread(WatcherThreadMain, nullptr);
  if (app.watcherThread != kNoHandle) {
    lock->ReleaseWhenReady(kWatcherReadyPatience);
    return;
  }
  const std::uint32_t error = platform.GetLastError();
  lock->Release();
  app.reporter.Report(
      messages::FillPlaceholders(
          messages::kCreateThreadFailed,
          {messages::FormatDecimal(static_cast<std::int32_t>(error)), messages::FormatHex8(error)}),
      win::kMbIconError);
}

void StopWatcher() {
  AppState& app = App();
  // Published before the window is looked at; the watcher thread publishes
  // its window before it looks at this, so one of the two closes it.
  app.stopRequested = true;
  const WindowHandle window = app.watcherWindow;
  if (window != kNoWindow) CloseWindow(window);
}

void ReleaseWatcher(std::uint32_t milliseconds) {
  AppState& app = App();
  if (app.watcherThread == kNoHandle) return;
  Platform& platform = CurrentPlatform();
  platform.WaitForSingleObject(app.watcherThread, milliseconds);
  platform.CloseHandle(app.watcherThread);
  app.watcherThread = kNoHandle;
}

std::uint32_t WatcherThreadMain(void*) {
  Platform& platform = CurrentPlatform();
  AppState& app = App();
  const WindowHandle window = platform.CreateWindowExW(
      0, app.options.windowClass, app.options.windowTitle, win::kWsPopup, win::kCwUseDefault,
      win::kCwUseDefault, win::kCwUseDefault, win::kCwUseDefault, kNoWindow, app.instance);
  if (window == kNoWindow) {
    SignalReady();
    return 0;
  }
  app.watcherWindow = window;
  SignalReady();
  if (app.stopRequested) {
    // The watch ended before its window existed: it must not outlive it.
    CloseWindow(window);
  } else {
    if (app.options.showTask) platform.ShowWindow(window, win::kSwShowNoActivate);
    if (app.options.showIcon) AddNotifyIcon();
    StartTimeoutTimer();
  }

  const AcceleratorHandle accelerators =
      platform.LoadAcceleratorsW(app.instance, kAcceleratorTable);
  Message message;
  while (platform.GetMessageW(&message) > 0) {
    if (!platform.TranslateAcceleratorW(message.window, accelerators, &message)) {
      platform.TranslateMessage(message);
      platform.DispatchMessageW(message);
    }
  }
  if (app.options.showIcon) platform.Shell_NotifyIconW(win::kNimDelete, app.notifyIcon);
  return static_cast<std::uint32_t>(message.wParam);
}

std::intptr_t WatcherWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
  Platform& platform = CurrentPlatform();
  switch (message) {
    case win::kWmCreate:
      activationInfo = ActivationInfo{};
      activationInfo.size = kActivationInfoSize;
      return 0;
    case win::kWmDestroy:
      return OnDestroy(window);
    case win::kWmActivate:
      if ((wParam & 0xFFFF) != win::kWaInactive) SendToBottom(window);
      return 0;
    case win::kWmPaint:
      return OnPaint(window);
    case win::kWmClose:
      return OnClose(window, wParam, lParam);
    case win::kWmSettingChange:
      platform.SHHandleWMSettingChange(window, wParam, lParam, &activationInfo);
      return 0;
    case win::kWmCommand:
      return OnCommand(window, wParam, lParam);
    case win::kWmTimer:
      return OnTimer(window);
    case WM_WATCH_NOTIFY:
      if (static_cast<std::uint32_t>(lParam) == win::kWmLButtonUp) AskToEndTheWatch(window);
      return 0;
    case WM_WATCH_RESET:
      StopTimeoutTimer();
      StartTimeoutTimer();
      return 0;
    default:
      return platform.DefWindowProcW(window, message, wParam, lParam);
  }
}

void AddNotifyIcon() {
  AppState& app = App();
  Platform& platform = CurrentPlatform();
  app.notifyIcon = NotifyIconData{};
  app.notifyIcon.window = app.watcherWindow;
  app.notifyIcon.id = kNotifyIconId;
  app.notifyIcon.flags = kNotifyIconFlags;
  app.notifyIcon.callbackMessage = WM_WATCH_NOTIFY;
  app.notifyIcon.tip = app.options.windowClass;
  app.notifyIcon.icon = platform.LoadImageW(app.instance, kNotifyIconResource);
  platform.Shell_NotifyIconW(win::kNimAdd, app.notifyIcon);
}

void StartTimeoutTimer() {
  AppState& app = App();
  if (app.timerActive || app.settings.timeout <= 0 || app.closing) return;
  app.timerId =
      CurrentPlatform().timeSetEvent(static_cast<std::uint32_t>(app.settings.timeout),
                                     kTimeoutResolution, OnTimeoutElapsed, win::kTimeOneShot);
  app.timerActive = true;
}

void StopTimeoutTimer() {
  AppState& app = App();
  if (!app.timerActive) return;
  // Never waits for a callback in flight: it may itself be waiting to send
  // WM_CLOSE to this thread. The closing flag makes its late arrival harmless.
  CurrentPlatform().timeKillEvent(app.timerId);
  app.timerActive = false;
}

void OnTimeoutElapsed(std::uint32_t timerId) {
  AppState& app = App();
  if (!BeginClosing()) return;
  app.timedOut = true;
  CurrentPlatform().timeKillEvent(timerId);
  const WindowHandle window = app.watcherWindow;
  if (window != kNoWindow) CloseWindow(window);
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
