// Helpers for tests that run the real program under Windows (or Wine): a
// folder of its own for each test, the program started with an exact command
// line, and its message boxes found, read and answered from outside.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace tolvaren::harness {

// The folder that holds the running test program and tolvaren.exe.
std::u16string ExecutableFolder();
std::u16string ProgramPath();

// A fresh folder under the temporary folder, removed with all it holds.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::u16string& path() const { return path_; }
  std::u16string File(const std::u16string& name) const { return path_ + u"\\" + name; }
  bool Write(const std::u16string& name, const std::string& bytes) const;
  // A copy of tolvaren.exe named `name`, so that each test has its own.
  std::u16string CopyProgram(const std::u16string& name = u"tolvaren.exe") const;
  // A copy of the tests' recorder program named `name`.
  std::u16string CopyRecorder(const std::u16string& name) const;

 private:
  std::u16string path_;
};

// A name unique to this test process, for sections and registry keys.
std::u16string UniqueName(const std::u16string& stem);

std::string Utf8(const std::u16string& text);
std::u16string Utf16(const std::string& utf8);

struct Box {
  HWND dialog = nullptr;
  std::u16string caption;
  std::u16string text;
  bool hasOk = false;
  bool hasCancel = false;
};

// A program started with CreateProcessW and the command line given exactly.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // ends a program still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // `arguments` follows the quoted program path after one blank. `desktop`
  // ("station\\desktop") is where it runs; empty for the caller's. It runs in
  // `currentFolder`, or in the caller's when that is empty.
  bool Start(const std::u16string& program, const std::u16string& arguments,
             const std::u16string& desktop = u"", const std::u16string& currentFolder = u"");
  DWORD id() const { return id_; }
  DWORD mainThreadId() const { return mainThreadId_; }
  // The exit code, or nothing when the program is still running then.
  std::optional<DWORD> WaitForExit(DWORD milliseconds);
  // The next message box the program shows, waiting at most `milliseconds`.
  std::optional<Box> WaitForBox(DWORD milliseconds);
  // Waits for the end while answering nothing: every box seen is recorded
  // (and closed, so that the run can go on and the test can report it).
  std::optional<DWORD> WaitForExitRecordingBoxes(DWORD milliseconds, std::vector<Box>* boxes);

 private:
  native::ScopedHandle process_;
  DWORD id_ = 0;
  DWORD mainThreadId_ = 0;
};

// A run of a program to its end, pressing OK (or Cancel) on every box.
struct RunOutcome {
  std::optional<DWORD> exitCode;  // nothing when it did not end in time
  std::vector<Box> boxes;         // in the order they came
  std::vector<std::u16string> Texts() const;
};
RunOutcome RunToEnd(const std::u16string& program, const std::u16string& arguments,
                    DWORD milliseconds = 30000);

// The boxes (dialogs of class #32770) that process `processId` shows now.
std::vector<Box> BoxesOf(DWORD processId);
// Presses a button of a box (IDOK, IDCANCEL, ...); false when it has none.
bool PressButton(const Box& box, int id);

// The tests' recorder program (tests/recorder_win32.cpp), beside the tests.
std::u16string RecorderPath();
// The whole content of a file once it exists, waiting at most `milliseconds`.
std::optional<std::string> WaitForFile(const std::u16string& path, DWORD milliseconds);

// A window station of the test's own that is not visible, as a service's is,
// with one desktop: no box shown there can ever be seen or answered.
class HiddenStation {
 public:
  HiddenStation();
  ~HiddenStation();
  HiddenStation(const HiddenStation&) = delete;
  HiddenStation& operator=(const HiddenStation&) = delete;

  bool IsValid() const { return station_ != nullptr && desktop_ != nullptr; }
  HWINSTA station() const { return station_; }
  HDESK desktop() const { return desktop_; }
  // "station\\desktop", as a program is started on it.
  const std::u16string& path() const { return path_; }

 private:
  HWINSTA station_ = nullptr;
  HDESK desktop_ = nullptr;
  std::u16string path_;
};

// Held while a test uses the clipboard, which all tests under one Wine
// prefix (or one Windows session) share.
class ClipboardLock {
 public:
  ClipboardLock();
  ~ClipboardLock();
  ClipboardLock(const ClipboardLock&) = delete;
  ClipboardLock& operator=(const ClipboardLock&) = delete;

 private:
  HANDLE mutex_;
};

}  // namespace tolvaren::harness
