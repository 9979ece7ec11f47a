// The operating-system operations the program uses, behind one interface.
//
// Everything outside platform/ reaches the system only through `Platform`.
// Texts are UTF-16 (`std::u16string`), handles are opaque numbers where zero
// means "none". The Win32 implementation lives in platform_win32.*; unit tests
// install a fake that records calls (tests/fake_platform.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvaren {

enum class InstanceHandle : std::uintptr_t {};
enum class WindowHandle : std::uintptr_t {};
enum class KeyHandle : std::uintptr_t {};
enum class Handle : std::uintptr_t {};  // threads and processes
enum class IconHandle : std::uintptr_t {};

inline constexpr WindowHandle kNoWindow{};
inline constexpr Handle kNoHandle{};

// The four registry roots a watch may name.
enum class RegistryRoot { kNone, kClassesRoot, kCurrentUser, kLocalMachine, kUsers };

using WindowProc = std::intptr_t (*)(WindowHandle window, std::uint32_t message,
                                     std::uintptr_t wParam, std::intptr_t lParam);
using ThreadRoutine = std::uint32_t (*)(void* parameter);
// `user` is the value given to timeSetEvent.
using TimerCallback = void (*)(std::uint32_t timerId, void* user);
using EnumWindowsCallback = bool (*)(WindowHandle window, std::intptr_t parameter);

struct WindowClass {
  InstanceHandle instance{};
  WindowProc procedure = nullptr;
  std::u16string className;
};

struct Message {
  WindowHandle window{};
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  std::uint32_t time = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// The shell's activation record (three 32-bit words on the device).
struct ActivationInfo {
  std::uint32_t size = 0;
  std::uintptr_t lastFocus = 0;
  std::uint32_t flags = 0;
};

// A notify icon; the platform supplies its own record size.
struct NotifyIconData {
  WindowHandle window{};
  std::uint32_t id = 0;
  std::uint32_t flags = 0;
  std::uint32_t callbackMessage = 0;
  IconHandle icon{};
  std::u16string tip;
};

// One shell launch, without a verb; the platform adds the masks its shell
// needs.
struct ShellExecuteInfo {
  std::uint32_t mask = 0;
  WindowHandle window{};
  std::u16string file;
  std::u16string parameters;
  std::u16string directory;  // the started program's working folder; empty: the caller's
  std::int32_t show = 1;     // SW_SHOWNORMAL
  Handle process{};          // filled when the mask asks for it
};

// What a desktop shell link holds, as written in it (variables not put in).
// An empty path is a link the shell alone can start (an installer's
// advertised shortcut).
struct ShellLinkData {
  std::u16string path;
  std::u16string arguments;
  std::u16string workingFolder;
  std::int32_t show = 1;  // the link's show command, SW_SHOWNORMAL when none
};

// A moment in local time, with the offset of local time from UTC then.
struct LocalTime {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;
  std::int32_t offsetMinutes = 0;  // east of Greenwich positive: +540 in Tokyo
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Process.
  virtual std::u16string GetModuleFileNameW(InstanceHandle instance) = 0;
  virtual bool SHInitExtraControls() = 0;
  virtual bool CoInitializeEx() = 0;  // apartment-threaded, for the shell
  // Registry: results are system error codes, 0 for success. Keys are opened
  // with the least access that reads values.
  virtual long RegOpenKeyExW(RegistryRoot root, const std::u16string& subKey, KeyHandle* key) = 0;
  virtual long RegQueryValueExW(KeyHandle key, const std::u16string& valueName, std::uint32_t* type,
                                std::uint8_t* data, std::uint32_t* size) = 0;
  virtual long RegCloseKey(KeyHandle key) = 0;
  // Change notification. False where the system cannot tell of registry
  // changes (the device): a watch then only polls.
  virtual bool SupportsRegistryNotification() = 0;
  // Opens a key to read its values and to be told of its changes.
  virtual long RegOpenKeyForNotifyW(RegistryRoot root, const std::u16string& subKey,
                                    KeyHandle* key) = 0;
  // Asks once, without waiting, that `event` be set at the next change of
  // the kinds in `filter` (win::kRegNotifyChange*) to the key itself, not
  // its subkeys' contents. Closing the key sets the event too.
  virtual long RegNotifyChangeKeyValue(KeyHandle key, std::uint32_t filter, Handle event) = 0;

