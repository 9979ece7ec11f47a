// The sections of the example INI file, run by the real program under Windows
// (or Wine) against the registry values they name. The sections and values
// keep the example's own names; each test has a section and a key of its own.
//
// The one change to the file: copies of the tests' recorder program stand in
// for the Windows programs that the examples start ("notepad.exe",
// "rasdial.exe"), one copy and one record per program, so that a test reads
// the command line that each was started with.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "examples/example_ini.h"
#include "platform/win32.h"
#include "tests/watch_harness.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

using harness::ChildProcess;

constexpr DWORD kPatience = 30000;

// A key below HKEY_CURRENT_USER\Software\Tolvaren Examples, empty at the
// start of the test and deleted at its end.
class ExampleKey {
 public:
  explicit ExampleKey(const std::u16string& name)
      : subKey_(u"Software\\Tolvaren Examples\\" + name) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, native::Wide(subKey_));
    ::RegCreateKeyExW(HKEY_CURRENT_USER, native::Wide(subKey_), 0, nullptr, 0,
                      KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key_, nullptr);
  }
  ~ExampleKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, native::Wide(subKey_));
  }
  ExampleKey(const ExampleKey&) = delete;
  ExampleKey& operator=(const ExampleKey&) = delete;

  bool SetDword(const std::u16string& name, DWORD value) const {
    return Set(name, REG_DWORD, &value, sizeof(value));
  }
  bool SetString(const std::u16string& name, const std::u16string& value) const {
    return Set(name, REG_SZ, value.c_str(), (value.size() + 1) * sizeof(char16_t));
  }
  bool SetStrings(const std::u16string& name, const std::vector<std::u16string>& values) const {
    std::u16string data;
    for (const std::u16string& value : values) data += value + u'\0';
    data += u'\0';
    return Set(name, REG_MULTI_SZ, data.data(), data.size() * sizeof(char16_t));
  }
  bool Delete(const std::u16string& name) const {
    return ::RegDeleteValueW(key_, native::Wide(name)) == ERROR_SUCCESS;
  }

 private:
  bool Set(const std::u16string& name, DWORD type, const void* data, std::size_t size) const {
    return ::RegSetValueExW(key_, native::Wide(name), 0, type, static_cast<const BYTE*>(data),
                            static_cast<DWORD>(size)) == ERROR_SUCCESS;
  }

  std::u16string subKey_;
  HKEY key_ = nullptr;
};

// The program, the example INI file and the stand-ins in a folder of their own.
class ExampleRun {
 public:
  ExampleRun() : program_(folder_.CopyProgram()) {
    std::string ini(ExampleIniBytes());
    for (const std::u16string name : {u"notepad", u"rasdial"}) {
      const std::u16string standIn = folder_.CopyRecorder(name + u"-stand-in.exe");
      const std::string original = harness::Utf8(name + u".exe");
      const std::string replacement = harness::Utf8(standIn);
      for (std::size_t at = ini.find(original); at != std::string::npos;
           at = ini.find(original, at + replacement.size())) {
        ini.replace(at, original.size(), replacement);
      }
    }
    folder_.Write(u"tolvaren.ini", ini);
  }

  // The example parameter file, beside the program under its default name.
  bool WriteParameterFile() const {
    return folder_.Write(u"tolvarenParam.txt", std::string(ExampleParamBytes()));
  }
  const std::u16string& program() const { return program_; }
  std::u16string File(const std::u16string& name) const { return folder_.File(name); }

  bool Start(ChildProcess* run, const std::u16string& section) const {
    return run->Start(program_, u"-section=" + section);
  }
  bool StartWaiting(ChildProcess* run, const std::u16string& section) const {
    return Start(run, section) && harness::WaitForWatchWindow(section, kPatience) != nullptr;
  }

  // The command line that the program `name` would have received.
  std::u16string Launched(const std::u16string& parameters,
                          const std::u16string& name = u"notepad") const {
    return u"\"" + StandIn(name) + u"\" " + parameters;
  }
  // The command line that the program `name` was started with, once it has
  // written it, waiting at most `milliseconds`.
  std::optional<std::u16string> WaitForLaunch(const std::u16string& name = u"notepad",
                                              DWORD milliseconds = kPatience) const {
    const std::optional<std::string> record = harness::WaitForFile(Record(name), milliseconds);
    if (!record) return std::nullopt;
    return harness::Utf16(*record);
  }
  // Forgets the last launch of `name`, so that the next one can be waited for.
  bool ForgetLaunch(const std::u16string& name = u"notepad") const {
    return ::DeleteFileW(native::Wide(Record(name))) != FALSE;
  }
  bool LaunchedNothing() const {
    for (const std::u16string name : {u"notepad", u"rasdial"}) {
      if (::GetFileAttributesW(native::Wide(Record(name))) != INVALID_FILE_ATTRIBUTES) return false;
    }
    return true;
  }

