// A hook library for the Windows tests: set as a global CBT hook, it refuses
// the creation of every watch window whose section begins with
// "refused-window", in whatever process of the desktop creates it, so that a
// test can see what the real program does when its window cannot be made.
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
