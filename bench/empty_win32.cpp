// The reference for start-up: a GUI program of the same toolchain that does
// nothing. Built twice: bare, and (TOLVAREN_BENCH_DLLS) importing the system
// DLLs the program imports, to tell the system's cost of loading them from
// the program's own.
#include <windows.h>

#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
#ifdef TOLVAREN_BENCH_DLLS
  // Never true: the calls are there only to import their DLLs.
  if (commandLine[0] == L'\x1') {
    ::MessageBeep(0);
    ::ShellExecuteW(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    ::CoUninitialize();
    ::RegCloseKey(nullptr);
  }
  if (::lstrcmpW(commandLine, L"box") == 0) {
    ::MessageBoxW(nullptr,
                  L"INIファイル(Z:\\bench\\tolvaren.ini)\ncheckType=current timeout=infinite "
                  L"polling=50\nprecond: なし\ntrigger: HKEY_CURRENT_USER\\Software\\"
                  L"TolvarenBench\\LogCheck\\Flag exists DWORD = DWORD 1 : 成立\n"
                  L"起動中のインスタンス: なし\n判定: exec\nexec: 0件 onTimeout: 0件 onUnmatch: 0件",
                  L"Tolvaren [logcheck]",
                  MB_OK | MB_SETFOREGROUND | MB_TOPMOST | MB_SYSTEMMODAL);
  }
#else
  (void)commandLine;
#endif
  return 0;
}
