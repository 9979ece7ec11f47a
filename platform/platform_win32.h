// The platform on desktop Windows (and Wine).
#pragma once

#include "platform/platform.h"

namespace tolvaren {

// Limits where the process looks for DLLs, its own loads and the shell's, to
// the system folder: neither the program's folder nor the current one. The
// first thing the program does.
void LimitDllSearchToSystemFolder();

// Puts the Platform interface on top of Win32, so portable code deals in UTF-16 strings, opaque
// handles and plain integers. Handles that the opening and creating calls return belong to the
// caller, who closes each through this same interface: registry keys with RegCloseKey, others with
// CloseHandle. The one field is the timer limit, fixed at construction.
class Win32Platform final : public Platform {
 public:
  // Timeouts longer than `multimediaTimerLimit` milliseconds run on another
  // timer; 0 takes the multimedia timer's own limit (tests pass a small one).
  explicit Win32Platform(std::uint32_t multimediaTimerLimit = 0)
      : multimediaTimerLimit_(multimediaTimerLimit) {}

  std::u16string GetModuleFileNameW(InstanceHandle instance) override;
  bool SHInitExtraControls() override;
  bool CoInitializeEx() override;

  // Opens in the machine's native registry view, so 32-bit and 64-bit builds read the same keys.
  // An empty subkey opens the root itself; a text with an embedded null, or longer than 32,766
  // characters, gives ERROR_FILE_NOT_FOUND instead of opening a shortened path.
  long RegOpenKeyExW(RegistryRoot root, const std::u16string& subKey, KeyHandle* key) override;
  // `size` goes in as the buffer's capacity and comes out as the value's size: a 3000-byte value
  // read into 2048 bytes returns ERROR_MORE_DATA and sets it to 3000. Reset it before each call.
  long RegQueryValueExW(KeyHandle key, const std::u16string& valueName, std::uint32_t* type,
                        std::uint8_t* data, std::uint32_t* size) override;
  // Closing a key still armed for notification sets its event, so a wake-up need not mean that a
  // value changed.
  long RegCloseKey(KeyHandle key) override;
  bool SupportsRegistryNotification() override;
  long RegOpenKeyForNotifyW(RegistryRoot root, const std::u16string& subKey,
                            KeyHandle* key) override;
  // Each call reports one change, then disarms. Arm before reading the values: a write that falls
  // between a read and a later arming goes unreported. Fails on a key that has been deleted, which
  // must be opened anew.
  long RegNotifyChangeKeyValue(KeyHandle key, std::uint32_t filter, Handle event) override;

  std::uint16_t RegisterClassW(const WindowClass& windowClass) override;
  // `creationParameter`, null included, is already readable through WindowUserData while WM_CREATE
  // is handled.
  WindowHandle CreateWindowExW(std::uint32_t exStyle, const std::u16string& className,
                               const std::u16string& title, std::uint32_t style, std::int32_t x,
                               std::int32_t y, std::int32_t width, std::int32_t height,
                               WindowHandle parent, InstanceHandle instance,
                               void* creationParameter) override;
  void* WindowUserData(WindowHandle window) override;
  bool ShowWindow(WindowHandle window, std::int32_t command) override;
  bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, std::int32_t x, std::int32_t y,
                    std::int32_t width, std::int32_t height, std::uint32_t flags) override;
  std::intptr_t DefWindowProcW(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam) override;
  void PostQuitMessage(std::int32_t exitCode) override;
  std::int32_t GetMessageW(Message* message) override;
  bool TranslateMessage(const Message& message) override;
  std::intptr_t DispatchMessageW(const Message& message) override;
  std::intptr_t SendMessageW(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) override;
  bool PostMessageW(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                    std::intptr_t lParam) override;
  std::uint32_t RegisterWindowMessageW(const std::u16string& name) override;
  bool ChangeWindowMessageFilterEx(WindowHandle window, std::uint32_t message,
                                   std::uint32_t action) override;
  bool InSendMessage() override;

  // Case counts in the title: "[net]" doesn't find a window titled "[Net]".
  WindowHandle FindWindowW(const std::u16string& className, const std::u16string& title) override;
  WindowHandle FindWindowExW(WindowHandle after, const std::u16string& className,
                             const std::u16string& title) override;
  bool EnumWindows(EnumWindowsCallback callback, std::intptr_t parameter) override;
  std::u16string GetClassNameW(WindowHandle window, std::int32_t maxCount) override;
  std::u16string GetWindowTextW(WindowHandle window) override;
  std::uint32_t GetWindowThreadProcessId(WindowHandle window) override;
  Handle OpenProcess(std::uint32_t processId) override;
  bool GetProcessTimes(Handle process, std::uint64_t* creationTime) override;

