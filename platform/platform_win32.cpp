#include "platform/platform_win32.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <vector>

#include "platform/shell_link.h"
#include "platform/shortcut.h"
#include "platform/text_bytes.h"
#include "platform/win32.h"

namespace tolvaren {
namespace {

using native::FromHwnd;
using native::FromWide;
using native::HasNul;
using native::ToHwnd;
using native::Wide;

// The portable window procedure of each registered class, found by the
// class atom. Classes are registered on the main thread before any window of
// theirs exists.
struct ClassProcedure {
  std::atomic<ATOM> atom{0};
  WindowProc procedure = nullptr;
};
std::array<ClassProcedure, 4> classProcedures;

WindowProc ProcedureOf(HWND window) {
  const auto atom = static_cast<ATOM>(::GetClassWord(window, GCW_ATOM));
  for (const ClassProcedure& entry : classProcedures) {
    if (entry.atom.load(std::memory_order_acquire) == atom) return entry.procedure;
  }
  return nullptr;
}

LRESULT CALLBACK WindowProcTrampoline(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The creation parameter is kept with the window before its procedure
  // sees any message that could need it.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  const WindowProc procedure = ProcedureOf(window);
  if (procedure == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  return procedure(FromHwnd(window), message, wParam, lParam);
}

struct ThreadStart {
  ThreadRoutine routine;
  void* parameter;
};

DWORD WINAPI ThreadTrampoline(LPVOID start) {
  const ThreadStart copy = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  return copy.routine(copy.parameter);
}

// The portable callback and its user data, kept for good: a callback in
// flight may still read its entry after its timer was killed. The program
// uses one pair; the table is full only for a caller that makes up pairs.
struct TimerTarget {
  TimerCallback callback;
  void* user;
};

SRWLOCK timerTargetsLock = SRWLOCK_INIT;
std::array<TimerTarget, 8> timerTargets{};
std::size_t timerTargetCount = 0;

// The entry of the pair, made on first use; nullptr when the table is full.
const TimerTarget* FindTimerTarget(TimerCallback callback, void* user) {
  const TimerTarget* found = nullptr;
  ::AcquireSRWLockExclusive(&timerTargetsLock);
  for (std::size_t i = 0; i < timerTargetCount && found == nullptr; ++i) {
    if (timerTargets[i].callback == callback && timerTargets[i].user == user) {
      found = &timerTargets[i];
    }
  }
  if (found == nullptr && timerTargetCount < timerTargets.size()) {
    timerTargets[timerTargetCount] = TimerTarget{callback, user};
    found = &timerTargets[timerTargetCount++];
  }
  ::ReleaseSRWLockExclusive(&timerTargetsLock);
  return found;
}

// The pair's entry travels as the timer's user data.
void CALLBACK TimerTrampoline(UINT timerId, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  const auto* target = reinterpret_cast<const TimerTarget*>(user);
  target->callback(timerId, target->user);
}

// The multimedia timer refuses delays beyond its limit (65,535 ms under Wine,
// 1,000,000 ms on Windows), which would leave a watch with a long timeout
// never timing out. Such delays run on a timer-queue timer instead, under an
// identifier of their own (high bit set). The callback finds its timer by
// identifier under the lock, so a timer killed meanwhile calls nothing.
constexpr std::uint32_t kLongTimerBit = 0x80000000u;

struct LongTimer {
  std::uint32_t id;
  TimerCallback callback;
  void* user;
  HANDLE handle;
};

SRWLOCK longTimersLock = SRWLOCK_INIT;
std::vector<LongTimer> longTimers;
std::uint32_t nextLongTimer = 0;

VOID CALLBACK LongTimerTrampoline(PVOID parameter, BOOLEAN) {
  const auto id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(parameter));
  TimerCallback callback = nullptr;
  void* user = nullptr;
  ::AcquireSRWLockShared(&longTimersLock);
  for (const LongTimer& timer : longTimers) {
    if (timer.id == id) {
      callback = timer.callback;
      user = timer.user;
    }
  }
  ::ReleaseSRWLockShared(&longTimersLock);
  if (callback != nullptr) callback(id, user);
}

// winmm is not one of the system's known DLLs: imported, it would be looked
// for beside the program first. It is loaded from the system folder when a
// timer is first asked for, once for the process, and kept. Without it no
// multimedia timer starts, as when the timer refuses.
struct Winmm {
  using SetEvent = MMRESULT(WINAPI*)(UINT, UINT, LPTIMECALLBACK, DWORD_PTR, UINT);
  using KillEvent = MMRESULT(WINAPI*)(UINT);
  using GetDevCaps = MMRESULT(WINAPI*)(LPTIMECAPS, UINT);
  SetEvent timeSetEvent = nullptr;
  KillEvent timeKillEvent = nullptr;
  GetDevCaps timeGetDevCaps = nullptr;
};

INIT_ONCE winmmOnce = INIT_ONCE_STATIC_INIT;
Winmm winmm;

template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

BOOL CALLBACK LoadWinmm(PINIT_ONCE, PVOID, PVOID*) {
  const HMODULE module = ::LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return TRUE;
  Winmm loaded;
  loaded.timeSetEvent = Export<Winmm::SetEvent>(module, "timeSetEvent");
  loaded.timeKillEvent = Export<Winmm::KillEvent>(module, "timeKillEvent");
  loaded.timeGetDevCaps = Export<Winmm::GetDevCaps>(module, "timeGetDevCaps");
  if (loaded.timeSetEvent != nullptr && loaded.timeKillEvent != nullptr &&
      loaded.timeGetDevCaps != nullptr) {
    winmm = loaded;
  }
  return TRUE;
}

// The timer's functions, all or none (the first caller loads them).
const Winmm& WinmmFunctions() {
  ::InitOnceExecuteOnce(&winmmOnce, LoadWinmm, nullptr, nullptr);
  return winmm;
}

std::uint32_t MultimediaTimerLimit() {
  const Winmm& functions = WinmmFunctions();
  TIMECAPS caps{};
  return functions.timeGetDevCaps != nullptr &&
                 functions.timeGetDevCaps(&caps, sizeof(caps)) == TIMERR_NOERROR
             ? caps.wPeriodMax
             : 65535;
}

std::uint32_t StartLongTimer(std::uint32_t delay, TimerCallback callback, void* user,
                             std::uint32_t flags) {
  ::AcquireSRWLockExclusive(&longTimersLock);
  const std::uint32_t id = kLongTimerBit | (++nextLongTimer & ~kLongTimerBit);
  HANDLE handle = nullptr;
  const DWORD period = (flags & TIME_PERIODIC) != 0 ? delay : 0;
  const bool started = ::CreateTimerQueueTimer(
      &handle, nullptr, LongTimerTrampoline, reinterpret_cast<PVOID>(std::uintptr_t{id}), delay,
      period, period == 0 ? WT_EXECUTEONLYONCE : WT_EXECUTEDEFAULT);
  if (started) longTimers.push_back(LongTimer{id, callback, user, handle});
  ::ReleaseSRWLockExclusive(&longTimersLock);
  return started ? id : 0;
}

std::uint32_t KillLongTimer(std::uint32_t id) {
  HANDLE handle = nullptr;
  ::AcquireSRWLockExclusive(&longTimersLock);
  for (auto timer = longTimers.begin(); timer != longTimers.end(); ++timer) {
    if (timer->id != id) continue;
    handle = timer->handle;
    longTimers.erase(timer);
    break;
  }
  ::ReleaseSRWLockExclusive(&longTimersLock);
  if (handle == nullptr) return MMSYSERR_INVALPARAM;
  // Never waits for a callback in flight (it may be waiting on the caller).
  ::DeleteTimerQueueTimer(nullptr, handle, nullptr);
  return TIMERR_NOERROR;
}

struct EnumStart {
  EnumWindowsCallback callback;
  std::intptr_t parameter;
};

BOOL CALLBACK EnumTrampoline(HWND window, LPARAM start) {
  const auto* enumStart = reinterpret_cast<const EnumStart*>(start);
  return enumStart->callback(FromHwnd(window), enumStart->parameter) ? TRUE : FALSE;
}

// The longest key text that one registry call takes: the system cuts a
// longer one at 32,766 characters (as RtlInitUnicodeString does), and the
// cut text names another key, often one above the key named.
constexpr std::size_t kLongestKeyText = 32766;

// The 32-bit build asks for the native (64-bit) view of the registry; the
// 64-bit build has it anyway. Asking for it there too would cost a handle at
// every open below HKEY_CLASSES_ROOT under Wine, which keeps one for the
// classes root each time the flag is given.
constexpr REGSAM kNativeView = sizeof(void*) == 8 ? 0 : KEY_WOW64_64KEY;

HKEY RootKey(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kClassesRoot:
      return HKEY_CLASSES_ROOT;
    case RegistryRoot::kCurrentUser:
      return HKEY_CURRENT_USER;
    case RegistryRoot::kLocalMachine:
      return HKEY_LOCAL_MACHINE;
    case RegistryRoot::kUsers:
      return HKEY_USERS;
    case RegistryRoot::kNone:
      break;
  }
  return nullptr;
}

MSG ToMsg(const Message& message) {
  MSG msg{};
  msg.hwnd = ToHwnd(message.window);
  msg.message = message.message;
  msg.wParam = message.wParam;
  msg.lParam = message.lParam;
  msg.time = message.time;
  msg.pt.x = message.x;
  msg.pt.y = message.y;
  return msg;
}

Message FromMsg(const MSG& msg) {
  Message message;
  message.window = FromHwnd(msg.hwnd);
  message.message = msg.message;
  message.wParam = msg.wParam;
  message.lParam = msg.lParam;
  message.time = msg.time;
  message.x = msg.pt.x;
  message.y = msg.pt.y;
  return message;
}

// Reads a window text or class name of any length; `read` fills a buffer of
// the given capacity and returns the characters copied.
template <typename Read>
std::u16string ReadWindowString(std::int32_t maxCount, Read read) {
  if (maxCount <= 0) return std::u16string();
  std::vector<wchar_t> buffer(static_cast<std::size_t>(maxCount), L'\0');
  const int copied = read(buffer.data(), maxCount);
  return copied > 0 ? FromWide(buffer.data(), static_cast<std::size_t>(copied)) : std::u16string();
}

std::u16string ClassNameOf(HWND window, std::int32_t maxCount) {
  return ReadWindowString(maxCount, [&](wchar_t* buffer, int capacity) {
    return ::GetClassNameW(window, buffer, capacity);
  });
}

std::u16string TextOf(HWND window, std::int32_t maxCount) {
  return ReadWindowString(maxCount, [&](wchar_t* buffer, int capacity) {
    return ::GetWindowTextW(window, buffer, capacity);
  });
}

// Class names are at most 256 characters long.
constexpr std::int32_t kClassNameCapacity = 257;

bool IsExactWindow(HWND window, const std::u16string& className, const std::u16string& title) {
  if (ClassNameOf(window, kClassNameCapacity) != className) return false;
  // Room for one more character than the title, so that a longer one differs.
  const auto titleCapacity =
      static_cast<std::int32_t>(std::min<std::size_t>(title.size() + 2, INT_MAX));
  return TextOf(window, titleCapacity) == title;
}

// A box shows its text only up to the first NUL. A rejected entry that holds
// one would look valid there, so each NUL is shown as the symbol for it. The
// explicit direction controls (embeddings, overrides, isolates) would make
// the box show outside text in another order than it is written, and some
// of them crash the 32-bit build's box under Wine when it closes: each is
// shown as the replacement character.
std::u16string AsShownInBox(std::u16string text) {
  for (char16_t& c : text) {
    if (c == u'\0') {
      c = u'\u2400';
    } else if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
      c = u'\uFFFD';
    }
  }
  return text;
}

