/*
 * Checks RegistryProbe against the real Windows registry. Each test writes values through the
 * Win32 API, lets a probe read them with Open or Reopen, and compares the resulting ValueSnapshot,
 * mostly through ConditionHolds, with what was stored. WatchedKey owns the keys made for a test
 * and the fixture installs a Win32Platform while the test runs. The last test also writes below
 * HKEY_LOCAL_MACHINE, so the process needs write access there.
 */
#include "registry/registry_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform_win32.h"
#include "platform/win32.h"
#include "registry/condition.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

using harness::UniqueName;
using native::Wide;

// Takes the length from the view, not from a terminator, so NULs inside or at the end are kept and
// a missing one stays missing: ten units give 20 bytes.
std::string Bytes(std::u16string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}
// The explicit length of 4 keeps zero bytes. Windows stores the low byte first, so 1 becomes 01 00
// 00 00, and two results joined, low half first, form a QWORD.
std::string Bytes(DWORD number) { return std::string(reinterpret_cast<const char*>(&number), 4); }

// A key of the test's own under HKCU or HKLM that can be deleted and created
// again while a probe watches it; removed at the end.
class WatchedKey {
 public:
  WatchedKey(HKEY root, const std::u16string& stem)
      : root_(root), path_(u"Software\\TolvarenTest\\" + UniqueName(stem)) {
    Create();
  }
  ~WatchedKey() { Delete(); }
  // A copy would close the same handle and delete the same key a second time.
  WatchedKey(const WatchedKey&) = delete;
  WatchedKey& operator=(const WatchedKey&) = delete;

  // Does nothing while the handle is open, so a test may call it at any time. The 64-bit view is
  // named here and in Delete; both must use the same one, or a 32-bit build could create one key
  // and try to delete another.
  void Create() {
    if (key_ == nullptr) {
      ::RegCreateKeyExW(root_, Wide(path_), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                        nullptr, &key_, nullptr);
    }
  }
  void Delete() {
    if (key_ == nullptr) return;
    ::RegCloseKey(key_);
    // The null handle lets Create make the key again and turns the destructor's Delete into a
    // no-op if a test has already deleted the key.
    key_ = nullptr;
    ::RegDeleteKeyExW(root_, Wide(path_), KEY_WOW64_64KEY, 0);
  }
  // Stores exactly the bytes given and adds no terminator, which lets a case store text without
  // its NUL. The key must be open.
  bool Set(const std::u16string& name, DWORD type, const std::string& data) {
    return ::RegSetValueExW(key_, Wide(name), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
  }
  void Remove(const std::u16string& name) { ::RegDeleteValueW(key_, Wide(name)); }
  const std::u16string& path() const { return path_; }

 private:
  HKEY root_;
  std::u16string path_;
  HKEY key_ = nullptr;
};

class RegistryProbeWin32Test : public ::testing::Test {
 protected:
  // Passing the address of platform_ relies on its being declared before previous_, since members
  // are built in that order. The destructor puts the old platform back before platform_ is
  // destroyed, so the current platform never points at a dead object.
  RegistryProbeWin32Test() : previous_(SetCurrentPlatform(&platform_)) {}
  ~RegistryProbeWin32Test() override { SetCurrentPlatform(previous_); }

