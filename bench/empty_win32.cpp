// The reference for start-up: a GUI program of the same toolchain that does
// nothing. Built twice: bare, and (TOLVAREN_BENCH_DLLS) importing the system
// DLLs the program imports, to tell the system's cost of loading them from
// the program's own.
#include <windows.h>

#include <mmsystem.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
#ifdef TOLVAREN_BENCH_DLLS
  // Never true: the calls are there only to import their DLLs.
  if (commandLine[0] == L'\x1') {
    ::MessageBeep(0);
    ::ShellExecuteW(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    ::CoUninitialize();
    ::timeGetTime();
  }
#else
  (void)commandLine;
#endif
  return 0;
}
