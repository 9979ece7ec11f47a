// Whole runs of tolvaren.exe, each from a folder of its own, with the boxes
// read from the real dialogs.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/win32.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

using harness::Box;
using harness::ChildProcess;
using harness::TempFolder;

constexpr DWORD kPatience = 30000;

// An INI file whose one section loads.
std::string LoadingIni(const std::u16string& section) {
  return "[" + harness::Utf8(section) +
         "]\r\ntriggerKeyName=HKEY_CURRENT_USER\\Software\\T\\Ready\r\n"
         "triggerKeyState=exists\r\n";
}

struct BoxCase {
  const char* name;
  std::u16string arguments;
  std::string paramFile;  // beside the program, empty for none
  std::u16string text;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class RunSequenceWin32Test : public ::testing::TestWithParam<BoxCase> {};

// Option errors are shown whatever "-debug=" says, captioned with the
// program's name, with an OK button only; the run then ends with 1.
TEST_P(RunSequenceWin32Test, AlwaysShownBoxEndsTheRun) {
  const BoxCase& c = GetParam();
  TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  if (!c.paramFile.empty()) {
    ASSERT_TRUE(folder.Write(u"tolvarenParam.txt", c.paramFile));
  }
  ChildProcess run;
  ASSERT_TRUE(run.Start(program, c.arguments));
  const std::optional<Box> box = run.WaitForBox(kPatience);
  ASSERT_TRUE(box) << "no box appeared";
  EXPECT_EQ(box->caption, u"Tolvaren");
  EXPECT_EQ(box->text, c.text);
  EXPECT_TRUE(box->hasOk);
  EXPECT_FALSE(box->hasCancel);
  ASSERT_TRUE(harness::PressButton(*box, IDOK));
  EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(1));
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, RunSequenceWin32Test,
    ::testing::Values(
        BoxCase{"NoSection", u"-debug=TRUE", "", u"sectionが未定義"},
        BoxCase{"EmptyCommandLine", u"", "", u"sectionが未定義"},
        BoxCase{"MarkerInOtherCase", u"-SECTION=wlan", "", u" パラメータ不正\n-SECTION=wlan"},
        BoxCase{"RejectedFlag", u"-debug=yes -section=wlan", "", u" パラメータ不正\n-debug=yes"},
        BoxCase{"RejectedNotifyFlag", u"-notify=maybe -section=wlan", "",
                u" パラメータ不正\n-notify=maybe"},
        BoxCase{"RejectedQuotedToken", u"\"-execmode=OPEN \" -section=wlan", "",
                u" パラメータ不正\n-execmode=OPEN "},
        BoxCase{"NoSectionAfterParameterFile", u"", "-debug=TRUE\r\n", u"sectionが未定義"}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// A rejected line of the parameter file costs only its line: after its box
// the run goes on and watches. The box shows the line as it is, a NUL or a
// direction control in it made visible, so that such a line does not look
// valid.
TEST(RunSequenceWin32, ParameterFileErrorDoesNotEndTheRun) {
  struct Case {
    std::string line;
    std::u16string text;
  };
  const Case cases[] = {
      {"-showicon=FALSE ", u" パラメータ不正\n-showicon=FALSE "},
      {"-notify=maybe", u" パラメータ不正\n-notify=maybe"},
      {std::string("-debug=TRUE\0", 12), u" パラメータ不正\n-debug=TRUE\u2400"},
      {std::string("-showtask=\0TRUE", 15), u" パラメータ不正\n-showtask=\u2400TRUE"},
      // A direction override would show the rest reversed.
      {"-debug=\xE2\x80\xAE" "EURT", u" パラメータ不正\n-debug=\uFFFDEURT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempFolder folder;
    const std::u16string program = folder.CopyProgram(u"watch.exe");
    ASSERT_TRUE(folder.Write(u"watchParam.txt", c.line + "\r\n"));
    const std::u16string section = harness::UniqueName(u"param");
    ASSERT_TRUE(folder.Write(u"watch.ini", LoadingIni(section)));
    ChildProcess run;
    ASSERT_TRUE(run.Start(program, u"-section=" + section));
    const std::optional<Box> box = run.WaitForBox(kPatience);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, c.text);
    ASSERT_TRUE(harness::PressButton(*box, IDOK));
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(0));
  }
}

// A box of outside text full of direction controls, as the debug box listing
// a section's commands is: the run goes on past it (the 32-bit box crashed
// under Wine as it closed), and each control shows as the replacement
// character.
TEST(RunSequenceWin32, BoxWithDirectionControlsClosesNormally) {
  TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  const std::u16string section = harness::UniqueName(u"bidi");
  std::u16string commands;
  std::u16string shown = u"実行コマンド:";
  for (int i = 0; i < 200; ++i) {
    const std::u16string command = u"nothing" + std::u16string(20, u'\u202E') + u"\"x\u202A|\u2066";
    commands += u"onUnmatch=" + command + u"\r\n";
    shown += u"\nnothing" + std::u16string(20, u'\uFFFD') + u"\"x\uFFFD|\uFFFD";
  }
  ASSERT_TRUE(folder.Write(u"tolvaren.ini", LoadingIni(section) + harness::Utf8(commands)));
  const harness::RunOutcome run = harness::RunToEnd(program, u"-debug=TRUE -section=" + section);
  EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
  ASSERT_FALSE(run.boxes.empty());
  EXPECT_EQ(run.boxes.back().text, shown);
}

// Without "-debug=TRUE" a run that succeeds shows nothing at all.
TEST(RunSequenceWin32, SuccessfulRunShowsNoBox) {
  TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  const std::u16string section = harness::UniqueName(u"quiet");
  ASSERT_TRUE(folder.Write(u"tolvaren.ini", LoadingIni(section)));
  ChildProcess run;
  ASSERT_TRUE(run.Start(program, u"-debug=FALSE -section=" + section));
  std::vector<Box> boxes;
  EXPECT_EQ(run.WaitForExitRecordingBoxes(kPatience, &boxes), std::optional<DWORD>(0));
  for (const Box& box : boxes) ADD_FAILURE() << "unexpected box: " << harness::Utf8(box.text);
}

// A window of another program that the user works in: made foreground by
// this process, on a thread of its own that takes its messages, as an
// editor's would.
class ForegroundWindow {
 public:
  ForegroundWindow() {
    std::promise<HWND> made;
    std::future<HWND> window = made.get_future();
    thread_ = std::thread([this, &made] {
      threadId_ = ::GetCurrentThreadId();
      HWND editor = ::CreateWindowExW(0, L"STATIC", L"editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                      0, 300, 200, nullptr, nullptr, nullptr, nullptr);
      if (editor != nullptr) ::SetForegroundWindow(editor);
      made.set_value(editor);
      MSG message;
      while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
      if (editor != nullptr) ::DestroyWindow(editor);
    });
    window_ = window.get();
  }
  ~ForegroundWindow() {
    ::PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  ForegroundWindow(const ForegroundWindow&) = delete;
  ForegroundWindow& operator=(const ForegroundWindow&) = delete;

  HWND get() const { return window_; }

 private:
  std::thread thread_;
  DWORD threadId_ = 0;
  HWND window_ = nullptr;
};

// No box disables the window the user works in: a box has no owner, so the
// window in front keeps taking input while it is up. The boxes a user must
// see stay above other windows; the diagnostic ones do not.
TEST(RunSequenceWin32, BoxesLeaveTheForegroundWindowEnabled) {
  struct Case {
    const char* name;
    std::u16string arguments;
    std::u16string text;  // of the first box
    bool topmost;
  };
  TempFolder folder;  // holds no INI file
  const std::u16string program = folder.CopyProgram();
  const Case cases[] = {
      {"INI failure", u"-section=nosuch",
       u"INIファイル読み込み失敗\nファイル(" + folder.File(u"tolvaren.ini") +
           u")\nセクション(nosuch)",
       true},
      {"rejected option", u"-debug=maybe -section=nosuch", u" パラメータ不正\n-debug=maybe", true},
      {"debug box", u"-debug=TRUE -section=nosuch",
       u"INIファイル(" + folder.File(u"tolvaren.ini") + u")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForegroundWindow editor;
    ASSERT_NE(editor.get(), nullptr);
    // Other tests' windows and boxes come to the front too, now and then:
    // the editor is brought back until it is in front.
    for (const ULONGLONG deadline = ::GetTickCount64() + kPatience;
         ::GetForegroundWindow() != editor.get() && ::GetTickCount64() < deadline;) {
      ::SetForegroundWindow(editor.get());
      ::Sleep(10);
    }
    ASSERT_EQ(::GetForegroundWindow(), editor.get());
    ChildProcess run;
    ASSERT_TRUE(run.Start(program, c.arguments));
    const std::optional<Box> box = run.WaitForBox(kPatience);
    ASSERT_TRUE(box) << "no box appeared";
    EXPECT_EQ(box->text, c.text);
    EXPECT_EQ(::GetWindow(box->dialog, GW_OWNER), nullptr);
    EXPECT_TRUE(::IsWindowEnabled(editor.get())) << "the box disabled the window in front";
    const LONG_PTR exStyle = ::GetWindowLongPtrW(box->dialog, GWL_EXSTYLE);
    EXPECT_EQ((exStyle & WS_EX_TOPMOST) != 0, c.topmost);
    std::vector<Box> rest;
    ASSERT_TRUE(harness::PressButton(*box, IDOK));
    EXPECT_EQ(run.WaitForExitRecordingBoxes(kPatience, &rest), std::optional<DWORD>(1));
    EXPECT_TRUE(::IsWindowEnabled(editor.get()));
  }
}

// On a window station nobody sees, no box is shown, since none could be
// answered: the run goes on as if OK had been pressed and ends at once, its
// exit code telling the failure as before.
TEST(RunSequenceWin32, UnseenBoxesDoNotHoldTheRun) {
  harness::HiddenStation station;
  ASSERT_TRUE(station.IsValid());
  TempFolder folder;  // holds no INI file
  const std::u16string program = folder.CopyProgram();
  for (const std::u16string arguments :
       {u"-section=nosuch", u"-debug=maybe -section=nosuch", u"", u"-debug=TRUE -section=nosuch"}) {
    SCOPED_TRACE(harness::Utf8(arguments));
    ChildProcess run;
    ASSERT_TRUE(run.Start(program, arguments, station.path()));
    EXPECT_EQ(run.WaitForExit(kPatience), std::optional<DWORD>(1));
  }
}

}  // namespace
}  // namespace tolvaren
