// Watches that learn of a registry change when it is made, beside their
// polling: tolvaren.exe under Windows (or Wine), its trigger in a key of the
// test's own, the tests' recorder program as its commands. What the watch
// holds open is read from outside (tests/process_handles_win32.h): it tells
// which keys the watch waits on, so that a test changes the registry only
// once the watch has followed the change before.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32.h"
// After the system headers that it needs.
#include <sddl.h>

#include "tests/process_handles_win32.h"
#include "tests/watch_harness.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

using harness::ChildProcess;
using harness::Utf8;
using native::Wide;

constexpr DWORD kPatience = 30000;
// A polling period that no test waits for: what such a watch sees at once,
// it saw by a notification.
constexpr int kLongPolling = 60000;
// How soon after the change a notified watch has started its exec list: a
// launch under a full parallel test run, and far below kLongPolling.
constexpr double kSeenWithin = 2000;
// How long a watch that only polls is given to show that it misses a change.
constexpr DWORD kNotSeen = 2000;

// The performance counter now, in milliseconds; the recorder notes the same
// counter when it starts.
double NowMs() {
  LARGE_INTEGER counter{};
  LARGE_INTEGER frequency{};
  ::QueryPerformanceCounter(&counter);
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

std::u16string Lower(std::u16string text) {
  if (!text.empty()) ::CharLowerBuffW(reinterpret_cast<wchar_t*>(text.data()), text.size());
  return text;
}

// Waits until process `processId` holds open the key `subKey` of
// HKEY_CURRENT_USER, and, with `nothingBelow`, no key below it and no key
// deleted since it was opened. A failure lists what it holds of that.
::testing::AssertionResult WaitUntilHolding(DWORD processId, const std::u16string& subKey,
                                            bool nothingBelow) {
  const std::u16string key = Lower(u"\\" + subKey);
  const ULONGLONG deadline = ::GetTickCount64() + kPatience;
  std::vector<std::u16string> keys;
  do {
    keys = harness::KeysHeldBy(processId);
    bool holds = false;
    bool other = false;
    for (const std::u16string& held : keys) {
      const std::u16string name = Lower(held);
      holds = holds || (name.size() >= key.size() &&
                        name.compare(name.size() - key.size(), key.size(), key) == 0);
      other = other || name.empty() || name.find(key + u"\\") != std::u16string::npos;
    }
    if (holds && !(nothingBelow && other)) return ::testing::AssertionSuccess();
    ::Sleep(5);
  } while (::GetTickCount64() < deadline);
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "the keys it holds of the tests' and deleted ones:";
  for (const std::u16string& held : keys) {
    if (held.empty()) {
      failure << "\n  (deleted)";
    } else if (Lower(held).find(u"\\software\\tolvarentest\\") != std::u16string::npos) {
      failure << "\n  " << Utf8(held);
    }
  }
  return failure;
}

// A thread of another process, held still until Release or the end.
class HeldThread {
 public:
  explicit HeldThread(DWORD threadId)
      : thread_(::OpenThread(THREAD_SUSPEND_RESUME, FALSE, threadId)) {
    held_ = thread_.IsValid() && ::SuspendThread(thread_.Get()) != static_cast<DWORD>(-1);
  }
  ~HeldThread() { Release(); }
  HeldThread(const HeldThread&) = delete;
  HeldThread& operator=(const HeldThread&) = delete;

  bool held() const { return held_; }
  void Release() {
    if (held_) ::ResumeThread(thread_.Get());
    held_ = false;
  }

 private:
  native::ScopedHandle thread_;
  bool held_ = false;
};

// One section in a folder of its own, its trigger a DWORD that holds at 1,
// in a key below the test's key; each list runs the recorder, which notes
// when it started.
class NotifyWatch {
 public:
  // `triggerKey` is the trigger value's key below the test's key.
  NotifyWatch(const std::u16string& stem, const std::u16string& triggerKey)
      : program_(folder_.CopyProgram()),
        key_(stem),
        triggerKey_(triggerKey),
        section_(harness::UniqueName(stem)) {}

  const std::u16string& section() const { return section_; }
  // A key below the test's key below HKEY_CURRENT_USER; empty names the test's key.
  std::u16string SubKey(const std::u16string& below) const {
    return below.empty() ? key_.subKey() : key_.subKey() + u"\\" + below;
  }
  bool CreateKey(const std::u16string& below) const {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, Wide(SubKey(below)), 0, nullptr, 0, KEY_SET_VALUE,
                          nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    ::RegCloseKey(key);
    return true;
  }
  bool DeleteKey(const std::u16string& below) const {
    return ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(SubKey(below))) == ERROR_SUCCESS;
  }
  // Sets the trigger value, its key created first when it is not there.
  bool SetTrigger(DWORD value) const {
    return ::RegSetKeyValueW(HKEY_CURRENT_USER, Wide(SubKey(triggerKey_)), L"Trigger", REG_DWORD,
                             &value, sizeof(value)) == ERROR_SUCCESS;
  }

  std::u16string Record(const std::u16string& list) const { return folder_.File(list + u".txt"); }
  std::u16string Stamp(const std::u16string& list) const {
    return folder_.File(list + u".stamp");
  }
  // The lists that ran, in a fixed order.
  std::u16string RanLists() const {
    std::u16string ran;
    for (const std::u16string list : {u"exec", u"onTimeout", u"onUnmatch"}) {
      if (::GetFileAttributesW(Wide(Record(list))) != INVALID_FILE_ATTRIBUTES) {
        ran += (ran.empty() ? u"" : u",") + list;
      }
    }
    return ran;
  }
  // When the list's command started (NowMs), waiting for it at most `milliseconds`.
  std::optional<double> StartedAt(const std::u16string& list, DWORD milliseconds) const {
    const std::optional<std::string> line = harness::WaitForFile(Stamp(list), milliseconds);
    unsigned long long counter = 0;
    unsigned long long frequency = 0;
    if (!line || std::sscanf(line->c_str(), "qpc %llu %llu", &counter, &frequency) != 2 ||
        frequency == 0) {
      return std::nullopt;
    }
    return static_cast<double>(counter) * 1000.0 / static_cast<double>(frequency);
  }

  // The commands are "sync ": the watch ends only after the recorder has
  // written its record.
  void WriteIni(int polling, const std::u16string& timeout = u"infinite") const {
    std::u16string text = u"[" + section_ + u"]\r\ncheckType=change\r\ntriggerKeyName=" +
                          u"HKEY_CURRENT_USER\\" + SubKey(triggerKey_) +
                          u"\\Trigger\r\ntriggerKeyState=exists\r\ntriggerKeyType=DWORD\r\n"
                          u"triggerKeyValue=1\r\npolling=" +
                          harness::Utf16(std::to_string(polling)) + u"\r\ntimeout=" + timeout +
                          u"\r\n";
    for (const std::u16string list : {u"exec", u"onTimeout", u"onUnmatch"}) {
      text += list + u"=sync " + harness::RecorderPath() + u"|out=" + Record(list) + u" stamp=" +
              Stamp(list) + u"\r\n";
    }
    ASSERT_TRUE(folder_.Write(u"tolvaren.ini", Utf8(text)));
  }
  bool WriteParameterFile(const std::string& lines) const {
    return folder_.Write(u"tolvarenParam.txt", lines);
  }

  bool Start(ChildProcess* run, const std::u16string& options = u"") const {
    return run->Start(program_, options + (options.empty() ? u"" : u" ") + u"-section=" + section_);
  }
  // A watch that waits: started, its window up, and its trigger read at the
  // start of its wait (its log says so), so that a change made from then on
  // is one the wait must see or miss, not its first read.
  bool StartWaiting(ChildProcess* run, const std::u16string& options = u"") const {
    return Start(run, u"\"-log=" + LogPath() + u"\"" + (options.empty() ? u"" : u" ") + options) &&
           harness::WaitForWatchWindow(section_, kPatience) != nullptr &&
           harness::WaitForWaitStart(LogPath(), kPatience);
  }
  std::u16string LogPath() const { return folder_.File(u"run.log"); }
  // The texts of the log's lines, after "[section] ", in order.
  std::vector<std::u16string> LogTexts() const {
    std::vector<std::u16string> texts;
    const std::string log = harness::WaitForFile(LogPath(), 0).value_or("");
    const std::string mark = "[" + Utf8(section_) + "] ";
    for (std::size_t begin = 0; begin < log.size();) {
      std::size_t end = log.find("\r\n", begin);
      if (end == std::string::npos) end = log.size();
      const std::size_t at = log.find(mark, begin);
      if (at != std::string::npos && at < end) {
        texts.push_back(harness::Utf16(log.substr(at + mark.size(), end - at - mark.size())));
      }
      begin = end + 2;
    }
    return texts;
  }
  // Waits until the log holds a line that starts with `head`, and gives it.
  std::optional<std::u16string> WaitForLogLine(const std::u16string& head) const {
    const ULONGLONG deadline = ::GetTickCount64() + kPatience;
    do {
      for (const std::u16string& text : LogTexts()) {
        if (text.compare(0, head.size(), head) == 0) return text;
      }
      ::Sleep(5);
    } while (::GetTickCount64() < deadline);
    return std::nullopt;
  }
  // The exit code of a run of this section with "-execmode=" `mode`.
  std::optional<DWORD> RunMode(const std::u16string& mode) const {
    ChildProcess run;
    if (!Start(&run, u"-execmode=" + mode)) return std::nullopt;
    return run.WaitForExit(kPatience);
  }

 private:
  harness::TempFolder folder_;
  std::u16string program_;
  harness::ScratchKey key_;
  std::u16string triggerKey_;
  std::u16string section_;
};

