// The "-log=" file of whole runs of tolvaren.exe: each run from a folder of
// its own, its trigger in a registry key of its own, the tests' recorder
// program as its commands, and the log read back line by line.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/watch_harness.h"
#include "tests/win32_harness.h"
#include "text/run_log.h"
#include "watch/watcher.h"

namespace tolvaren {
namespace {

using harness::Box;
using harness::ChildProcess;
using harness::ScratchKey;
using harness::TempFolder;
using harness::Utf16;
using harness::Utf8;

constexpr DWORD kPatience = 30000;
constexpr char kLogName[] = "run.log";
constexpr std::uint64_t kRolloverBytes = 1024 * 1024;
constexpr std::size_t kLineLimit = 8192;

// One line of a log, taken apart.
struct LogLine {
  DWORD processId = 0;
  std::u16string section;
  std::u16string text;
};

bool Digits(const std::string& text, std::size_t from, std::size_t count) {
  if (from + count > text.size()) return false;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// "2026-12-24T05:01:02.123+09:00": local time, milliseconds and offset.
bool IsTimestamp(const std::string& text) {
  if (text.size() != 29) return false;
  const std::string marks = "--T::.:";
  const std::size_t at[] = {4, 7, 10, 13, 16, 19, 26};
  for (std::size_t i = 0; i < 7; ++i) {
    if (text[at[i]] != marks[i]) return false;
  }
  return Digits(text, 0, 4) && Digits(text, 5, 2) && Digits(text, 8, 2) && Digits(text, 11, 2) &&
         Digits(text, 14, 2) && Digits(text, 17, 2) && Digits(text, 20, 3) &&
         (text[23] == '+' || text[23] == '-') && Digits(text, 24, 2) && Digits(text, 27, 2);
}

// Every line of `bytes`, each one checked whole: timestamp, process id,
// "[section]", text and CR LF, no line feed inside and nothing after the
// last line end. A line that is not so is a failure.
std::vector<LogLine> ParseLog(const std::string& bytes) {
  std::vector<LogLine> lines;
  std::size_t begin = 0;
  while (begin < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", begin);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a partial last line: " << bytes.substr(begin);
      break;
    }
    const std::string line = bytes.substr(begin, end - begin);
    begin = end + 2;
    if (Utf8(Utf16(line)) != line) {
      ADD_FAILURE() << "not UTF-8: " << line;
      continue;
    }
    const std::size_t time = line.find(' ');
    const std::size_t id = time == std::string::npos ? time : line.find(' ', time + 1);
    const std::size_t section = id == std::string::npos ? id : line.find("] ", id + 1);
    if (line.find('\n') != std::string::npos || section == std::string::npos ||
        !IsTimestamp(line.substr(0, time)) || id == time + 1 ||
        !Digits(line, time + 1, id - time - 1) || line[id + 1] != '[') {
      ADD_FAILURE() << "not a whole line: " << line;
      continue;
    }
    LogLine parsed;
    parsed.processId = static_cast<DWORD>(std::stoul(line.substr(time + 1, id - time - 1)));
    parsed.section = Utf16(line.substr(id + 1, section + 1 - id - 1));
    parsed.text = Utf16(line.substr(section + 2));
    lines.push_back(parsed);
  }
  return lines;
}

std::vector<LogLine> ReadLog(const std::u16string& path) {
  const std::optional<std::string> bytes = harness::WaitForFile(path, 0);
  if (!bytes) return {};
  EXPECT_NE(bytes->substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
  return ParseLog(*bytes);
}

// The texts of one process's lines, in order.
std::vector<std::u16string> TextsOf(const std::vector<LogLine>& lines, DWORD processId) {
  std::vector<std::u16string> texts;
  for (const LogLine& line : lines) {
    if (line.processId == processId) texts.push_back(line.text);
  }
  return texts;
}

// Whether `texts` holds `expected` in this order, other lines between.
testing::AssertionResult HoldsInOrder(const std::vector<std::u16string>& texts,
                                      const std::vector<std::u16string>& expected) {
  std::size_t next = 0;
  for (const std::u16string& text : texts) {
    if (next < expected.size() && text == expected[next]) ++next;
  }
  if (next == expected.size()) return testing::AssertionSuccess();
  std::string log;
  for (const std::u16string& text : texts) log += "  " + Utf8(text) + "\n";
  return testing::AssertionFailure()
         << "missing, in this order: " << Utf8(expected[next]) << "\nthe log:\n"
         << log;
}

// One watch in a folder of its own, logging to run.log there. Each list
// runs the recorder, which notes its process id and ends with exit code 7.
class LoggedWatch {
 public:
  explicit LoggedWatch(const std::u16string& stem)
      : program_(folder_.CopyProgram()), key_(stem), section_(harness::UniqueName(stem)) {}

  const TempFolder& folder() const { return folder_; }
  const std::u16string& program() const { return program_; }
  const std::u16string& section() const { return section_; }
  std::u16string title() const { return u"[" + section_ + u"]"; }
  const ScratchKey& key() const { return key_; }
  std::u16string Trigger() const { return key_.ValuePath(u"Trigger"); }
  std::u16string LogPath() const { return folder_.File(Utf16(kLogName)); }
  std::u16string Record(const std::u16string& list) const { return folder_.File(list + u".txt"); }
  std::u16string Command(const std::u16string& list) const {
    return u"sync " + harness::RecorderPath() + u"|out=" + Record(list) + u" pid=" +
           folder_.File(list + u".pid") + u" exit=7";
  }
  // The process id the list's recorder ran as.
  std::u16string LaunchedId(const std::u16string& list) const {
    return Utf16(harness::WaitForFile(folder_.File(list + u".pid"), 0).value_or("?"));
  }
  // The lines of the list's launch: started, then ended with its exit code.
  std::vector<std::u16string> Launch(const std::u16string& list) const {
    const std::u16string id = LaunchedId(list);
    return {u"実行リスト " + list + u" 1件", u"起動 " + Command(list) + u": プロセス " + id,
            u"終了 " + Command(list) + u": プロセス " + id + u" 終了コード 7"};
  }

  void WriteIni(const std::u16string& entries) const {
    std::u16string text = u"[" + section_ + u"]\r\n" + entries;
    for (const std::u16string list : {u"exec", u"onTimeout", u"onUnmatch"}) {
      text += list + u"=" + Command(list) + u"\r\n";
    }
    ASSERT_TRUE(folder_.Write(u"tolvaren.ini", Utf8(text)));
  }
  void WriteDwordWatch(const std::u16string& checkType, const std::u16string& timeout) const {
    WriteIni(u"checkType=" + checkType + u"\r\ntriggerKeyName=" + Trigger() +
             u"\r\ntriggerKeyState=exists\r\ntriggerKeyType=DWORD\r\ntriggerKeyValue=1\r\n"
             u"timeout=" +
             timeout + u"\r\n");
  }
  // The trigger's test as the log writes it, for the value read.
  std::u16string Test(DWORD value, bool holds) const {
    return Trigger() + u" exists DWORD \"1\" = DWORD 4バイト " + Utf16(std::to_string(value)) +
           u" (0x0000000" + Utf16(std::to_string(value)) + u") : " + (holds ? u"成立" : u"不成立");
  }
  std::u16string Absent() const { return Trigger() + u" exists DWORD \"1\" = 値なし : 不成立"; }

  bool Start(ChildProcess* run, const std::u16string& options = u"") const {
    return run->Start(program_, u"-log=" + Utf16(kLogName) + (options.empty() ? u"" : u" ") +
                                    options + u" -section=" + section_);
  }
  // Started, its window up, and its trigger read at the start of its wait.
  bool StartWaiting(ChildProcess* run, const std::u16string& options = u"") const {
    return Start(run, options) && harness::WaitForWatchWindow(section_, kPatience) != nullptr &&
           harness::WaitForWaitStart(LogPath(), kPatience);
  }
  std::vector<LogLine> Log() const { return ReadLog(LogPath()); }

 private:
  TempFolder folder_;
  std::u16string program_;
  ScratchKey key_;
  std::u16string section_;
};

TEST(RunLogWin32, AWatchThatFires) {
  LoggedWatch watch(u"fires");
  watch.WriteDwordWatch(u"change", u"60000");
  ASSERT_TRUE(watch.key().SetDword(u"Trigger", 0));
  ChildProcess run;
  ASSERT_TRUE(watch.StartWaiting(&run));
  ASSERT_TRUE(watch.key().SetDword(u"Trigger", 1));
  ASSERT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  const std::vector<LogLine> log = watch.Log();
  const std::vector<std::u16string> texts = TextsOf(log, run.id());
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.size(), log.size());
  for (const LogLine& line : log) EXPECT_EQ(line.section, watch.title());
  EXPECT_EQ(texts.front().substr(0, 3 + watch.program().size()), u"開始 " + watch.program());
  std::vector<std::u16string> expected = {
      u"trigger: " + watch.Test(0, false), u"trigger(待機開始): " + watch.Test(0, false),
      u"待機開始 polling=50 timeout=60000 通知=あり", u"trigger(変化): " + watch.Test(1, true),
      u"待機終了: トリガー成立"};
  for (const std::u16string& line : watch.Launch(u"exec")) expected.push_back(line);
  expected.push_back(u"終了コード 0");
  EXPECT_TRUE(HoldsInOrder(texts, expected));
  EXPECT_EQ(texts.back(), u"終了コード 0");
}

// A reset from another run is logged by the watch as it arrives, and the
// timeout then runs from it.
TEST(RunLogWin32, AWatchThatTimesOutAfterAReset) {
  LoggedWatch watch(u"timeout");
  watch.WriteDwordWatch(u"change", u"3000");
  ASSERT_TRUE(watch.key().SetDword(u"Trigger", 0));
  ChildProcess run;
  ASSERT_TRUE(watch.StartWaiting(&run));
  const harness::RunOutcome reset = harness::RunToEnd(
      watch.program(), u"-log=run.log -execmode=RESET -section=" + watch.section());
  EXPECT_EQ(reset.exitCode, std::optional<DWORD>(1));
  ASSERT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  const std::vector<LogLine> log = watch.Log();
  std::vector<std::u16string> expected = {
      u"待機開始 polling=50 timeout=3000 通知=あり", u"リセット受信 timeout=3000",
      u"trigger(最後の読み取り): " + watch.Test(0, false), u"待機終了: タイムアウト"};
  for (const std::u16string& line : watch.Launch(u"onTimeout")) expected.push_back(line);
  expected.push_back(u"終了コード 0");
  EXPECT_TRUE(HoldsInOrder(TextsOf(log, run.id()), expected));
  std::set<DWORD> resetters;
  for (const LogLine& line : log) {
    if (line.processId != run.id()) resetters.insert(line.processId);
  }
  ASSERT_EQ(resetters.size(), 1u);
  EXPECT_TRUE(HoldsInOrder(TextsOf(log, *resetters.begin()),
                           {u"起動中インスタンスをリセットする", u"送信 RESET " + watch.title(),
                            u"インスタンス制御 RESET: 送信1件 終了", u"終了コード 1"}));
}

// However a waiting watch is stopped, its log says by what; another run's
// TOGGLE logs what it sent.
TEST(RunLogWin32, AWatchThatIsStopped) {
  enum class By { kToggle, kExitQuestion, kPostedClose };
  struct Case {
    const char* name;
    By by;
    std::u16string end;
  };
  const Case cases[] = {
      {"TOGGLE", By::kToggle,
       u"待機終了: 停止 (別のプロセスから送られた WM_CLOSE: 別の実行の CLOSE、TOGGLE など)"},
      {"exit question", By::kExitQuestion, u"待機終了: 停止 (通知アイコンの終了確認)"},
      {"posted WM_CLOSE", By::kPostedClose, u"待機終了: 停止 (ほかからの WM_CLOSE)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggedWatch watch(u"stopped");
    watch.WriteDwordWatch(u"change", u"infinite");
    ChildProcess run;
    ASSERT_TRUE(watch.StartWaiting(&run));
    HWND window = harness::FindWatchWindow(watch.section());
    std::optional<DWORD> toggler;
    if (c.by == By::kToggle) {
      ChildProcess toggle;
      ASSERT_TRUE(watch.Start(&toggle));
      EXPECT_EQ(toggle.WaitForExit(kPatience), std::optional<DWORD>(1));
      toggler = toggle.id();
    } else if (c.by == By::kExitQuestion) {
      ASSERT_TRUE(::PostMessageW(window, WM_WATCH_NOTIFY, 0, WM_LBUTTONUP));
      const std::optional<Box> box = run.WaitForBox(kPatience);
      ASSERT_TRUE(box);
      ASSERT_TRUE(harness::PressButton(*box, IDOK));
    } else {
      ASSERT_TRUE(::PostMessageW(window, WM_CLOSE, 0, 0));
    }
    ASSERT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
    const std::vector<LogLine> log = watch.Log();
    EXPECT_TRUE(
        HoldsInOrder(TextsOf(log, run.id()), {u"待機開始 polling=50 timeout=infinite 通知=あり",
                                              u"trigger(最後の読み取り): " + watch.Absent(), c.end,
                                              u"実行リストなし", u"終了コード 0"}));
    if (toggler) {
      EXPECT_TRUE(HoldsInOrder(TextsOf(log, *toggler),
                               {u"送信 WM_CLOSE " + watch.title(),
                                u"インスタンス制御 TOGGLE: 送信1件 終了", u"終了コード 1"}));
    }
  }
}

TEST(RunLogWin32, APreconditionThatFails) {
  LoggedWatch watch(u"precond");
  watch.WriteIni(u"precondKeyName=" + watch.key().ValuePath(u"Missing") +
                 u"\r\nprecondKeyState=exists\r\ntriggerKeyName=" + watch.Trigger() +
                 u"\r\ntriggerKeyState=exists\r\n");
  ChildProcess run;
  ASSERT_TRUE(watch.Start(&run));
  ASSERT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  std::vector<std::u16string> expected = {
      u"設定 checkType=current timeout=infinite polling=50 precond=" +
          watch.key().ValuePath(u"Missing") + u" exists trigger=" + watch.Trigger() +
          u" exists exec=1件 onTimeout=1件 onUnmatch=1件",
      u"precond: " + watch.key().ValuePath(u"Missing") + u" exists = 値なし : 不成立"};
  for (const std::u16string& line : watch.Launch(u"onUnmatch")) expected.push_back(line);
  expected.push_back(u"終了コード 0");
  EXPECT_TRUE(HoldsInOrder(TextsOf(watch.Log(), run.id()), expected));
}

// A rejected option is logged with the box's text, even when the log is
// named after it; the run ends as without the log.
TEST(RunLogWin32, RejectedOptions) {
  struct Case {
    const char* name;
    std::string paramFile;
    std::u16string arguments;
    DWORD exitCode;
    std::u16string rejected;
  };
  const Case cases[] = {
      {"on the command line, the log named after it", "", u"-debug=maybe -log=run.log", 1,
       u"-debug=maybe"},
      {"in the parameter file, the log named in it", "-showicon=nope\r\n-log=run.log\r\n", u"", 0,
       u"-showicon=nope"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggedWatch watch(u"rejected");
    watch.WriteIni(u"triggerKeyName=" + watch.Trigger() + u"\r\ntriggerKeyState=exists\r\n");
    if (!c.paramFile.empty()) {
      ASSERT_TRUE(watch.folder().Write(u"tolvarenParam.txt", c.paramFile));
    }
    const harness::RunOutcome run = harness::RunToEnd(
        watch.program(), c.arguments + u" -section=" + watch.section(), kPatience);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(c.exitCode));
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, u" パラメータ不正\n" + c.rejected);
    const std::vector<LogLine> log = watch.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].section, watch.title());
    EXPECT_TRUE(HoldsInOrder(TextsOf(log, log[0].processId),
                             {u" パラメータ不正\u21B5" + c.rejected,
                              u"終了コード " + Utf16(std::to_string(c.exitCode))}));
  }
}

