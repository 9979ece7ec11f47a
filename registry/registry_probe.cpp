/*
 * Turns a registry path into root, subkey and value name, then opens the key and copies the value
 * into a fixed-size snapshot. Both forms of Open and Reopen end in OpenStoredPath, which gives up
 * the old key before it tries the new one. Read fills the snapshot, from there or through a key
 * the caller holds. `isOpen_` tells whether `key_` is owned, and closing and destruction depend on
 * it.
 */
#include "registry/registry_probe.h"

#include <utility>

#include "platform/constants.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

struct RootPrefix {
  std::u16string_view prefix;
  RegistryRoot root;
};

// The backslash is part of each prefix, so "HKU.DEFAULT\Value" does not match "HKU\". No prefix
// begins another, so their order does not matter.
constexpr RootPrefix kRootPrefixes[] = {
    {u"HKEY_CLASSES_ROOT\\", RegistryRoot::kClassesRoot},
    {u"HKEY_CURRENT_USER\\", RegistryRoot::kCurrentUser},
    {u"HKEY_LOCAL_MACHINE\\", RegistryRoot::kLocalMachine},
    {u"HKEY_USERS\\", RegistryRoot::kUsers},
    // The short names that reg.exe and the desktop's tools print and take.
    {u"HKCR\\", RegistryRoot::kClassesRoot},
    {u"HKCU\\", RegistryRoot::kCurrentUser},
    {u"HKLM\\", RegistryRoot::kLocalMachine},
    {u"HKU\\", RegistryRoot::kUsers},
};

}  // namespace

bool RegistryLocation::Parse(std::u16string_view path) {
  for (const RootPrefix& candidate : kRootPrefixes) {
    if (!StartsWithNoCase(path, candidate.prefix)) continue;
    const std::u16string_view rest = path.substr(candidate.prefix.size());
    const std::size_t last = rest.rfind(u'\\');
    if (last == std::u16string_view::npos) {
      subKey.clear();
      valueName.assign(rest.data(), rest.size());
    } else {
      subKey.assign(rest.data(), last);
      valueName.assign(rest.data() + last + 1, rest.size() - last - 1);
    }
    // The subkey may already be filled here, as with "HKCU\Software\", so this leaves the loop for
    // the common failure path, which clears everything.
    if (valueName.empty()) break;
    root = candidate.root;
    return true;
  }
  root = RegistryRoot::kNone;
  subKey.clear();
  valueName.clear();
  return false;
}

RegistryPath& RegistryPath::operator=(std::u16string_view text) {
  text_.assign(text.data(), text.size());
  parsed_ = location_.Parse(text_);
  return *this;
}

RegistryProbe::~RegistryProbe() { Close(); }

bool RegistryProbe::Open(const RegistryPath& path) {
  path_ = path;
  return OpenStoredPath();
}

bool RegistryProbe::Open(std::u16string_view path) {
  path_ = path;
  return OpenStoredPath();
}

bool RegistryProbe::Reopen() { return OpenStoredPath(); }

bool RegistryProbe::OpenStoredPath() {
  Close();
  // Close returns early when no key is held, so the snapshot is reset here as well.
  snapshot_.exists = false;
  snapshot_.type = 0;
  snapshot_.size = 0;
  if (!path_.parsed()) return false;
  const RegistryLocation& location = path_.location();
  KeyHandle opened{};
  if (CurrentPlatform().RegOpenKeyExW(location.root, location.subKey, &opened) !=
      win::kErrorSuccess) {
    return false;
  }
  key_ = opened;
  isOpen_ = true;
  // The result is ignored: a missing value still counts as an opened key.
  Read(key_);
  return true;
}

// Any other failure, such as a missing value, still returns true with the snapshot absent.
bool RegistryProbe::ReadThrough(KeyHandle key) { return Read(key) != win::kErrorKeyDeleted; }

long RegistryProbe::Read(KeyHandle key) {
  snapshot_.type = 0;
  std::uint32_t size = kSnapshotCapacity;
  // `size` goes in as the buffer's capacity and comes back as the value's byte count.
  const long result = CurrentPlatform().RegQueryValueExW(key, path_.location().valueName,
                                                         &snapshot_.type, snapshot_.data, &size);
  // A failed read may still report a type and the size it would need.
  snapshot_.exists = result == win::kErrorSuccess && size <= kSnapshotCapacity;
  snapshot_.size = snapshot_.exists ? size : 0;
  if (!snapshot_.exists) snapshot_.type = 0;
  return result;
}

void RegistryProbe::Close() {
  if (!isOpen_) return;
  CurrentPlatform().RegCloseKey(key_);
  key_ = KeyHandle{};
  isOpen_ = false;
  snapshot_.exists = false;
  snapshot_.type = 0;
  snapshot_.size = 0;
}

// Handle and flag move together; otherwise both probes could close one key.
void RegistryProbe::Swap(RegistryProbe& other) {
  using std::swap;
  swap(path_, other.path_);
  swap(isOpen_, other.isOpen_);
  swap(key_, other.key_);
  swap(snapshot_, other.snapshot_);
}

}  // namespace tolvaren
