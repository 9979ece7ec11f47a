// A hook library for the Windows tests: set as a global CBT hook, it refuses
// the creation of every watch window whose section begins with
// "refused-window", in whatever process of the desktop creates it, so that a
// test can see what the real program does when its window cannot be made.
// The other hook holds up the creation of a watch window whose section
// begins with "delayed-window" in a process whose environment names an event
// (TOLVAREN_TEST_DELAY_WINDOW), until that event is set (a minute at most):
// a test can then decide which of two watches has its window first.
#include <windows.h>

#include <cwchar>

extern "C" __declspec(dllexport) LRESULT CALLBACK
    RefuseWatchWindow(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    const auto* create = reinterpret_cast<const CBT_CREATEWNDW*>(lParam);
    const wchar_t* title = create->lpcs->lpszName;
    wchar_t className[16] = {};
    ::GetClassNameW(reinterpret_cast<HWND>(wParam), className, 16);
    constexpr wchar_t kRefused[] = L"[refused-window";
    if (std::wcscmp(className, L"Tolvaren") == 0 && title != nullptr && !IS_INTRESOURCE(title) &&
        std::wcsncmp(title, kRefused, std::wcslen(kRefused)) == 0) {
      return 1;  // the window is not created
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK
    DelayWatchWindow(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    const auto* create = reinterpret_cast<const CBT_CREATEWNDW*>(lParam);
    const wchar_t* title = create->lpcs->lpszName;
    wchar_t className[16] = {};
    ::GetClassNameW(reinterpret_cast<HWND>(wParam), className, 16);
    constexpr wchar_t kDelayed[] = L"[delayed-window";
    wchar_t event[128] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"TOLVAREN_TEST_DELAY_WINDOW", event, 128);
    // Only in the process that makes the window: its own environment decides.
    DWORD processId = 0;
    ::GetWindowThreadProcessId(reinterpret_cast<HWND>(wParam), &processId);
    if (std::wcscmp(className, L"Tolvaren") == 0 && title != nullptr && !IS_INTRESOURCE(title) &&
        std::wcsncmp(title, kDelayed, std::wcslen(kDelayed)) == 0 && length > 0 && length < 128 &&
        processId == ::GetCurrentProcessId()) {
      if (HANDLE released = ::OpenEventW(SYNCHRONIZE, FALSE, event)) {
        ::WaitForSingleObject(released, 60000);
        ::CloseHandle(released);
      }
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
