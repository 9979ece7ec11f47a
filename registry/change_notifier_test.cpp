#include "registry/change_notifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/constants.h"
#include "tests/fake_platform.h"

namespace tolvaren {
namespace {

constexpr RegistryRoot kUser = RegistryRoot::kCurrentUser;

struct Armed {
  std::u16string subKey;
  std::uint32_t filter;
  bool operator==(const Armed& other) const {
    return subKey == other.subKey && filter == other.filter;
  }
};

class ChangeNotifierTest : public testing::Test {
 protected:
  void SetUp() override { platform.registryNotifications = true; }

  RegistryLocation Location(std::u16string_view path) {
    RegistryLocation location;
    EXPECT_TRUE(location.Parse(path));
    return location;
  }
  std::vector<Armed> ArmedNow() const {
    std::vector<Armed> armed;
    for (const auto& notification : platform.armedNotifications) {
      armed.push_back({notification.subKey, notification.filter});
    }
    return armed;
  }
  bool EventSet(Handle event) const { return platform.eventsSet.count(event) != 0; }

  FakePlatform platform;
};

constexpr std::uint32_t kValues = win::kRegNotifyChangeLastSet;
constexpr std::uint32_t kNames = win::kRegNotifyChangeName;

TEST_F(ChangeNotifierTest, WatchesWhereTheKeysAre) {
  struct Case {
    const char* name;
    std::vector<std::u16string> keys;
    std::u16string_view path;
    bool watchesValueKey;
    std::vector<Armed> armed;
  };
  const Case cases[] = {
      {"key exists: it and its parent",
       {u"Software\\W"},
       u"HKCU\\Software\\W\\V",
       true,
       {{u"Software", kNames}, {u"Software\\W", kValues}}},
      {"key two levels below the nearest",
       {u"Software"},
       u"HKCU\\Software\\A\\B\\V",
       false,
       {{u"", kNames}, {u"Software", kNames}}},
      {"nothing of the path exists", {}, u"HKCU\\Nowhere\\A\\V", false, {{u"", kNames}}},
      {"value in the root itself", {}, u"HKCU\\V", true, {{u"", kValues}}},
      {"empty parts name no level",
       {u"Software\\W"},
       u"HKCU\\Software\\\\W\\\\V",
       true,
       {{u"Software", kNames}, {u"Software\\W", kValues}}},
      {"key one level below a root",
       {u"Top"},
       u"HKCU\\Top\\V",
       true,
       {{u"", kNames}, {u"Top", kValues}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform local;
    local.registryNotifications = true;
    for (const std::u16string& key : c.keys) local.AddRegistryKey(kUser, key);
    {
      ChangeNotifier notifier;
      ASSERT_TRUE(notifier.Start(Location(c.path)));
      EXPECT_EQ(notifier.watchesValueKey(), c.watchesValueKey);
      std::vector<Armed> armed;
      for (const auto& n : local.armedNotifications) armed.push_back({n.subKey, n.filter});
      EXPECT_EQ(armed, c.armed);
      // Opening the path's keys told nothing.
      EXPECT_FALSE(local.eventsSet.count(notifier.valueEvent()));
      EXPECT_FALSE(local.eventsSet.count(notifier.subkeyEvent()));
      EXPECT_FALSE(local.eventsSet.count(notifier.aboveEvent()));
    }
    EXPECT_EQ(local.keyOpens, local.keyCloses);
    EXPECT_EQ(local.closedHandles.size(), 3u);  // the events
  }
}

TEST_F(ChangeNotifierTest, APlatformWithoutNotificationsHoldsNothing) {
  platform.registryNotifications = false;
  platform.AddRegistryKey(kUser, u"Software\\W");
  ChangeNotifier notifier;
  EXPECT_FALSE(notifier.Start(Location(u"HKCU\\Software\\W\\V")));
  EXPECT_EQ(platform.keyOpens, 0);
  EXPECT_TRUE(platform.events.empty());
}

TEST_F(ChangeNotifierTest, FollowsAKeyCreatedDeletedAndCreatedAgain) {
  platform.AddRegistryKey(kUser, u"Software");
  ChangeNotifier notifier;
  ASSERT_TRUE(notifier.Start(Location(u"HKCU\\Software\\A\\B\\V")));

  platform.SetRegistryValue(kUser, u"Software\\A\\B", u"V", win::kRegDword, DwordBytes(1));
  ASSERT_TRUE(EventSet(notifier.subkeyEvent()));
  platform.eventsSet.clear();  // the wait took it
  notifier.SubkeysChanged();
  EXPECT_TRUE(notifier.watchesValueKey());
  EXPECT_EQ(ArmedNow(),
            (std::vector<Armed>{{u"Software\\A", kNames}, {u"Software\\A\\B", kValues}}));
  // Letting go of the old ancestor's armed key set its event: that was no change.
  EXPECT_TRUE(platform.eventsSet.empty());

  platform.RemoveRegistryKey(kUser, u"Software\\A");
  ASSERT_TRUE(EventSet(notifier.subkeyEvent()));
  platform.eventsSet.clear();
  notifier.SubkeysChanged();
  EXPECT_FALSE(notifier.watchesValueKey());
  EXPECT_EQ(ArmedNow(), (std::vector<Armed>{{u"", kNames}, {u"Software", kNames}}));
  EXPECT_TRUE(platform.eventsSet.empty());

  platform.AddRegistryKey(kUser, u"Software\\A\\B");
  ASSERT_TRUE(EventSet(notifier.subkeyEvent()));
  platform.eventsSet.clear();
  notifier.SubkeysChanged();
  EXPECT_TRUE(notifier.watchesValueKey());
  EXPECT_EQ(ArmedNow(),
            (std::vector<Armed>{{u"Software\\A", kNames}, {u"Software\\A\\B", kValues}}));
}

TEST_F(ChangeNotifierTest, AKeyDeletedAndMadeAgainIsWatchedAnew) {
  platform.AddRegistryKey(kUser, u"Software\\W");
  ChangeNotifier notifier;
  ASSERT_TRUE(notifier.Start(Location(u"HKCU\\Software\\W\\V")));
  const KeyHandle old = notifier.valueKey();
  // Both happen before the watch wakes; the key's old handle is dead.
  platform.RemoveRegistryKey(kUser, u"Software\\W");
  platform.AddRegistryKey(kUser, u"Software\\W");
  platform.eventsSet.clear();
  notifier.SubkeysChanged();
  EXPECT_NE(notifier.valueKey(), old);
  platform.SetRegistryValue(kUser, u"Software\\W", u"Other", win::kRegDword, DwordBytes(1));
  EXPECT_TRUE(EventSet(notifier.valueEvent()));
}

TEST_F(ChangeNotifierTest, RearmingArmsOnlyWhatFired) {
  platform.AddRegistryKey(kUser, u"Software\\W");
  ChangeNotifier notifier;
  ASSERT_TRUE(notifier.Start(Location(u"HKCU\\Software\\W\\V")));
  for (int i = 0; i < 1000; ++i) {
    platform.SetRegistryValue(kUser, u"Software\\W", u"Sibling", win::kRegDword, DwordBytes(i));
    platform.eventsSet.clear();
    ASSERT_TRUE(notifier.RearmValue());
  }
  // One pending notification a key, however often the value fired.
  EXPECT_EQ(platform.armedNotifications.size(), 2u);
  EXPECT_EQ(platform.notificationsArmed, 1002);
  EXPECT_EQ(platform.keyOpens, 3);  // the root and the two keys, once
}

TEST_F(ChangeNotifierTest, AValueKeyThatCannotBeArmedAgainIsFollowed) {
  platform.AddRegistryKey(kUser, u"Software\\W");
  ChangeNotifier notifier;
  ASSERT_TRUE(notifier.Start(Location(u"HKCU\\Software\\W\\V")));
  // A value changes, then the key goes, before the watch wakes for the first.
  platform.SetRegistryValue(kUser, u"Software\\W", u"V", win::kRegDword, DwordBytes(1));
  platform.RemoveRegistryKey(kUser, u"Software\\W");
  platform.eventsSet.erase(notifier.valueEvent());
  EXPECT_FALSE(notifier.RearmValue());
  EXPECT_FALSE(notifier.watchesValueKey());
  // The parent told of the deletion: the next wake arms it again.
  ASSERT_TRUE(EventSet(notifier.subkeyEvent()));
  platform.eventsSet.clear();
  notifier.SubkeysChanged();
  EXPECT_EQ(ArmedNow(), (std::vector<Armed>{{u"", kNames}, {u"Software", kNames}}));
}

// Wine tells nothing on a key of its own deletion: while the value's key is
// missing, the nearest key's parent tells of it.
TEST_F(ChangeNotifierTest, TheNearestKeysDeletionIsToldByItsParent) {
  platform.AddRegistryKey(kUser, u"Software\\A");
  ChangeNotifier notifier;
  ASSERT_TRUE(notifier.Start(Location(u"HKCU\\Software\\A\\B\\V")));
  EXPECT_EQ(ArmedNow(), (std::vector<Armed>{{u"Software", kNames}, {u"Software\\A", kNames}}));
  platform.RemoveRegistryKey(kUser, u"Software\\A");
  ASSERT_TRUE(EventSet(notifier.aboveEvent()));
  EXPECT_FALSE(EventSet(notifier.subkeyEvent()));
  platform.eventsSet.clear();
  notifier.AboveChanged();
  EXPECT_EQ(ArmedNow(), (std::vector<Armed>{{u"", kNames}, {u"Software", kNames}}));
  // And the key made again, with the value's, is seen.
  platform.AddRegistryKey(kUser, u"Software\\A\\B");
  ASSERT_TRUE(EventSet(notifier.subkeyEvent()));
  platform.eventsSet.clear();
  notifier.SubkeysChanged();
  EXPECT_TRUE(notifier.watchesValueKey());
}

// Keys that come or go between the walk and the arming told nothing: the
// walk is made again.
TEST_F(ChangeNotifierTest, KeysChangedWhileArmingAreFollowedAtOnce) {
  struct Case {
    const char* name;
    std::u16string armedKey;  // the change comes once this key's notification is armed
    bool make;
    std::u16string key;
    bool watchesValueKey;
  };
  const Case cases[] = {
      // Each as the key above the nearest is armed, before the nearest is.
      {"the value's key made", u"", true, u"Software\\A\\B", true},
      {"the nearest key deleted", u"Software", false, u"Software\\A", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform local;
    local.registryNotifications = true;
    local.AddRegistryKey(kUser, c.make ? u"Software" : u"Software\\A");
    bool changed = false;
    local.armHandler = [&](const FakePlatform::ArmedNotification& armed) {
      if (changed || armed.subKey != c.armedKey) return;
      changed = true;
      if (c.make) {
        local.AddRegistryKey(kUser, c.key);
      } else {
        local.RemoveRegistryKey(kUser, c.key);
      }
    };
    ChangeNotifier notifier;
    ASSERT_TRUE(notifier.Start(Location(u"HKCU\\Software\\A\\B\\V")));
    ASSERT_TRUE(changed);
    EXPECT_EQ(notifier.watchesValueKey(), c.watchesValueKey);
    // Only what is there is armed, each once.
    std::vector<Armed> armed;
    for (const auto& n : local.armedNotifications) armed.push_back({n.subKey, n.filter});
    EXPECT_EQ(armed,
              c.make ? (std::vector<Armed>{{u"Software\\A", kNames}, {u"Software\\A\\B", kValues}})
                     : (std::vector<Armed>{{u"", kNames}, {u"Software", kNames}}));
  }
}

// A key of the path that can be read but not watched (its security has no
// KEY_NOTIFY) ends the notifications: nothing is held, nothing is armed
// again, and the key and the error are told.
TEST_F(ChangeNotifierTest, AKeyThatRefusesToBeWatchedEndsTheNotifications) {
  struct Case {
    const char* name;
    std::u16string refusing;
    bool atStart;
  };
  const Case cases[] = {
      {"the value's key", u"Software\\A\\B", true},
      {"a key above it", u"Software\\A", true},
      {"the value's key, made later", u"Software\\A\\B", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform local;
    local.registryNotifications = true;
    local.AddRegistryKey(kUser, c.atStart ? u"Software\\A\\B" : u"Software\\A");
    local.RefuseNotify(kUser, c.refusing);
    {
      ChangeNotifier notifier;
      ASSERT_TRUE(notifier.Start(Location(u"HKCU\\Software\\A\\B\\V")));
      if (!c.atStart) {
        EXPECT_FALSE(notifier.refused());
        local.AddRegistryKey(kUser, u"Software\\A\\B");
        ASSERT_TRUE(local.eventsSet.count(notifier.subkeyEvent()));
        notifier.SubkeysChanged();
      }
      EXPECT_TRUE(notifier.refused());
      EXPECT_EQ(notifier.refusedError(), win::kErrorAccessDenied);
      EXPECT_EQ(notifier.refusedKey(), c.refusing);
      EXPECT_FALSE(notifier.watchesValueKey());
      EXPECT_EQ(local.keyOpens, local.keyCloses);
      const int armed = local.notificationsArmed;
      notifier.Follow();
      EXPECT_FALSE(notifier.RearmValue());
      EXPECT_EQ(local.notificationsArmed, armed);
      EXPECT_EQ(local.keyOpens, local.keyCloses);
    }
  }
}

// Keys deleted and made again as fast as each walk arms them: after
// kFollowRounds walks the notifier says it has not settled, and the next
// walk, once they stand still, settles on the keys that exist.
TEST_F(ChangeNotifierTest, KeysThatKeepMovingLeaveItUnsettledUntilTheyStop) {
  platform.AddRegistryKey(kUser, u"Software\\W");
  int moves = 0;
  platform.armHandler = [&](const FakePlatform::ArmedNotification& armed) {
    if (armed.subKey != u"Software" || moves >= kFollowRounds) return;
    ++moves;
    platform.RemoveRegistryKey(kUser, u"Software");
    platform.AddRegistryKey(kUser, u"Software\\W");
  };
  ChangeNotifier notifier;
  ASSERT_TRUE(notifier.Start(Location(u"HKCU\\Software\\W\\V")));
  EXPECT_EQ(moves, kFollowRounds);
  EXPECT_FALSE(notifier.settled());
  notifier.Follow();
  EXPECT_TRUE(notifier.settled());
  EXPECT_TRUE(notifier.watchesValueKey());
  // What is armed now is the keys that exist: a value set there tells.
  platform.eventsSet.clear();
  platform.SetRegistryValue(kUser, u"Software\\W", u"V", win::kRegDword, DwordBytes(1));
  EXPECT_TRUE(EventSet(notifier.valueEvent()));
}

TEST_F(ChangeNotifierTest, APathDeeperThanTheRegistryAllowsStopsAtItsLimit) {
  std::u16string deep;
  for (std::size_t level = 0; level < kMaxKeyDepth + 20; ++level) {
    if (!deep.empty()) deep += u'\\';
    deep += u"k";
  }
  platform.AddRegistryKey(kUser, deep);
  ChangeNotifier notifier;
  ASSERT_TRUE(notifier.Start(Location(u"HKCU\\" + deep + u"\\V")));
  EXPECT_FALSE(notifier.watchesValueKey());
  ASSERT_EQ(platform.armedNotifications.size(), 2u);
  EXPECT_EQ(platform.armedNotifications[1].subKey.size(), 2 * kMaxKeyDepth - 1);
}

}  // namespace
}  // namespace tolvaren