 private:
  Win32Platform platform_;
  Platform* previous_;
};

// Each field goes with its own Set flag, which marks it as given. Compare, mask and negate stay at
// their defaults, so only state, type and value are asked for.
KeyCondition Exists(const std::u16string& path, KeyType type, const std::u16string& value) {
  KeyCondition condition;
  condition.keyNameSet = true;
  condition.keyName = path;
  condition.keyStateSet = true;
  condition.keyState = KeyState::kExists;
  condition.keyTypeSet = true;
  condition.keyType = type;
  condition.keyValueSet = true;
  condition.keyValue = value;
  return condition;
}

TEST_F(RegistryProbeWin32Test, EveryTypeIsMatchedAsWritten) {
  WatchedKey key(HKEY_CURRENT_USER, u"types");
  struct Case {
    std::u16string name;
    DWORD type;
    std::string data;
    KeyType keyType;
    std::u16string keyValue;
    // Whether the condition should hold. The snapshot must exist with the stored type in either
    // case.
    bool holds;
  };
  using S = std::u16string;
  // The counts passed to S keep the NULs: "Connected" and its NUL are 10 units. Quad stores the
  // low half 0 and the high half 1, which is 1 * 2^32 = 4294967296. "-1" stands for all bits set
  // in both widths. QuadAsDword fails on the type although the number agrees. In a list the text
  // before the colon is the separator, so "||:a;b||c" means the two strings "a;b" and "c".
  const Case cases[] = {
      {u"Text", REG_SZ, Bytes(S(u"Connected\0", 10)), KeyType::kString, u"Connected", true},
      {u"TextCase", REG_SZ, Bytes(S(u"connected\0", 10)), KeyType::kString, u"Connected", false},
      // Stored without its NUL, it comes back without one.
      {u"TextNoNul", REG_SZ, Bytes(S(u"Connected")), KeyType::kString, u"Connected", true},
      {u"TextJapanese", REG_SZ, Bytes(S(u"\u63a5\u7d9a\u4e2d\0", 4)), KeyType::kString,
       u"\u63a5\u7d9a\u4e2d", true},
      {u"Expandable", REG_EXPAND_SZ, Bytes(S(u"Connected\0", 10)), KeyType::kString, u"Connected",
       false},
      {u"ExpandableAsStored", REG_EXPAND_SZ, Bytes(S(u"%TEMP%\\a\0", 9)), KeyType::kExpandString,
       u"%TEMP%\\a", true},
      {u"TextAsExpandable", REG_SZ, Bytes(S(u"Connected\0", 10)), KeyType::kExpandString,
       u"Connected", false},
      {u"Quad", REG_QWORD, Bytes(DWORD{0}) + Bytes(DWORD{1}), KeyType::kQword, u"4294967296", true},
      {u"QuadAllOnes", REG_QWORD, Bytes(DWORD{0xFFFFFFFF}) + Bytes(DWORD{0xFFFFFFFF}),
       KeyType::kQword, u"-1", true},
      {u"QuadAsDword", REG_QWORD, Bytes(DWORD{1}) + Bytes(DWORD{0}), KeyType::kDword, u"1", false},
      {u"DwordAsQuad", REG_DWORD, Bytes(DWORD{1}), KeyType::kQword, u"1", false},
      {u"AllOnes", REG_DWORD, Bytes(DWORD{0xFFFFFFFF}), KeyType::kDword, u"-1", true},
      {u"AllOnesHex", REG_DWORD, Bytes(DWORD{0xFFFFFFFF}), KeyType::kDword, u"0xFFFFFFFF", true},
      {u"Ten", REG_DWORD, Bytes(DWORD{10}), KeyType::kDword, u"0XA", true},
      {u"TenDecimal", REG_DWORD, Bytes(DWORD{10}), KeyType::kDword, u"11", false},
      {u"Raw", REG_BINARY, "\x01\x02\xFF", KeyType::kBinary, u"0x01 02 ff", true},
      {u"RawIdeographic", REG_BINARY, "\x01\x02\xFF", KeyType::kBinary, u"01\u300002\u3000FF",
       true},
      {u"RawShorter", REG_BINARY, "\x01\x02\xFF", KeyType::kBinary, u"0102", false},
      {u"RawEmpty", REG_BINARY, "", KeyType::kBinary, u"0x", true},
      {u"RawAsDword", REG_BINARY, Bytes(DWORD{1}), KeyType::kDword, u"1", false},
      {u"List", REG_MULTI_SZ, Bytes(S(u"alpha\0beta\0\0", 12)), KeyType::kMultiString,
       u";:alpha;beta", true},
      {u"ListOrder", REG_MULTI_SZ, Bytes(S(u"alpha\0beta\0\0", 12)), KeyType::kMultiString,
       u";:beta;alpha", false},
      {u"ListSeparator", REG_MULTI_SZ, Bytes(S(u"a;b\0c\0\0", 7)), KeyType::kMultiString,
       u"||:a;b||c", true},
      {u"ListEmpty", REG_MULTI_SZ, Bytes(S(u"\0", 1)), KeyType::kMultiString, u";:", true},
  };
  for (const Case& c : cases) {
    // Stops at the first failed write, because the reads below would then fail for a reason
    // unrelated to the probe.
    ASSERT_TRUE(key.Set(c.name, c.type, c.data)) << harness::Utf8(c.name);
  }
  for (const Case& c : cases) {
    // The last part of a probe path is the value name; all before it names the key.
    const std::u16string path = u"HKEY_CURRENT_USER\\" + key.path() + u"\\" + c.name;
    RegistryProbe probe;
    ASSERT_TRUE(probe.Open(path)) << harness::Utf8(c.name);
    const ValueSnapshot& snapshot = probe.GetSnapshot();
    ASSERT_TRUE(snapshot.exists) << harness::Utf8(c.name);
    EXPECT_EQ(snapshot.type, c.type) << harness::Utf8(c.name);
    // Comparing with c.holds also catches a condition that matches when it must not.
    EXPECT_EQ(ConditionHolds(Exists(path, c.keyType, c.keyValue), snapshot), c.holds)
        << harness::Utf8(c.name);
  }
}

// Pins the limit of 2048 bytes from both sides: data of that size is read whole, and one byte more
// makes the value absent instead of shortened. For text the NUL counts too: 1023 characters and a
// NUL are 1024 units or 2048 bytes, while 1024 and a NUL are 2050.
TEST_F(RegistryProbeWin32Test, DataBeyondTheSnapshotReadsAsAbsent) {
  WatchedKey key(HKEY_CURRENT_USER, u"sizes");
  struct Case {
    std::u16string name;
    DWORD type;
    std::string data;
    bool exists;
  };
  const Case cases[] = {
      {u"Full", REG_BINARY, std::string(2048, '\x5A'), true},
      {u"OneMore", REG_BINARY, std::string(2049, '\x5A'), false},
      {u"LongestText", REG_SZ, Bytes(std::u16string(1023, u'x') + u'\0'), true},
      {u"TextTooLong", REG_SZ, Bytes(std::u16string(1024, u'x') + u'\0'), false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(key.Set(c.name, c.type, c.data)) << harness::Utf8(c.name);
    RegistryProbe probe;
    // Open succeeds even for the oversized values, as it reports on the key and not on the value.
    EXPECT_TRUE(probe.Open(u"HKEY_CURRENT_USER\\" + key.path() + u"\\" + c.name));
    const ValueSnapshot& snapshot = probe.GetSnapshot();
    ASSERT_EQ(snapshot.exists, c.exists) << harness::Utf8(c.name);
    if (c.exists) {
      ASSERT_EQ(snapshot.size, c.data.size());
      EXPECT_EQ(std::memcmp(snapshot.data, c.data.data(), c.data.size()), 0);
    }
  }
  // Two hex digits for each of the 2048 bytes, 4096 characters, so the largest binary value is
  // also compared through a condition.
  std::u16string full;
  for (int i = 0; i < 2048; ++i) full += u"5A";
  const std::u16string path = u"HKEY_CURRENT_USER\\" + key.path() + u"\\Full";
  RegistryProbe probe;
  probe.Open(path);
  EXPECT_TRUE(ConditionHolds(Exists(path, KeyType::kBinary, full), probe.GetSnapshot()));
}

// Keeps one probe alive through all steps, so each Reopen has to replace what the previous read
// left behind.
TEST_F(RegistryProbeWin32Test, ReopenSeesKeysAndValuesComeAndGo) {
  WatchedKey key(HKEY_CURRENT_USER, u"polls");
  const std::u16string path = u"HKEY_CURRENT_USER\\" + key.path() + u"\\State";
  RegistryProbe probe;
  // The key exists but State has not been written yet: opening succeeds and the snapshot is
  // absent.
  EXPECT_TRUE(probe.Open(path));
  EXPECT_FALSE(probe.GetSnapshot().exists);

  struct Step {
    const char* name;
    void (*change)(WatchedKey& key);
    // What Reopen should return. True with a null value means that the key is there but holds no
    // such value.
    bool opened;
    const char16_t* value;  // the DWORD the probe sees, or null while absent
  };
  // The order matters, as each step starts from the state the last one left. Deleting the key
  // takes its value along, so the key created again is empty until 3 is written.
  const Step steps[] = {
      {"value written", [](WatchedKey& k) { k.Set(u"State", REG_DWORD, Bytes(DWORD{1})); }, true,
       u"1"},
      {"value changed", [](WatchedKey& k) { k.Set(u"State", REG_DWORD, Bytes(DWORD{2})); }, true,
       u"2"},
      {"key deleted", [](WatchedKey& k) { k.Delete(); }, false, nullptr},
      {"key created again", [](WatchedKey& k) { k.Create(); }, true, nullptr},
      {"value written again", [](WatchedKey& k) { k.Set(u"State", REG_DWORD, Bytes(DWORD{3})); },
       true, u"3"},
      {"value deleted", [](WatchedKey& k) { k.Remove(u"State"); }, true, nullptr},
  };
  for (const Step& step : steps) {
    step.change(key);
    EXPECT_EQ(probe.Reopen(), step.opened) << step.name;
    const ValueSnapshot& snapshot = probe.GetSnapshot();
    // Checked after a failed Reopen as well: once the key is gone, the old value 2 must not remain
    // in the snapshot.
    ASSERT_EQ(snapshot.exists, step.value != nullptr) << step.name;
    if (step.value) {
      EXPECT_TRUE(ConditionHolds(Exists(path, KeyType::kDword, step.value), snapshot)) << step.name;
    }
  }
}

TEST_F(RegistryProbeWin32Test, PathsIntoEachRootResolve) {
  // A value of its own right in HKEY_CURRENT_USER, as a watch of
  // HKEY_CURRENT_USER\Volume names one.
  const std::u16string volume = UniqueName(u"Volume");
  // 0x7F is 127, so the cases below can ask for the same number in hexadecimal and in decimal.
  const DWORD level = 0x7F;
  // Written straight into the root, which gives a path of only root and value name, with no subkey
  // between them.
  ASSERT_EQ(::RegSetValueExW(HKEY_CURRENT_USER, Wide(volume), 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&level), sizeof(level)),
            ERROR_SUCCESS);
  // Created through the 64-bit view. In a 32-bit process the probe finds this value only if it
  // reads that view too, because Windows redirects HKEY_LOCAL_MACHINE\\Software there.
  WatchedKey machine(HKEY_LOCAL_MACHINE, u"machine");
  machine.Set(u"Native", REG_SZ, Bytes(std::u16string(u"64\0", 3)));

  struct Case {
    std::u16string path;
    KeyType type;
    std::u16string value;
  };
  // The lower-case spellings require root names to match without regard to case.
  const Case cases[] = {
      {u"HKEY_CURRENT_USER\\" + volume, KeyType::kDword, u"0x7f"},
      {u"hkey_current_user\\" + volume, KeyType::kDword, u"127"},
      {u"hkey_local_machine\\" + machine.path() + u"\\Native", KeyType::kString, u"64"},
  };
  for (const Case& c : cases) {
    RegistryProbe probe;
    // EXPECT lets the test run on after a failure, so the value in the root is still deleted
    // below.
    EXPECT_TRUE(probe.Open(c.path)) << harness::Utf8(c.path);
    EXPECT_TRUE(ConditionHolds(Exists(c.path, c.type, c.value), probe.GetSnapshot()))
        << harness::Utf8(c.path);
  }
  ::RegDeleteValueW(HKEY_CURRENT_USER, Wide(volume));

  // Tells the two kinds of absence apart: with the value deleted the root still opens, while a
  // missing key makes Open return false. The second Open reuses the same probe.
  RegistryProbe probe;
  EXPECT_TRUE(probe.Open(u"HKEY_CURRENT_USER\\" + volume));
  EXPECT_FALSE(probe.GetSnapshot().exists);
  EXPECT_FALSE(probe.Open(u"HKEY_CURRENT_USER\\Software\\TolvarenTest\\" + UniqueName(u"missing") +
                          u"\\Value"));
  EXPECT_FALSE(probe.GetSnapshot().exists);
}

}  // namespace
}  // namespace tolvaren