struct FollowStep {
  bool create;
  std::u16string key;      // below the test's key
  std::u16string nearest;  // the nearest existing key of the trigger's path afterwards
};

struct FollowCase {
  const char* name;
  bool keyExists;  // the trigger's key, when the watch starts
  std::vector<FollowStep> steps;
};

// Names the case in test listings.
void PrintTo(const FollowCase& c, std::ostream* os) { *os << c.name; }

class WatchNotifyFollowWin32 : public ::testing::TestWithParam<FollowCase> {};

// A change is seen when it is made, whether the trigger's key (A\B below
// the test's key) existed, was created later below the nearest key that
// existed, or came and went. Each step waits until the watch has followed
// the one before: it holds the nearest existing key of the trigger's path
// open, and none below it.
TEST_P(WatchNotifyFollowWin32, ChangeSeenWithoutWaitingForAPoll) {
  const FollowCase& c = GetParam();
  NotifyWatch watch(u"seen", u"A\\B");
  if (c.keyExists) {
    ASSERT_TRUE(watch.CreateKey(u"A\\B"));
  }
  watch.WriteIni(kLongPolling);
  ChildProcess run;
  ASSERT_TRUE(watch.StartWaiting(&run));
  if (!c.steps.empty()) {
    ASSERT_TRUE(WaitUntilHolding(run.id(), watch.SubKey(u""), true));
  }
  for (const FollowStep& step : c.steps) {
    ASSERT_TRUE(step.create ? watch.CreateKey(step.key) : watch.DeleteKey(step.key));
    // Not fatal: what a user would see of it is told below.
    EXPECT_TRUE(WaitUntilHolding(run.id(), watch.SubKey(step.nearest), true))
        << "the watch did not follow: " << (step.create ? "created " : "deleted ")
        << Utf8(step.key);
  }
  const double set = NowMs();
  ASSERT_TRUE(watch.SetTrigger(1));
  const std::optional<double> started = watch.StartedAt(u"exec", kLongPolling + kPatience);
  ASSERT_TRUE(started) << "the exec list did not run";
  EXPECT_LT(*started - set, kSeenWithin);
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(watch.RanLists(), u"exec");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WatchNotifyFollowWin32,
    ::testing::Values(
        FollowCase{"ValueSetInTheExistingKey", true, {}},
        FollowCase{"KeyCreatedTwoLevelsBelowTheNearest", false, {}},
        FollowCase{"OneLevelCreatedThenTheNext", false, {{true, u"A", u"A"}}},
        FollowCase{"CreatedDeletedWithItsParentCreatedAgain",
                   false,
                   {{true, u"A\\B", u"A\\B"}, {false, u"A", u""}}},
        FollowCase{"CreatedDeletedAloneCreatedAgain",
                   false,
                   {{true, u"A\\B", u"A\\B"}, {false, u"A\\B", u"A"}}},
        FollowCase{"CreatedDeletedKeyByKeyCreatedAgain",
                   false,
                   {{true, u"A\\B", u"A\\B"}, {false, u"A\\B", u"A"}, {false, u"A", u""}}}),
    [](const ::testing::TestParamInfo<FollowCase>& info) { return std::string(info.param.name); });

