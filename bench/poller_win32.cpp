// The reference for the idle cost of a watch: the bare registry calls of one
// poll, repeated at the polling period, nothing else.
//
//   tolvaren_bench_poller SUBKEY VALUE PERIOD_MS DURATION_MS   (under HKCU)
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 2;
  const DWORD period = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10));
  const ULONGLONG end = ::GetTickCount64() + std::wcstoul(argv[4], nullptr, 10);
  // Waits like the watch: on a handle, with the period as time-out.
  HANDLE never = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  BYTE data[2048];
  while (::GetTickCount64() < end) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, argv[1], 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) ==
        ERROR_SUCCESS) {
      DWORD type = 0;
      DWORD size = sizeof(data);
      ::RegQueryValueExW(key, argv[2], nullptr, &type, data, &size);
      ::RegCloseKey(key);
    }
    ::WaitForSingleObject(never, period);
  }
  ::CloseHandle(never);
  return 0;
}
