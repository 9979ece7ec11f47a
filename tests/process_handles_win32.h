// What a running process holds, seen from another process: GetProcessHandleCount
// answers 0 under Wine, and the count that NtQuerySystemInformation gives there
// is the size of the handle table, which grows in steps. A handle value is
// counted when it can be duplicated from the process, which tells exactly
// which values are live; a duplicate also tells what the handle is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace tolvaren::harness {

// The handle-table size the system reports for `processId`, 0 when unknown.
unsigned long HandleTableSize(DWORD processId);

// The live handles of `processId`; nothing when it cannot be opened.
std::optional<unsigned long> LiveHandleCount(DWORD processId);

// The full names of the registry keys that `processId` holds open, as the
// system names them ("\REGISTRY\User\<sid>\Software\..."); an empty name for
// a key deleted since it was opened.
std::vector<std::u16string> KeysHeldBy(DWORD processId);

}  // namespace tolvaren::harness