// Where "-debug=TRUE" shows a box, the log has its text, in the same order.
TEST(RunLogWin32, DebugBoxesAndTheLogAgree) {
  LoggedWatch watch(u"agree");
  watch.WriteIni(u"triggerKeyName=" + watch.Trigger() +
                 u"\r\ntriggerKeyState=exists\r\ninterval=5\r\n");
  const harness::RunOutcome run = harness::RunToEnd(
      watch.program(), u"-debug=TRUE -log=run.log -section=" + watch.section(), kPatience);
  EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
  ASSERT_GE(run.boxes.size(), 3u);
  std::vector<std::u16string> shown;
  for (const Box& box : run.boxes) {
    std::u16string text = box.text;
    for (char16_t& c : text) {
      if (c == u'\n') c = u'\u21B5';
    }
    shown.push_back(text);
  }
  const std::vector<LogLine> log = watch.Log();
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(HoldsInOrder(TextsOf(log, log[0].processId), shown));
}

// Twenty runs logging to one file at once: every line is whole, and each
// run's lines are all there, from its start to its exit code.
TEST(RunLogWin32, TwentyRunsAtOnceWriteWholeLines) {
  constexpr int kRuns = 20;
  TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  ScratchKey key(u"many");
  ASSERT_TRUE(key.SetDword(u"Ready", 1));
  // Long sections make long lines.
  std::vector<std::u16string> sections;
  std::u16string ini;
  for (int i = 0; i < kRuns; ++i) {
    sections.push_back(harness::UniqueName(u"many") + std::u16string(300, u'節'));
    ini += u"[" + sections.back() + u"]\r\ntriggerKeyName=" + key.ValuePath(u"Ready") +
           u"\r\ntriggerKeyState=exists\r\nexec=nothing\r\nexec=sleep 10\r\n";
  }
  ASSERT_TRUE(folder.Write(u"tolvaren.ini", Utf8(ini)));
  const std::u16string logPath = folder.File(u"shared.log");
  std::vector<ChildProcess> runs(kRuns);
  for (int i = 0; i < kRuns; ++i) {
    ASSERT_TRUE(runs[i].Start(program, u"\"-log=" + logPath + u"\" -section=" + sections[i]));
  }
  for (ChildProcess& run : runs) EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));

  const std::vector<LogLine> log = ReadLog(logPath);
  std::map<DWORD, std::vector<std::u16string>> byRun;
  for (const LogLine& line : log) byRun[line.processId].push_back(line.text);
  ASSERT_EQ(byRun.size(), static_cast<std::size_t>(kRuns));
  std::size_t first = 0;
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::u16string>& texts = byRun[runs[i].id()];
    for (const LogLine& line : log) {
      if (line.processId == runs[i].id()) {
        EXPECT_EQ(line.section, u"[" + sections[i] + u"]");
      }
    }
    ASSERT_FALSE(texts.empty());
    if (i == 0) first = texts.size();
    EXPECT_EQ(texts.size(), first);
    EXPECT_EQ(texts.front().substr(0, 3), u"開始 ");
    EXPECT_TRUE(HoldsInOrder(texts, {u"実行リスト exec 2件", u"何もしない nothing",
                                     u"休止 sleep 10: 10ミリ秒", u"終了コード 0"}));
  }
}

