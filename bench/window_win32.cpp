// The reference for memory: a GUI program of the same toolchain with one
// hidden window, the system DLLs the watch loads, and a message loop; it
// ends when the window is closed. With "+thread" a second thread waits as
// well, as the watch's main thread does beside its watcher thread.
//
//   tolvaren_bench_window TITLE [+thread]
#include <windows.h>

#include <initializer_list>
#include <string>

namespace {

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI Idle(void*) {
  ::Sleep(INFINITE);
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  std::wstring title = commandLine;
  const std::size_t blank = title.find(L' ');
  if (blank != std::wstring::npos) {
    if (title.substr(blank + 1) == L"+thread") {
      ::CloseHandle(::CreateThread(nullptr, 0, Idle, nullptr, 0, nullptr));
    }
    title.resize(blank);
  }
  for (const wchar_t* name : {L"advapi32.dll", L"shell32.dll", L"ole32.dll", L"winmm.dll"}) {
    ::LoadLibraryW(name);
  }
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"TolvarenBenchWindow";
  if (::RegisterClassW(&windowClass) == 0) return 1;
  if (::CreateWindowExW(0, windowClass.lpszClassName, title.c_str(), WS_POPUP, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance,
                        nullptr) == nullptr) {
    return 1;
  }
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  return 0;
}