  // Windows and messages.
  virtual std::uint16_t RegisterClassW(const WindowClass& windowClass) = 0;
  virtual WindowHandle CreateWindowExW(std::uint32_t exStyle, const std::u16string& className,
                                       const std::u16string& title, std::uint32_t style,
                                       std::int32_t x, std::int32_t y, std::int32_t width,
                                       std::int32_t height, WindowHandle parent,
                                       InstanceHandle instance, void* creationParameter) = 0;
  // The creation parameter of the window, kept with it from WM_NCCREATE on
  // (nullptr before, and for a window made with none).
  virtual void* WindowUserData(WindowHandle window) = 0;
  virtual bool ShowWindow(WindowHandle window, std::int32_t command) = 0;
  virtual bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, std::int32_t x,
                            std::int32_t y, std::int32_t width, std::int32_t height,
                            std::uint32_t flags) = 0;
  virtual std::intptr_t DefWindowProcW(WindowHandle window, std::uint32_t message,
                                       std::uintptr_t wParam, std::intptr_t lParam) = 0;
  virtual void PostQuitMessage(std::int32_t exitCode) = 0;
  // Any window of the calling thread, no filter: > 0 a message, 0 WM_QUIT, < 0 error.
  virtual std::int32_t GetMessageW(Message* message) = 0;
  virtual bool TranslateMessage(const Message& message) = 0;
  virtual std::intptr_t DispatchMessageW(const Message& message) = 0;
  virtual std::intptr_t SendMessageW(WindowHandle window, std::uint32_t message,
                                     std::uintptr_t wParam, std::intptr_t lParam) = 0;
  // Queues the message for the window's thread and returns at once; the one
  // way to reach a window from a thread that must not wait for it.
  virtual bool PostMessageW(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam) = 0;
  // The session-wide number of a named message (0xC000 to 0xFFFF); 0 on failure.
  virtual std::uint32_t RegisterWindowMessageW(const std::u16string& name) = 0;
  // Lets programs of a lower integrity level than this one (an elevated run)
  // send or post `message` to `window` (action as the system's MSGFLT_*).
  // False where the system has no such filter.
  virtual bool ChangeWindowMessageFilterEx(WindowHandle window, std::uint32_t message,
                                           std::uint32_t action) = 0;
  // Whether the message the window procedure handles now was sent from
  // another thread (and the sender waits for it), rather than posted or
  // sent by this thread.
  virtual bool InSendMessage() = 0;

  // Finding windows among the top-level windows of all processes.
  // FindWindowW matches class and title exactly, letter case included.
  virtual WindowHandle FindWindowW(const std::u16string& className,
                                   const std::u16string& title) = 0;
  // The same, for the next such window after `after` (kNoWindow: the first),
  // so that every match can be walked.
  virtual WindowHandle FindWindowExW(WindowHandle after, const std::u16string& className,
                                     const std::u16string& title) = 0;
  virtual bool EnumWindows(EnumWindowsCallback callback, std::intptr_t parameter) = 0;
  // Reads at most maxCount - 1 characters, as into a buffer of maxCount.
  virtual std::u16string GetClassNameW(WindowHandle window, std::int32_t maxCount) = 0;
  // The whole title, however long; it sends nothing to another process's
  // window, so a window that does not answer cannot hold the caller.
  virtual std::u16string GetWindowTextW(WindowHandle window) = 0;
  // Which of two processes was started first: the id of the process that
  // made a window (0 when there is no such window), a process opened only to
  // read its times (PROCESS_QUERY_LIMITED_INFORMATION; kNoHandle when it
  // cannot be, closed with CloseHandle), and when it was created (100 ns
  // units since 1601, as a FILETIME; false when it cannot be read).
  virtual std::uint32_t GetWindowThreadProcessId(WindowHandle window) = 0;
  virtual Handle OpenProcess(std::uint32_t processId) = 0;
  virtual bool GetProcessTimes(Handle process, std::uint64_t* creationTime) = 0;

  // Message boxes: modal; returns the button chosen (IDOK 1, IDCANCEL 2, ...).
  virtual std::int32_t MessageBoxW(WindowHandle owner, const std::u16string& text,
                                   const std::u16string& caption, std::uint32_t style) = 0;
  // Whether the process's window station is one a user sees (WSF_VISIBLE);
  // a box on any other can never be answered. True when it cannot be told.
  virtual bool WindowStationVisible() = 0;

  // Shell.
  virtual bool Shell_NotifyIconW(std::uint32_t message, const NotifyIconData& data) = 0;
  // Loads an icon resource at the size the system shows notify icons.
  virtual IconHandle LoadImageW(InstanceHandle instance, std::uint16_t iconId) = 0;
  virtual bool SHHandleWMSettingChange(WindowHandle window, std::uintptr_t wParam,
                                       std::intptr_t lParam, ActivationInfo* info) = 0;
  // The command line a shortcut file starts. False, with an empty target, when
  // the file is no shortcut or its target does not fit maxChars - 1 characters.
  virtual bool SHGetShortcutTarget(const std::u16string& shortcut, std::u16string* target,
                                   std::int32_t maxChars) = 0;
  // Reads a desktop shell link (the binary format); false when the file is
  // none or cannot be read whole.
  virtual bool ReadShellLink(const std::u16string& link, ShellLinkData* data) = 0;
  virtual bool ShellExecuteExW(ShellExecuteInfo* info) = 0;
  // The id of the process a handle stands for; 0 when it cannot be had.
  virtual std::uint32_t GetProcessId(Handle process) = 0;
  // The exit code of a process that has ended; false when it cannot be had.
  virtual bool GetExitCodeProcess(Handle process, std::uint32_t* exitCode) = 0;

