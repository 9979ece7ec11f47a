/*
 * Gives tests a scratch registry key, lookups of top-level windows of class Tolvaren by their
 * exact title, and a window of class Shell_TrayWnd that records the WM_COPYDATA messages sent to
 * it. That window lives on a thread of its own, which appends to a list that test threads read
 * under a reader/writer lock. The functions that wait look every 5 ms until a deadline and report
 * a time-out by what they return, so the calling test decides what it means.
 */
#include "tests/watch_harness.h"

#include <vector>

#include "tests/win32_harness.h"

namespace tolvaren::harness {
namespace {

using native::FromWide;
using native::Wide;

// Each scratch key is a subkey of this one; the destructor deletes the subkey alone, so this
// parent stays.
constexpr char16_t kScratchRoot[] = u"Software\\TolvarenTest\\";

struct WindowSearch {
  std::u16string title;
  HWND found = nullptr;
  int count = 0;
  bool all = false;  // count every match instead of stopping at the first
};

// Returning FALSE ends EnumWindows, so a plain search keeps the first match; with `all` set,
// `found` ends as the last one.
BOOL CALLBACK FindExact(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  wchar_t className[257] = {};
  ::GetClassNameW(window, className, 257);
  if (FromWide(className) != u"Tolvaren") return TRUE;
  const int length = ::GetWindowTextLengthW(window);
  // One place is for the NUL and one is spare: if "[a]" becomes "[a]b" between the two calls, four
  // characters are read and the title does not pass for "[a]".
  std::vector<wchar_t> title(static_cast<std::size_t>(length) + 2, L'\0');
  ::GetWindowTextW(window, title.data(), length + 2);
  if (FromWide(title.data()) != search->title) return TRUE;
  search->found = window;
  ++search->count;
  return search->all ? TRUE : FALSE;
}

}  // namespace

ScratchKey::ScratchKey(const std::u16string& stem) : subKey_(kScratchRoot + UniqueName(stem)) {
  ::RegCreateKeyExW(HKEY_CURRENT_USER, Wide(subKey_), 0, nullptr, 0,
                    KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key_, nullptr);
}

ScratchKey::~ScratchKey() {
  // Closed first, so that the key is not still held open here when its tree, values and subkeys
  // included, is deleted.
  if (key_ != nullptr) ::RegCloseKey(key_);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(subKey_));
}

std::u16string ScratchKey::ValuePath(const std::u16string& valueName) const {
  return u"HKEY_CURRENT_USER\\" + subKey_ + u"\\" + valueName;
}

bool ScratchKey::SetDword(const std::u16string& valueName, DWORD value) const {
  return ::RegSetValueExW(key_, Wide(valueName), 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&value), sizeof(value)) == ERROR_SUCCESS;
}

