// The key=value lines of the run's INI section, in file order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvaren {

// Key and value exactly as written: nothing trimmed, merged or case-folded.
struct SectionEntry {
  std::u16string key;
  std::u16string value;
  std::int32_t line = 0;  // its line in the file, counted from 1 as an editor does
};

using SectionEntries = std::vector<SectionEntry>;

}  // namespace tolvaren