// The shell link class, spelled out here: taking it and the interface IDs
// from libuuid links that library's whole table of identifiers (40 KB).
constexpr GUID kShellLinkClass = {
    0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// A shell link's header: its size, its class, and at this offset its show
// command (read from the file: Wine's shell-link object answers
// SW_SHOWNORMAL whatever the link says).
constexpr std::size_t kShellLinkHeaderSize = 0x4C;
constexpr std::size_t kShellLinkShowOffset = 0x3C;

// Larger than any path or arguments we accept, so that a long one is seen as
// too long instead of coming back cut.
constexpr std::size_t kShellLinkTextCapacity = 32768;

// Reads one text of the link into a buffer of kShellLinkTextCapacity; false
// when it failed or filled the buffer.
template <typename Read>
bool ReadLinkText(Read read, std::u16string* text) {
  std::vector<wchar_t> buffer(kShellLinkTextCapacity, L'\0');
  if (FAILED(read(buffer.data(), static_cast<int>(buffer.size())))) buffer[0] = L'\0';
  *text = FromWide(buffer.data());
  return text->size() + 1 < buffer.size();
}

// The path is read raw, its variables as written: the caller puts them in,
// once, and measures the result.
bool LoadShellLink(const std::u16string& shortcut, const std::string& header, ShellLinkData* data) {
  native::ScopedComPtr<IShellLinkW> link;
  if (FAILED(::CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IShellLinkW), link.ReceiveVoid()))) {
    return false;
  }
  native::ScopedComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(__uuidof(IPersistFile), file.ReceiveVoid()))) return false;
  if (FAILED(file->Load(Wide(shortcut), STGM_READ))) return false;
  // S_FALSE, with no path, for a link to no file (an advertised shortcut).
  const auto path = [&](wchar_t* buffer, int size) {
    return link->GetPath(buffer, size, nullptr, SLGP_RAWPATH);
  };
  const auto arguments = [&](wchar_t* buffer, int size) {
    return link->GetArguments(buffer, size);
  };
  const auto folder = [&](wchar_t* buffer, int size) {
    return link->GetWorkingDirectory(buffer, size);
  };
  if (!ReadLinkText(path, &data->path) || !ReadLinkText(arguments, &data->arguments) ||
      !ReadLinkText(folder, &data->workingFolder)) {
    return false;
  }
  std::uint32_t show = 0;
  for (std::size_t i = 4; i-- > 0;) {
    show = (show << 8) | static_cast<unsigned char>(header[kShellLinkShowOffset + i]);
  }
  // The three show commands a link may hold; any other counts as normal.
  data->show = show == SW_SHOWMAXIMIZED || show == SW_SHOWMINNOACTIVE ? static_cast<int>(show)
                                                                      : SW_SHOWNORMAL;
  return true;
}

}  // namespace

