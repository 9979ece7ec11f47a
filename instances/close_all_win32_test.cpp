// CLOSEALL ends every watch of the machine, so this test runs in a Wine
// prefix (or a Windows session) of its own, where no other test's watch runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/watch_harness.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

using harness::ChildProcess;

// Starts real watch processes from a program copy in a temporary folder, waits for their windows,
// then starts another run with CLOSEALL and checks how they all end. The tests cover sections of
// unusual names, a watch killed beforehand and a foreign window that does not answer. The closing
// run is expected to exit with 1 and a closed watch with 0. Waits take kPatience as their limit in
// milliseconds. Two tests count the remaining windows of the whole session, so a watch from
// elsewhere would make them fail.
constexpr DWORD kPatience = 30000;

TEST(CloseAllWin32, EndsEveryWatchWhateverItsSection) {
  harness::TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  harness::ScratchKey key(u"all");
  const std::u16string sections[] = {u"a", u"Net", u"with blank", u"[]"};
  std::u16string ini;
  for (const std::u16string& section : sections) {
    // The watches share one trigger value, and a fired trigger would make the recorder write
    // ran.txt, which the end of the test looks for.
    ini += u"[" + section + u"]\r\ncheckType=change\r\ntriggerKeyName=" + key.ValuePath(u"T") +
           u"\r\ntriggerKeyState=exists\r\nexec=" + harness::RecorderPath() + u"|out=" +
           folder.File(u"ran.txt") + u"\r\n";
  }
  ASSERT_TRUE(folder.Write(u"tolvaren.ini", harness::Utf8(ini)));
  ChildProcess watches[4];
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(watches[i].Start(program, u"-section=" + sections[i]));
    // Waiting for the window matters: a watch that has none yet could be missed by the closing
    // run.
    ASSERT_NE(harness::WaitForWatchWindow(sections[i], kPatience), nullptr);
  }

  ChildProcess closeAll;
  ASSERT_TRUE(closeAll.Start(program, u"-execmode=CLOSEALL -debug=TRUE"));
  const std::optional<harness::Box> box = closeAll.WaitForBox(kPatience);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, u"起動中の全インスタンスを終了する");
  EXPECT_EQ(box->caption, u"Tolvaren []");
  // The closing run is waiting in its message box, so it cannot finish until OK is pressed.
  ASSERT_TRUE(harness::PressButton(*box, IDOK));
  EXPECT_EQ(closeAll.WaitForExit(kPatience), std::optional<DWORD>(1));
  for (ChildProcess& watch : watches)
    EXPECT_EQ(watch.WaitForExit(kPatience), std::optional<DWORD>(0));
  // The file must not exist: closing a watch must not run its command.
  EXPECT_EQ(::GetFileAttributesW(native::Wide(folder.File(u"ran.txt"))), INVALID_FILE_ATTRIBUTES);
}

BOOL CALLBACK CountWatchWindow(HWND window, LPARAM parameter) {
  wchar_t name[16] = {};
  ::GetClassNameW(window, name, 16);
  // A longer class name is cut to 15 characters and a failed call leaves the name empty; neither
  // equals the eight letters compared here.
  if (std::wstring(name) == L"Tolvaren") ++*reinterpret_cast<int*>(parameter);
  // Returning TRUE keeps the enumeration going to the last window.
  return TRUE;
}

// The windows of class Tolvaren that exist now, of any process.
int WatchWindowCount() {
  int count = 0;
  ::EnumWindows(CountWatchWindow, reinterpret_cast<LPARAM>(&count));
  return count;
}

// A watch killed from outside takes its window with it; the watches that go
// on are still found and closed.
TEST(CloseAllWin32, WorksAfterAWatchWasKilled) {
  harness::TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  harness::ScratchKey key(u"killed");
  const std::u16string sections[] = {u"first", u"killed", u"third"};
  std::u16string ini;
  for (const std::u16string& section : sections) {
    ini += u"[" + section + u"]\r\ncheckType=change\r\npolling=1\r\ntriggerKeyName=" +
           key.ValuePath(u"T") + u"\r\ntriggerKeyState=exists\r\n";
  }
  ASSERT_TRUE(folder.Write(u"tolvaren.ini", harness::Utf8(ini)));
  ChildProcess watches[3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(watches[i].Start(program, u"-section=" + sections[i]));
    ASSERT_NE(harness::WaitForWatchWindow(sections[i], kPatience), nullptr);
  }
  {
    native::ScopedHandle process(
        ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, watches[1].id()));
    ASSERT_TRUE(process.IsValid());
    // The exit code 9 tells this end apart from the 0 of a watch that was closed.
    ASSERT_TRUE(::TerminateProcess(process.Get(), 9));
  }
  EXPECT_EQ(watches[1].WaitForExit(kPatience), std::optional<DWORD>(9));
  const ULONGLONG deadline = ::GetTickCount64() + kPatience;
  // The window may still be found for a moment after the process has ended, so it is polled until
  // it is gone or the deadline passes.
  while (harness::FindWatchWindow(u"killed") != nullptr && ::GetTickCount64() < deadline) {
    ::Sleep(10);
  }
  EXPECT_EQ(harness::FindWatchWindow(u"killed"), nullptr);
  // A wait of 0 returns at once, and an empty result means the process is still running. The kill
  // must not have touched the other two.
  EXPECT_FALSE(watches[0].WaitForExit(0));
  EXPECT_FALSE(watches[2].WaitForExit(0));

  ChildProcess closeAll;
  ASSERT_TRUE(closeAll.Start(program, u"-execmode=CLOSEALL"));
  EXPECT_EQ(closeAll.WaitForExit(kPatience), std::optional<DWORD>(1));
  EXPECT_EQ(watches[0].WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(watches[2].WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(WatchWindowCount(), 0);
}

// Any program may make a window of the watcher class; one that stops reading
// its messages costs the closing run a few seconds, and the real watches are
// still closed.
TEST(CloseAllWin32, AWindowThatDoesNotAnswerHoldsNoRun) {
  harness::TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  harness::ScratchKey key(u"hung");
  ASSERT_TRUE(folder.Write(u"tolvaren.ini",
                           harness::Utf8(u"[real]\r\ncheckType=change\r\ntriggerKeyName=" +
                                         key.ValuePath(u"T") + u"\r\ntriggerKeyState=exists\r\n")));
  ChildProcess hung;
  ASSERT_TRUE(hung.Start(folder.CopyRecorder(u"hung.exe"), u"hang=[hung]"));
  // The silent window must exist before the closing run starts, or the test would not meet it.
  ASSERT_NE(harness::WaitForWatchWindow(u"hung", kPatience), nullptr);
  ChildProcess watch;
  ASSERT_TRUE(watch.Start(program, u"-section=real"));
  ASSERT_NE(harness::WaitForWatchWindow(u"real", kPatience), nullptr);

  const ULONGLONG start = ::GetTickCount64();
  ChildProcess closeAll;
  ASSERT_TRUE(closeAll.Start(program, u"-execmode=CLOSEALL"));
  EXPECT_EQ(closeAll.WaitForExit(15000), std::optional<DWORD>(1));
  // The limit covers the process start as well as the closing, and 15 seconds is half of the usual
  // patience.
  EXPECT_LT(::GetTickCount64() - start, 15000u);
  EXPECT_EQ(watch.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(harness::FindWatchWindow(u"real"), nullptr);
  // The silent program does not end by request, so the test ends it itself; only then can the
  // window count reach 0.
  EXPECT_TRUE(harness::EndProcess(hung.id()));
  EXPECT_EQ(WatchWindowCount(), 0);
}

}  // namespace
}  // namespace tolvaren
