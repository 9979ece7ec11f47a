// The reference for a notified watch's reaction: the least a program does to
// react to a registry value as a watch does, each step's time noted. A hidden
// window on a thread of its own (the watcher thread's part) and a change
// notification on the value's key; each wake arms the notification again and
// reads the value once. When it is the DWORD 1, the window is closed by a
// SendMessageW, COM is initialised and the shell starts the command, with
// the flags the watch gives it.
//
//   tolvaren_bench_reactor TITLE SUBKEY VALUE TIMES FILE PARAMETERS [WARM_PARAMETERS]
//                                                                  (SUBKEY under HKCU)
//
// With WARM_PARAMETERS, COM is initialised and FILE started once with them,
// and waited for, before the window is made: the reaction then finds COM and
// the shell warm, as in a process that has started something before.
//
// TIMES gets one line "qpc FREQUENCY WAKE CLOSED COM SHELLED" when the
// command has been started: the performance counter at the wake that read 1,
// once the window was closed, once COM was initialised, and once
// ShellExecuteExW returned.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>

namespace {

const wchar_t* title = L"";

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

HWND window = nullptr;
HANDLE ready = nullptr;

DWORD WINAPI WindowThread(void* instance) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = static_cast<HINSTANCE>(instance);
  windowClass.lpszClassName = L"TolvarenBenchWindow";
  ::RegisterClassW(&windowClass);
  window = ::CreateWindowExW(0, windowClass.lpszClassName, title, WS_POPUP, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                             windowClass.hInstance, nullptr);
  ::SetEvent(ready);
  if (window == nullptr) return 1;
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  return 0;
}

long long Counter() {
  LARGE_INTEGER counter{};
  ::QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

}  // namespace

// Starts FILE with `parameters` as the watch starts a command.
bool Launch(const wchar_t* parameters, bool wait) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | (wait ? SEE_MASK_NOCLOSEPROCESS : 0);
  info.lpFile = __wargv[5];
  info.lpParameters = parameters;
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) return false;
  if (info.hProcess != nullptr) {
    ::WaitForSingleObject(info.hProcess, 10000);
    ::CloseHandle(info.hProcess);
  }
  return true;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  if (__argc != 7 && __argc != 8) return 2;
  title = __wargv[1];
  if (__argc == 8) {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (!Launch(__wargv[7], true)) return 9;
  }
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, __wargv[2], 0,
                      KEY_NOTIFY | KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
    return 3;
  }
  ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = ::CreateThread(nullptr, 0, WindowThread, instance, 0, nullptr);
  if (thread == nullptr) return 4;
  ::WaitForSingleObject(ready, INFINITE);
  if (window == nullptr) return 5;
  HANDLE changed = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const HANDLE handles[] = {thread, changed};
  DWORD value = 0;
  long long woke = 0;
  while (value != 1) {
    if (::RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, changed, TRUE) !=
        ERROR_SUCCESS) {
      return 6;
    }
    DWORD type = 0;
    DWORD size = sizeof(value);
    // Read after arming, so that a change made meanwhile is seen by this read.
    if (::RegQueryValueExW(key, __wargv[3], nullptr, &type, reinterpret_cast<BYTE*>(&value),
                           &size) != ERROR_SUCCESS ||
        type != REG_DWORD) {
      value = 0;
    }
    if (value == 1) break;
    if (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 7;
    woke = Counter();
  }
  ::SendMessageW(window, WM_CLOSE, 0, 0);
  const long long closed = Counter();
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const long long com = Counter();
  const bool launched = Launch(__wargv[6], false);
  const long long shelled = Counter();
  LARGE_INTEGER frequency{};
  ::QueryPerformanceFrequency(&frequency);
  if (launched) {
    char line[160];
    const int length = std::snprintf(line, sizeof(line), "qpc %lld %lld %lld %lld %lld\n",
                                     frequency.QuadPart, woke, closed, com, shelled);
    HANDLE file = ::CreateFileW(__wargv[4], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      ::WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
      ::CloseHandle(file);
    }
  }
  ::WaitForSingleObject(thread, 5000);
  ::CoUninitialize();
  if (__argc == 8) ::CoUninitialize();
  ::CloseHandle(changed);
  ::CloseHandle(thread);
  ::CloseHandle(ready);
  ::RegCloseKey(key);
  return launched ? 0 : 8;
}
