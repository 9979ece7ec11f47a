// The structure of a desktop shell link (the binary format), checked with
// bounds before the shell's own parser sees the file: Wine's parser reads
// past its buffers on a damaged link and faults.
#pragma once

#include <cstddef>
#include <string_view>

namespace tolvaren {

// The first bytes of any shell link (its header size), whatever its name.
inline constexpr std::string_view kShellLinkHead{"\x4C\x00\x00\x00", 4};

// A link is small: a larger file is no sound link.
inline constexpr std::size_t kMaxShellLinkBytes = std::size_t{1} << 20;

// True when `bytes`, a whole file, is a shell link whose every section lies
// within it: the header with the shell link class, then each section its
// flags declare (the item id list, the location, the strings) and the extra
// data blocks up to their terminal block.
bool IsSoundShellLink(std::string_view bytes);

}  // namespace tolvaren
