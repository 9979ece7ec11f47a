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
  for (Watched* slot : {&value_, &subkeys_}) {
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
  if (value_.event == kNoHandle || subkeys_.event == kNoHandle) {
    for (Watched* slot : {&value_, &subkeys_}) {
      if (slot->event != kNoHandle) platform.CloseHandle(slot->event);
      slot->event = kNoHandle;
    }
    return false;
  }
  value_.filter = win::kRegNotifyChangeLastSet;
  subkeys_.filter = win::kRegNotifyChangeName;
  root_ = location.root;
  subKey_ = location.subKey;
  depth_ = subKey_.empty() ? 0 : 1;
  for (char16_t c : subKey_) depth_ += c == u'\\' ? 1 : 0;
  Follow();
  return true;
}

bool ChangeNotifier::RearmValue() {
  value_.armed = false;
  Arm(&value_);
  if (value_.armed) return true;
  Follow();
  return false;
}

void ChangeNotifier::SubkeysChanged() {
  subkeys_.armed = false;
  Follow();
}

void ChangeNotifier::Follow() {
  Platform& platform = CurrentPlatform();
  // Down from the root as far as keys exist, keeping the deepest and its
  // parent open.
  KeyHandle deepest{};
  KeyHandle parent{};
  bool haveParent = false;
  if (platform.RegOpenKeyForNotifyW(root_, std::u16string(), &deepest) != win::kErrorSuccess) {
    Place(&value_, false, KeyHandle{}, 0);
    Place(&subkeys_, false, KeyHandle{}, 0);
    return;
  }
  std::size_t level = 0;
  const std::size_t limit = depth_ < kMaxKeyDepth ? depth_ : kMaxKeyDepth;
  while (level < limit) {
    KeyHandle next{};
    if (platform.RegOpenKeyForNotifyW(root_, Prefix(level + 1), &next) != win::kErrorSuccess) break;
    if (haveParent) platform.RegCloseKey(parent);
    parent = deepest;
    haveParent = true;
    deepest = next;
    ++level;
  }
  if (level == depth_) {
    Place(&value_, true, deepest, level);
    if (haveParent) {
      Place(&subkeys_, true, parent, level - 1);
    } else {
      Place(&subkeys_, false, KeyHandle{}, 0);  // the value lies in a root
    }
  } else {
    Place(&value_, false, KeyHandle{}, 0);
    Place(&subkeys_, true, deepest, level);
    if (haveParent) platform.RegCloseKey(parent);
  }
  Arm(&subkeys_);
  Arm(&value_);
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

void ChangeNotifier::Arm(Watched* slot) {
  if (!slot->held || slot->armed) return;
  slot->armed = CurrentPlatform().RegNotifyChangeKeyValue(slot->key, slot->filter, slot->event) ==
                win::kErrorSuccess;
}

std::u16string ChangeNotifier::Prefix(std::size_t level) const {
  std::size_t end = 0;
  for (std::size_t part = 0; part < level; ++part) {
    end = subKey_.find(u'\\', part == 0 ? 0 : end + 1);
    if (end == std::u16string::npos) return subKey_;
  }
  return subKey_.substr(0, end);
}

}  // namespace tolvaren
