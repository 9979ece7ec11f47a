// The key=value lines of the run's INI section, in file order.
#pragma once

#include <string>
#include <vector>

namespace tolvaren {

// Key and value exactly as written: nothing trimmed, merged or case-folded.
struct SectionEntry {
  std::u16string key;
  std::u16string value;
};

using SectionEntries = std::vector<SectionEntry>;

}  // namespace tolvaren
