#include "registry/change_notifier.h"

#include "platform/constants.h"

namespace tolvaren {
namespace {

// A handle of a key deleted since it was opened answers every query so;
// the root name's value is asked for because every key can be asked that.
bool IsLive(KeyHandle key) {
  std::uint32_t type = 0;
  std::uint8_t byte = 0;
  std::uint32_t size = 0;
  return CurrentPlatform().RegQueryValueExW(key, std::u16string(), &type, &byte, &size) !=
         win::kErrorKeyDeleted;
}

}  // namespace

ChangeNotifier::~ChangeNotifier() {
  Platform& platform = CurrentPlatform();
  for (Watched* slot : {&value_, &subkeys_, &above_}) {
    Release(slot);
    if (slot->event != kNoHandle) platform.CloseHandle(slot->event);
    slot->event = kNoHandle;
  }
}

bool ChangeNotifier::Start(const RegistryLocation& location) {
  Platform& platform = CurrentPlatform();
  if (value_.event != kNoHandle || !platform.SupportsRegistryNotification()) return false;
  value_.event = platform.CreateEventW(false);
  subkeys_.event = platform.CreateEventW(false);
  above_.event = platform.CreateEventW(false);
  if (value_.event == kNoHandle || subkeys_.event == kNoHandle || above_.event == kNoHandle) {
    for (Watched* slot : {&value_, &subkeys_, &above_}) {
      if (slot->event != kNoHandle) platform.CloseHandle(slot->event);
      slot->event = kNoHandle;
    }
    return false;
  }
  value_.filter = win::kRegNotifyChangeLastSet;
  subkeys_.filter = win::kRegNotifyChangeName;
  above_.filter = win::kRegNotifyChangeName;
  root_ = location.root;
  subKey_ = location.subKey;
  // The registry reads "a\\\\b" and "a\\b\\" as "a\\b": an empty part names no
  // level of its own.
  partEnds_.clear();
  for (std::size_t begin = 0; begin < subKey_.size();) {
    std::size_t end = subKey_.find(u'\\', begin);
    if (end == std::u16string::npos) end = subKey_.size();
    if (end > begin) partEnds_.push_back(end);
    begin = end + 1;
  }
  depth_ = partEnds_.size();
  Follow();
  return true;
}

bool ChangeNotifier::RearmValue() {
  value_.armed = false;
  if (Arm(&value_) && value_.held) return true;
  Follow();
  return false;
}

void ChangeNotifier::SubkeysChanged() {
  subkeys_.armed = false;
  Follow();
}

void ChangeNotifier::AboveChanged() {
  above_.armed = false;
  Follow();
}

void ChangeNotifier::Follow() {
  // Keys may come or go between the walk and the arming, which nothing
  // would tell: the walk is made again until the keys armed are the ones
  // that exist. A few rounds settle any real sequence of changes; a storm
  // of them outlasts the rounds, and the owner then follows again soon.
  settled_ = true;
  if (refused()) return;
  for (int round = 0; round < kFollowRounds; ++round) {
    if (FollowOnce()) return;
  }
  // Still moving: what is held may be deleted keys, or keys not armed, and
  // nothing would wake the owner. It follows again shortly.
  settled_ = false;
}

bool ChangeNotifier::FollowOnce() {
  Platform& platform = CurrentPlatform();
  // Down from the root as far as keys exist, keeping the deepest and its
  // parent open.
  KeyHandle deepest{};
  KeyHandle parent{};
  bool haveParent = false;
  if (Open(0, &deepest) != win::kErrorSuccess) {
    Place(&value_, false, KeyHandle{}, 0);
    Place(&subkeys_, false, KeyHandle{}, 0);
    Place(&above_, false, KeyHandle{}, 0);
    return true;
  }
  std::size_t level = 0;
  const std::size_t limit = depth_ < kMaxKeyDepth ? depth_ : kMaxKeyDepth;
  while (level < limit) {
    KeyHandle next{};
    if (Open(level + 1, &next) != win::kErrorSuccess) break;
    if (haveParent) platform.RegCloseKey(parent);
    parent = deepest;
    haveParent = true;
    deepest = next;
    ++level;
  }
  if (refused()) {
    if (haveParent) platform.RegCloseKey(parent);
    platform.RegCloseKey(deepest);
    return true;
  }
  const bool exists = level == depth_;
  if (exists) {
    Place(&value_, true, deepest, level);
    if (haveParent) {
      Place(&subkeys_, true, parent, level - 1);
    } else {
      Place(&subkeys_, false, KeyHandle{}, 0);  // the value lies in a root
    }
    // The key cannot go while it exists below its parent.
    Place(&above_, false, KeyHandle{}, 0);
  } else {
    Place(&value_, false, KeyHandle{}, 0);
    Place(&subkeys_, true, deepest, level);
    // The nearest key's own deletion tells nothing on it: its parent tells.
    if (haveParent) {
      Place(&above_, true, parent, level - 1);
    } else {
      Place(&above_, false, KeyHandle{}, 0);
    }
  }
  // From the top down, so that a key that goes after its parent was armed
  // either fails to arm or is told of by the parent.
  const int armsBefore = armsMade_;
  const bool armed = Arm(&above_) && Arm(&subkeys_) && Arm(&value_);
  if (refused()) return true;
  if (!armed) return false;
  // A key kept armed from an earlier walk was seen there before a key above
  // it was armed now: deleted in between, it told nothing.
  if (armsMade_ != armsBefore) {
    for (const Watched* slot : {&above_, &subkeys_, &value_}) {
      if (slot->held && slot->armedBefore && !IsLive(slot->key)) return false;
    }
  }
  if (exists || level >= kMaxKeyDepth) return true;
  // A key made below the nearest one before that was armed told nothing.
  KeyHandle below{};
  if (Open(level + 1, &below) != win::kErrorSuccess) return true;
  platform.RegCloseKey(below);
  return false;
}

long ChangeNotifier::Open(std::size_t level, KeyHandle* key) {
  const long result = CurrentPlatform().RegOpenKeyForNotifyW(root_, Prefix(level), key);
  // The key is there (the probe may read it) but cannot be watched.
  if (result == win::kErrorAccessDenied) Refuse(result, level);
  return result;
}

void ChangeNotifier::Refuse(long error, std::size_t level) {
  if (refused()) return;
  refusedError_ = error;
  refusedKey_ = Prefix(level);
  for (Watched* slot : {&value_, &subkeys_, &above_}) Release(slot);
}

void ChangeNotifier::Place(Watched* slot, bool held, KeyHandle key, std::size_t level) {
  if (held && slot->held && slot->level == level && IsLive(slot->key)) {
    CurrentPlatform().RegCloseKey(key);
    return;
  }
  Release(slot);
  slot->held = held;
  slot->key = key;
  slot->level = level;
}

void ChangeNotifier::Release(Watched* slot) {
  if (!slot->held) return;
  Platform& platform = CurrentPlatform();
  platform.RegCloseKey(slot->key);
  // Closing an armed key sets its event: that says nothing of the registry.
  if (slot->armed && slot->event != kNoHandle) platform.ResetEvent(slot->event);
  slot->held = false;
  slot->key = KeyHandle{};
  slot->armed = false;
}

bool ChangeNotifier::Arm(Watched* slot) {
  if (refused()) return false;
  slot->armedBefore = slot->armed;
  if (!slot->held || slot->armed) return true;
  const long result =
      CurrentPlatform().RegNotifyChangeKeyValue(slot->key, slot->filter, slot->event);
  slot->armed = result == win::kErrorSuccess;
  if (slot->armed) ++armsMade_;
  // A deleted key cannot be armed; any other failure is the key's refusal.
  if (!slot->armed && result != win::kErrorKeyDeleted) Refuse(result, slot->level);
  return slot->armed;
}

std::u16string ChangeNotifier::Prefix(std::size_t level) const {
  if (level == 0) return std::u16string();
  // The value's key as the probe opens it, so that both agree on whether it
  // exists, trailing backslashes and length limits alike.
  if (level >= depth_) return subKey_;
  return subKey_.substr(0, partEnds_[level - 1]);
}

}  // namespace tolvaren