bool ScratchKey::SetString(const std::u16string& valueName, const std::u16string& value) const {
  // The size is in bytes and counts the NUL: "ab" is stored as (2 + 1) * 2 = 6 bytes.
  return ::RegSetValueExW(
             key_, Wide(valueName), 0, REG_SZ, reinterpret_cast<const BYTE*>(Wide(value)),
             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool ScratchKey::SetBytes(const std::u16string& valueName, DWORD type,
                          const std::string& bytes) const {
  // RegSetValueExW stores a string type's data one NUL longer when a NUL
  // follows the data in memory (Windows does so too), so none follows here.
  const std::string padded = bytes + "\xFF\xFF\xFF\xFF";
  // The size given is that of `bytes`, so the padding lies behind the data in memory but is not
  // stored: three bytes in, three bytes in the registry.
  return ::RegSetValueExW(key_, Wide(valueName), 0, type,
                          reinterpret_cast<const BYTE*>(padded.data()),
                          static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool ScratchKey::Delete(const std::u16string& valueName) const {
  return ::RegDeleteValueW(key_, Wide(valueName)) == ERROR_SUCCESS;
}

// Section "copy" looks for "[copy]" and does not match "[copy2]"; case counts too, unlike with
// FindWindowW.
HWND FindWatchWindow(const std::u16string& section) {
  WindowSearch search{u"[" + section + u"]"};
  ::EnumWindows(FindExact, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

int CountWatchWindows(const std::u16string& section) {
  WindowSearch search{u"[" + section + u"]"};
  search.all = true;
  ::EnumWindows(FindExact, reinterpret_cast<LPARAM>(&search));
  return search.count;
}

bool EndProcess(DWORD processId) {
  native::ScopedHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId));
  // TerminateProcess returns before the process is gone, so true is given only once the process
  // has ended, within ten seconds.
  return process.IsValid() && ::TerminateProcess(process.Get(), 9) &&
         ::WaitForSingleObject(process.Get(), 10000) == WAIT_OBJECT_0;
}

TaskbarStandIn::TaskbarStandIn() : ready_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  thread_.Reset(::CreateThread(nullptr, 0, Thread, this, 0, nullptr));
  // The thread sets the event after storing window_, even when creation failed, so this wait ends
  // either way and window_ is settled when the constructor returns.
  if (thread_.IsValid()) ::WaitForSingleObject(ready_.Get(), INFINITE);
}

TaskbarStandIn::~TaskbarStandIn() {
  // Only the thread that made a window can destroy it, hence a posted WM_CLOSE: default handling
  // destroys the window, WM_DESTROY posts the quit message and the loop ends. The wait that
  // follows keeps this object alive while the thread still uses it.
  if (window_ != nullptr) ::PostMessageW(window_, WM_CLOSE, 0, 0);
  if (thread_.IsValid()) ::WaitForSingleObject(thread_.Get(), INFINITE);
}

DWORD WINAPI TaskbarStandIn::Thread(LPVOID parameter) {
  auto* self = static_cast<TaskbarStandIn*>(parameter);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"Shell_TrayWnd";
  ::RegisterClassW(&windowClass);  // fails harmlessly for a second stand-in
  self->window_ = ::CreateWindowExW(0, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                    nullptr, windowClass.hInstance, self);
  ::SetEvent(self->ready_.Get());
  if (self->window_ == nullptr) return 1;
  // Every watch of every test sends here while it exists: always answer.
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  return 0;
}

LRESULT CALLBACK TaskbarStandIn::Procedure(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // `self`, passed to CreateWindowExW, is tied to the window here; messages that come earlier
    // find a null pointer and get default handling.
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TaskbarStandIn*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_DESTROY) ::PostQuitMessage(0);
  if (message != WM_COPYDATA || self == nullptr) {
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  // words[3] is the last value read, at bytes 12 to 15, so a payload under 16 bytes is refused.
  // The data is valid only during this message, so the values are copied out.
  if (copy->cbData < 4 * sizeof(DWORD)) return FALSE;
  const auto* words = static_cast<const DWORD*>(copy->lpData);
  Icon icon;
  icon.window = reinterpret_cast<HWND>(wParam);
  icon.message = static_cast<DWORD>(copy->dwData);
  icon.id = words[1];
  icon.callbackMessage = words[3];
  ::AcquireSRWLockExclusive(&self->lock_);
  // Entries are appended in order of arrival and not merged: the same message sent twice gives two
  // entries.
  self->icons_.push_back(icon);
  ::ReleaseSRWLockExclusive(&self->lock_);
  return TRUE;
}

// Returns a copy, so the caller can go through it without the lock while the window's thread adds
// more.
std::vector<TaskbarStandIn::Icon> TaskbarStandIn::IconsOf(HWND window) const {
  std::vector<Icon> icons;
  ::AcquireSRWLockShared(&lock_);
  for (const Icon& icon : icons_) {
    if (icon.window == window) icons.push_back(icon);
  }
  ::ReleaseSRWLockShared(&lock_);
  return icons;
}

bool TaskbarStandIn::WaitFor(HWND window, DWORD message, std::size_t count,
                             DWORD milliseconds) const {
  const ULONGLONG deadline = ::GetTickCount64() + milliseconds;
  for (;;) {
    std::size_t seen = 0;
    for (const Icon& icon : IconsOf(window)) seen += icon.message == message ? 1 : 0;
    if (seen >= count) return true;
    if (::GetTickCount64() >= deadline) return false;
    ::Sleep(5);
  }
}

// The whole log is searched each time, so a matching line already there satisfies the wait at
// once; a log that cannot be read yet counts as not started.
bool WaitForWaitStart(const std::u16string& logPath, DWORD milliseconds) {
  // After "[section] ", unlike "trigger(待機開始): ".
  const std::string line = Utf8(u"] 待機開始 ");
  const ULONGLONG deadline = ::GetTickCount64() + milliseconds;
  do {
    const std::optional<std::string> log = WaitForFile(logPath, 0);
    if (log && log->find(line) != std::string::npos) return true;
    ::Sleep(5);
  } while (::GetTickCount64() < deadline);
  return false;
}

HWND WaitForWatchWindow(const std::u16string& section, DWORD milliseconds) {
  const ULONGLONG deadline = ::GetTickCount64() + milliseconds;
  do {
    if (HWND window = FindWatchWindow(section)) return window;
    ::Sleep(5);
  } while (::GetTickCount64() < deadline);
  return nullptr;
}

}  // namespace tolvaren::harness
