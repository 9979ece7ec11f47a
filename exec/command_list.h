// The command lists of a watch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvaren {

// The commands of one list, each exactly as written after "=", in file order.
using CommandList = std::vector<std::u16string>;

enum class CommandListKind : std::int32_t {
  kExec = 0,
  kOnUnmatch = 1,
  kOnTimeout = 2,
};

}  // namespace tolvaren
