// A small program for the Windows tests: it records the command line it was
// started with and, on request, pauses, puts text on the clipboard, notes
// when it started, and ends with a given exit code; or it stands for a watch
// that does not answer.
//
//   tolvaren_recorder [out=FILE] [sleep=MS] [clip=TEXT] [stamp=FILE] [cwd=FILE] [show=FILE]
//                     [pid=FILE] [exit=CODE] [crash] ...
//   tolvaren_recorder hang=TITLE
//
// The command line, exactly as GetCommandLineW gives it, is written in UTF-8
// to FILE (by default the program's own path with ".txt" for ".exe") when the
// program ends, after the pause: once the record exists, the program has
// done all but exit. It is written to a temporary file and renamed into place, so that
// a test polling for it never reads half of it.
//
// "stamp=" writes to FILE one line "qpc QPC QPF filetime FT": the performance
// counter and its frequency, and the precise system time (100 ns units since
// 1601), both read first thing at start-up, for measuring how long a launch
// took to arrive. "cwd=" writes to FILE the working folder the program
// started in; "show=" writes the show command it was started with (the
// number, or "none" when its start-up information gives none); "pid=" its
// process id, in decimal. "clip=" replaces the clipboard's content by TEXT
// (empties it when TEXT is empty).
// "crash" ends the program at once by an access violation, recording
// nothing. Other words are recorded and otherwise ignored.
//
// "hang=" creates a hidden top-level window of class Tolvaren titled TITLE
// and then never reads its messages again, until it is ended from outside: a
// window that any program could make, which answers no message sent to it.
#include <windows.h>

#include <shellapi.h>

#include <cstring>
#include <cwchar>
#include <string>

namespace {

bool WriteWhole(const std::wstring& path, const std::string& bytes) {
  const std::wstring temporary = path + L".tmp";
  HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  ::CloseHandle(file);
  return ok && ::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

std::wstring DefaultRecord() {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::wstring path(buffer, length);
  const std::size_t dot = path.rfind(L'.');
  if (dot != std::wstring::npos && path.find(L'\\', dot) == std::wstring::npos) path.resize(dot);
  return path + L".txt";
}

bool SetClipboardText(const std::wstring& text) {
  // Data is set only by a clipboard opened for a window.
  HWND owner =
      ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (owner == nullptr) return false;
  bool opened = false;
  // Another program may hold the clipboard for a moment.
  for (int attempt = 0; attempt < 200 && !(opened = ::OpenClipboard(owner)); ++attempt) {
    ::Sleep(10);
  }
  bool ok = false;
  if (opened) {
    ok = ::EmptyClipboard() != FALSE;
    if (ok && !text.empty()) {
      const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
      HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
      ok = memory != nullptr;
      if (ok) {
        std::memcpy(::GlobalLock(memory), text.c_str(), bytes);
        ::GlobalUnlock(memory);
        ok = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        if (!ok) ::GlobalFree(memory);  // still ours when the clipboard refused it
      }
    }
    ::CloseClipboard();
  }
  ::DestroyWindow(owner);
  return ok;
}

[[noreturn]] void HangWithWindow(const wchar_t* title) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = ::DefWindowProcW;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"Tolvaren";
  ::RegisterClassW(&windowClass);
  ::CreateWindowExW(0, L"Tolvaren", title, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, nullptr, nullptr, windowClass.hInstance, nullptr);
  for (;;) ::Sleep(INFINITE);
}

bool StartsWith(const wchar_t* text, const wchar_t* prefix, const wchar_t** rest) {
  const std::size_t length = std::wcslen(prefix);
  if (std::wcsncmp(text, prefix, length) != 0) return false;
  *rest = text + length;
  return true;
}

}  // namespace

int wmain() {
  LARGE_INTEGER counter{};
  ::QueryPerformanceCounter(&counter);
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);

  const wchar_t* commandLine = ::GetCommandLineW();
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(commandLine, &count);
  if (arguments == nullptr) return 100;

  std::wstring record = DefaultRecord();
  DWORD pause = 0;
  int exitCode = 0;
  for (int i = 1; i < count; ++i) {
    const wchar_t* value = nullptr;
    if (StartsWith(arguments[i], L"out=", &value)) {
      record = value;
    } else if (StartsWith(arguments[i], L"sleep=", &value)) {
      pause = static_cast<DWORD>(std::wcstoul(value, nullptr, 10));
    } else if (StartsWith(arguments[i], L"exit=", &value)) {
      exitCode = static_cast<int>(std::wcstol(value, nullptr, 10));
    } else if (StartsWith(arguments[i], L"stamp=", &value)) {
      LARGE_INTEGER frequency{};
      ::QueryPerformanceFrequency(&frequency);
      const unsigned long long fileTime =
          (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
      const std::string line = "qpc " + std::to_string(counter.QuadPart) + " " +
                               std::to_string(frequency.QuadPart) + " filetime " +
                               std::to_string(fileTime) + "\n";
      if (!WriteWhole(value, line)) exitCode = 101;
    } else if (StartsWith(arguments[i], L"cwd=", &value)) {
      wchar_t folder[MAX_PATH] = {};
      const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, folder);
      if (length == 0 || length >= MAX_PATH || !WriteWhole(value, Utf8(folder))) exitCode = 104;
    } else if (StartsWith(arguments[i], L"show=", &value)) {
      STARTUPINFOW startup{};
      startup.cb = sizeof(startup);
      ::GetStartupInfoW(&startup);
      const std::string show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0
                                   ? std::to_string(startup.wShowWindow)
                                   : std::string("none");
      if (!WriteWhole(value, show)) exitCode = 105;
    } else if (StartsWith(arguments[i], L"pid=", &value)) {
      if (!WriteWhole(value, std::to_string(::GetCurrentProcessId()))) exitCode = 106;
    } else if (StartsWith(arguments[i], L"hang=", &value)) {
      HangWithWindow(value);
    } else if (StartsWith(arguments[i], L"clip=", &value)) {
      if (!SetClipboardText(value)) exitCode = 102;
    } else if (std::wcscmp(arguments[i], L"crash") == 0) {
      ::RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    }
  }
  ::LocalFree(arguments);

  if (pause > 0) ::Sleep(pause);
  if (!WriteWhole(record, Utf8(commandLine))) return 103;
  return exitCode;
}
