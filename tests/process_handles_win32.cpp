#include "tests/process_handles_win32.h"

#include <winternl.h>

namespace tolvaren::harness {
namespace {

// Handle values are multiples of four; the table is searched well past its size.
template <typename Visit>
std::optional<unsigned long> ForEachHandle(DWORD processId, Visit visit) {
  native::ScopedHandle process(
      ::OpenProcess(PROCESS_DUP_HANDLE | PROCESS_QUERY_INFORMATION, FALSE, processId));
  if (!process.IsValid()) return std::nullopt;
  const ULONG_PTR last = 4 * (static_cast<ULONG_PTR>(HandleTableSize(processId)) + 1024);
  unsigned long live = 0;
  for (ULONG_PTR value = 4; value <= last; value += 4) {
    HANDLE copy = nullptr;
    if (::DuplicateHandle(process.Get(), reinterpret_cast<HANDLE>(value), ::GetCurrentProcess(),
                          &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      ++live;
      native::ScopedHandle owned(copy);
      visit(copy);
    }
  }
  return live;
}

// What NtQueryObject gives for `information` (a name or a type name); empty
// when it fails.
std::u16string ObjectText(HANDLE handle, OBJECT_INFORMATION_CLASS information) {
  alignas(UNICODE_STRING) unsigned char buffer[4096];
  ULONG length = 0;
  if (::NtQueryObject(handle, information, buffer, sizeof(buffer) - sizeof(wchar_t), &length) !=
      0) {
    return std::u16string();
  }
  const auto* text = reinterpret_cast<const UNICODE_STRING*>(buffer);
  return native::FromWide(text->Buffer, text->Length / sizeof(wchar_t));
}

}  // namespace

unsigned long HandleTableSize(DWORD processId) {
  // The list of every process grows while many tests start programs.
  std::vector<unsigned char> buffer;
  NTSTATUS status = 0;
  ULONG size = 1 << 20;
  for (int attempt = 0; attempt < 4; ++attempt) {
    buffer.resize(size + (64 << 10));
    status = ::NtQuerySystemInformation(SystemProcessInformation, buffer.data(),
                                        static_cast<ULONG>(buffer.size()), &size);
    if (status == 0) break;
  }
  if (status != 0) return 0;
  for (std::size_t offset = 0;;) {
    const auto* info = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + offset);
    if (static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(info->UniqueProcessId)) == processId) {
      return info->HandleCount;
    }
    if (info->NextEntryOffset == 0) return 0;
    offset += info->NextEntryOffset;
  }
}

std::optional<unsigned long> LiveHandleCount(DWORD processId) {
  return ForEachHandle(processId, [](HANDLE) {});
}

std::vector<std::u16string> KeysHeldBy(DWORD processId) {
  std::vector<std::u16string> keys;
  // Only a key's name is asked for: asking a pipe's can block.
  ForEachHandle(processId, [&keys](HANDLE handle) {
    if (ObjectText(handle, ObjectTypeInformation) == u"Key") {
      keys.push_back(ObjectText(handle, ObjectNameInformation));
    }
  });
  return keys;
}

}  // namespace tolvaren::harness