 private:
  std::u16string StandIn(const std::u16string& name) const {
    return folder_.File(name + u"-stand-in.exe");
  }
  std::u16string Record(const std::u16string& name) const {
    return folder_.File(name + u"-stand-in.txt");
  }

  harness::TempFolder folder_;
  std::u16string program_;
};

TEST(ExampleIniWin32, BackupFinishedOpensTheLogOnceTheResultIsANumber) {
  ExampleKey key(u"Backup");
  ASSERT_TRUE(key.SetString(u"Result", u"running"));
  ExampleRun example;
  ChildProcess run;
  ASSERT_TRUE(example.StartWaiting(&run, u"backup-finished"));
  ASSERT_TRUE(key.SetDword(u"Result", 0));
  EXPECT_EQ(example.WaitForLaunch(), example.Launched(u"C:\\Backup\\backup.log"));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
}

TEST(ExampleIniWin32, VpnDroppedRunsItsCommandsInTurnWhenTheValueDisappears) {
  ExampleKey key(u"VPN");
  {
    // Already missing at start: onUnmatch, "nothing".
    ExampleRun example;
    ChildProcess run;
    ASSERT_TRUE(example.Start(&run, u"vpn-dropped"));
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
    EXPECT_TRUE(example.LaunchedNothing());
  }
  ASSERT_TRUE(key.SetString(u"SessionId", u"4711"));
  ExampleRun example;
  ChildProcess run;
  ASSERT_TRUE(example.StartWaiting(&run, u"vpn-dropped"));
  ASSERT_TRUE(key.Delete(u"SessionId"));
  const ULONGLONG dropped = ::GetTickCount64();
  // The pause, the dialling, waited for, and then the note.
  EXPECT_EQ(example.WaitForLaunch(), example.Launched(u"C:\\Users\\Public\\vpn-dropped.txt"));
  EXPECT_GE(::GetTickCount64() - dropped, 2000u);
  // The dialler had ended, its record written, before the note was started.
  EXPECT_EQ(example.WaitForLaunch(u"rasdial", 0), example.Launched(u"\"Office VPN\"", u"rasdial"));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
}

TEST(ExampleIniWin32, PresentationTogglesFromTheSameShortcutOrRunsOnFullscreen) {
  ExampleKey key(u"Presenter");
  {
    // The shortcut started twice: the second start ends the watch.
    ExampleRun example;
    ChildProcess first;
    ASSERT_TRUE(example.StartWaiting(&first, u"presentation"));
    ChildProcess second;
    ASSERT_TRUE(example.Start(&second, u"presentation"));
    EXPECT_EQ(second.WaitForExit(kPatience), std::optional<DWORD>(1));
    EXPECT_EQ(first.WaitForExit(kPatience), std::optional<DWORD>(0));
    EXPECT_TRUE(example.LaunchedNothing());
  }
  ExampleRun example;
  ChildProcess run;
  ASSERT_TRUE(example.StartWaiting(&run, u"presentation"));
  ASSERT_TRUE(key.SetString(u"Mode", u"fullscreen"));
  const std::u16string notes = example.Launched(u"C:\\Users\\Public\\presenter-notes.txt");
  EXPECT_EQ(example.WaitForLaunch(), notes);
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
}

// The note is named by the code, its placeholder pasted after the "|".
TEST(ExampleIniWin32, PrinterErrorsOpensANoteForEachNewError) {
  ExampleKey key(u"Printer");
  ASSERT_TRUE(key.SetDword(u"ErrorCode", 0));
  ExampleRun example;
  ChildProcess run;
  ASSERT_TRUE(example.StartWaiting(&run, u"printer-errors"));
  ASSERT_TRUE(key.SetDword(u"ErrorCode", 5));
  EXPECT_EQ(example.WaitForLaunch(), example.Launched(u"C:\\Users\\Public\\printer-error-5.txt"));
  ASSERT_TRUE(example.ForgetLaunch());
  // The same code again, and back to 0: no note; a new error: a note.
  ASSERT_TRUE(key.SetDword(u"ErrorCode", 5));
  ASSERT_TRUE(key.SetDword(u"ErrorCode", 0));
  EXPECT_FALSE(example.WaitForLaunch(u"notepad", 1500));
  ASSERT_TRUE(key.SetDword(u"ErrorCode", 7));
  EXPECT_EQ(example.WaitForLaunch(), example.Launched(u"C:\\Users\\Public\\printer-error-7.txt"));
  EXPECT_NE(harness::FindWatchWindow(u"printer-errors"), nullptr);
  ChildProcess toggle;
  ASSERT_TRUE(example.Start(&toggle, u"printer-errors"));
  EXPECT_EQ(toggle.WaitForExit(kPatience), std::optional<DWORD>(1));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
}

