// Tells a watch, through two events it can wait on, when the value at one
// registry location may have changed, on a platform that can notify:
// - while the value's key exists, that key for value changes, and its parent
//   for subkeys, since a key's own deletion is not told to a notification
//   on the key itself (Wine);
// - while it does not, the nearest existing ancestor for new subkeys only
//   (a notification on its whole subtree would wake on every write below
//   it), and that key's parent for the ancestor's own deletion.
// A notification fires once. The owner arms it again after each wake and
// only then reads, so a change made in between is seen by that read: a
// burst of writes costs one read per wake, never a busy loop.
// Every arm's result counts, and after arming, the keys armed must still be
// there: a key deleted before its parent was armed, or an arm on a deleted
// key, would otherwise leave the watch waiting on keys that tell nothing.
// A key of the path that exists but refuses KEY_NOTIFY (its security) ends
// the notifications: the owner polls only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/constants.h"
#include "platform/platform.h"
#include "registry/registry_probe.h"

namespace tolvaren {

// The registry's limit on key depth: no key lies deeper.
inline constexpr std::size_t kMaxKeyDepth = 512;
// Walks made at most for one wake while keys keep coming and going.
inline constexpr int kFollowRounds = 8;
// How soon the owner follows again when those walks did not settle (a
// storm of keys made and deleted): no notification may come then.
inline constexpr std::uint32_t kFollowAgainMilliseconds = 10;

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
  // After the subkey event, or the event of the key above, ended a wait:
  // follows the keys anew.
  void SubkeysChanged();
  void AboveChanged();
  // Whenever keys may have come or gone: walks the location down again as
  // far as keys exist, moves the notifications there, and arms them. A
  // notification that has not fired stays as it is.
  void Follow();
  // Whether the last walk left every key it holds armed and there. False
  // after kFollowRounds walks while keys kept coming and going: the owner
  // calls Follow again within kFollowAgainMilliseconds.
  bool settled() const { return settled_; }
  // A key of the path that exists but cannot be watched (error 5 when its
  // security allows reading but not KEY_NOTIFY): nothing is held any more,
  // and no later call arms anything. The error is the system's; the key is
  // its subkey below the root, as far as the path goes there.
  bool refused() const { return refusedError_ != win::kErrorSuccess; }
  long refusedError() const { return refusedError_; }
  const std::u16string& refusedKey() const { return refusedKey_; }

  Handle valueEvent() const { return value_.event; }
  Handle subkeyEvent() const { return subkeys_.event; }
  Handle aboveEvent() const { return above_.event; }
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
    bool armedBefore = false;  // already armed when the last walk came to arm it
  };

  // Puts `key` (of `level`; none when `held` is false) in the slot, unless
  // the slot already holds a live key of that level, which it keeps.
  void Place(Watched* slot, bool held, KeyHandle key, std::size_t level);
  void Release(Watched* slot);
  // Arms a held slot not armed yet; false when that fails: the key went,
  // or it refuses (then refused()).
  bool Arm(Watched* slot);
  // One walk and arming; false when keys came or went meanwhile.
  bool FollowOnce();
  // Opens a key of the path to watch it; a refusal ends the notifications.
  long Open(std::size_t level, KeyHandle* key);
  void Refuse(long error, std::size_t level);
  // The subkey down to `level` non-empty parts.
  std::u16string Prefix(std::size_t level) const;

  RegistryRoot root_ = RegistryRoot::kNone;
  std::u16string subKey_;
  std::vector<std::size_t> partEnds_;  // where each non-empty part of the subkey ends
  std::size_t depth_ = 0;              // the parts of the value's key
  Watched value_;
  Watched subkeys_;
  Watched above_;
  bool settled_ = true;
  int armsMade_ = 0;
  long refusedError_ = win::kErrorSuccess;
  std::u16string refusedKey_;
};

}  // namespace tolvaren
