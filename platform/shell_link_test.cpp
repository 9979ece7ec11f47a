/*
 * Tests IsSoundShellLink against one complete link held as bytes and against variants built from
 * it. Cut shortens that link, With overwrites one number in it and WithExtraData swaps its tail,
 * so a refusal can be traced to one damaged spot. The offsets are worked out by hand from the
 * bytes of kLink, so a change to its literal means working them out again.
 */
#include "platform/shell_link.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace tolvaren {
namespace {

// A link to Z:\tmp\bnd64\rec.exe with the argument "x", as Wine's
// IShellLinkW saves it: the header, an item id list of five ids, the
// location, the arguments, and the terminal block.
const std::string kLink(
    "\x4C\x00\x00\x00\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00"
    "\x00\x00\x00\x46\xA3\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xD1\x00\x14\x00"
    "\x1F\x00\xE0\x4F\xD0\x20\xEA\x3A\x69\x10\xA2\xD8\x08\x00\x2B\x30"
    "\x30\x9D\x19\x00\x23\x5A\x3A\x5C\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x30\x00\x31\x00\x00"
    "\x00\x00\x00\x98\x5D\x46\x37\x10\x00\x74\x6D\x70\x00\x1E\x00\x00"
    "\x00\x00\x00\x00\x00\x98\x5D\x46\x37\x98\x5D\x46\x37\x00\x00\x00"
    "\x00\x74\x00\x6D\x00\x70\x00\x00\x00\x12\x00\x36\x00\x31\x00\x00"
    "\x00\x00\x00\x98\x5D\x47\x37\x10\x00\x62\x6E\x64\x36\x34\x00\x22"
    "\x00\x00\x00\x00\x00\x00\x00\x98\x5D\x47\x37\x98\x5D\x47\x37\x00"
    "\x00\x00\x00\x62\x00\x6E\x00\x64\x00\x36\x00\x34\x00\x00\x00\x14"
    "\x00\x3C\x00\x32\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x72"
    "\x65\x63\x2E\x65\x78\x65\x00\x26\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x72\x00\x65\x00\x63"
    "\x00\x2E\x00\x65\x00\x78\x00\x65\x00\x00\x00\x16\x00\x00\x00\x43"
    "\x00\x00\x00\x1C\x00\x00\x00\x01\x00\x00\x00\x1C\x00\x00\x00\x2D"
    "\x00\x00\x00\x00\x00\x00\x00\x42\x00\x00\x00\x11\x00\x00\x00\x03"
    "\x00\x00\x00\x00\x00\x00\x5A\x10\x00\x00\x00\x00\x5A\x3A\x5C\x74"
    "\x6D\x70\x5C\x62\x6E\x64\x36\x34\x5C\x72\x65\x63\x2E\x65\x78\x65"
    "\x00\x00\x02\x00\x78\x00\x00\x00\x00\x00\x00\x00",
    364);

// Where each section of kLink ends.
constexpr std::size_t kHeaderEnd = 0x4C;
// The list's two-byte size sits at 0x4C, so its first item id starts two bytes later.
constexpr std::size_t kFirstItem = 0x4E;
// The first item id declares 0x14 bytes, its size field included: 0x4E + 0x14 = 0x62.
constexpr std::size_t kSecondItem = 0x62;
// The declared list size, 0xD1, leaves out its own two bytes: 0x4E + 0xD1 = 0x11F.
constexpr std::size_t kIdListEnd = 0x11F;
// The location's size, 0x43, counts its own four bytes, so it is added to the section's start:
// 0x11F + 0x43 = 0x162.
constexpr std::size_t kLinkInfoEnd = 0x162;
// A two-byte count of 2, then two-byte characters, the x and a stored zero: 0x162 + 2 + 4 = 0x168.
constexpr std::size_t kArgumentsEnd = 0x168;
// The volume id's label offset and the local path's offset in the location.
constexpr std::size_t kLabelOffset = kIdListEnd + 0x1C + 12;
// In kLink this field holds 0x2D, counted from the start of the location.
constexpr std::size_t kLocalPathOffset = kIdListEnd + 16;

std::string Cut(std::size_t size) { return kLink.substr(0, size); }

// kLink with the little-endian `size`-byte number at `at` set to `value`.
std::string With(std::size_t at, std::size_t size, std::uint32_t value) {
  std::string bytes = kLink;
  // The low byte goes first, so 0x7FFF is written as FF 7F. The range must lie inside kLink, since
  // indexing is unchecked, and `size` may be 4 at most, as a fifth byte would shift `value` by its
  // full width.
  for (std::size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// kLink with `blocks` in place of its terminal block.
std::string WithExtraData(const std::string& blocks) { return Cut(kArgumentsEnd) + blocks; }

// A special folder block: its size, signature, folder and offset.
const std::string kFolderBlock("\x10\x00\x00\x00\x05\x00\x00\xA0\x24\x00\x00\x00\x00\x00\x00\x00",
                               16);
const std::string kTerminal(4, '\0');

TEST(ShellLinkTest, LinksAsTheShellSavesThemAreSound) {
  // Zero flags declare no section, so the check goes from the 0x4C-byte header straight to the
  // terminal block.
  const std::string minimal = Cut(0x14) + std::string(kHeaderEnd - 0x14, '\0') + kTerminal;
  EXPECT_TRUE(IsSoundShellLink(kLink));
  EXPECT_TRUE(IsSoundShellLink(minimal));
  EXPECT_TRUE(IsSoundShellLink(WithExtraData(kFolderBlock + kTerminal)));
  // The terminal block is any size below 4.
  EXPECT_TRUE(IsSoundShellLink(WithExtraData(std::string("\x03\x00\x00\x00", 4))));
}

TEST(ShellLinkTest, DamagedLinksAreUnsound) {
  // The sizes are picked to reach separate checks. An item size of 0xBE still fits the file but
  // runs one byte past the list; a list size of 0x14 holds the first id exactly and leaves no room
  // for the closing zero size; a block size of 5 is neither terminal (below 4) nor a block (8 or
  // more). The oversized file is a complete link followed by zeros, so the size limit alone
  // refuses it.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"head only", Cut(4)},
      {"cut in the header", Cut(kHeaderEnd - 1)},
      {"cut after the header", Cut(kHeaderEnd)},
      {"cut in the list size", Cut(kHeaderEnd + 1)},
      {"cut after the list size", Cut(kFirstItem)},
      {"cut in an item id", Cut(kSecondItem + 3)},
      {"cut before the list's terminator", Cut(kIdListEnd - 2)},
      {"cut after the id list", Cut(kIdListEnd)},
      {"cut in the location", Cut(kIdListEnd + 0x20)},
      {"cut after the location", Cut(kLinkInfoEnd)},
      {"cut in the arguments", Cut(kArgumentsEnd - 1)},
      {"no terminal block", Cut(kArgumentsEnd)},
      {"cut in the terminal block", Cut(kArgumentsEnd + 3)},
      {"another class", With(4, 1, 0x02)},
      {"another header size", With(0, 1, 0x4D)},
      {"list size past the end", With(kHeaderEnd, 2, 0xFFFF)},
      {"list size short of its ids", With(kHeaderEnd, 2, kSecondItem - kFirstItem)},
      {"item size past the end", With(kFirstItem, 2, 0x7FFF)},
      {"item size past the list", With(kSecondItem, 2, kIdListEnd - kSecondItem + 1)},
      {"zero-size item id", With(kSecondItem, 2, 0)},
      {"one-byte item id", With(kSecondItem, 2, 1)},
      {"location size past the end", With(kIdListEnd, 4, 0xFFFF)},
      {"location size below its header", With(kIdListEnd, 4, 8)},
      {"label offset past the volume id", With(kLabelOffset, 4, 0x1000)},
      {"local path offset past the location", With(kLocalPathOffset, 4, 0x1000)},
      {"character count past the end", With(kLinkInfoEnd, 2, 0x4000)},
      {"block size past the end", WithExtraData(std::string("\x00\x01\x00\x00", 4) + kTerminal)},
      {"block size 5",
       WithExtraData(std::string("\x05\x00\x00\x00\x05\x00\x00\xA0\x00", 9) + kTerminal)},
      {"block and no terminal block", WithExtraData(kFolderBlock)},
      {"larger than a link", kLink + std::string(kMaxShellLinkBytes, '\0')},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(IsSoundShellLink(c.bytes)) << c.what;
  }
}

}  // namespace
}  // namespace tolvaren
