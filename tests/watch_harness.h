// Helpers for end-to-end tests of whole watches under Windows (or Wine): a
// registry key of the test's own and the watch window of a section.
#pragma once

#include <string>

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
// How many watch windows of the section exist now, of any process.
int CountWatchWindows(const std::u16string& section);

// Ends a process by its id; false when it could not be opened or ended.
bool EndProcess(DWORD processId);

}  // namespace tolvaren::harness