TEST(ExampleIniWin32, DockNetworkFallsBackAfterFiveSeconds) {
  ExampleKey key(u"Dock");
  {
    ExampleRun example;
    ChildProcess run;
    const ULONGLONG start = ::GetTickCount64();
    ASSERT_TRUE(example.Start(&run, u"dock-network"));
    const std::u16string offline = example.Launched(u"C:\\Users\\Public\\offline.txt");
    EXPECT_EQ(example.WaitForLaunch(), offline);
    EXPECT_GE(::GetTickCount64() - start, 5000u);
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  }
  ASSERT_TRUE(key.SetDword(u"Network", 0));
  ExampleRun example;
  ChildProcess run;
  ASSERT_TRUE(example.StartWaiting(&run, u"dock-network"));
  ASSERT_TRUE(key.SetDword(u"Network", 1));
  const std::u16string welcome = example.Launched(u"\\\\server\\share\\welcome.txt");
  EXPECT_EQ(example.WaitForLaunch(), welcome);
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
}

TEST(ExampleIniWin32, OfficeSyncRunsOnlyOnTheOfficeNetwork) {
  ExampleKey network(u"Network");
  ExampleKey sync(u"Sync");
  ASSERT_TRUE(sync.SetStrings(u"Folders", {u"Documents", u"Pictures"}));
  {
    ExampleRun example;
    ChildProcess run;
    ASSERT_TRUE(example.Start(&run, u"office-sync"));
    const std::u16string skipped = example.Launched(u"C:\\Users\\Public\\sync-skipped.txt");
    EXPECT_EQ(example.WaitForLaunch(), skipped);
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  }
  ASSERT_TRUE(network.SetString(u"Profile", u"office"));
  ExampleRun example;
  ChildProcess run;
  ASSERT_TRUE(example.Start(&run, u"office-sync"));
  const std::u16string office = example.Launched(u"C:\\Users\\Public\\sync-office.txt");
  EXPECT_EQ(example.WaitForLaunch(), office);
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
}

// The example parameter file is read without a rejected line (which would
// show its box before any other), and the run logs to the file it names,
// with no other option changed.
TEST(ExampleParamFileWin32, IsReadWholeAndNamesTheLog) {
  ExampleRun example;
  ASSERT_TRUE(example.WriteParameterFile());
  const harness::RunOutcome run =
      harness::RunToEnd(example.program(), u"-execmode=CHECK -section=backup-finished");
  EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].caption, u"Tolvaren [backup-finished]");
  const std::optional<std::string> log = harness::WaitForFile(example.File(u"tolvaren.log"), 0);
  ASSERT_TRUE(log);
  const std::u16string text = harness::Utf16(*log);
  const std::u16string paramFile = example.File(u"tolvarenParam.txt");
  EXPECT_NE(text.find(u" パラメータファイル(" + paramFile + u") 読み込み\r\n"),
            std::u16string::npos)
      << *log;
  EXPECT_NE(text.find(u" オプション execmode=CHECK section=backup-finished showtask=FALSE "
                      u"showicon=TRUE debug=FALSE notify=TRUE paramfile=" +
                      paramFile + u" inifile=" + example.File(u"tolvaren.ini") + u" log=" +
                      example.File(u"tolvaren.log") + u"\r\n"),
            std::u16string::npos)
      << *log;
  std::u16string box = run.boxes[0].text;
  for (char16_t& c : box) {
    if (c == u'\n') c = u'\u21B5';
  }
  EXPECT_NE(text.find(u" " + box + u"\r\n"), std::u16string::npos) << *log;
  EXPECT_EQ(text.find(u"パラメータ不正"), std::u16string::npos) << *log;
}

}  // namespace
}  // namespace tolvaren