// SetDefaultDllDirectories exists from Windows 8 on, and on Windows 7 with
// KB2533623; it is looked up so that the program still starts without it.
// SetDllDirectoryW(L"") takes the current folder out of the search order
// that applies where it is missing.
void LimitDllSearchToSystemFolder() {
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  const auto setDirectories =
      Export<SetDirectories>(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  if (setDirectories != nullptr) setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  ::SetDllDirectoryW(L"");
}

std::u16string Win32Platform::GetModuleFileNameW(InstanceHandle instance) {
  std::array<wchar_t, MAX_PATH> buffer{};
  const DWORD length = ::GetModuleFileNameW(native::ToNative<HMODULE>(instance), buffer.data(),
                                            static_cast<DWORD>(buffer.size()));
  // A path cut to the buffer names another file: no path at all is safer.
  if (length == 0 || length >= buffer.size()) return std::u16string();
  return FromWide(buffer.data(), length);
}

// The device's shell controls do not exist on desktop: nothing to set up.
bool Win32Platform::SHInitExtraControls() { return true; }

bool Win32Platform::CoInitializeEx() {
  return SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

long Win32Platform::RegOpenKeyExW(RegistryRoot root, const std::u16string& subKey, KeyHandle* key) {
  const HKEY rootKey = RootKey(root);
  if (rootKey == nullptr || HasNul(subKey) || subKey.size() > kLongestKeyText) {
    return ERROR_FILE_NOT_FOUND;
  }
  // Desktop Windows refuses to read values through a key opened with no
  // access; the 32-bit build reads the same (native) view as the 64-bit one.
  HKEY opened = nullptr;
  const LONG result =
      ::RegOpenKeyExW(rootKey, Wide(subKey), 0, KEY_QUERY_VALUE | kNativeView, &opened);
  if (result == ERROR_SUCCESS) *key = native::FromNative<KeyHandle>(opened);
  return result;
}

long Win32Platform::RegQueryValueExW(KeyHandle key, const std::u16string& valueName,
                                     std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) {
  if (HasNul(valueName)) return ERROR_FILE_NOT_FOUND;
  DWORD nativeType = 0;
  DWORD nativeSize = *size;
  const LONG result = ::RegQueryValueExW(native::ToNative<HKEY>(key), Wide(valueName), nullptr,
                                         &nativeType, data, &nativeSize);
  *type = nativeType;
  *size = nativeSize;
  return result;
}

long Win32Platform::RegCloseKey(KeyHandle key) {
  return ::RegCloseKey(native::ToNative<HKEY>(key));
}

bool Win32Platform::SupportsRegistryNotification() { return true; }

long Win32Platform::RegOpenKeyForNotifyW(RegistryRoot root, const std::u16string& subKey,
                                         KeyHandle* key) {
  const HKEY rootKey = RootKey(root);
  if (rootKey == nullptr || HasNul(subKey) || subKey.size() > kLongestKeyText) {
    return ERROR_FILE_NOT_FOUND;
  }
  // The same view as the probe's keys, so that both see one key.
  HKEY opened = nullptr;
  const LONG result = ::RegOpenKeyExW(rootKey, Wide(subKey), 0,
                                      KEY_NOTIFY | KEY_QUERY_VALUE | kNativeView, &opened);
  if (result == ERROR_SUCCESS) *key = native::FromNative<KeyHandle>(opened);
  return result;
}

long Win32Platform::RegNotifyChangeKeyValue(KeyHandle key, std::uint32_t filter, Handle event) {
  return ::RegNotifyChangeKeyValue(native::ToNative<HKEY>(key), FALSE, filter,
                                   native::ToNative<HANDLE>(event), TRUE);
}

std::uint16_t Win32Platform::RegisterClassW(const WindowClass& windowClass) {
  WNDCLASSW description{};
  description.lpfnWndProc = WindowProcTrampoline;
  description.hInstance = native::ToNative<HINSTANCE>(windowClass.instance);
  description.lpszClassName = Wide(windowClass.className);
  for (ClassProcedure& entry : classProcedures) {
    if (entry.atom.load(std::memory_order_relaxed) != 0) continue;
    const ATOM atom = ::RegisterClassW(&description);
    if (atom != 0) {
      entry.procedure = windowClass.procedure;
      entry.atom.store(atom, std::memory_order_release);
    }
    return atom;
  }
  return 0;
}

WindowHandle Win32Platform::CreateWindowExW(std::uint32_t exStyle, const std::u16string& className,
                                            const std::u16string& title, std::uint32_t style,
                                            std::int32_t x, std::int32_t y, std::int32_t width,
                                            std::int32_t height, WindowHandle parent,
                                            InstanceHandle instance, void* creationParameter) {
  return FromHwnd(::CreateWindowExW(exStyle, Wide(className), Wide(title), style, x, y, width,
                                    height, ToHwnd(parent), nullptr,
                                    native::ToNative<HINSTANCE>(instance), creationParameter));
}

void* Win32Platform::WindowUserData(WindowHandle window) {
  return reinterpret_cast<void*>(::GetWindowLongPtrW(ToHwnd(window), GWLP_USERDATA));
}

bool Win32Platform::ShowWindow(WindowHandle window, std::int32_t command) {
  return ::ShowWindow(ToHwnd(window), command) != FALSE;
}

bool Win32Platform::SetWindowPos(WindowHandle window, WindowHandle insertAfter, std::int32_t x,
                                 std::int32_t y, std::int32_t width, std::int32_t height,
                                 std::uint32_t flags) {
  return ::SetWindowPos(ToHwnd(window), ToHwnd(insertAfter), x, y, width, height, flags) != FALSE;
}

std::intptr_t Win32Platform::DefWindowProcW(WindowHandle window, std::uint32_t message,
                                            std::uintptr_t wParam, std::intptr_t lParam) {
  return ::DefWindowProcW(ToHwnd(window), message, wParam, lParam);
}

void Win32Platform::PostQuitMessage(std::int32_t exitCode) { ::PostQuitMessage(exitCode); }

std::int32_t Win32Platform::GetMessageW(Message* message) {
  MSG msg{};
  const BOOL result = ::GetMessageW(&msg, nullptr, 0, 0);
  *message = FromMsg(msg);
  return result;
}

bool Win32Platform::TranslateMessage(const Message& message) {
  const MSG msg = ToMsg(message);
  return ::TranslateMessage(&msg) != FALSE;
}

std::intptr_t Win32Platform::DispatchMessageW(const Message& message) {
  const MSG msg = ToMsg(message);
  return ::DispatchMessageW(&msg);
}

std::intptr_t Win32Platform::SendMessageW(WindowHandle window, std::uint32_t message,
                                          std::uintptr_t wParam, std::intptr_t lParam) {
  return ::SendMessageW(ToHwnd(window), message, wParam, lParam);
}

bool Win32Platform::PostMessageW(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                 std::intptr_t lParam) {
  return ::PostMessageW(ToHwnd(window), message, wParam, lParam) != FALSE;
}

std::uint32_t Win32Platform::RegisterWindowMessageW(const std::u16string& name) {
  if (HasNul(name)) return 0;
  return ::RegisterWindowMessageW(Wide(name));
}

// The filter exists from Windows 7 on; it is looked up so that the program
// still starts where it does not.
bool Win32Platform::ChangeWindowMessageFilterEx(WindowHandle window, std::uint32_t message,
                                                std::uint32_t action) {
  using Filter = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
  const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  const auto filter = reinterpret_cast<Filter>(
      reinterpret_cast<void (*)()>(::GetProcAddress(user32, "ChangeWindowMessageFilterEx")));
  return filter != nullptr && filter(ToHwnd(window), message, action, nullptr) != FALSE;
}

bool Win32Platform::InSendMessage() { return ::InSendMessage() != FALSE; }

// The system's FindWindowW ignores letter case in titles; the program's
// watches of [net] and [Net] are different watches. Its matches are taken
// one after another and the first exact one wins.
WindowHandle Win32Platform::FindWindowW(const std::u16string& className,
                                        const std::u16string& title) {
  return FindWindowExW(kNoWindow, className, title);
}

WindowHandle Win32Platform::FindWindowExW(WindowHandle after, const std::u16string& className,
                                          const std::u16string& title) {
  if (HasNul(className) || HasNul(title)) return kNoWindow;
  HWND candidate = ToHwnd(after);
  while ((candidate = ::FindWindowExW(nullptr, candidate, Wide(className), Wide(title))) !=
         nullptr) {
    if (IsExactWindow(candidate, className, title)) return FromHwnd(candidate);
  }
  return kNoWindow;
}

bool Win32Platform::EnumWindows(EnumWindowsCallback callback, std::intptr_t parameter) {
  EnumStart start{callback, parameter};
  return ::EnumWindows(EnumTrampoline, reinterpret_cast<LPARAM>(&start)) != FALSE;
}

std::u16string Win32Platform::GetClassNameW(WindowHandle window, std::int32_t maxCount) {
  return ClassNameOf(ToHwnd(window), maxCount);
}

// GetWindowTextLengthW and GetWindowTextW read another process's title
// without sending to its window (measured under Wine as well: both answer at
// once for a window that pumps no messages). The title may change between
// the two; a buffer that came back full is read again, larger.
std::u16string Win32Platform::GetWindowTextW(WindowHandle window) {
  const HWND native = ToHwnd(window);
  std::size_t capacity = static_cast<std::size_t>(std::max(::GetWindowTextLengthW(native), 0)) + 2;
  for (;;) {
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(capacity, INT_MAX));
    std::u16string text = TextOf(native, count);
    if (text.size() + 1 < static_cast<std::size_t>(count) || count == INT_MAX) return text;
    capacity *= 2;
  }
}

std::uint32_t Win32Platform::GetWindowThreadProcessId(WindowHandle window) {
  DWORD processId = 0;
  if (::GetWindowThreadProcessId(ToHwnd(window), &processId) == 0) return 0;
  return processId;
}

Handle Win32Platform::OpenProcess(std::uint32_t processId) {
  return native::FromNative<Handle>(
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
}

bool Win32Platform::GetProcessTimes(Handle process, std::uint64_t* creationTime) {
  FILETIME creation{};
  FILETIME exit{};
  FILETIME kernel{};
  FILETIME user{};
  if (!::GetProcessTimes(native::ToNative<HANDLE>(process), &creation, &exit, &kernel, &user)) {
    return false;
  }
  *creationTime =
      (static_cast<std::uint64_t>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
  return true;
}

std::int32_t Win32Platform::MessageBoxW(WindowHandle owner, const std::u16string& text,
                                        const std::u16string& caption, std::uint32_t style) {
  // Wine 8 ignores MB_TOPMOST and makes only a system-modal box topmost.
  // System-modal is application-modal with the topmost style, so it disables
  // no more than an application-modal box: a box without an owner, nothing.
  if ((style & MB_TOPMOST) != 0 && (style & MB_MODEMASK) == 0) style |= MB_SYSTEMMODAL;
  const std::u16string shownText = AsShownInBox(text);
  const std::u16string shownCaption = AsShownInBox(caption);
  return ::MessageBoxW(ToHwnd(owner), Wide(shownText), Wide(shownCaption), style);
}

bool Win32Platform::WindowStationVisible() {
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  if (!::GetUserObjectInformationW(::GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof(flags),
                                   &needed)) {
    return true;
  }
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

bool Win32Platform::Shell_NotifyIconW(std::uint32_t message, const NotifyIconData& data) {
  NOTIFYICONDATAW native{};
  native.cbSize = sizeof(native);
  native.hWnd = ToHwnd(data.window);
  native.uID = data.id;
  native.uFlags = data.flags;
  native.uCallbackMessage = data.callbackMessage;
  native.hIcon = native::ToNative<HICON>(data.icon);
  const std::size_t tipLength = std::min(data.tip.size(), std::size(native.szTip) - 1);
  data.tip.copy(reinterpret_cast<char16_t*>(native.szTip), tipLength);
  return ::Shell_NotifyIconW(message, &native) != FALSE;
}

IconHandle Win32Platform::LoadImageW(InstanceHandle instance, std::uint16_t iconId) {
  return native::FromNative<IconHandle>(
      ::LoadImageW(native::ToNative<HINSTANCE>(instance), MAKEINTRESOURCEW(iconId), IMAGE_ICON,
                   ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
}

// Desktop Windows has no activation record to keep up to date.
bool Win32Platform::SHHandleWMSettingChange(WindowHandle, std::uintptr_t, std::intptr_t,
                                            ActivationInfo*) {
  return true;
}

bool Win32Platform::SHGetShortcutTarget(const std::u16string& shortcut, std::u16string* target,
                                        std::int32_t maxChars) {
  target->clear();
  std::string bytes;
  if (maxChars <= 0 || HasNul(shortcut) || !ReadFileHead(shortcut, kShellLinkHead.size(), &bytes)) {
    return false;
  }
  // A text shortcut is read whole. A shell link is read by the shell, whose
  // parser reads past its buffers on a damaged one: only a link whose every
  // section lies within the file reaches it.
  std::u16string resolved;
  bool found = false;
  if (bytes == kShellLinkHead) {
    ShellLinkData link;
    found = ReadShellLink(shortcut, &link) && !link.path.empty();
    if (found) resolved = ShellLinkCommandLine(link.path, link.arguments);
  } else {
    found = ReadFileBytes(shortcut, &bytes) &&
            ParseTextShortcut(DecodeTextBytes(bytes, *this), &resolved);
  }
  // A target cut to the buffer could name another program: too long is none.
  if (!found || resolved.size() >= static_cast<std::size_t>(maxChars)) return false;
  *target = std::move(resolved);
  return true;
}

// Wine's shell-link parser reads past its buffers on a damaged link: only a
// link whose every section lies within the file reaches it.
bool Win32Platform::ReadShellLink(const std::u16string& link, ShellLinkData* data) {
  *data = ShellLinkData();
  std::string bytes;
  if (HasNul(link) || !ReadFileHead(link, kMaxShellLinkBytes + 1, &bytes) ||
      bytes.size() < kShellLinkHeaderSize || !IsSoundShellLink(bytes) ||
      !LoadShellLink(link, bytes.substr(0, kShellLinkHeaderSize), data)) {
    *data = ShellLinkData();
    return false;
  }
  return true;
}

bool Win32Platform::ShellExecuteExW(ShellExecuteInfo* info) {
  if (HasNul(info->file) || HasNul(info->parameters) || HasNul(info->directory)) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  SHELLEXECUTEINFOW native{};
  native.cbSize = sizeof(native);
  // Without NO_UI a failed launch opens a modal error box that nobody answers.
  native.fMask = info->mask | SEE_MASK_FLAG_NO_UI;
  native.hwnd = ToHwnd(info->window);
  native.lpFile = Wide(info->file);
  native.lpParameters = Wide(info->parameters);
  native.lpDirectory = info->directory.empty() ? nullptr : Wide(info->directory);
  native.nShow = info->show;
  const bool launched = ::ShellExecuteExW(&native) != FALSE;
  info->process = native::FromNative<Handle>(launched ? native.hProcess : nullptr);
  return launched;
}

std::uint32_t Win32Platform::GetProcessId(Handle process) {
  return ::GetProcessId(native::ToNative<HANDLE>(process));
}

bool Win32Platform::GetExitCodeProcess(Handle process, std::uint32_t* exitCode) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(native::ToNative<HANDLE>(process), &code)) return false;
  *exitCode = code;
  return true;
}

Handle Win32Platform::CreateThread(ThreadRoutine routine, void* parameter) {
  auto* start = new ThreadStart{routine, parameter};
  const HANDLE thread = ::CreateThread(nullptr, 0, ThreadTrampoline, start, 0, nullptr);
  if (thread == nullptr) {
    const DWORD error = ::GetLastError();
    delete start;
    ::SetLastError(error);
  }
  return native::FromNative<Handle>(thread);
}

std::uint32_t Win32Platform::WaitForSingleObject(Handle handle, std::uint32_t milliseconds) {
  return ::WaitForSingleObject(native::ToNative<HANDLE>(handle), milliseconds);
}

std::uint32_t Win32Platform::WaitForMultipleObjects(const Handle* handles, std::uint32_t count,
                                                    std::uint32_t milliseconds) {
  HANDLE natives[MAXIMUM_WAIT_OBJECTS];
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS) return WAIT_FAILED;
  for (std::uint32_t i = 0; i < count; ++i) natives[i] = native::ToNative<HANDLE>(handles[i]);
  return ::WaitForMultipleObjects(count, natives, FALSE, milliseconds);
}

std::uint32_t Win32Platform::GetTickCount() { return ::GetTickCount(); }

bool Win32Platform::CloseHandle(Handle handle) {
  return ::CloseHandle(native::ToNative<HANDLE>(handle)) != FALSE;
}

std::uint32_t Win32Platform::GetLastError() { return ::GetLastError(); }

void Win32Platform::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

std::uint32_t Win32Platform::timeSetEvent(std::uint32_t delay, std::uint32_t resolution,
                                          TimerCallback callback, void* user, std::uint32_t flags) {
  const std::uint32_t limit =
      multimediaTimerLimit_ != 0 ? multimediaTimerLimit_ : MultimediaTimerLimit();
  if (delay > limit) return StartLongTimer(delay, callback, user, flags);
  const Winmm& functions = WinmmFunctions();
  if (functions.timeSetEvent == nullptr) return 0;
  const TimerTarget* target = FindTimerTarget(callback, user);
  if (target == nullptr) return 0;
  return functions.timeSetEvent(delay, resolution, TimerTrampoline,
                                reinterpret_cast<DWORD_PTR>(target),
                                flags | TIME_CALLBACK_FUNCTION);
}

std::uint32_t Win32Platform::timeKillEvent(std::uint32_t timerId) {
  if ((timerId & kLongTimerBit) != 0) return KillLongTimer(timerId);
  const Winmm& functions = WinmmFunctions();
  if (functions.timeKillEvent == nullptr) return MMSYSERR_INVALHANDLE;
  return functions.timeKillEvent(timerId);
}

bool Win32Platform::OpenClipboard(WindowHandle owner) {
  return ::OpenClipboard(ToHwnd(owner)) != FALSE;
}

bool Win32Platform::GetClipboardData(std::uint32_t format, std::u16string* text) {
  const HANDLE data = ::GetClipboardData(format);
  if (data == nullptr) return false;
  // Desktop clipboard data is movable memory: lock it around the copy, and
  // never read past the block when its text lacks the terminating NUL.
  const auto* characters = static_cast<const wchar_t*>(::GlobalLock(data));
  if (characters == nullptr) return false;
  const std::size_t capacity = ::GlobalSize(data) / sizeof(wchar_t);
  std::size_t length = 0;
  while (length < capacity && characters[length] != L'\0') ++length;
  *text = FromWide(characters, length);
  ::GlobalUnlock(data);
  return true;
}

bool Win32Platform::CloseClipboard() { return ::CloseClipboard() != FALSE; }

std::uint32_t Win32Platform::GetFileAttributesW(const std::u16string& path) {
  if (HasNul(path)) return INVALID_FILE_ATTRIBUTES;
  return ::GetFileAttributesW(Wide(path));
}

bool Win32Platform::ReadFileBytes(const std::u16string& path, std::string* bytes) {
  if (HasNul(path)) return false;
  native::ScopedHandle file(::CreateFileW(Wide(path), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return false;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
      static_cast<unsigned long long>(size.QuadPart) > bytes->max_size()) {
    return false;
  }
  bytes->assign(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t filled = 0;
  while (filled < bytes->size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes->size() - filled, 1 << 20));
    DWORD read = 0;
    if (!::ReadFile(file.Get(), bytes->data() + filled, chunk, &read, nullptr)) return false;
    if (read == 0) break;  // the file shrank while it was read
    filled += read;
  }
  bytes->resize(filled);
  return true;
}

std::u16string Win32Platform::AnsiToUtf16(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::u16string();
  const int size = static_cast<int>(bytes.size());
  const int length = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::u16string();
  std::u16string text(static_cast<std::size_t>(length), u'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, reinterpret_cast<wchar_t*>(text.data()),
                        length);
  return text;
}

// Characters of an expanded text, terminator included, that the system
// gives at most.
constexpr DWORD kExpandedLimit = 32767;

bool Win32Platform::ExpandEnvironmentStringsW(const std::u16string& text,
                                              std::u16string* expanded) {
  expanded->clear();
  if (HasNul(text)) return false;
  if (text.empty()) return true;
  // The needed size, terminator included, may grow between two calls when
  // another thread sets a variable: ask again until it fits.
  std::vector<wchar_t> buffer(text.size() + 1, L'\0');
  for (;;) {
    const DWORD needed =
        ::ExpandEnvironmentStringsW(Wide(text), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (needed == 0) return false;
    if (needed <= buffer.size()) {
      // The system gives at most 32,766 characters and cuts a longer result
      // without a word: one of that length may name something else.
      if (needed >= kExpandedLimit) return false;
      *expanded = FromWide(buffer.data());
      return true;
    }
    buffer.assign(needed, L'\0');
  }
}

bool Win32Platform::ReadFileHead(const std::u16string& path, std::size_t maxBytes,
                                 std::string* bytes) {
  bytes->clear();
  if (HasNul(path)) return false;
  native::ScopedHandle file(::CreateFileW(Wide(path), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return false;
  bytes->assign(maxBytes, '\0');
  std::size_t filled = 0;
  while (filled < bytes->size()) {
    DWORD read = 0;
    if (!::ReadFile(file.Get(), bytes->data() + filled, static_cast<DWORD>(bytes->size() - filled),
                    &read, nullptr)) {
      return false;
    }
    if (read == 0) break;  // the file is shorter
    filled += read;
  }
  bytes->resize(filled);
  return true;
}

// Appending.

Handle Win32Platform::OpenFileForAppend(const std::u16string& path) {
  if (HasNul(path)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return kNoHandle;
  }
  // Readers and a rename may share it, no other writer: where appends are not
  // atomic (Wine, network shares), two writers at once tear each other's lines.
  const HANDLE file =
      ::CreateFileW(Wide(path), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? kNoHandle : native::FromNative<Handle>(file);
}

bool Win32Platform::GetFileSize(Handle file, std::uint64_t* size) {
  LARGE_INTEGER length{};
  if (!::GetFileSizeEx(native::ToNative<HANDLE>(file), &length)) return false;
  *size = static_cast<std::uint64_t>(length.QuadPart);
  return true;
}

bool Win32Platform::WriteFile(Handle file, std::string_view bytes) {
  if (bytes.size() > MAXDWORD) return false;
  DWORD written = 0;
  return ::WriteFile(native::ToNative<HANDLE>(file), bytes.data(), static_cast<DWORD>(bytes.size()),
                     &written, nullptr) != FALSE &&
         written == bytes.size();
}

bool Win32Platform::MoveFileExW(const std::u16string& from, const std::u16string& to) {
  if (HasNul(from) || HasNul(to)) return false;
  return ::MoveFileExW(Wide(from), Wide(to), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

void Win32Platform::GetLocalTime(LocalTime* time) {
  // One reading of the clock gives both, so the offset is the one in force
  // at that moment (summer time included).
  FILETIME utc{};
  ::GetSystemTimeAsFileTime(&utc);
  FILETIME local{};
  SYSTEMTIME parts{};
  if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &parts)) {
    ::GetSystemTime(&parts);
    local = utc;
  }
  const auto ticks = [](const FILETIME& t) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                     t.dwLowDateTime);
  };
  constexpr std::int64_t kTicksPerMinute = 600000000;
  const std::int64_t offset = ticks(local) - ticks(utc);
  time->year = parts.wYear;
  time->month = parts.wMonth;
  time->day = parts.wDay;
  time->hour = parts.wHour;
  time->minute = parts.wMinute;
  time->second = parts.wSecond;
  time->milliseconds = parts.wMilliseconds;
  time->offsetMinutes = static_cast<std::int32_t>(
      (offset + (offset >= 0 ? kTicksPerMinute / 2 : -kTicksPerMinute / 2)) / kTicksPerMinute);
}

std::uint32_t Win32Platform::GetCurrentProcessId() { return ::GetCurrentProcessId(); }

std::u16string Win32Platform::FormatMessageW(std::uint32_t error) {
  wchar_t buffer[512];
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, buffer, 512, nullptr);
  while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' ||
                        buffer[length - 1] == L' ')) {
    --length;
  }
  return native::FromWide(buffer, length);
}

// Between runs.

Handle Win32Platform::CreateMutexW(const std::u16string& name) {
  if (HasNul(name)) return kNoHandle;
  return native::FromNative<Handle>(::CreateMutexW(nullptr, FALSE, Wide(name)));
}

bool Win32Platform::ReleaseMutex(Handle mutex) {
  return ::ReleaseMutex(native::ToNative<HANDLE>(mutex)) != FALSE;
}

Handle Win32Platform::CreateEventW(bool manualReset) {
  return native::FromNative<Handle>(
      ::CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr));
}

bool Win32Platform::SetEvent(Handle event) {
  return ::SetEvent(native::ToNative<HANDLE>(event)) != FALSE;
}

bool Win32Platform::ResetEvent(Handle event) {
  return ::ResetEvent(native::ToNative<HANDLE>(event)) != FALSE;
}

bool Win32Platform::SendMessageTimeoutW(WindowHandle window, std::uint32_t message,
                                        std::uintptr_t wParam, std::intptr_t lParam,
                                        std::uint32_t flags, std::uint32_t milliseconds,
                                        std::intptr_t* result) {
  DWORD_PTR answer = 0;
  const bool answered = ::SendMessageTimeoutW(ToHwnd(window), message, wParam, lParam, flags,
                                              milliseconds, &answer) != 0;
  if (result != nullptr) *result = answered ? static_cast<std::intptr_t>(answer) : 0;
  return answered;
}

}  // namespace tolvaren
