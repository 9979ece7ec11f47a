// The "-log=" file of whole runs of tolvaren.exe: each run from a folder of
// its own, its trigger in a registry key of its own, the tests' recorder
// program as its commands, and the log read back line by line.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/watch_harness.h"
#include "tests/win32_harness.h"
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

}  // namespace
}  // namespace tolvaren
