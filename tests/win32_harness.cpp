/*
 * Drives a real program from outside: it starts the program, polls its message boxes, answers them
 * and collects the exit code. BoxesOf lists the dialogs of one process, and the waiting methods of
 * ChildProcess call it again and again until a visible box, the program's end or the deadline
 * comes. RunToEnd joins start, answers and exit in one call. Folder, hidden station and clipboard
 * mutex are taken by constructors and given back by destructors. WaitForBox needs a successful
 * Start before it, since it waits on the process handle.
 */
#include "tests/win32_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace tolvaren::harness {
namespace {

using native::FromWide;
using native::Wide;

std::u16string WindowText(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  // One place more than the reported length, for the terminating null. The count really copied
  // decides the result, so a text that shrinks between the two calls leaves no stray nulls.
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(window, buffer.data(), length + 1);
  return FromWide(buffer.data(), static_cast<std::size_t>(copied > 0 ? copied : 0));
}

std::u16string ClassName(HWND window) {
  // Windows allows class names of 256 characters at most; the last place is for the null.
  wchar_t buffer[257] = {};
  const int copied = ::GetClassNameW(window, buffer, 257);
  return FromWide(buffer, static_cast<std::size_t>(copied > 0 ? copied : 0));
}

// The static control with ID 0xFFFF holds a message box's text.
constexpr int kBoxTextId = 0xFFFF;

Box ReadBox(HWND dialog) {
  Box box;
  box.dialog = dialog;
  box.caption = WindowText(dialog);
  if (HWND text = ::GetDlgItem(dialog, kBoxTextId)) box.text = WindowText(text);
  box.hasOk = ::GetDlgItem(dialog, IDOK) != nullptr;
  box.hasCancel = ::GetDlgItem(dialog, IDCANCEL) != nullptr;
  return box;
}

struct BoxSearch {
  DWORD processId;
  std::vector<HWND> dialogs;
};

// Always returns TRUE, since FALSE would end EnumWindows early. Dialogs not yet visible are
// collected too, so callers that need a finished box check visibility themselves.
BOOL CALLBACK CollectBoxes(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<BoxSearch*>(parameter);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner == search->processId && ClassName(window) == u"#32770") {
    search->dialogs.push_back(window);
  }
  return TRUE;
}

// Works depth first, because RemoveDirectoryW removes only an empty folder. Files lose their
// read-only attribute first, as DeleteFileW refuses such files.
void RemoveTree(const std::u16string& path) {
  WIN32_FIND_DATAW found;
  const std::u16string pattern = path + u"\\*";
  HANDLE search = ::FindFirstFileW(Wide(pattern), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::u16string name = FromWide(found.cFileName);
      // Following these two entries would recurse into the same folder without end, or climb into
      // its parent.
      if (name == u"." || name == u"..") continue;
      const std::u16string child = path + u"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        ::SetFileAttributesW(Wide(child), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(Wide(child));
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(Wide(path));
}

}  // namespace

std::u16string ExecutableFolder() {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::u16string path = FromWide(buffer, length);
  return path.substr(0, path.rfind(u'\\'));
}

std::u16string ProgramPath() { return ExecutableFolder() + u"\\tolvaren.exe"; }

// The process id keeps test programs running side by side apart, and the counter, shared by all
// stems, keeps calls within one apart: "station" as the first call in process 1234 gives
// "station-1234-0".
std::u16string UniqueName(const std::u16string& stem) {
  static std::atomic<unsigned> counter{0};
  return stem + u"-" + Utf16(std::to_string(::GetCurrentProcessId())) + u"-" +
         Utf16(std::to_string(counter++));
}

TempFolder::TempFolder() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  std::u16string base = FromWide(temp);
  // GetTempPathW ends its path with a backslash; without this the joined path would have two.
  if (!base.empty() && base.back() == u'\\') base.pop_back();
  path_ = base + u"\\" + UniqueName(u"tolvaren-test");
  ::CreateDirectoryW(Wide(path_), nullptr);
}

TempFolder::~TempFolder() { RemoveTree(path_); }