  // Threads and waiting.
  virtual Handle CreateThread(ThreadRoutine routine, void* parameter) = 0;
  virtual std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds) = 0;
  // Waits until any one of `count` handles is signalled: kWaitObject0 plus
  // its index, the lowest when several are; kWaitTimeout; kWaitFailed.
  virtual std::uint32_t WaitForMultipleObjects(const Handle* handles, std::uint32_t count,
                                               std::uint32_t milliseconds) = 0;
  // Milliseconds since the system started, wrapping at 2^32.
  virtual std::uint32_t GetTickCount() = 0;
  virtual bool CloseHandle(Handle handle) = 0;
  virtual std::uint32_t GetLastError() = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;

  // Multimedia timer; the callback runs on the timer's own thread.
  virtual std::uint32_t timeSetEvent(std::uint32_t delay, std::uint32_t resolution,
                                     TimerCallback callback, void* user, std::uint32_t flags) = 0;
  virtual std::uint32_t timeKillEvent(std::uint32_t timerId) = 0;

  // Clipboard.
  virtual bool OpenClipboard(WindowHandle owner) = 0;
  // Copies the clipboard's data of the given format as text; false when none.
  virtual bool GetClipboardData(std::uint32_t format, std::u16string* text) = 0;
  virtual bool CloseClipboard() = 0;

  // Files, named by their UTF-16 path.
  virtual std::uint32_t GetFileAttributesW(const std::u16string& path) = 0;
  // Reads the whole file; false when it cannot be opened or read.
  virtual bool ReadFileBytes(const std::u16string& path, std::string* bytes) = 0;
  // Decodes bytes in the system's ANSI code page.
  virtual std::u16string AnsiToUtf16(std::string_view bytes) = 0;

  // What the shell would make of a file it is handed.
  // Puts in the value of each environment variable named between "%" signs,
  // as the desktop shell does with the files it starts; the device has no
  // environment and gives the text back. False when the result cannot be had.
  virtual bool ExpandEnvironmentStringsW(const std::u16string& text, std::u16string* expanded) = 0;
  // Reads at most maxBytes from the start of the file; false when it cannot
  // be opened or read.
  virtual bool ReadFileHead(const std::u16string& path, std::size_t maxBytes,
                            std::string* bytes) = 0;

  // Appending to a file that several processes write at once.
  // Opens (or creates) the file to append only, sharing reading and deleting
  // (so that it can be renamed while open) but not writing: one writer at a
  // time. kNoHandle on failure, GetLastError kErrorSharingViolation while
  // another handle writes it (or reads it without sharing writing). Closed
  // with CloseHandle.
  virtual Handle OpenFileForAppend(const std::u16string& path) = 0;
  virtual bool GetFileSize(Handle file, std::uint64_t* size) = 0;
  // All of `bytes` in one write, at the end of the file.
  virtual bool WriteFile(Handle file, std::string_view bytes) = 0;
  // Renames `from` to `to`, replacing a file of that name.
  virtual bool MoveFileExW(const std::u16string& from, const std::u16string& to) = 0;
  virtual void GetLocalTime(LocalTime* time) = 0;
  virtual std::uint32_t GetCurrentProcessId() = 0;
  // The system's text for an error code, without its line end; empty when
  // it has none.
  virtual std::u16string FormatMessageW(std::uint32_t error) = 0;

  // Between runs: named mutexes, events, and messages to other programs'
  // windows that cannot hold the sender.
  // Creates (or opens) the named mutex without owning it; kNoHandle on
  // failure. Owned through WaitForSingleObject; released by the owning thread.
  virtual Handle CreateMutexW(const std::u16string& name) = 0;
  virtual bool ReleaseMutex(Handle mutex) = 0;
  // An unnamed event, not set. A manual-reset event stays set until reset;
  // an auto-reset one is reset by the wait it ends.
  virtual Handle CreateEventW(bool manualReset) = 0;
  virtual bool SetEvent(Handle event) = 0;
  virtual bool ResetEvent(Handle event) = 0;
  // Sends and waits at most `milliseconds` for the answer (flags as the
  // system's SMTO_*); false when none came: timed out, hung, or no window.
  virtual bool SendMessageTimeoutW(WindowHandle window, std::uint32_t message,
                                   std::uintptr_t wParam, std::intptr_t lParam, std::uint32_t flags,
                                   std::uint32_t milliseconds, std::intptr_t* result) = 0;
};

// The platform the program runs on; installed once at start-up (or by a test).
Platform& CurrentPlatform();
// Installs `platform` and returns the one it replaces.
Platform* SetCurrentPlatform(Platform* platform);

}  // namespace tolvaren
