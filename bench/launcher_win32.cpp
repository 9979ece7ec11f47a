// The reference for a process's first launch against its later ones: a fresh
// process that starts one command several times in a row through the shell,
// with the flags the watch gives it, and notes how long each launch took.
// Built twice from this file: a GUI program, as the watch is, and
// (TOLVAREN_BENCH_CONSOLE) a console one, as the benchmark driver is.
//
//   tolvaren_bench_launcher FILE FOLDER COUNT TIMES [com]
//
// FILE is started COUNT times, one after the other, each with the parameters
// "out=FOLDER\launchN.out stamp=FOLDER\launchN.txt" (the recorder's), and
// waited for. With "com", COM is initialised first, as the watch does before
// its first launch. TIMES gets one line per launch, "TO_STAMP RETURNED" in
// milliseconds from the call: to the command's first instruction (its stamp)
// and to ShellExecuteExW's return.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

long long Counter() {
  LARGE_INTEGER counter{};
  ::QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

// The performance counter a recorder noted at its start, from its stamp
// file; 0 when there is none.
long long StampOf(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  char text[200] = {};
  DWORD read = 0;
  ::ReadFile(file, text, sizeof(text) - 1, &read, nullptr);
  ::CloseHandle(file);
  long long counter = 0;
  return std::sscanf(text, "qpc %lld", &counter) == 1 ? counter : 0;
}

int Run(int argc, wchar_t** argv) {
  if (argc != 5 && argc != 6) return 2;
  const std::wstring folder = argv[2];
  const int count = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
  if (argc == 6) {
    if (std::wcscmp(argv[5], L"com") != 0) return 2;
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  }
  LARGE_INTEGER frequency{};
  ::QueryPerformanceFrequency(&frequency);
  const double perMs = static_cast<double>(frequency.QuadPart) / 1000.0;
  std::string lines;
  for (int i = 0; i < count; ++i) {
    const std::wstring stamp = folder + L"\\launch" + std::to_wstring(i) + L".txt";
    const std::wstring parameters =
        L"\"out=" + folder + L"\\launch" + std::to_wstring(i) + L".out\" \"stamp=" + stamp + L"\"";
    ::DeleteFileW(stamp.c_str());
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = argv[1];
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    const long long called = Counter();
    if (!::ShellExecuteExW(&info)) return 3;
    const long long returned = Counter();
    if (info.hProcess == nullptr) return 4;
    const DWORD ended = ::WaitForSingleObject(info.hProcess, 10000);
    ::CloseHandle(info.hProcess);
    const long long stamped = StampOf(stamp);
    if (ended != WAIT_OBJECT_0 || stamped == 0) return 5;
    char line[80];
    std::snprintf(line, sizeof(line), "%.3f %.3f\n", static_cast<double>(stamped - called) / perMs,
                  static_cast<double>(returned - called) / perMs);
    lines += line;
  }
  HANDLE file = ::CreateFileW(argv[4], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 6;
  DWORD written = 0;
  const bool ok =
      ::WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) != FALSE;
  ::CloseHandle(file);
  if (argc == 6) ::CoUninitialize();
  return ok ? 0 : 6;
}

}  // namespace

#ifdef TOLVAREN_BENCH_CONSOLE
int wmain(int argc, wchar_t** argv) { return Run(argc, argv); }
#else
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return Run(__argc, __wargv); }
#endif