// The keys of the tests' that process `processId` holds, deleted ones as
// "(deleted)", one a line: what a failure shows of where the watch waits.
std::string TestKeysHeldBy(DWORD processId) {
  std::string text;
  for (const std::u16string& held : harness::KeysHeldBy(processId)) {
    if (held.empty()) {
      text += "\n  (deleted)";
    } else if (Lower(held).find(u"\\software\\tolvarentest\\") != std::u16string::npos) {
      text += "\n  " + Utf8(held);
    }
  }
  return text;
}

// Hundreds of times the trigger's key is made, with its value, and the tree
// four levels above it deleted, faster than the watch can follow. After each
// such storm the watch follows the key made again, holding what it held
// before, and sees a change when it is made, not at the next poll.
TEST(WatchNotifyWin32, ChangeAfterAStormOfSubtreeDeletionsIsSeenAtOnce) {
  constexpr int kStorms = 5;
  constexpr int kRounds = 300;
  const std::u16string triggerKey = u"X\\k1\\k2\\k3";
  NotifyWatch watch(u"storm", triggerKey);
  watch.WriteIni(kLongPolling);
  ASSERT_TRUE(watch.SetTrigger(0));
  ChildProcess run;
  ASSERT_TRUE(watch.StartWaiting(&run));
  ASSERT_TRUE(WaitUntilHolding(run.id(), watch.SubKey(triggerKey), true));
  const std::optional<unsigned long> before = harness::LiveHandleCount(run.id());
  ASSERT_TRUE(before);

  HKEY top = nullptr;
  ASSERT_EQ(
      ::RegOpenKeyExW(HKEY_CURRENT_USER, Wide(watch.SubKey(u"")), 0,
                      KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | DELETE, &top),
      ERROR_SUCCESS);
  const DWORD zero = 0;
  bool followed = true;
  for (int storm = 0; storm < kStorms && followed; ++storm) {
    for (int round = 0; round < kRounds; ++round) {
      ASSERT_EQ(
          ::RegSetKeyValueW(top, Wide(triggerKey), L"Trigger", REG_DWORD, &zero, sizeof(zero)),
          ERROR_SUCCESS);
      ASSERT_EQ(::RegDeleteTreeW(top, L"X"), ERROR_SUCCESS);
    }
    ASSERT_TRUE(watch.SetTrigger(0));
    // Not fatal: what a user would see of it is told below.
    const ::testing::AssertionResult holding =
        WaitUntilHolding(run.id(), watch.SubKey(triggerKey), true);
    followed = holding;
    EXPECT_TRUE(holding) << "storm " << storm << ": the watch did not follow the key made again";
  }
  ::RegCloseKey(top);
  const std::optional<unsigned long> after = harness::LiveHandleCount(run.id());
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, *before) << "it holds:" << TestKeysHeldBy(run.id());

  const double set = NowMs();
  ASSERT_TRUE(watch.SetTrigger(1));
  const std::optional<double> started = watch.StartedAt(u"exec", kLongPolling + kPatience);
  ASSERT_TRUE(started) << "the exec list did not run";
  EXPECT_LT(*started - set, kSeenWithin);
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(watch.RanLists(), u"exec");
}

