// Whole watches while the registry, the clipboard and other programs misbehave:
// each run must end as its lists say, with no crash, no hang and no window
// left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/watch_harness.h"
#include "tests/win32_harness.h"

// Needs the types of windows.h first.
#include <tlhelp32.h>

namespace tolvaren {
namespace {

using harness::ChildProcess;
using harness::TempFolder;
using harness::Utf16;
using harness::Utf8;
using native::Wide;

constexpr DWORD kPatience = 30000;
// How long a watch is given to show that it goes on polling.
constexpr DWORD kGoesOn = 300;

// A key of the test's own whose trigger value lives in a subkey, so that the
// subkey can be deleted and created again under a running watch.
class TriggerKey {
 public:
  TriggerKey()
      : key_(u"Software\\TolvarenTest\\" + harness::UniqueName(u"faults")),
        child_(key_ + u"\\Child") {}
  ~TriggerKey() { ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(key_)); }

  std::u16string Path() const { return u"HKEY_CURRENT_USER\\" + child_ + u"\\Trigger"; }

  bool Set(DWORD type, const std::string& data) const {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, Wide(child_), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                          &key, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    const LONG result =
        ::RegSetValueExW(key, L"Trigger", 0, type, reinterpret_cast<const BYTE*>(data.data()),
                         static_cast<DWORD>(data.size()));
    ::RegCloseKey(key);
    return result == ERROR_SUCCESS;
  }
  bool SetDword(DWORD value) const {
    return Set(REG_DWORD, std::string(reinterpret_cast<const char*>(&value), sizeof(value)));
  }
  bool DeleteChild() const {
    return ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(child_)) == ERROR_SUCCESS;
  }

 private:
  std::u16string key_;
  std::u16string child_;
};

// One section in a folder of its own, with the recorder as its commands.
class Watch {
 public:
  explicit Watch(const std::u16string& stem)
      : program_(folder_.CopyProgram()), section_(harness::UniqueName(stem)) {}

  const std::u16string& section() const { return section_; }
  const TempFolder& folder() const { return folder_; }
  std::u16string Record(const std::u16string& name) const { return folder_.File(name + u".txt"); }
  // A registry value of this watch's own that no one creates.
  std::u16string Absent() const {
    return u"HKEY_CURRENT_USER\\Software\\TolvarenTest\\" + section_ + u"\\none";
  }
  bool Exists(const std::u16string& name) const {
    return ::GetFileAttributesW(Wide(Record(name))) != INVALID_FILE_ATTRIBUTES;
  }
  // A command that runs the recorder, which writes its command line to `name`.
  std::u16string Recorder(const std::u16string& name, const std::u16string& more = u"") const {
    return harness::RecorderPath() + u"|out=" + Record(name) + (more.empty() ? u"" : u" ") + more;
  }

  void WriteIni(const std::u16string& entries) const {
    ASSERT_TRUE(folder_.Write(u"tolvaren.ini", Utf8(u"[" + section_ + u"]\r\n" + entries)));
  }
  bool Start(ChildProcess* run, const std::u16string& options = u"") const {
    return run->Start(program_, options + (options.empty() ? u"" : u" ") + u"-section=" + section_);
  }

 private:
  TempFolder folder_;
  std::u16string program_;
  std::u16string section_;
};

// The processes that `parent` started and that still run.
std::vector<DWORD> ChildrenOf(DWORD parent) {
  std::vector<DWORD> children;
  native::ScopedHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
       more = ::Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ParentProcessID == parent) children.push_back(entry.th32ProcessID);
  }
  return children;
}

bool Terminate(DWORD processId, UINT code) {
  native::ScopedHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId));
  return process.IsValid() && ::TerminateProcess(process.Get(), code) &&
         ::WaitForSingleObject(process.Get(), kPatience) == WAIT_OBJECT_0;
}