// A log over 1 MB at an open becomes run.log.old, whole; run.log then holds
// this run's lines alone.
TEST(RunLogWin32, ALargeLogRollsOver) {
  LoggedWatch watch(u"large");
  std::string old;
  while (old.size() <= kRolloverBytes) old += "2026-12-24T05:01:02.123+09:00 1 [x] 古い行\r\n";
  ASSERT_TRUE(watch.folder().Write(u"run.log", old));
  watch.WriteIni(u"triggerKeyName=" + watch.Trigger() + u"\r\ntriggerKeyState=exists\r\n");
  ChildProcess run;
  ASSERT_TRUE(watch.Start(&run));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(harness::WaitForFile(watch.LogPath() + u".old", 0), std::optional<std::string>(old));
  const std::vector<LogLine> log = watch.Log();
  ASSERT_FALSE(log.empty());
  for (const LogLine& line : log) EXPECT_EQ(line.processId, run.id());
  EXPECT_EQ(log.front().text.substr(0, 3), u"開始 ");
  EXPECT_EQ(log.back().text, u"終了コード 0");
}

// A log that cannot be written changes nothing: the run launches what it
// launches without one and ends with the same exit code.
TEST(RunLogWin32, AnUnwritableLogChangesNothing) {
  struct Case {
    const char* name;
    std::u16string log;  // "" for none
  };
  const Case cases[] = {
      {"no log", u""},
      {"a folder", u"folder.log"},
      {"a file another program holds unshared", u"held.log"},
      {"in a missing folder", u"missing\\run.log"},
  };
  LoggedWatch watch(u"unwritable");
  watch.WriteIni(u"triggerKeyName=" + watch.Trigger() + u"\r\ntriggerKeyState=exists\r\n");
  ASSERT_TRUE(::CreateDirectoryW(native::Wide(watch.folder().File(u"folder.log")), nullptr));
  ASSERT_TRUE(watch.folder().Write(u"held.log", "kept\r\n"));
  // (A read-only file is no such case here: Wine, run as root, writes it.)
  native::ScopedHandle held(::CreateFileW(native::Wide(watch.folder().File(u"held.log")),
                                          GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held.IsValid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::DeleteFileW(native::Wide(watch.Record(u"onUnmatch")));
    ChildProcess run;
    const std::u16string options = c.log.empty() ? u"" : u"-log=" + c.log + u" ";
    ASSERT_TRUE(run.Start(watch.program(), options + u"-section=" + watch.section()));
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
    const std::optional<std::string> record = harness::WaitForFile(watch.Record(u"onUnmatch"), 0);
    ASSERT_TRUE(record) << "the list did not run";
    EXPECT_NE(record->find("exit=7"), std::string::npos);
  }
  held.Reset();
  EXPECT_EQ(harness::WaitForFile(watch.folder().File(u"held.log"), 0),
            std::optional<std::string>("kept\r\n"));
  EXPECT_EQ(::GetFileAttributesW(native::Wide(watch.folder().File(u"folder.log"))) &
                FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(::GetFileAttributesW(native::Wide(watch.folder().File(u"missing"))),
            INVALID_FILE_ATTRIBUTES);
}

// On a window station nobody sees, no box is shown and the run goes on as
// if each had been answered; the log holds every box's text.
TEST(RunLogWin32, UnseenBoxesAreLogged) {
  harness::HiddenStation station;
  ASSERT_TRUE(station.IsValid());
  LoggedWatch watch(u"unseen");  // no INI file
  const std::u16string ini = watch.folder().File(u"tolvaren.ini");
  struct Case {
    std::u16string options;
    std::vector<std::u16string> texts;
  };
  const Case cases[] = {
      {u"-debug=TRUE",
       {u"INIファイル(" + ini + u")", u"ファイルオープン失敗:\u21B5" + ini,
        u"INIファイル読み込み失敗\u21B5ファイル(" + ini + u")\u21B5セクション(" + watch.section() +
            u")",
        u"終了コード 1"}},
      {u"-showtask=maybe", {u" パラメータ不正\u21B5-showtask=maybe", u"終了コード 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.options));
    ::DeleteFileW(native::Wide(watch.LogPath()));
    ChildProcess run;
    ASSERT_TRUE(run.Start(watch.program(), c.options + u" -log=run.log -section=" + watch.section(),
                          station.path()));
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(1));
    EXPECT_TRUE(HoldsInOrder(TextsOf(watch.Log(), run.id()), c.texts));
  }
}

// ---- Hostile data, a held turn, a full log, the clipboard -----------------

// Every break a reader might end a line at: CR LF, CR, LF, VT, FF, FS, GS,
// RS, NEL, LS and PS, as Notepad, PowerShell's Get-Content, .NET's ReadLine
// and Python's splitlines do.
std::vector<std::u16string> SplitAsReadersDo(const std::string& bytes) {
  const std::u16string text = Utf16(bytes);
  std::vector<std::u16string> lines;
  std::u16string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool ends = c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' || c == 0x1C ||
                      c == 0x1D || c == 0x1E || c == 0x85 || c == 0x2028 || c == 0x2029;
    if (!ends) {
      line += c;
      continue;
    }
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// What a reader sees is what the log holds: as many lines as it wrote, each
// beginning with a time and the process id of a run of `ids`, and none
// holding ESC.
void ExpectNoForgedLines(const std::string& bytes, const std::set<DWORD>& ids) {
  const std::vector<LogLine> written = ParseLog(bytes);
  const std::vector<std::u16string> read = SplitAsReadersDo(bytes);
  EXPECT_EQ(read.size(), written.size());
  for (const std::u16string& line : read) {
    const std::string utf8 = Utf8(line);
    const std::size_t space = utf8.find(' ');
    const std::size_t next = space == std::string::npos ? space : utf8.find(' ', space + 1);
    EXPECT_TRUE(space != std::string::npos && IsTimestamp(utf8.substr(0, space)) &&
                next != std::string::npos &&
                ids.count(static_cast<DWORD>(
                    std::strtoul(utf8.substr(space + 1, next - space - 1).c_str(), nullptr, 10))) ==
                    1)
        << "a line no run wrote: " << utf8;
    EXPECT_EQ(line.find(u'\x1B'), std::u16string::npos) << utf8;
  }
}

// A window of the watches' class made by another program (this test): its
// title is whatever that program chose.
class ForeignWatchWindow {
 public:
  explicit ForeignWatchWindow(std::u16string title)
      : title_(std::move(title)), ready_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    thread_.Reset(::CreateThread(nullptr, 0, Thread, this, 0, nullptr));
    if (thread_.IsValid()) ::WaitForSingleObject(ready_.Get(), INFINITE);
  }
  ~ForeignWatchWindow() {
    if (window_ != nullptr) ::PostMessageW(window_, WM_CLOSE, 0, 0);
    if (thread_.IsValid()) ::WaitForSingleObject(thread_.Get(), INFINITE);
  }
  ForeignWatchWindow(const ForeignWatchWindow&) = delete;
  ForeignWatchWindow& operator=(const ForeignWatchWindow&) = delete;
  bool ok() const { return window_ != nullptr; }

 private:
  static DWORD WINAPI Thread(LPVOID parameter) {
    auto* self = static_cast<ForeignWatchWindow*>(parameter);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"Tolvaren";
    ::RegisterClassW(&windowClass);  // fails harmlessly for a second one
    self->window_ = ::CreateWindowExW(0, L"Tolvaren", native::Wide(self->title_), WS_POPUP, 0, 0,
                                      0, 0, nullptr, nullptr, windowClass.hInstance, nullptr);
    ::SetEvent(self->ready_.Get());
    if (self->window_ == nullptr) return 1;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    return 0;
  }
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) ::PostQuitMessage(0);
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  std::u16string title_;
  native::ScopedHandle ready_;
  native::ScopedHandle thread_;
  HWND window_ = nullptr;
};

// Line breaks, controls and a well-formed line after a CR, in a registry
// value, in another program's window title seen by LIST and CLOSEPREFIX, and
// in the section: each event stays one line for every reader.
TEST(RunLogWin32, OutsideDataCannotForgeLines) {
  const std::u16string forged =
      u"x\r2026-12-25T17:28:08.729+00:00 999 [a] 起動 C:\\evil.exe: プロセス 1";
  const std::u16string hostile = forged + u"\v\f\x1B[31m\x1C\x1D\x1E\x85\u2028\u2029\x7F\n" +
                                 u"2026-12-25T17:28:08.729+00:00 998 [b] x";
  // As the log writes it.
  const std::u16string visible =
      u"x\u240D2026-12-25T17:28:08.729+00:00 999 [a] 起動 C:\\evil.exe: プロセス 1"
      u"\u240B\u240C\u241B[31m\u241C\u241D\u241E<U+0085><U+2028><U+2029>\u2421\u21B5"
      u"2026-12-25T17:28:08.729+00:00 998 [b] x";
  enum class Where { kValue, kTitle, kSection };
  const struct {
    const char* name;
    Where where;
  } cases[] = {{"a STRING trigger value", Where::kValue},
               {"another program's window title", Where::kTitle},
               {"the section", Where::kSection}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoggedWatch watch(u"forged");
    std::set<DWORD> ids;
    if (c.where == Where::kValue) {
      ASSERT_TRUE(watch.key().SetString(u"Trigger", hostile));
      watch.WriteIni(u"triggerKeyName=" + watch.Trigger() + u"\r\ntriggerKeyState=exists\r\n");
      ChildProcess run;
      ASSERT_TRUE(watch.Start(&run));
      EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
      ids.insert(run.id());
    } else if (c.where == Where::kTitle) {
      // LIST reads every watch's title; CLOSEPREFIX closes this one alone.
      const ForeignWatchWindow window(u"[" + watch.section() + hostile + u"]");
      ASSERT_TRUE(window.ok());
      for (const std::u16string mode : {u"LIST", u"CLOSEPREFIX"}) {
        const harness::RunOutcome run = harness::RunToEnd(
            watch.program(), u"-log=run.log -execmode=" + mode + u" -section=" + watch.section());
        EXPECT_TRUE(run.exitCode.has_value());
      }
    } else {
      ChildProcess run;
      ASSERT_TRUE(run.Start(watch.program(),
                            u"-log=run.log -execmode=CLOSE \"-section=" + hostile + u"\""));
      EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(1));
      ids.insert(run.id());
    }
    const std::optional<std::string> bytes = harness::WaitForFile(watch.LogPath(), 0);
    ASSERT_TRUE(bytes);
    const std::vector<LogLine> log = ParseLog(*bytes);
    if (ids.empty()) {
      for (const LogLine& line : log) ids.insert(line.processId);
      EXPECT_EQ(ids.size(), 2u);  // LIST and CLOSEPREFIX
    }
    ExpectNoForgedLines(*bytes, ids);
    // The hostile text is there, in its visible form (a value's text is
    // shown up to a length).
    const std::u16string shown = c.where == Where::kValue ? visible.substr(0, 60) : visible;
    EXPECT_NE(Utf16(*bytes).find(shown), std::u16string::npos) << *bytes;
  }
}

// The characters of a line, as UTF-16 code units.
std::size_t Characters(const LogLine& line) {
  return Utf16(std::to_string(line.processId)).size() + 32 + line.section.size() +
         line.text.size();
}

// A line of over 1 MB (an exec entry) is cut to 8,192 characters, time and
// section included, and ends with the count cut: the log's earlier history
// stays where it was. (Wine keeps no window title of that size, so a title
// in LIST cannot be tried here.)
TEST(RunLogWin32, OneHugeLineLeavesTheHistoryInPlace) {
  const std::u16string huge(1100000, u'x');
  LoggedWatch watch(u"huge");
  std::string history;
  for (int i = 0; i < 54; ++i) {
    history += "2026-12-24T05:01:02.123+09:00 1 [x] 古い行 " + std::to_string(i) + "\r\n";
  }
  ASSERT_TRUE(watch.folder().Write(u"run.log", history));
  ASSERT_TRUE(watch.key().SetDword(u"Trigger", 1));
  ASSERT_TRUE(watch.folder().Write(
      u"tolvaren.ini", Utf8(u"[" + watch.section() + u"]\r\ntriggerKeyName=" + watch.Trigger() +
                            u"\r\ntriggerKeyState=exists\r\nexec=" + huge + u"\r\nexec=" +
                            watch.Command(u"exec") + u"\r\n")));
  ChildProcess run;
  ASSERT_TRUE(watch.Start(&run));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(::GetFileAttributesW(native::Wide(watch.LogPath() + u".old")), INVALID_FILE_ATTRIBUTES);
  const std::optional<std::string> bytes = harness::WaitForFile(watch.LogPath(), 0);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->substr(0, history.size()), history);
  const std::vector<LogLine> log = ParseLog(bytes->substr(history.size()));
  std::size_t cut = 0;
  for (const LogLine& line : log) {
    EXPECT_LE(Characters(line), kLineLimit);
    const std::size_t mark = line.text.rfind(u"\u2026(");
    if (mark == std::u16string::npos || line.text.back() != u')') continue;
    ++cut;
    EXPECT_EQ(Characters(line), kLineLimit);
    EXPECT_GT(std::stoul(Utf8(line.text.substr(mark + 2))), huge.size() - kLineLimit);
  }
  EXPECT_EQ(cut, 2u);  // the list's box text and the refused launch
  const std::vector<std::u16string> launch = watch.Launch(u"exec");  // the list's second command
  EXPECT_TRUE(HoldsInOrder(TextsOf(log, run.id()), {launch[1], launch[2], u"終了コード 0"}));
}