// Replaces a file of that name. A short write counts as a failure, so true means that the file has
// all the bytes.
bool TempFolder::Write(const std::u16string& name, const std::string& bytes) const {
  native::ScopedHandle file(::CreateFileW(Wide(File(name)), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return false;
  DWORD written = 0;
  return ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
         written == bytes.size();
}

std::u16string TempFolder::CopyProgram(const std::u16string& name) const {
  const std::u16string target = File(name);
  ::CopyFileW(Wide(ProgramPath()), Wide(target), FALSE);
  return target;
}

std::u16string TempFolder::CopyRecorder(const std::u16string& name) const {
  const std::u16string target = File(name);
  ::CopyFileW(Wide(RecorderPath()), Wide(target), FALSE);
  return target;
}

std::string Utf8(const std::u16string& text) {
  // WideCharToMultiByte fails on a length of 0, so empty text is answered here. Below, the first
  // call measures and the second converts; with explicit lengths no terminating null is counted.
  if (text.empty()) return std::string();
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, Wide(text), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, Wide(text), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

std::u16string Utf16(const std::string& utf8) {
  if (utf8.empty()) return std::u16string();
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::u16string out(static_cast<std::size_t>(size), u'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                        reinterpret_cast<wchar_t*>(out.data()), size);
  return out;
}

ChildProcess::~ChildProcess() {
  // A wait of 0 ms only asks whether the program still runs. The wait after TerminateProcess
  // matters because that call returns before the process is gone, and a running program's file
  // cannot be deleted. Declare a TempFolder before the ChildProcess that runs from it, so that the
  // folder is destroyed last.
  if (process_.IsValid() && ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
    ::TerminateProcess(process_.Get(), 255);
    ::WaitForSingleObject(process_.Get(), 5000);
  }
}

bool ChildProcess::Start(const std::u16string& program, const std::u16string& arguments,
                         const std::u16string& desktop, const std::u16string& currentFolder) {
  std::u16string commandLine = u"\"" + program + u"\" " + arguments;
  // CreateProcessW may write into its command line, so it gets a buffer of its own rather than the
  // string.
  std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
  writable.push_back(L'\0');
  std::vector<wchar_t> desktopName(desktop.begin(), desktop.end());
  desktopName.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (!desktop.empty()) startup.lpDesktop = desktopName.data();
  PROCESS_INFORMATION info{};
  // Wine now and then fails a start for a moment while many processes start
  // and end (seen under a full parallel test run): that is no finding.
  bool started = false;
  // Five tries with a pause of 100 ms after each failure: a start that keeps failing costs about
  // half a second.
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    started = ::CreateProcessW(Wide(program), writable.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               currentFolder.empty() ? nullptr : Wide(currentFolder), &startup,
                               &info) != FALSE;
    if (!started) ::Sleep(100);
  }
  if (!started) return false;
  ::CloseHandle(info.hThread);
  // While this handle is open, Windows gives the id to no other process, so BoxesOf(id_) cannot
  // pick up a stranger's boxes.
  process_.Reset(info.hProcess);
  id_ = info.dwProcessId;
  mainThreadId_ = info.dwThreadId;
  return true;
}

// Nothing comes back both for a program still running and for one never started. With 0 ms it is a
// mere poll.
std::optional<DWORD> ChildProcess::WaitForExit(DWORD milliseconds) {
  if (!process_.IsValid() || ::WaitForSingleObject(process_.Get(), milliseconds) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process_.Get(), &code);
  return code;
}

std::vector<Box> BoxesOf(DWORD processId) {
  BoxSearch search{processId, {}};
  ::EnumWindows(CollectBoxes, reinterpret_cast<LPARAM>(&search));
  std::vector<Box> boxes;
  for (HWND dialog : search.dialogs) boxes.push_back(ReadBox(dialog));
  return boxes;
}

std::optional<Box> ChildProcess::WaitForBox(DWORD milliseconds) {
  const ULONGLONG deadline = ::GetTickCount64() + milliseconds;
  do {
    // A box is shown once its controls are filled in; one not yet visible is
    // still being built.
    for (const Box& box : BoxesOf(id_)) {
      // Read again, because the copy in the list may have been taken before the box was complete.
      if (::IsWindowVisible(box.dialog)) return ReadBox(box.dialog);
    }
    // Serves as the pause between two looks and also ends the wait early when the program is gone.
    if (::WaitForSingleObject(process_.Get(), 10) == WAIT_OBJECT_0) return std::nullopt;
  } while (::GetTickCount64() < deadline);
  return std::nullopt;
}

std::optional<DWORD> ChildProcess::WaitForExitRecordingBoxes(DWORD milliseconds,
                                                             std::vector<Box>* boxes) {
  const ULONGLONG deadline = ::GetTickCount64() + milliseconds;
  // The button press is only posted, so an answered box can still be there at the next look; its
  // handle here keeps it from being recorded and pressed twice.
  std::vector<HWND> seen;
  do {
    for (const Box& box : BoxesOf(id_)) {
      if (!::IsWindowVisible(box.dialog)) continue;
      if (std::find(seen.begin(), seen.end(), box.dialog) != seen.end()) continue;
      seen.push_back(box.dialog);
      boxes->push_back(box);
      PressButton(box, box.hasOk ? IDOK : IDCANCEL);
    }
    // Boxes recorded before a timeout stay in the caller's list.
    if (auto code = WaitForExit(10)) return code;
  } while (::GetTickCount64() < deadline);
  return std::nullopt;
}

HiddenStation::HiddenStation() {
  const std::u16string name = UniqueName(u"station");
  station_ = ::CreateWindowStationW(Wide(name), 0, WINSTA_ALL_ACCESS, nullptr);
  if (station_ == nullptr) return;
  // A desktop is made on the caller's window station.
  HWINSTA own = ::GetProcessWindowStation();
  // The switch holds for the whole process, so the test's own station is put back as soon as the
  // desktop is made. If the switch fails, desktop_ stays null and IsValid() is false.
  if (!::SetProcessWindowStation(station_)) return;
  desktop_ = ::CreateDesktopW(L"hidden", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  ::SetProcessWindowStation(own);
  path_ = name + u"\\hidden";
}

HiddenStation::~HiddenStation() {
  if (desktop_ != nullptr) ::CloseDesktop(desktop_);
  if (station_ != nullptr) ::CloseWindowStation(station_);
}

std::vector<std::u16string> RunOutcome::Texts() const {
  std::vector<std::u16string> texts;
  for (const Box& box : boxes) texts.push_back(box.text);
  return texts;
}

RunOutcome RunToEnd(const std::u16string& program, const std::u16string& arguments,
                    DWORD milliseconds) {
  RunOutcome run;
  ChildProcess child;
  if (!child.Start(program, arguments)) {
    // Marks the test as failed but lets it go on; the caller gets an outcome without exit code or
    // boxes.
    ADD_FAILURE() << "the program did not start";
    return run;
  }
  // After a timeout exitCode stays empty, and the destructor of child ends the program on return.
  run.exitCode = child.WaitForExitRecordingBoxes(milliseconds, &run.boxes);
  return run;
}

bool PressButton(const Box& box, int id) {
  HWND button = ::GetDlgItem(box.dialog, id);
  if (button == nullptr) return false;
  // Sends the dialog what a real click would. Posting does not wait for the other process, so true
  // means queued, not that the box has closed.
  return ::PostMessageW(box.dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(button)) != FALSE;
}

std::u16string RecorderPath() { return ExecutableFolder() + u"\\tolvaren_recorder.exe"; }

std::optional<std::string> WaitForFile(const std::u16string& path, DWORD milliseconds) {
  const ULONGLONG deadline = ::GetTickCount64() + milliseconds;
  // Tries at least once, even with 0 ms. Any failure to open is retried, not only a missing file,
  // and an empty file gives an empty string rather than nothing.
  for (;;) {
    // Full sharing: a recorder may replace the record while it is read.
    native::ScopedHandle file(::CreateFileW(
        Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.IsValid()) {
      std::string bytes;
      char chunk[4096];
      DWORD read = 0;
      while (::ReadFile(file.Get(), chunk, sizeof(chunk), &read, nullptr) && read > 0) {
        bytes.append(chunk, read);
      }
      return bytes;
    }
    if (::GetTickCount64() >= deadline) return std::nullopt;
    ::Sleep(10);
  }
}

ClipboardLock::ClipboardLock()
    : mutex_(::CreateMutexW(nullptr, FALSE, L"Local\\TolvarenTestClipboard")) {
  // If a test process dies while holding the mutex, Windows ends this wait with the mutex
  // abandoned but owned by the waiter, so later tests are not blocked. The owner is a thread:
  // destroy the lock on the thread that made it.
  if (mutex_ != nullptr) ::WaitForSingleObject(mutex_, INFINITE);
}

ClipboardLock::~ClipboardLock() {
  if (mutex_ == nullptr) return;
  ::ReleaseMutex(mutex_);
  ::CloseHandle(mutex_);
}

}  // namespace tolvaren::harness