TEST(WatchFaultsWin32, TriggerValueTornAboutWhilePolling) {
  TriggerKey trigger;
  Watch watch(u"torn");
  watch.WriteIni(u"checkType=change\r\npolling=1\r\ntriggerKeyName=" + trigger.Path() +
                 u"\r\ntriggerKeyState=exists\r\ntriggerKeyType=DWORD\r\ntriggerKeyValue=1\r\n"
                 u"exec=sync " +
                 watch.Recorder(u"exec") + u"\r\nonUnmatch=sync " + watch.Recorder(u"onUnmatch") +
                 u"\r\n");
  ASSERT_TRUE(trigger.SetDword(0));
  ChildProcess run;
  ASSERT_TRUE(watch.Start(&run));
  ASSERT_NE(harness::WaitForWatchWindow(watch.section(), kPatience), nullptr);

  // None of these states holds the trigger: the watch must go on through all.
  const std::string dwordOne("\x01\x00\x00\x00", 4);
  struct Step {
    const char* what;
    bool deleteKey;
    DWORD type;
    std::string data;
  };
  const Step steps[] = {
      {"key deleted", true, 0, ""},
      {"key created again, value 0", false, REG_DWORD, std::string(4, '\0')},
      {"key deleted again", true, 0, ""},
      {"a string \"1\"", false, REG_SZ, std::string("1\0\0\0", 4)},
      {"binary bytes of DWORD 1", false, REG_BINARY, dwordOne},
      {"2049 bytes", false, REG_BINARY, dwordOne + std::string(2045, '\x01')},
      {"64 KiB", false, REG_DWORD, dwordOne + std::string(65532, '\0')},
      {"2048 bytes", false, REG_BINARY, std::string(2048, '\x01')},
      {"DWORD of 2 bytes", false, REG_DWORD, std::string("\x01\x00", 2)},
      {"empty DWORD", false, REG_DWORD, ""},
      {"DWORD 0", false, REG_DWORD, std::string(4, '\0')},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(step.deleteKey ? trigger.DeleteChild() : trigger.Set(step.type, step.data))
        << step.what;
    EXPECT_FALSE(run.WaitForExit(kGoesOn)) << "the watch ended at: " << step.what;
    EXPECT_NE(harness::FindWatchWindow(watch.section()), nullptr) << step.what;
  }

  ASSERT_TRUE(trigger.SetDword(1));
  EXPECT_TRUE(harness::WaitForFile(watch.Record(u"exec"), kPatience));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_FALSE(watch.Exists(u"onUnmatch"));
  EXPECT_EQ(harness::FindWatchWindow(watch.section()), nullptr);
}

// A value of more than 2048 bytes cannot be read and counts as absent.
TEST(WatchFaultsWin32, OversizedValueCountsAsAbsent) {
  struct Case {
    const char* what;
    std::size_t bytes;
    bool ends;
  };
  const Case cases[] = {{"2048 bytes", 2048, true}, {"2049 bytes", 2049, false}};
  for (const Case& c : cases) {
    TriggerKey trigger;
    Watch watch(u"oversized");
    watch.WriteIni(u"checkType=change\r\npolling=1\r\ntriggerKeyName=" + trigger.Path() +
                   u"\r\ntriggerKeyState=exists\r\nexec=sync " + watch.Recorder(u"exec") + u"\r\n");
    ChildProcess run;
    ASSERT_TRUE(watch.Start(&run));
    ASSERT_NE(harness::WaitForWatchWindow(watch.section(), kPatience), nullptr);
    ASSERT_TRUE(trigger.Set(REG_BINARY, std::string(c.bytes, '\x07')));
    EXPECT_EQ(run.WaitForExit(c.ends ? kPatience : kGoesOn * 3).has_value(), c.ends) << c.what;
    EXPECT_EQ(watch.Exists(u"exec"), c.ends) << c.what;
    if (!c.ends) {
      // Back under the limit, the value is there again.
      ASSERT_TRUE(trigger.Set(REG_BINARY, std::string(16, '\x07')));
      EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0)) << c.what;
      EXPECT_TRUE(watch.Exists(u"exec")) << c.what;
    }
  }
}

TEST(WatchFaultsWin32, ClipboardHeldByAnotherProgramGivesEmptyText) {
  harness::ClipboardLock lock;
  HWND owner =
      ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  // Another test's program may hold the clipboard for a moment.
  bool opened = false;
  for (int attempt = 0; attempt < 500 && !(opened = ::OpenClipboard(owner)); ++attempt) {
    ::Sleep(10);
  }
  ASSERT_TRUE(opened);
  ::EmptyClipboard();
  const std::wstring text = L"held text";
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(::GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  ::GlobalUnlock(memory);
  ASSERT_NE(::SetClipboardData(CF_UNICODETEXT, memory), nullptr);

  // The clipboard stays open in this process while the watch runs.
  Watch watch(u"clipheld");
  TriggerKey trigger;
  ASSERT_TRUE(trigger.SetDword(1));
  watch.WriteIni(u"triggerKeyName=" + trigger.Path() + u"\r\ntriggerKeyState=exists\r\nexec=sync " +
                 watch.Recorder(u"exec", u"[%%CLIPBOARD%%]") + u"\r\n");
  ChildProcess run;
  ASSERT_TRUE(watch.Start(&run));
  const std::optional<DWORD> code = run.WaitForExit(kPatience);
  ::CloseClipboard();
  ::DestroyWindow(owner);
  EXPECT_EQ(code, std::optional<DWORD>(0));
  const std::optional<std::string> record = harness::WaitForFile(watch.Record(u"exec"), 0);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->substr(record->size() - 3), " []");
}

