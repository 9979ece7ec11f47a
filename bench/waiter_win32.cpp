// The references for a watch that learns of changes by notification: a GUI
// program of the same toolchain with a hidden window on a thread of its own
// (the system DLLs the watch loads, a message loop), whose main thread waits
// on one event. Without a key the event is never set: the idle floor of a
// waiting watch. With a key, the event is armed by RegNotifyChangeKeyValue
// and every wake reads the value once, through the key held open, and arms
// it again: the least a watch can do per notification. With "rearm-first" a
// wake arms it again before the read, as the watch does so that no change
// goes unseen: a write that lands after the arming wakes it once more even
// when the read saw it. It ends after the duration or when its window is
// closed.
//
//   tolvaren_bench_waiter TITLE DURATION_MS [SUBKEY VALUE [rearm-first]]   (SUBKEY under HKCU)
#include <windows.h>

#include <cwchar>
#include <cstring>
#include <initializer_list>

namespace {

const wchar_t* title = L"";

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// The window's thread, as the watch's watcher thread: it ends when the
// window is closed.
DWORD WINAPI WindowThread(void* instance) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = static_cast<HINSTANCE>(instance);
  windowClass.lpszClassName = L"TolvarenBenchWindow";
  if (::RegisterClassW(&windowClass) == 0) return 1;
  if (::CreateWindowExW(0, windowClass.lpszClassName, title, WS_POPUP, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                        windowClass.hInstance, nullptr) == nullptr) {
    return 1;
  }
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  if (__argc != 3 && __argc != 5 && __argc != 6) return 2;
  const bool rearmFirst = __argc == 6 && std::wcscmp(__wargv[5], L"rearm-first") == 0;
  title = __wargv[1];
  const ULONGLONG end = ::GetTickCount64() + std::wcstoul(__wargv[2], nullptr, 10);
  for (const wchar_t* name : {L"advapi32.dll", L"shell32.dll", L"ole32.dll", L"winmm.dll"}) {
    ::LoadLibraryW(name);
  }
  HKEY key = nullptr;
  if (__argc >= 5 && ::RegOpenKeyExW(HKEY_CURRENT_USER, __wargv[3], 0,
                                     KEY_NOTIFY | KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                                     &key) != ERROR_SUCCESS) {
    return 3;
  }
  HANDLE window = ::CreateThread(nullptr, 0, WindowThread, instance, 0, nullptr);
  if (window == nullptr) return 4;
  HANDLE changed = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const HANDLE handles[] = {window, changed};
  BYTE data[2048];
  const auto arm = [key, changed] {
    return key == nullptr ||
           ::RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, changed, TRUE) ==
               ERROR_SUCCESS;
  };
  bool armed = arm();
  while (armed) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= end) break;
    // Like the watch, it also learns from the wait when its window thread ends.
    const DWORD woke = ::WaitForMultipleObjects(2, handles, FALSE, static_cast<DWORD>(end - now));
    if (woke != WAIT_OBJECT_0 + 1) break;
    if (rearmFirst) armed = arm();
    DWORD type = 0;
    DWORD size = sizeof(data);
    ::RegQueryValueExW(key, __wargv[4], nullptr, &type, data, &size);
    if (!rearmFirst) armed = arm();
  }
  ::CloseHandle(changed);
  ::CloseHandle(window);
  if (key != nullptr) ::RegCloseKey(key);
  return 0;
}
