// Reads one registry value, named by a path such as
// HKEY_LOCAL_MACHINE\Comm\State\Connected, into a fixed-size snapshot.
// The path is parsed once, when it is given; every failure leaves the
// snapshot absent; nothing is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tolvaren {

// Data bytes a snapshot holds; a larger value cannot be read and is absent.
inline constexpr std::size_t kSnapshotCapacity = 2048;

struct RegistryLocation {
  RegistryRoot root = RegistryRoot::kNone;
  std::u16string subKey;     // empty: the value lies in the root key itself
  std::u16string valueName;  // never empty after a successful parse

  // A root prefix with its backslash ("HKEY_CURRENT_USER\" or "HKCU\", any
  // letter case), then the subkey and the value name after the last
  // backslash. False for
  // any other root, a missing backslash or an empty value name; the location
  // is then left empty.
  bool Parse(std::u16string_view path);
};

// A path as written and its parse, made whenever a text is assigned, so that
// a watch polling for hours opens the parsed key without reading the text.
class RegistryPath {
 public:
  RegistryPath() = default;
  RegistryPath& operator=(std::u16string_view text);

  const std::u16string& text() const { return text_; }
  // False when the text names no value: the location is then empty.
  bool parsed() const { return parsed_; }
  const RegistryLocation& location() const { return location_; }

  // The parse follows from the text, so the texts decide equality.
  friend bool operator==(const RegistryPath& a, const RegistryPath& b) {
    return a.text_ == b.text_;
  }
  friend bool operator==(const RegistryPath& a, std::u16string_view b) { return a.text_ == b; }

 private:
  std::u16string text_;
  bool parsed_ = false;
  RegistryLocation location_;
};

struct ValueSnapshot {
  bool exists = false;                   // the last read succeeded; nothing else counts otherwise
  std::uint32_t type = 0;                // the registry's type code, stored unchanged
  std::uint8_t data[kSnapshotCapacity];  // left uncleared: only `size` bytes are valid
  std::uint32_t size = 0;
};

// Owns its key handle, which it closes exactly once: by Close, by the next
// Open or Reopen, or on destruction.
class RegistryProbe {
 public:
  RegistryProbe() = default;
  ~RegistryProbe();
  RegistryProbe(const RegistryProbe&) = delete;
  RegistryProbe& operator=(const RegistryProbe&) = delete;

  // Stores the path, closes any key held, opens the key and reads the value.
  // True when the key was opened; whether the value was there is in the
  // snapshot.
  bool Open(const RegistryPath& path);
  // The same for a path text, parsed here.
  bool Open(std::u16string_view path);
  // Open with the stored path, parsed no more: sees keys and values created
  // or deleted since.
  bool Reopen();
  // Reads the value again through `key`, a handle of the path's key that
  // the caller holds open (the one a change notification watches): one
  // query, no open. False when that key has been deleted since; the
  // snapshot is then absent.
  bool ReadThrough(KeyHandle key);
  // Closes the key and marks the snapshot absent; nothing when none is held.
  void Close();
  // Exchanges everything, the ownership of an open key included.
  void Swap(RegistryProbe& other);

  const ValueSnapshot& GetSnapshot() const { return snapshot_; }
  const std::u16string& path() const { return path_.text(); }
  const RegistryLocation& location() const { return path_.location(); }
  bool isOpen() const { return isOpen_; }

 private:
  bool OpenStoredPath();
  long Read(KeyHandle key);

  RegistryPath path_;
  bool isOpen_ = false;
  KeyHandle key_{};
  ValueSnapshot snapshot_;
};

}  // namespace tolvaren