// Holds the log's turn, as any program can: the mutex's name follows from
// the log's path.
class HeldTurn {
 public:
  // Taken by a wait: a mutex that a run already opened is not owned by its
  // creation.
  explicit HeldTurn(const std::u16string& logPath)
      : mutex_(::CreateMutexW(nullptr, FALSE, native::Wide(LogTurnName(logPath)))) {
    if (mutex_.IsValid() && ::WaitForSingleObject(mutex_.Get(), kPatience) != WAIT_OBJECT_0) {
      mutex_.Reset();
    }
  }
  ~HeldTurn() { Release(); }
  HeldTurn(const HeldTurn&) = delete;
  HeldTurn& operator=(const HeldTurn&) = delete;
  bool ok() const { return mutex_.IsValid(); }
  void Release() {
    if (mutex_.IsValid()) ::ReleaseMutex(mutex_.Get());
    mutex_.Reset();
  }

 private:
  native::ScopedHandle mutex_;
};

// Another program holding the turn costs a run at most kLogTurnPatience in
// all, and no line of it is lost.
TEST(RunLogWin32, AHeldTurnSlowsARunByItsPatienceAtMost) {
  LoggedWatch watch(u"heldrun");
  const std::u16string log = watch.LogPath();
  const auto timedRun = [&]() {
    const ULONGLONG start = ::GetTickCount64();
    ChildProcess run;
    EXPECT_TRUE(run.Start(watch.program(), u"\"-log=" + log + u"\" -execmode=CLOSE -section=" +
                                               watch.section()));
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(1));
    return std::make_pair(::GetTickCount64() - start, run.id());
  };
  const auto free = timedRun();
  HeldTurn turn(log);
  ASSERT_TRUE(turn.ok());
  const auto held = timedRun();
  turn.Release();
  EXPECT_LT(held.first, free.first + kLogTurnPatience + 1000)
      << "free " << free.first << " ms, held " << held.first << " ms";
  const std::vector<LogLine> lines = ReadLog(log);
  EXPECT_EQ(TextsOf(lines, held.second).size(), TextsOf(lines, free.second).size());
  EXPECT_EQ(TextsOf(lines, held.second).back(), u"終了コード 1");
}

