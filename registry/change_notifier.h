// Tells a watch, through two events it can wait on, when the value at one
// registry location may have changed, on a platform that can notify:
// - while the value's key exists, that key for value changes, and its parent
//   for subkeys, since a key's own deletion is not told to a notification
//   on the key itself (Wine);
// - while it does not, the nearest existing ancestor for new subkeys only:
//   a notification on its whole subtree would wake on every write below it.
// A notification fires once. The owner arms it again after each wake and
// only then reads, so a change made in between is seen by that read: a
// burst of writes costs one read per wake, never a busy loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "registry/registry_probe.h"

namespace tolvaren {

// The registry's limit on key depth: no key lies deeper.
inline constexpr std::size_t kMaxKeyDepth = 512;

class ChangeNotifier {
 public:
  ChangeNotifier() = default;
  ~ChangeNotifier();
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;

  // Makes the events and arms the keys for `location` (a parsed one).
  // False, holding nothing, where the platform cannot notify or an event
  // cannot be made.
  bool Start(const RegistryLocation& location);

  // After the value event ended a wait: arms the value's key again. False
  // when it can no longer be armed (the key was deleted); the keys have then
  // been followed anew.
  bool RearmValue();
  // After the subkey event ended a wait: follows the keys anew.
  void SubkeysChanged();
  // Whenever keys may have come or gone: walks the location down again as
  // far as keys exist, moves the notifications there, and arms them. A
  // notification that has not fired stays as it is.
  void Follow();

  Handle valueEvent() const { return value_.event; }
  Handle subkeyEvent() const { return subkeys_.event; }
  // The value's key, open for reading, while it is watched; none otherwise.
  KeyHandle valueKey() const { return value_.key; }
  bool watchesValueKey() const { return value_.held; }

 private:
  struct Watched {
    Handle event{};  // auto-reset
    std::uint32_t filter = 0;
    bool held = false;
    KeyHandle key{};
    std::size_t level = 0;  // backslash-separated parts of the subkey above it
    bool armed = false;
  };

  // Puts `key` (of `level`; none when `held` is false) in the slot, unless
  // the slot already holds a live key of that level, which it keeps.
  void Place(Watched* slot, bool held, KeyHandle key, std::size_t level);
  void Release(Watched* slot);
  void Arm(Watched* slot);
  // The subkey down to `level` parts.
  std::u16string Prefix(std::size_t level) const;

  RegistryRoot root_ = RegistryRoot::kNone;
  std::u16string subKey_;
  std::size_t depth_ = 0;  // the parts of the value's key
  Watched value_;
  Watched subkeys_;
};

}  // namespace tolvaren
