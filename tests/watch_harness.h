// Helpers for end-to-end tests of whole watches under Windows (or Wine): a
// registry key of the test's own and the watch window of a section.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

namespace tolvaren::harness {

// A key under HKEY_CURRENT_USER\Software\TolvarenTest of this test alone,
// deleted with its values afterwards.
class ScratchKey {
 public:
  explicit ScratchKey(const std::u16string& stem);
  ~ScratchKey();
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;

  // Its path below HKEY_CURRENT_USER.
  const std::u16string& subKey() const { return subKey_; }
  // The path of a value as an INI file names it.
  std::u16string ValuePath(const std::u16string& valueName) const;
  bool SetDword(const std::u16string& valueName, DWORD value) const;
  bool SetString(const std::u16string& valueName, const std::u16string& value) const;
  // A value of any type with exactly these data bytes.
  bool SetBytes(const std::u16string& valueName, DWORD type, const std::string& bytes) const;
  bool Delete(const std::u16string& valueName) const;

 private:
  std::u16string subKey_;
  HKEY key_ = nullptr;
};

// The watch window of a section (class Tolvaren, title "[section]", exact),
// waiting for it at most `milliseconds`; null when it does not appear.
HWND WaitForWatchWindow(const std::u16string& section, DWORD milliseconds);
HWND FindWatchWindow(const std::u16string& section);
// Waits at most `milliseconds` until the log at `logPath` holds a watch's
// line "待機開始 ...": the watch has read its trigger at the start of its
// wait, so a change made from then on is one the wait must see.
bool WaitForWaitStart(const std::u16string& logPath, DWORD milliseconds);
// How many watch windows of the section exist now, of any process.
int CountWatchWindows(const std::u16string& section);

// A stand-in for the taskbar: a window of its class, Shell_TrayWnd, on a
// thread of its own, that records the notify icons reaching it. Wine's
// Shell_NotifyIconW sends each to the first window of that class as
// WM_COPYDATA: the NIM_ message as dwData, the icon's window as wParam, and a
// record of Wine's own that begins with the window (32 bits), the icon's id,
// its flags and its callback message.
class TaskbarStandIn {
 public:
  struct Icon {
    HWND window = nullptr;
    DWORD message = 0;  // NIM_ADD, NIM_DELETE, ...
    UINT id = 0;
    UINT callbackMessage = 0;
  };

  TaskbarStandIn();
  ~TaskbarStandIn();  // the taskbar goes away
  TaskbarStandIn(const TaskbarStandIn&) = delete;
  TaskbarStandIn& operator=(const TaskbarStandIn&) = delete;

  bool ok() const { return window_ != nullptr; }
  // What reached it for `window`'s icons, in order.
  std::vector<Icon> IconsOf(HWND window) const;
  // Waits at most `milliseconds` until `count` messages `message` for
  // `window`'s icons have arrived.
  bool WaitFor(HWND window, DWORD message, std::size_t count, DWORD milliseconds) const;

 private:
  static DWORD WINAPI Thread(LPVOID self);
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  mutable SRWLOCK lock_ = SRWLOCK_INIT;
  std::vector<Icon> icons_;
  native::ScopedHandle ready_;
  native::ScopedHandle thread_;
  HWND window_ = nullptr;
};

// Ends a process by its id; false when it could not be opened or ended.
bool EndProcess(DWORD processId);

}  // namespace tolvaren::harness