// A turn taken by another program while a watch waits does not delay its
// launch: the lines before it wait for nothing.
TEST(RunLogWin32, AHeldTurnDoesNotDelayAWaitingWatchsLaunch) {
  const auto reaction = [](bool holdTurn, DWORD* runId, std::vector<std::u16string>* texts) {
    LoggedWatch watch(u"heldwatch");
    watch.WriteDwordWatch(u"change", u"60000");
    EXPECT_TRUE(watch.key().SetDword(u"Trigger", 0));
    ChildProcess run;
    EXPECT_TRUE(watch.StartWaiting(&run));
    // Its first read is done once the wait's first line is in the log.
    const ULONGLONG patience = ::GetTickCount64() + kPatience;
    while (::GetTickCount64() < patience &&
           !HoldsInOrder(TextsOf(watch.Log(), run.id()), {u"待機開始 polling=50 timeout=60000 通知=あり"})) {
      ::Sleep(10);
    }
    // The turn of the log as the run names it.
    std::u16string logPath;
    for (const std::u16string& text : TextsOf(watch.Log(), run.id())) {
      const std::size_t at = text.find(u" log=");
      if (text.substr(0, 6) == u"オプション " && at != std::u16string::npos) logPath = text.substr(at + 5);
    }
    EXPECT_EQ(logPath.empty(), false);
    HeldTurn turn(logPath);
    if (!holdTurn) turn.Release();
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_TRUE(watch.key().SetDword(u"Trigger", 1));
    EXPECT_TRUE(harness::WaitForFile(watch.Record(u"exec"), kPatience));
    const ULONGLONG elapsed = ::GetTickCount64() - start;
    turn.Release();
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
    *runId = run.id();
    *texts = TextsOf(watch.Log(), run.id());
    return elapsed;
  };
  // A delay by the turn's patience shows in every round; a loaded machine's
  // slow process start shows in some. The quickest of a few rounds each
  // keeps the one and drops the other.
  constexpr int kRounds = 3;
  ULONGLONG free = ~0ULL;
  ULONGLONG held = ~0ULL;
  for (int round = 0; round < kRounds; ++round) {
    DWORD freeId = 0;
    DWORD heldId = 0;
    std::vector<std::u16string> freeTexts;
    std::vector<std::u16string> heldTexts;
    free = std::min(free, reaction(false, &freeId, &freeTexts));
    held = std::min(held, reaction(true, &heldId, &heldTexts));
    EXPECT_EQ(heldTexts.size(), freeTexts.size());  // every line is there
    EXPECT_EQ(heldTexts.back(), u"終了コード 0");
  }
  EXPECT_LT(held, free + 300) << "quickest free " << free << " ms, quickest held " << held << " ms";
}

