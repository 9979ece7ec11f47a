/*
 * Runs path parsing and RegistryProbe against a fake platform that records the names of the calls
 * made and counts keys opened and closed. The tests therefore check the snapshot and also the
 * exact order of registry calls, which shows when a probe touches the registry and when it must
 * not. One table of paths serves both the parser and the probe tests. The later tests follow the
 * ownership of the key handle through reopening, closing, swapping and destruction, where each
 * successful open must be matched by one close.
 */
#include "registry/registry_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/constants.h"
#include "tests/fake_platform.h"

namespace tolvaren {
namespace {

using Calls = std::vector<std::string>;

// For a rejected path the root is kNone and both names are empty, since a failed parse must clear
// its output.
struct PathCase {
  std::u16string path;
  bool accepted;
  RegistryRoot root;
  std::u16string subKey, valueName;
};

// The split is at the last backslash. After the root, "A\\B" with two backslashes has its last one
// at index 2, which leaves "A\" as the subkey and "B" as the name. In "\Value" it is at index 0,
// so the subkey is empty. Rejected paths follow the accepted ones, so the first of them meets the
// results of a successful parse.
const PathCase kPathCases[] = {
    {u"hkey_local_machine\\Software\\Foo\\Bar", true, RegistryRoot::kLocalMachine, u"Software\\Foo",
     u"Bar"},
    {u"HKEY_CLASSES_ROOT\\.txt\\Content Type", true, RegistryRoot::kClassesRoot, u".txt",
     u"Content Type"},
    {u"HKEY_CURRENT_USER\\Volume", true, RegistryRoot::kCurrentUser, u"", u"Volume"},
    {u"HKEY_USERS\\.DEFAULT\\Control Panel\\Desktop\\Wallpaper", true, RegistryRoot::kUsers,
     u".DEFAULT\\Control Panel\\Desktop", u"Wallpaper"},
    {u"Hkey_Current_User\\SoftWare\\MixedCase", true, RegistryRoot::kCurrentUser, u"SoftWare",
     u"MixedCase"},
    // Nothing is trimmed, and doubled backslashes stay in the subkey.
    {u"HKEY_CURRENT_USER\\ Sub \\ Name ", true, RegistryRoot::kCurrentUser, u" Sub ", u" Name "},
    {u"HKEY_LOCAL_MACHINE\\\\Value", true, RegistryRoot::kLocalMachine, u"", u"Value"},
    {u"HKEY_LOCAL_MACHINE\\A\\\\B", true, RegistryRoot::kLocalMachine, u"A\\", u"B"},
    {u"HKEY_CURRENT_USER\\Software\\\u63a5\u7d9a\\\u72b6\u614b", true, RegistryRoot::kCurrentUser,
     u"Software\\\u63a5\u7d9a", u"\u72b6\u614b"},
    // The short root names of reg.exe, in any letter case.
    {u"HKLM\\Software\\Foo\\Bar", true, RegistryRoot::kLocalMachine, u"Software\\Foo", u"Bar"},
    {u"hkcu\\Volume", true, RegistryRoot::kCurrentUser, u"", u"Volume"},
    {u"HkCr\\.txt\\Content Type", true, RegistryRoot::kClassesRoot, u".txt", u"Content Type"},
    {u"HKU\\.DEFAULT\\Control Panel\\Desktop\\Wallpaper", true, RegistryRoot::kUsers,
     u".DEFAULT\\Control Panel\\Desktop", u"Wallpaper"},

    {u"", false, RegistryRoot::kNone, u"", u""},
    {u"HKEY_CURRENT_CONFIG\\Software\\Foo\\Bar", false, RegistryRoot::kNone, u"", u""},
    {u"HKEY_LOCAL_MACHIN\\Software\\Foo\\Bar", false, RegistryRoot::kNone, u"", u""},
    {u"HKCC\\Software\\Foo\\Bar", false, RegistryRoot::kNone, u"", u""},
    {u"HKLM", false, RegistryRoot::kNone, u"", u""},
    {u"HKCU\\Software\\", false, RegistryRoot::kNone, u"", u""},
    {u"HKU.DEFAULT\\Value", false, RegistryRoot::kNone, u"", u""},
    {u" HKEY_LOCAL_MACHINE\\Software\\Foo\\Bar", false, RegistryRoot::kNone, u"", u""},
    {u"\u3000HKEY_LOCAL_MACHINE\\Software\\Foo\\Bar", false, RegistryRoot::kNone, u"", u""},
    {u"HKEY_LOCAL_MACHINE", false, RegistryRoot::kNone, u"", u""},
    {u"HKEY_LOCAL_MACHINE\\", false, RegistryRoot::kNone, u"", u""},
    {u"HKEY_CURRENT_USER\\Software\\Foo\\", false, RegistryRoot::kNone, u"", u""},
    {u"HKEY_USERS.DEFAULT\\Value", false, RegistryRoot::kNone, u"", u""},
    {u"HKEY_LOCAL_MACHINE/Software/Foo/Bar", false, RegistryRoot::kNone, u"", u""},
    {u"Software\\Foo\\Bar", false, RegistryRoot::kNone, u"", u""},
};

TEST(RegistryLocationTest, ParsesOnlyTheFourRootsLongOrShort) {
  // One location and one path for all cases: a rejected path must not leave
  // an earlier result behind.
  RegistryLocation location;
  RegistryPath path;
  for (const PathCase& c : kPathCases) {
    EXPECT_EQ(location.Parse(c.path), c.accepted) << testing::PrintToString(c.path);
    path = c.path;
    // The direct parse and the one made by assigning to a RegistryPath must agree in every field.
    const RegistryLocation* parses[] = {&location, &path.location()};
    for (const RegistryLocation* parsed : parses) {
      EXPECT_EQ(parsed->root, c.root) << testing::PrintToString(c.path);
      EXPECT_EQ(parsed->subKey, c.subKey) << testing::PrintToString(c.path);
      EXPECT_EQ(parsed->valueName, c.valueName) << testing::PrintToString(c.path);
    }
    EXPECT_EQ(path.parsed(), c.accepted) << testing::PrintToString(c.path);
    EXPECT_EQ(path.text(), c.path);
  }
  // A path that was never assigned must look like a rejected one, because a probe tests `parsed()`
  // before it opens anything.
  const RegistryPath fresh;
  EXPECT_FALSE(fresh.parsed());
  EXPECT_EQ(fresh.location().root, RegistryRoot::kNone);
}

// Both ways in: a path text, and a path parsed before (as a watch's own).
TEST(RegistryProbeTest, OpenReachesTheParsedValueAndRejectsBadPathsUntouched) {
  for (const bool parsedBefore : {false, true}) {
    for (const PathCase& c : kPathCases) {
      // Made anew for each path, so that no call or value carries over. It is declared before the
      // probe and so outlives it, which lets the probe's destructor still close its key.
      FakePlatform fake;
      // The value is stored under the names the parser should find, so a wrong split would show as
      // a missing key or value.
      if (c.accepted)
        fake.SetRegistryValue(c.root, c.subKey, c.valueName, win::kRegDword, DwordBytes(7));
      RegistryPath path;
      path = c.path;
      RegistryProbe probe;
      EXPECT_EQ(parsedBefore ? probe.Open(path) : probe.Open(c.path), c.accepted)
          << testing::PrintToString(c.path);
      EXPECT_EQ(probe.GetSnapshot().exists, c.accepted) << testing::PrintToString(c.path);
      EXPECT_EQ(probe.isOpen(), c.accepted);
      EXPECT_EQ(probe.path(), c.path);
      if (c.accepted) {
        EXPECT_EQ(fake.calls, (Calls{"RegOpenKeyExW", "RegQueryValueExW"}));
      } else {
        // A rejected path must fail before the platform is called at all, not by way of a failed
        // open.
        EXPECT_TRUE(fake.calls.empty()) << testing::PrintToString(c.path);
      }
      // A re-opened probe reaches the same value, or again makes no call.
      fake.calls.clear();
      EXPECT_EQ(probe.Reopen(), c.accepted) << testing::PrintToString(c.path);
      EXPECT_EQ(probe.GetSnapshot().exists, c.accepted) << testing::PrintToString(c.path);
      if (c.accepted) {
        // The key from the first Open is closed before the new one is opened, so a probe holds at
        // most one.
        EXPECT_EQ(fake.calls, (Calls{"RegCloseKey", "RegOpenKeyExW", "RegQueryValueExW"}));
      } else {
        EXPECT_TRUE(fake.calls.empty()) << testing::PrintToString(c.path);
      }
    }
  }
}

TEST(RegistryProbeTest, SnapshotHoldsWhatTheReadReturned) {
  const std::u16string key = u"Software\\Tolvaren";
  struct Case {
    std::u16string valueName;
    std::uint32_t type;
    std::string data;
    bool exists;
  };
  // The limit counts bytes with the terminating NUL: 1023 characters and the NUL are 2048 bytes
  // and fit, 1024 and the NUL are 2050 and do not. "Empty" has size 0 and "None" has type 0, yet
  // both exist, so neither field may be used to tell that a value is absent. The lengths given
  // with the texts, such as 10 for "Connected", keep the NUL in the data.
  const Case cases[] = {
      {u"Dword", win::kRegDword, DwordBytes(0x12345678), true},
      {u"Text", win::kRegSz, Utf16Bytes(std::u16string(u"Connected\0", 10)), true},
      {u"Empty", win::kRegBinary, "", true},
      {u"Full", win::kRegBinary, std::string(2048, '\x5A'), true},
      {u"TooLarge", win::kRegBinary, std::string(2049, '\x5A'), false},
      {u"LongestText", win::kRegSz, Utf16Bytes(std::u16string(1023, u'x') + u'\0'), true},
      {u"TextTooLong", win::kRegSz, Utf16Bytes(std::u16string(1024, u'x') + u'\0'), false},
      {u"Expandable", win::kRegExpandSz, Utf16Bytes(std::u16string(u"%TEMP%\0", 7)), true},
      {u"Quad", win::kRegQword, std::string(8, '\x01'), true},
      // Types the matcher knows nothing of are kept as they are.
      {u"BigEndian", 5, DwordBytes(1), true},
      {u"None", 0, "", true},
  };
  FakePlatform fake;
  for (const Case& c : cases)
    fake.SetRegistryValue(RegistryRoot::kLocalMachine, key, c.valueName, c.type, c.data);
  for (const Case& c : cases) {
    RegistryProbe probe;
    // Open returns true for the oversized value too, since its key exists; only the snapshot shows
    // that the read failed.
    EXPECT_TRUE(probe.Open(u"HKEY_LOCAL_MACHINE\\" + key + u"\\" + c.valueName));
    const ValueSnapshot& snapshot = probe.GetSnapshot();
    // Stops the test on a mismatch, as the checks below depend on which kind of case this is.
    ASSERT_EQ(snapshot.exists, c.exists) << testing::PrintToString(c.valueName);
    if (!c.exists) {
      EXPECT_EQ(snapshot.size, 0u);
      continue;
    }
    EXPECT_EQ(snapshot.type, c.type) << testing::PrintToString(c.valueName);
    ASSERT_EQ(snapshot.size, c.data.size()) << testing::PrintToString(c.valueName);
    // Compares no more than the value's own bytes, because the rest of the snapshot's buffer is
    // never cleared.
    EXPECT_EQ(std::memcmp(snapshot.data, c.data.data(), c.data.size()), 0);
  }
}

TEST(RegistryProbeTest, MissingKeyFailsAndMissingValueIsAbsent) {
  FakePlatform fake;
  fake.AddRegistryKey(RegistryRoot::kCurrentUser, u"Software\\Present");
  RegistryProbe probe;
  EXPECT_FALSE(probe.Open(u"HKEY_CURRENT_USER\\Software\\Missing\\Value"));
  EXPECT_FALSE(probe.isOpen());
  EXPECT_FALSE(probe.GetSnapshot().exists);
  // A failed open ends there: no query follows, and there is no handle to close.
  EXPECT_EQ(fake.calls, (Calls{"RegOpenKeyExW"}));

  EXPECT_TRUE(probe.Open(u"HKEY_CURRENT_USER\\Software\\Present\\Value"));
  EXPECT_TRUE(probe.isOpen());
  // The key is held open although the value is missing, so a value created later can be read
  // without changing the path.
  EXPECT_FALSE(probe.GetSnapshot().exists);
}

TEST(RegistryProbeTest, EveryReopenSeesTheRegistryAnew) {
  FakePlatform fake;
  const std::u16string key = u"Comm\\State";
  RegistryProbe probe;
  // Fails because the key does not exist yet, but the path is stored all the same, and each Reopen
  // below relies on it.
  EXPECT_FALSE(probe.Open(u"HKEY_LOCAL_MACHINE\\Comm\\State\\Connected"));

  struct Step {
    std::function<void()> change;
    bool exists;
    std::uint32_t number;
    Calls calls;
  };
  // The first successful reopening has no RegCloseKey, since the failed Open left no key behind.
  // From the second step on, the key of the step before is closed first.
  const Calls first = {"RegOpenKeyExW", "RegQueryValueExW"};
  const Calls again = {"RegCloseKey", "RegOpenKeyExW", "RegQueryValueExW"};
  // The steps build on each other: key without value, value 1, value 2, value removed. The last
  // one checks that the number read before does not linger in the snapshot.
  const Step steps[] = {
      {[&] { fake.AddRegistryKey(RegistryRoot::kLocalMachine, key); }, false, 0, first},
      {[&] {
         fake.SetRegistryValue(RegistryRoot::kLocalMachine, key, u"Connected", win::kRegDword,
                               DwordBytes(1));
       },
       true, 1, again},
      {[&] {
         fake.SetRegistryValue(RegistryRoot::kLocalMachine, key, u"Connected", win::kRegDword,
                               DwordBytes(2));
       },
       true, 2, again},
      {[&] { fake.RemoveRegistryValue(RegistryRoot::kLocalMachine, key, u"Connected"); }, false, 0,
       again},
  };
  for (const Step& step : steps) {
    step.change();
    // Cleared after the change and before the reopening, so that the list holds the probe's own
    // calls alone.
    fake.calls.clear();
    EXPECT_TRUE(probe.Reopen());
    EXPECT_EQ(fake.calls, step.calls);
    ASSERT_EQ(probe.GetSnapshot().exists, step.exists);
    if (step.exists) {
      EXPECT_EQ(std::memcmp(probe.GetSnapshot().data, DwordBytes(step.number).data(), 4), 0);
    }
  }
  // Four steps opened the key, and the failed Open at the start is not counted. The last key is
  // still held at this point, hence one close fewer.
  EXPECT_EQ(fake.keyOpens, 4);
  EXPECT_EQ(fake.keyCloses, 3);
}

TEST(RegistryProbeTest, OpenAndCloseGiveUpTheKeyHeld) {
  FakePlatform fake;
  fake.SetRegistryValue(RegistryRoot::kCurrentUser, u"", u"Volume", win::kRegDword, DwordBytes(3));
  // Held in an optional so that the test can destroy the probe while the fake is still there to be
  // asked what happened.
  std::optional<RegistryProbe> probe(std::in_place);
  ASSERT_TRUE(probe->Open(u"HKEY_CURRENT_USER\\Volume"));

  // A rejected path closes the key from before and leaves the value absent.
  fake.calls.clear();
  // Being rejected does not spare the old key: it is closed before the path's parse is looked at.
  // Otherwise the probe would hold a key that no longer belongs to its path.
  EXPECT_FALSE(probe->Open(u"HKCC\\Volume"));
  EXPECT_EQ(fake.calls, (Calls{"RegCloseKey"}));
  EXPECT_FALSE(probe->isOpen());
  EXPECT_FALSE(probe->GetSnapshot().exists);

  ASSERT_TRUE(probe->Open(u"HKEY_CURRENT_USER\\Volume"));
  fake.calls.clear();
  probe->Close();
  EXPECT_EQ(fake.calls, (Calls{"RegCloseKey"}));
  EXPECT_FALSE(probe->isOpen());
  EXPECT_FALSE(probe->GetSnapshot().exists);
  // Close keeps the path, so a later Reopen would still know where to go.
  EXPECT_EQ(probe->path(), u"HKEY_CURRENT_USER\\Volume");

  // Closing again, and destroying, close nothing more.
  probe->Close();
  probe.reset();
  // The list was not cleared after the first Close, so a single entry means that neither the
  // second Close nor the destructor made a call.
  EXPECT_EQ(fake.calls, (Calls{"RegCloseKey"}));
  EXPECT_EQ(fake.keyOpens, 2);
  EXPECT_EQ(fake.keyCloses, 2);
}

TEST(RegistryProbeTest, SwapHandsOverTheOpenKeyAndTheSnapshot) {
  FakePlatform fake;
  fake.SetRegistryValue(RegistryRoot::kLocalMachine, u"Comm", u"State", win::kRegSz,
                        Utf16Bytes(std::u16string(u"up\0", 3)));
  const std::u16string path = u"HKEY_LOCAL_MACHINE\\Comm\\State";
  RegistryProbe precondition;
  RegistryProbe trigger;
  ASSERT_TRUE(precondition.Open(path));
  // Forgets the open and the query, so that any call made by the swap itself would stand out.
  fake.calls.clear();

  trigger.Swap(precondition);
  EXPECT_TRUE(fake.calls.empty());  // the trigger uses the value already read
  EXPECT_EQ(trigger.path(), path);
  EXPECT_TRUE(trigger.isOpen());
  EXPECT_EQ(trigger.location().valueName, u"State");
  ASSERT_TRUE(trigger.GetSnapshot().exists);
  // Two letters and the NUL, at two bytes each.
  EXPECT_EQ(trigger.GetSnapshot().size, 6u);
  EXPECT_EQ(std::memcmp(trigger.GetSnapshot().data, "u\0p\0\0\0", 6), 0);

  // The other probe receives the state of one never used: no path, no key and an absent snapshot.
  EXPECT_EQ(precondition.path(), u"");
  EXPECT_FALSE(precondition.isOpen());
  EXPECT_EQ(precondition.location().root, RegistryRoot::kNone);
  EXPECT_FALSE(precondition.GetSnapshot().exists);
  EXPECT_FALSE(precondition.Reopen());  // the empty path is no path
  EXPECT_TRUE(fake.calls.empty());
}

TEST(RegistryProbeTest, EveryKeyIsClosedOnceWhateverTheOrder) {
  using Probes = std::optional<RegistryProbe>;
  const std::u16string first = u"HKEY_LOCAL_MACHINE\\Comm\\State";
  const std::u16string second = u"HKEY_CURRENT_USER\\Volume";
  struct Case {
    const char* name;
    // Takes the optionals themselves rather than the probes, so that a case can destroy either one
    // early.
    std::function<void(Probes& precondition, Probes& trigger)> steps;
  };
  // In the first two cases the trigger owns the key after the swap, so destroying the precondition
  // must close nothing. Polling three times opens four keys in all; three are closed by the next
  // Reopen and the last by the destructor.
  const Case cases[] = {
      {"swap, then destroy the trigger first",
       [&](Probes& p, Probes& t) {
         p->Open(first);
         t->Swap(*p);
         t.reset();
       }},
      {"swap, then destroy the precondition first",
       [&](Probes& p, Probes& t) {
         p->Open(first);
         t->Swap(*p);
         p.reset();
       }},
      {"swap, then close both",
       [&](Probes& p, Probes& t) {
         p->Open(first);
         t->Swap(*p);
         p->Close();
         t->Close();
       }},
      {"swap, then poll",
       [&](Probes& p, Probes& t) {
         p->Open(first);
         t->Swap(*p);
         for (int i = 0; i < 3; ++i) t->Reopen();
       }},
      {"both open, swapped back and forth",
       [&](Probes& p, Probes& t) {
         p->Open(first);
         t->Open(second);
         p->Swap(*t);
         t->Swap(*p);
         // Three swaps amount to one, so the precondition now holds the second path's key and
         // closes it next. The trigger is left with the first, which its destructor closes.
         p->Swap(*t);
         p->Close();
       }},
      {"swap, then open another path on each",
       [&](Probes& p, Probes& t) {
         p->Open(first);
         t->Swap(*p);
         // Closes the key taken over in the swap before opening the other path, while the
         // precondition on the next line has nothing to close. Both then hold separate handles to
         // the same key.
         t->Open(second);
         p->Open(second);
       }},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.SetRegistryValue(RegistryRoot::kLocalMachine, u"Comm", u"State", win::kRegDword,
                          DwordBytes(1));
    fake.SetRegistryValue(RegistryRoot::kCurrentUser, u"", u"Volume", win::kRegDword,
                          DwordBytes(2));
    {
      Probes precondition(std::in_place);
      Probes trigger(std::in_place);
      c.steps(precondition, trigger);
    }
    // Without this, a case that opened nothing would pass the comparison below with zero on both
    // sides.
    EXPECT_GT(fake.keyOpens, 0) << c.name;
    EXPECT_EQ(fake.keyCloses, fake.keyOpens) << c.name;
    // A second close of one handle would show as a call that closed nothing.
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "RegCloseKey"), fake.keyOpens)
        << c.name;
  }
}

}  // namespace
}  // namespace tolvaren
