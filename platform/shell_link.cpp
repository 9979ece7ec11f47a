#include "platform/shell_link.h"

#include <cstdint>

namespace tolvaren {
namespace {

// The header size and the shell link class, as they are stored.
constexpr std::string_view kHeaderStart{
    "\x4C\x00\x00\x00\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 20};
constexpr std::size_t kHeaderSize = 0x4C;
constexpr std::size_t kFlagsAt = 0x14;
constexpr std::uint32_t kHasIdList = 0x1;
constexpr std::uint32_t kHasLinkInfo = 0x2;
constexpr std::uint32_t kIsUnicode = 0x80;
// Name, relative path, working folder, arguments, icon location.
constexpr std::uint32_t kStringFlags[] = {0x4, 0x8, 0x10, 0x20, 0x40};
// The location's fixed part, and the longer one that carries Unicode offsets.
constexpr std::uint32_t kLinkInfoHeader = 0x1C;
constexpr std::uint32_t kLinkInfoUnicodeHeader = 0x24;
constexpr std::uint32_t kVolumeIdAndPath = 0x1;
constexpr std::uint32_t kNetworkLink = 0x2;
constexpr std::uint32_t kVolumeIdHeader = 0x10;
constexpr std::uint32_t kVolumeUnicodeLabel = 0x14;
constexpr std::uint32_t kNetworkLinkHeader = 0x14;
// An extra data block holds its size and its signature at least.
constexpr std::uint32_t kBlockHeader = 8;
constexpr std::uint32_t kTerminalBelow = 4;

// Little-endian numbers of `size` bytes; the caller has checked the range.
std::uint32_t NumberAt(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

bool Fits(std::string_view bytes, std::size_t at, std::size_t size) {
  return at <= bytes.size() && size <= bytes.size() - at;
}

// A string of `unit`-byte characters starting at `at` ends with a zero
// character within `block`.
bool TerminatedWithin(std::string_view block, std::size_t at, std::size_t unit) {
  for (std::size_t i = at; Fits(block, i, unit); i += unit) {
    if (NumberAt(block, i, unit) == 0) return true;
  }
  return false;
}

// The item ids, each with its size (two bytes included), then a zero size,
// filling exactly the list's declared size.
bool SoundIdList(std::string_view list) {
  std::size_t at = 0;
  for (;;) {
    if (!Fits(list, at, 2)) return false;
    const std::uint32_t size = NumberAt(list, at, 2);
    if (size == 0) return at + 2 == list.size();
    // An item id holds data beyond its size.
    if (size <= 2 || !Fits(list, at, size)) return false;
    at += size;
  }
}

bool SoundVolumeId(std::string_view info, std::uint32_t at) {
  if (!Fits(info, at, kVolumeIdHeader)) return false;
  const std::uint32_t size = NumberAt(info, at, 4);
  if (size < kVolumeIdHeader || !Fits(info, at, size)) return false;
  const std::string_view volume = info.substr(at, size);
  const std::uint32_t label = NumberAt(volume, 12, 4);
  if (label != kVolumeUnicodeLabel) return TerminatedWithin(volume, label, 1);
  return Fits(volume, kVolumeUnicodeLabel, 4) &&
         TerminatedWithin(volume, NumberAt(volume, kVolumeUnicodeLabel, 4), 2);
}

bool SoundNetworkLink(std::string_view info, std::uint32_t at) {
  if (!Fits(info, at, kNetworkLinkHeader)) return false;
  const std::uint32_t size = NumberAt(info, at, 4);
  if (size < kNetworkLinkHeader || !Fits(info, at, size)) return false;
  const std::string_view link = info.substr(at, size);
  const std::uint32_t device = NumberAt(link, 12, 4);
  return TerminatedWithin(link, NumberAt(link, 8, 4), 1) &&
         (device == 0 || TerminatedWithin(link, device, 1));
}

// The location: its size, its header, and every part its offsets name
// inside it, each string ending within it.
bool SoundLinkInfo(std::string_view info) {
  if (info.size() < kLinkInfoHeader) return false;
  const std::uint32_t header = NumberAt(info, 4, 4);
  if (header != kLinkInfoHeader && (header < kLinkInfoUnicodeHeader || header > info.size())) {
    return false;
  }
  const std::uint32_t flags = NumberAt(info, 8, 4);
  if ((flags & kVolumeIdAndPath) != 0 && (!SoundVolumeId(info, NumberAt(info, 12, 4)) ||
                                          !TerminatedWithin(info, NumberAt(info, 16, 4), 1))) {
    return false;
  }
  if ((flags & kNetworkLink) != 0 && !SoundNetworkLink(info, NumberAt(info, 20, 4))) return false;
  const std::uint32_t suffix = NumberAt(info, 24, 4);
  if (suffix != 0 && !TerminatedWithin(info, suffix, 1)) return false;
  if (header >= kLinkInfoUnicodeHeader) {
    for (const std::size_t field : {std::size_t{28}, std::size_t{32}}) {
      const std::uint32_t at = NumberAt(info, field, 4);
      if (at != 0 && !TerminatedWithin(info, at, 2)) return false;
    }
  }
  return true;
}

}  // namespace

bool IsSoundShellLink(std::string_view bytes) {
  if (bytes.size() > kMaxShellLinkBytes || bytes.size() < kHeaderSize ||
      bytes.substr(0, kHeaderStart.size()) != kHeaderStart) {
    return false;
  }
  const std::uint32_t flags = NumberAt(bytes, kFlagsAt, 4);
  std::size_t at = kHeaderSize;
  if ((flags & kHasIdList) != 0) {
    if (!Fits(bytes, at, 2)) return false;
    const std::uint32_t size = NumberAt(bytes, at, 2);
    at += 2;
    if (!Fits(bytes, at, size) || !SoundIdList(bytes.substr(at, size))) return false;
    at += size;
  }
  if ((flags & kHasLinkInfo) != 0) {
    if (!Fits(bytes, at, 4)) return false;
    const std::uint32_t size = NumberAt(bytes, at, 4);
    if (!Fits(bytes, at, size) || !SoundLinkInfo(bytes.substr(at, size))) return false;
    at += size;
  }
  const std::size_t unit = (flags & kIsUnicode) != 0 ? 2 : 1;
  for (const std::uint32_t flag : kStringFlags) {
    if ((flags & flag) == 0) continue;
    if (!Fits(bytes, at, 2)) return false;
    const std::size_t size = NumberAt(bytes, at, 2) * unit;
    at += 2;
    if (!Fits(bytes, at, size)) return false;
    at += size;
  }
  for (;;) {
    if (!Fits(bytes, at, 4)) return false;
    const std::uint32_t size = NumberAt(bytes, at, 4);
    if (size < kTerminalBelow) return true;
    if (size < kBlockHeader || !Fits(bytes, at, size)) return false;
    at += size;
  }
}

}  // namespace tolvaren