// Many runs at once while another program holds the turn all give up on it
// and still write every line whole: one writer at a time.
TEST(RunLogWin32, ManyRunsAtOnceBehindAHeldTurnWriteWholeLines) {
  constexpr int kRuns = 24;
  TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  ScratchKey key(u"heldmany");
  ASSERT_TRUE(key.SetDword(u"Ready", 1));
  std::vector<std::u16string> sections;
  std::u16string ini;
  for (int i = 0; i < kRuns; ++i) {
    sections.push_back(harness::UniqueName(u"heldmany") + std::u16string(300, u'節'));
    ini += u"[" + sections.back() + u"]\r\ntriggerKeyName=" + key.ValuePath(u"Ready") +
           u"\r\ntriggerKeyState=exists\r\nexec=nothing\r\nexec=sleep 10\r\n";
  }
  ASSERT_TRUE(folder.Write(u"tolvaren.ini", Utf8(ini)));
  const std::u16string logPath = folder.File(u"shared.log");
  HeldTurn turn(logPath);
  ASSERT_TRUE(turn.ok());
  std::vector<ChildProcess> runs(kRuns);
  for (int i = 0; i < kRuns; ++i) {
    ASSERT_TRUE(runs[i].Start(program, u"\"-log=" + logPath + u"\" -section=" + sections[i]));
  }
  for (ChildProcess& run : runs) EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  turn.Release();
  const std::vector<LogLine> log = ReadLog(logPath);
  std::map<DWORD, std::vector<std::u16string>> byRun;
  for (const LogLine& line : log) byRun[line.processId].push_back(line.text);
  ASSERT_EQ(byRun.size(), static_cast<std::size_t>(kRuns));
  const std::size_t first = byRun[runs[0].id()].size();
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::u16string>& texts = byRun[runs[i].id()];
    EXPECT_EQ(texts.size(), first);
    EXPECT_TRUE(HoldsInOrder(texts, {u"実行リスト exec 2件", u"何もしない nothing",
                                     u"休止 sleep 10: 10ミリ秒", u"終了コード 0"}));
  }
}