  std::int32_t MessageBoxW(WindowHandle owner, const std::u16string& text,
                           const std::u16string& caption, std::uint32_t style) override;
  bool WindowStationVisible() override;

  bool Shell_NotifyIconW(std::uint32_t message, const NotifyIconData& data) override;
  IconHandle LoadImageW(InstanceHandle instance, std::uint16_t iconId) override;
  bool SHHandleWMSettingChange(WindowHandle window, std::uintptr_t wParam, std::intptr_t lParam,
                               ActivationInfo* info) override;
  // On failure `target` is emptied. A target that doesn't fit `maxChars` counts as a failure,
  // since a cut command line could name another program.
  bool SHGetShortcutTarget(const std::u16string& shortcut, std::u16string* target,
                           std::int32_t maxChars) override;
  bool ReadShellLink(const std::u16string& link, ShellLinkData* data) override;
  // Sets `process` when the mask has kSeeMaskNoCloseProcess, and the caller then closes it. A
  // failed launch returns false without an error box, which would block the caller.
  bool ShellExecuteExW(ShellExecuteInfo* info) override;
  std::uint32_t GetProcessId(Handle process) override;
  bool GetExitCodeProcess(Handle process, std::uint32_t* exitCode) override;

  Handle CreateThread(ThreadRoutine routine, void* parameter) override;
  std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds) override;
  // With several handles set, the lowest index is returned and the others stay set for the next
  // wait. A count of 0 gives WAIT_FAILED.
  std::uint32_t WaitForMultipleObjects(const Handle* handles, std::uint32_t count,
                                       std::uint32_t milliseconds) override;
  std::uint32_t GetTickCount() override;
  bool CloseHandle(Handle handle) override;
  std::uint32_t GetLastError() override;
  void Sleep(std::uint32_t milliseconds) override;

  // Returns 0 on failure. With a limit of 10, a delay of 20 goes to the timer queue.
  std::uint32_t timeSetEvent(std::uint32_t delay, std::uint32_t resolution, TimerCallback callback,
                             void* user, std::uint32_t flags) override;
  // Returns 0 on success. An id stays valid after its timer fires, until killed; killing it again
  // returns nonzero.
  std::uint32_t timeKillEvent(std::uint32_t timerId) override;

  bool OpenClipboard(WindowHandle owner) override;
  bool GetClipboardData(std::uint32_t format, std::u16string* text) override;
  bool CloseClipboard() override;

  std::uint32_t GetFileAttributesW(const std::u16string& path) override;
  bool ReadFileBytes(const std::u16string& path, std::string* bytes) override;
  std::u16string AnsiToUtf16(std::string_view bytes) override;

  // Returns false when the result would be too long: a 30,002-character value plus 2,764 more
  // characters, 32,766 in all, is refused.
  bool ExpandEnvironmentStringsW(const std::u16string& text, std::u16string* expanded) override;
  // A file shorter than `maxBytes` still succeeds: asking 8 bytes of a 3-byte file yields 3.
  bool ReadFileHead(const std::u16string& path, std::size_t maxBytes, std::string* bytes) override;

  Handle OpenFileForAppend(const std::u16string& path) override;
  bool GetFileSize(Handle file, std::uint64_t* size) override;
  bool WriteFile(Handle file, std::string_view bytes) override;
  bool MoveFileExW(const std::u16string& from, const std::u16string& to) override;
  void GetLocalTime(LocalTime* time) override;
  std::uint32_t GetCurrentProcessId() override;
  std::u16string FormatMessageW(std::uint32_t error) override;

  // Creating doesn't take the mutex; a wait does. A wait that returns kWaitAbandoned has taken it
  // too, so ReleaseMutex is still due.
  Handle CreateMutexW(const std::u16string& name) override;
  bool ReleaseMutex(Handle mutex) override;
  // The event starts unset. With `manualReset` it stays set through waits until ResetEvent;
  // without, the wait it ends resets it.
  Handle CreateEventW(bool manualReset) override;
  bool SetEvent(Handle event) override;
  bool ResetEvent(Handle event) override;
  bool SendMessageTimeoutW(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam, std::uint32_t flags, std::uint32_t milliseconds,
                           std::intptr_t* result) override;

 private:
  std::uint32_t multimediaTimerLimit_;
};

}  // namespace tolvaren
