// The command lists of a watch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvaren {

// The commands of one list, each exactly as written after "=", in file order.
using CommandList = std::vector<std::u16string>;

}  // namespace tolvaren