TEST(WatchFaultsWin32, SyncLaunchThatFailsOrIsEndedFromOutsideLetsTheListGoOn) {
  struct Case {
    const char* what;
    std::u16string first;  // recorder words of the first command
    bool endFromOutside;
  };
  const Case cases[] = {
      {"exit code 3", u"exit=3", false},
      {"exit code -1", u"exit=-1", false},
      {"ended from outside", u"sleep=600000", true},
  };
  for (const Case& c : cases) {
    Watch watch(u"syncfail");
    TriggerKey trigger;
    ASSERT_TRUE(trigger.SetDword(1));
    watch.WriteIni(u"triggerKeyName=" + trigger.Path() +
                   u"\r\ntriggerKeyState=exists\r\nexec=sync " +
                   watch.Recorder(u"first", c.first + u" stamp=" + watch.Record(u"started")) +
                   u"\r\nexec=sync " + watch.Recorder(u"second") + u"\r\n");
    ChildProcess run;
    ASSERT_TRUE(watch.Start(&run));
    if (c.endFromOutside) {
      ASSERT_TRUE(harness::WaitForFile(watch.Record(u"started"), kPatience)) << c.what;
      EXPECT_FALSE(watch.Exists(u"second")) << "not waited for: " << c.what;
      const std::vector<DWORD> children = ChildrenOf(run.id());
      ASSERT_EQ(children.size(), 1u) << c.what;
      ASSERT_TRUE(Terminate(children[0], 9)) << c.what;
    }
    EXPECT_TRUE(harness::WaitForFile(watch.Record(u"second"), kPatience)) << c.what;
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0)) << c.what;
    EXPECT_EQ(watch.Exists(u"first"), !c.endFromOutside) << c.what;
  }
}

// Twenty runs of one section started at once: each either starts a watch or
// closes one (two may both start, as both may look before either window
// exists). Every one ends, by a toggle or by the timeout, and no window of
// the section is left.
// The triggers below name a registry value that is never created: they never hold.
TEST(WatchFaultsWin32, TwentyTogglesAtOnceAllEndAndLeaveNoWindow) {
  Watch watch(u"twenty");
  watch.WriteIni(u"checkType=change\r\ntimeout=3000\r\ntriggerKeyName=" + watch.Absent() +
                 u"\r\ntriggerKeyState=exists\r\n");
  ChildProcess runs[20];
  for (ChildProcess& run : runs) ASSERT_TRUE(watch.Start(&run));
  int watched = 0;
  int toggled = 0;
  for (ChildProcess& run : runs) {
    const std::optional<DWORD> code = run.WaitForExit(kPatience * 2);
    ASSERT_TRUE(code) << "a run did not end";
    EXPECT_TRUE(*code == 0 || *code == 1) << *code;
    (*code == 0 ? watched : toggled) += 1;
  }
  EXPECT_GE(watched, 1);
  EXPECT_EQ(watched + toggled, 20);
  EXPECT_EQ(harness::FindWatchWindow(watch.section()), nullptr);
}

// WM_CLOSE arriving at any moment of a watch's start-up, timer arming and
// notify icon included: the process ends at once and leaves no window.
TEST(WatchFaultsWin32, CloseDuringStartUpLeavesNothingBehind) {
  std::minstd_rand random(8);
  for (int round = 0; round < 12; ++round) {
    Watch watch(u"startup");
    const bool shortTimeout = round % 2 == 1;
    watch.WriteIni(u"checkType=change\r\npolling=1\r\ntimeout=" +
                   std::u16string(shortTimeout ? u"20" : u"infinite") + u"\r\ntriggerKeyName=" +
                   watch.Absent() + u"\r\ntriggerKeyState=exists\r\n");
    ChildProcess run;
    ASSERT_TRUE(watch.Start(&run));
    HWND window = nullptr;
    // Poll without a pause so that the window is caught right after its creation.
    const ULONGLONG deadline = ::GetTickCount64() + kPatience;
    while ((window = harness::FindWatchWindow(watch.section())) == nullptr && !run.WaitForExit(0) &&
           ::GetTickCount64() < deadline) {
    }
    const DWORD delay = random() % 30;
    const ULONGLONG at = ::GetTickCount64() + delay;
    while (::GetTickCount64() < at) {
    }
    if (window != nullptr) ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0)) << "round " << round;
    EXPECT_EQ(harness::FindWatchWindow(watch.section()), nullptr) << "round " << round;
  }
}

