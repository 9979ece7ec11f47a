// Counts the handles of a running watch from outside, for the soak run
// (tools/soak): GetProcessHandleCount answers 0 under Wine, and the count
// that NtQuerySystemInformation gives there is the size of the handle table,
// which grows in steps. A handle value is counted when it can be duplicated
// from the watch's process, which tells exactly which values are live.
//
//   tolvaren_soak_probe SECTION
//
// Prints "pid P handles N table T" for the watch window titled [SECTION];
// exits with 1 when there is no such window.
#include <windows.h>

#include <winternl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The handle-table size the system reports for `processId`, 0 when unknown.
unsigned long HandleTableSize(DWORD processId) {
  ULONG size = 1 << 20;
  std::vector<unsigned char> buffer(size);
  if (::NtQuerySystemInformation(SystemProcessInformation, buffer.data(), size, &size) != 0) {
    return 0;
  }
  for (std::size_t offset = 0;;) {
    const auto* info = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + offset);
    if (static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(info->UniqueProcessId)) == processId) {
      return info->HandleCount;
    }
    if (info->NextEntryOffset == 0) return 0;
    offset += info->NextEntryOffset;
  }
}

// Handle values are multiples of four; the table is searched well past its size.
unsigned long LiveHandles(HANDLE process, unsigned long tableSize) {
  const ULONG_PTR last = 4 * (static_cast<ULONG_PTR>(tableSize) + 1024);
  unsigned long live = 0;
  for (ULONG_PTR value = 4; value <= last; value += 4) {
    HANDLE copy = nullptr;
    if (::DuplicateHandle(process, reinterpret_cast<HANDLE>(value), ::GetCurrentProcess(), &copy, 0,
                          FALSE, DUPLICATE_SAME_ACCESS)) {
      ++live;
      ::CloseHandle(copy);
    }
  }
  return live;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const std::wstring title = L"[" + std::wstring(argv[1]) + L"]";
  HWND window = ::FindWindowW(L"Tolvaren", title.c_str());
  if (window == nullptr) return 1;
  DWORD processId = 0;
  ::GetWindowThreadProcessId(window, &processId);
  HANDLE process = ::OpenProcess(PROCESS_DUP_HANDLE | PROCESS_QUERY_INFORMATION, FALSE, processId);
  if (process == nullptr) return 1;
  const unsigned long table = HandleTableSize(processId);
  std::printf("pid %lu handles %lu table %lu\n", static_cast<unsigned long>(processId),
              LiveHandles(process, table), table);
  ::CloseHandle(process);
  return 0;
}