// A log that cannot be renamed to .old takes lines until it passes twice the
// limit, then one line that says it is full, then nothing from any run.
TEST(RunLogWin32, ALogThatCannotRollOverStopsOnceFull) {
  enum class Block { kOldIsAFolder, kOldHeldUnshared, kReaderWithoutDeleteSharing };
  const struct {
    const char* name;
    Block block;
  } cases[] = {{".old is a folder", Block::kOldIsAFolder},
               {".old held without sharing", Block::kOldHeldUnshared},
               {"a reader holds the log without delete sharing",
                Block::kReaderWithoutDeleteSharing}};
  const std::string full =
      Utf8(u" ログファイルが満杯 (2MB): .old に切り替えられないため、これ以上書き込まない\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoggedWatch watch(u"full");
    std::string old;
    const std::string oldLine = "2026-12-24T05:01:02.123+09:00 1 [x] 古い行\r\n";
    while (old.size() + oldLine.size() <= 2 * kRolloverBytes - 200) old += oldLine;
    ASSERT_TRUE(watch.folder().Write(u"run.log", old));
    const std::u16string oldPath = watch.LogPath() + u".old";
    native::ScopedHandle holder;
    if (c.block == Block::kOldIsAFolder) {
      ASSERT_TRUE(::CreateDirectoryW(native::Wide(oldPath), nullptr));
    } else if (c.block == Block::kOldHeldUnshared) {
      ASSERT_TRUE(watch.folder().Write(u"run.log.old", "older\r\n"));
      holder.Reset(::CreateFileW(native::Wide(oldPath), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    } else {
      holder.Reset(::CreateFileW(native::Wide(watch.LogPath()), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    if (c.block != Block::kOldIsAFolder) {
      ASSERT_TRUE(holder.IsValid());
    }
    std::optional<std::string> after;
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE(run);
      const harness::RunOutcome outcome = harness::RunToEnd(
          watch.program(), u"-log=run.log -execmode=CLOSE -section=" + watch.section());
      EXPECT_EQ(outcome.exitCode, std::optional<DWORD>(1));
      const std::optional<std::string> bytes = harness::WaitForFile(watch.LogPath(), 0);
      ASSERT_TRUE(bytes);
      if (run == 0) {
        ASSERT_GT(bytes->size(), 2 * kRolloverBytes);
        EXPECT_TRUE(bytes->compare(0, old.size(), old) == 0) << "the old lines changed";
        EXPECT_EQ(bytes->substr(bytes->size() - 500).find(full) + full.size(), 500u)
            << bytes->substr(bytes->size() - 500);
        EXPECT_LT(bytes->size(), 2 * kRolloverBytes + 1000);
        after = bytes;
      } else {
        EXPECT_TRUE(bytes == after) << "the full log grew from " << after->size() << " to "
                                    << bytes->size() << " bytes";
      }
    }
    holder.Reset();
  }
}

// With a clipboard text a command reads, the log tells neither the text nor
// anything made from it.
TEST(RunLogWin32, NothingOfTheClipboardIsLogged) {
  const harness::ClipboardLock lock;
  LoggedWatch watch(u"clip");
  ASSERT_TRUE(watch.key().SetDword(u"Trigger", 1));
  ASSERT_TRUE(watch.folder().Write(
      u"tolvaren.ini",
      Utf8(u"[" + watch.section() + u"]\r\ntriggerKeyName=" + watch.Trigger() +
           u"\r\ntriggerKeyState=exists\r\nexec=%%CLIPBOARD%%\r\nexec=sync %%CLIPBOARD%%\r\n" +
           u"exec=" + watch.Command(u"exec") + u" [%%CLIPBOARD%%]\r\n")));
  ChildProcess setter;
  ASSERT_TRUE(setter.Start(harness::RecorderPath(),
                           u"out=" + watch.folder().File(u"setter.txt") + u" \"clip=sleep 4321\""));
  ASSERT_EQ(setter.WaitForExit(kPatience), std::optional<DWORD>(0)) << "clipboard not set";
  ChildProcess run;
  ASSERT_TRUE(watch.Start(&run));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  // The clipboard did reach the commands: the recorder got it.
  EXPECT_NE(harness::WaitForFile(watch.Record(u"exec"), 0).value_or("").find("[sleep 4321]"),
            std::string::npos);
  const std::vector<std::u16string> texts = TextsOf(watch.Log(), run.id());
  EXPECT_TRUE(HoldsInOrder(
      texts, {u"クリップボードを使うコマンド %%CLIPBOARD%%: 内容と結果は記録しない",
              u"クリップボードを使うコマンド sync %%CLIPBOARD%%: 内容と結果は記録しない",
              u"クリップボードを使うコマンド " + watch.Command(u"exec") +
                  u" [%%CLIPBOARD%%]: 内容と結果は記録しない",
              u"終了コード 0"}));
  for (const std::u16string& text : texts) {
    EXPECT_EQ(text.find(u"4321"), std::u16string::npos) << Utf8(text);
    EXPECT_EQ(text.find(u"sleep"), std::u16string::npos) << Utf8(text);
  }
}

}  // namespace
}  // namespace tolvaren