// A key whose security lets a reader read it but not be told of its changes
// (no KEY_NOTIFY): the watch says that it cannot use notifications there,
// and why, and polls, whether the key was there at the start or came during
// the wait (made and secured while the watch was held still: Wine gives a
// new key neither the security asked for at its creation nor an inherited
// one).
TEST(WatchNotifyWin32, AKeyThatRefusesNotificationsIsPolledAndTheLogSaysWhy) {
  constexpr int kPolling = 300;
  // Everyone: every key right but KEY_NOTIFY, with the standard rights.
  constexpr wchar_t kNoNotify[] = L"D:P(A;;0xF002F;;;WD)";
  struct Case {
    const char* name;
    bool lockedAtStart;
  };
  const Case cases[] = {{"there at the start", true}, {"made during the wait", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NotifyWatch watch(u"refuse", u"Locked");
    // The key is given back every right before the scratch key goes: without
    // KEY_NOTIFY it cannot be opened to be deleted, and a later test process
    // given the same id would find it, its trigger holding.
    struct Unlock {
      std::u16string subKey;
      ~Unlock() {
        PSECURITY_DESCRIPTOR all = nullptr;
        HKEY key = nullptr;
        if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KA;;;WD)",
                                                                   SDDL_REVISION_1, &all, nullptr) &&
            ::RegOpenKeyExW(HKEY_CURRENT_USER, Wide(subKey), 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
          ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, all);
          ::RegCloseKey(key);
        }
        if (all != nullptr) ::LocalFree(all);
      }
    } unlock{watch.SubKey(u"Locked")};
    watch.WriteIni(kPolling);
    const auto createLocked = [&] {
      PSECURITY_DESCRIPTOR descriptor = nullptr;
      if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kNoNotify, SDDL_REVISION_1,
                                                                  &descriptor, nullptr)) {
        return false;
      }
      HKEY key = nullptr;
      bool made = ::RegCreateKeyExW(HKEY_CURRENT_USER, Wide(watch.SubKey(u"Locked")), 0, nullptr, 0,
                                    WRITE_DAC, nullptr, &key, nullptr) == ERROR_SUCCESS;
      made =
          made && ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
      if (key != nullptr) ::RegCloseKey(key);
      ::LocalFree(descriptor);
      return made && watch.SetTrigger(0);
    };
    if (c.lockedAtStart) {
      ASSERT_TRUE(createLocked());
    }
    ChildProcess run;
    ASSERT_TRUE(watch.StartWaiting(&run));
    const std::u16string refusal =
        u"通知を受け付けないキー HKEY_CURRENT_USER\\" + watch.SubKey(u"Locked") + u": エラー 5 (";
    std::u16string head = u"待機開始 polling=300 timeout=infinite 通知=なし (" + refusal;
    std::u16string tail = u"))";
    if (!c.lockedAtStart) {
      ASSERT_TRUE(WaitUntilHolding(run.id(), watch.SubKey(u""), true));
      HeldThread mainThread(run.mainThreadId());
      ASSERT_TRUE(mainThread.held());
      ASSERT_TRUE(createLocked());
      mainThread.Release();
      head = u"通知停止 (" + refusal;
      tail = u")): 以後ポーリングのみ";
    }
    // Reading it is allowed, being told of it is not.
    HKEY opened = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, Wide(watch.SubKey(u"Locked")), 0,
                              KEY_QUERY_VALUE | KEY_NOTIFY, &opened),
              ERROR_ACCESS_DENIED);
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, Wide(watch.SubKey(u"Locked")), 0, KEY_QUERY_VALUE,
                              &opened),
              ERROR_SUCCESS);
    ::RegCloseKey(opened);
    const std::optional<std::u16string> line = watch.WaitForLogLine(head.substr(0, 4));
    ASSERT_TRUE(line) << "the log does not say how the watch waits";
    EXPECT_TRUE(line->compare(0, head.size(), head) == 0 &&
                line->size() > head.size() + tail.size() &&
                line->compare(line->size() - tail.size(), tail.size(), tail) == 0)
        << Utf8(*line);
    ASSERT_TRUE(watch.SetTrigger(1));
    EXPECT_TRUE(watch.StartedAt(u"exec", kPatience)) << "the exec list did not run";
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
    EXPECT_EQ(watch.RanLists(), u"exec");
  }
}

