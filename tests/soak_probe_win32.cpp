// Counts the handles of a running watch from outside, for the soak run
// (tools/soak); tests/process_handles_win32.h says how.
//
//   tolvaren_soak_probe SECTION
//
// Prints "pid P handles N table T" for the watch window titled [SECTION];
// exits with 1 when there is no such window.
#include <cstdio>
#include <optional>
#include <string>

#include "tests/process_handles_win32.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const std::wstring title = L"[" + std::wstring(argv[1]) + L"]";
  HWND window = ::FindWindowW(L"Tolvaren", title.c_str());
  if (window == nullptr) return 1;
  DWORD processId = 0;
  ::GetWindowThreadProcessId(window, &processId);
  const unsigned long table = tolvaren::harness::HandleTableSize(processId);
  const std::optional<unsigned long> live = tolvaren::harness::LiveHandleCount(processId);
  if (!live) return 1;
  std::printf("pid %lu handles %lu table %lu\n", static_cast<unsigned long>(processId), *live,
              table);
  return 0;
}