// A section name of 30,000 characters, near the longest command line: the
// window carries it whole, and a second run finds and toggles it.
TEST(WatchFaultsWin32, SectionOfThirtyThousandCharacters) {
  TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  std::u16string section = harness::UniqueName(u"long");
  for (int i = 0; section.size() < 30000; ++i) section += static_cast<char16_t>(u'a' + i % 26);
  ASSERT_TRUE(
      folder.Write(u"tolvaren.ini", Utf8(u"[" + section +
                                         u"]\r\ncheckType=change\r\ntriggerKeyName=HKCU\\x\r\n"
                                         u"triggerKeyState=exists\r\n")));
  ChildProcess first;
  ASSERT_TRUE(first.Start(program, u"-section=" + section));
  ASSERT_NE(harness::WaitForWatchWindow(section, kPatience), nullptr);
  ChildProcess second;
  ASSERT_TRUE(second.Start(program, u"-execmode=TOGGLE -section=" + section));
  EXPECT_EQ(second.WaitForExit(kPatience), std::optional<DWORD>(1));
  EXPECT_EQ(first.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(harness::FindWatchWindow(section), nullptr);

  // Without its section in the file, the failure box shows the whole name.
  std::vector<harness::Box> boxes;
  ChildProcess missing;
  ASSERT_TRUE(missing.Start(program, u"-section=" + section + u"x"));
  EXPECT_EQ(missing.WaitForExitRecordingBoxes(kPatience, &boxes), std::optional<DWORD>(1));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(section + u"x"), std::u16string::npos);
}

// A trigger whose key text is longer than one registry call takes names no
// key. The system cuts a longer text at 32,766 characters; here the cut
// text names the key above it, which holds a Trigger of 1.
TEST(WatchFaultsWin32, KeyTextLongerThanOneRegistryCallTakesNamesNoKey) {
  struct Case {
    const char* checkType;
    bool setWhileWaiting;
    const char16_t* ran;
  };
  const Case cases[] = {{"current", false, u"onUnmatch"}, {"change", true, u"onTimeout"}};
  for (const Case& c : cases) {
    const std::u16string top = u"Software\\TolvarenTest\\" + harness::UniqueName(u"cut");
    std::u16string cutHere = top;
    while (cutHere.size() + 251 < 32765) {
      cutHere.push_back(u'\\');
      cutHere.append(250, u'k');
    }
    const std::size_t rest = 32765 - cutHere.size() - 1;
    cutHere.push_back(u'\\');
    cutHere.append(rest, u'm');
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, Wide(cutHere), 0, nullptr, 0, KEY_SET_VALUE,
                                nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const auto setTrigger = [&](DWORD value) {
      return ::RegSetValueExW(key, L"Trigger", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                              sizeof(value)) == ERROR_SUCCESS;
    };
    ASSERT_TRUE(setTrigger(c.setWhileWaiting ? 0 : 1));
    Watch watch(u"cut");
    std::u16string lists;
    for (const char16_t* list : {u"exec", u"onTimeout", u"onUnmatch"}) {
      lists += std::u16string(list) + u"=sync " + watch.Recorder(list) + u"\r\n";
    }
    watch.WriteIni(u"checkType=" + Utf16(c.checkType) + u"\r\npolling=20\r\ntimeout=3000\r\n" +
                   u"triggerKeyName=HKEY_CURRENT_USER\\" + cutHere + u"\\" +
                   std::u16string(40, u'z') + u"\\Trigger\r\ntriggerKeyState=exists\r\n" +
                   u"triggerKeyType=DWORD\r\ntriggerKeyValue=1\r\n" + lists);
    ChildProcess run;
    ASSERT_TRUE(watch.Start(&run));
    if (c.setWhileWaiting) {
      ASSERT_NE(harness::WaitForWatchWindow(watch.section(), kPatience), nullptr);
      ASSERT_TRUE(setTrigger(1));
    }
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0)) << c.checkType;
    EXPECT_TRUE(watch.Exists(c.ran)) << c.checkType;
    EXPECT_FALSE(watch.Exists(u"exec")) << c.checkType;
    ::RegCloseKey(key);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(top));
  }
}

// A ten-megabyte line among the entries is read like any other.
TEST(WatchFaultsWin32, TenMegabyteLineInTheIniFile) {
  Watch watch(u"bigline");
  TriggerKey trigger;
  ASSERT_TRUE(trigger.SetDword(1));
  const std::string entries = "triggerKeyName=" + Utf8(trigger.Path()) +
                              "\r\ntriggerKeyState=exists\r\nexec=sync " +
                              Utf8(watch.Recorder(u"exec")) + "\r\n";
  ASSERT_TRUE(watch.folder().Write(
      u"tolvaren.ini", "[" + Utf8(watch.section()) + "]\r\n#" + std::string(10 << 20, 'x') +
                           "\r\nonUnmatch=" + std::string(10 << 20, 'y') + "\r\n" + entries));
  ChildProcess run;
  ASSERT_TRUE(watch.Start(&run));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_TRUE(watch.Exists(u"exec"));
}

}  // namespace
}  // namespace tolvaren