// "-notify=" (any letter case, on the command line or in the parameter
// file) decides whether a change waits for the next poll. A trigger that
// holds for a moment only is seen by a notified watch; one that only polls
// misses it.
TEST(WatchNotifyWin32, NotifyOptionDecidesWhetherAChangeWaitsForAPoll) {
  struct Case {
    const char* name;
    std::u16string options;
    std::string parameterFile;
    int polling;
    bool pulse;  // the trigger holds only until the watch is seen to fire, or for kNotSeen
    bool seen;
  };
  const Case cases[] = {
      {"-notify=FALSE", u"-notify=FALSE", "", kLongPolling, false, false},
      {"in lower case", u"-notify=false", "", kLongPolling, false, false},
      {"in the parameter file", u"", "-notify=FALSE\r\n", kLongPolling, false, false},
      {"still polled", u"-notify=FALSE", "", 200, false, true},
      {"-Notify=True", u"-Notify=True", "", kLongPolling, false, true},
      {"a moment's hold, notified", u"", "", kLongPolling, true, true},
      {"a moment's hold, polled only", u"-notify=FALSE", "", kLongPolling, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NotifyWatch watch(u"option", u"");
    watch.WriteIni(c.polling);
    if (!c.parameterFile.empty()) {
      ASSERT_TRUE(watch.WriteParameterFile(c.parameterFile));
    }
    ASSERT_TRUE(watch.SetTrigger(0));
    ChildProcess run;
    ASSERT_TRUE(watch.StartWaiting(&run, c.options));
    const double set = NowMs();
    ASSERT_TRUE(watch.SetTrigger(1));
    std::optional<double> started;
    if (c.pulse) {
      started = watch.StartedAt(u"exec", kNotSeen);
      ASSERT_TRUE(watch.SetTrigger(0));
    }
    if (c.seen) {
      if (!started) started = watch.StartedAt(u"exec", kPatience);
      ASSERT_TRUE(started) << "the exec list did not run";
      if (c.polling == kLongPolling) {
        EXPECT_LT(*started - set, kSeenWithin);
      }
      EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
      EXPECT_EQ(watch.RanLists(), u"exec");
    } else {
      EXPECT_FALSE(run.WaitForExit(c.pulse ? 0 : kNotSeen)) << "the watch saw the change";
      EXPECT_EQ(watch.RunMode(u"CLOSE"), std::optional<DWORD>(1));
      EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
      EXPECT_EQ(watch.RanLists(), u"");
    }
  }
}

// The watch's main thread is held still while it waits, and the change and
// the end of the watch both arrive: let go, it finds a notification pending
// and the watcher thread ended. The end is looked at first, so a watch
// stopped or timed out runs no exec list.
TEST(WatchNotifyWin32, EndOfTheWatchComesBeforeAPendingChange) {
  enum class End { kNone, kClose, kToggle, kTimeout };
  struct Case {
    const char* name;
    End end;
    bool changeFirst;
    std::u16string ran;
  };
  const Case cases[] = {
      {"the change alone", End::kNone, true, u"exec"},
      {"change, then a CLOSE run", End::kClose, true, u""},
      {"CLOSE run, then the change", End::kClose, false, u""},
      {"change, then a TOGGLE run", End::kToggle, true, u""},
      {"change, then the timeout", End::kTimeout, true, u"onTimeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NotifyWatch watch(u"pending", u"A");
    watch.WriteIni(kLongPolling, c.end == End::kTimeout ? u"3000" : u"infinite");
    ASSERT_TRUE(watch.SetTrigger(0));
    ChildProcess run;
    ASSERT_TRUE(watch.StartWaiting(&run));
    const HWND window = harness::FindWatchWindow(watch.section());
    native::ScopedHandle watcherThread(
        ::OpenThread(SYNCHRONIZE, FALSE, ::GetWindowThreadProcessId(window, nullptr)));
    ASSERT_TRUE(watcherThread.IsValid());
    // It waits once it holds the parent of the trigger's key, for the names below it.
    ASSERT_TRUE(WaitUntilHolding(run.id(), watch.SubKey(u""), false));
    HeldThread mainThread(run.mainThreadId());
    ASSERT_TRUE(mainThread.held());
    if (c.changeFirst) {
      ASSERT_TRUE(watch.SetTrigger(1));
    }
    if (c.end == End::kClose || c.end == End::kToggle) {
      EXPECT_EQ(watch.RunMode(c.end == End::kClose ? u"CLOSE" : u"TOGGLE"),
                std::optional<DWORD>(1));
    }
    if (c.end != End::kNone) {
      ASSERT_EQ(::WaitForSingleObject(watcherThread.Get(), kPatience), WAIT_OBJECT_0);
    }
    if (!c.changeFirst) {
      ASSERT_TRUE(watch.SetTrigger(1));
    }
    mainThread.Release();
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
    EXPECT_EQ(watch.RanLists(), c.ran);
  }
}

// Every notification is armed on keys the watch opened: after 10,000 of
// them it holds what it held before, and still sees its trigger at once.
TEST(WatchNotifyWin32, TenThousandNotificationsLeaveNoHandleBehind) {
  constexpr unsigned long kSlack = 2;  // a key being reopened as it is counted
  constexpr double kWriteGapMs = 0.25;
  NotifyWatch watch(u"handles", u"A");
  watch.WriteIni(kLongPolling);
  ASSERT_TRUE(watch.SetTrigger(0));
  ChildProcess run;
  ASSERT_TRUE(watch.StartWaiting(&run));
  ASSERT_TRUE(WaitUntilHolding(run.id(), watch.SubKey(u""), false));
  const std::optional<unsigned long> before = harness::LiveHandleCount(run.id());
  ASSERT_TRUE(before);

  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, Wide(watch.SubKey(u"A")), 0, KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  bool written = true;
  for (DWORD i = 1; i <= 10000 && written; ++i) {
    written = ::RegSetValueExW(key, L"Sibling", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i),
                               sizeof(i)) == ERROR_SUCCESS;
    // Writes closer than the watch's wake, re-arm and read would come to
    // one notification.
    const double next = NowMs() + kWriteGapMs;
    while (NowMs() < next) {
    }
  }
  ::RegCloseKey(key);
  ASSERT_TRUE(written);

  // The last notifications may still be handled while the count is taken.
  std::optional<unsigned long> after;
  const ULONGLONG deadline = ::GetTickCount64() + kPatience;
  do {
    after = harness::LiveHandleCount(run.id());
  } while (after && *after > *before + kSlack && ::GetTickCount64() < deadline);
  ASSERT_TRUE(after);
  EXPECT_LE(*after, *before + kSlack) << "before " << *before;

  const double set = NowMs();
  ASSERT_TRUE(watch.SetTrigger(1));
  const std::optional<double> started = watch.StartedAt(u"exec", kPatience);
  ASSERT_TRUE(started) << "the exec list did not run";
  EXPECT_LT(*started - set, kSeenWithin);
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace tolvaren
