// A platform for unit tests: a scriptable registry, files, windows and
// clipboard, and a record of every box, launch and message. It never sleeps
// and never starts threads or timers on its own.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace tolvaren {

class FakePlatform : public Platform {
 public:
  struct RegistryValue {
    std::uint32_t type = 0;
    std::string data;
  };
  struct ShownBox {
    WindowHandle owner{};
    std::u16string text;
    std::u16string caption;
    std::uint32_t style = 0;
  };
  // A window created through CreateWindowExW of a registered class gets its
  // class's procedure: it receives WM_CREATE, WM_DESTROY when WM_CLOSE reaches
  // DefWindowProcW, and sent messages, at once, as a window of the calling
  // thread does.
  struct FakeWindow {
    WindowHandle handle{};
    std::u16string className;
    std::u16string title;
    bool visible = false;
    WindowProc procedure = nullptr;
    void* userData = nullptr;  // the creation parameter
    // The process that made it: processId for windows made through
    // CreateWindowExW, 0 for added ones unless a test sets it.
    std::uint32_t processId = 0;
  };
  struct SentMessage {
    WindowHandle window{};
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
  };
  struct StartedThread {
    Handle handle{};
    ThreadRoutine routine = nullptr;
    void* parameter = nullptr;
  };
  struct Timer {
    std::uint32_t id = 0;
    std::uint32_t delay = 0;
    std::uint32_t resolution = 0;
    TimerCallback callback = nullptr;
    void* user = nullptr;
    std::uint32_t flags = 0;
    bool killed = false;
    // What the timer's thread does when it fires.
    void Fire() const { callback(id, user); }
  };

  FakePlatform();
  ~FakePlatform() override;
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // Scripting.
  void SetRegistryValue(RegistryRoot root, const std::u16string& subKey,
                        const std::u16string& valueName, std::uint32_t type, std::string data);
  void AddRegistryKey(RegistryRoot root, const std::u16string& subKey);
  void RemoveRegistryValue(RegistryRoot root, const std::u16string& subKey,
                           const std::u16string& valueName);
  // Removes the key and every key below it. Handles open on them stay open
  // and answer as a deleted key's do.
  void RemoveRegistryKey(RegistryRoot root, const std::u16string& subKey);
  // The key's security lets it be read but not watched: opening it for
  // notification answers access denied (5), as a DACL without KEY_NOTIFY does.
  void RefuseNotify(RegistryRoot root, const std::u16string& subKey);
  // Among `handles`, the lowest that is a set event, which an auto-reset
  // event then no longer is: kWaitObject0 plus its index; kWaitTimeout when
  // none is set.
  std::uint32_t TakeSetEvent(const Handle* handles, std::uint32_t count);
  void SetFile(const std::u16string& path, std::string bytes);
  // The bytes of a file; empty when there is none.
  std::string FileContents(const std::u16string& path) const;
  bool HasFile(const std::u16string& path) const;
  void SetFolder(const std::u16string& path);
  WindowHandle AddWindow(const std::u16string& className, const std::u16string& title);
  void RemoveWindow(WindowHandle window);
  const FakeWindow* FindFakeWindow(WindowHandle window) const;
  // Hands each posted message not yet delivered to its window's procedure,
  // as the window's message loop would.
  void DeliverPosted();

  // Public state a test sets or reads.
  std::u16string moduleFileName = u"C:\\Programs\\Tolvaren\\tolvaren.exe";
  bool windowStationVisible = true;
  std::deque<std::int32_t> boxAnswers;  // scripted MessageBoxW results; IDOK when empty
  std::vector<ShownBox> boxes;
  std::vector<std::string> calls;  // operation names in call order
  std::vector<WindowClass> registeredClasses;
  bool failRegisterClass = false;
  bool failCreateWindow = false;  // CreateWindowExW gives no window
  std::vector<FakeWindow> windows;
  std::vector<SentMessage> sentMessages;
  // Posted messages are recorded, never delivered: a test hands them to the
  // window when it chooses (DeliverPosted). Posting to a window that does not
  // exist fails.
  std::vector<SentMessage> postedMessages;
  // Registered message names, numbered from 0xC000 in order of registration.
  std::vector<std::u16string> registeredMessages;
  // ChangeWindowMessageFilterEx calls: window, message and action.
  struct MessageFilter {
    WindowHandle window{};
    std::uint32_t message = 0;
    std::uint32_t action = 0;
  };
  std::vector<MessageFilter> messageFilters;
  bool inSendMessage = false;  // what InSendMessage answers
  // Answers SendMessageW instead of the window's procedure; unset: the
  // procedure, or 0 for a window without one.
  std::function<std::intptr_t(FakePlatform& platform, const SentMessage& message)> sendHandler;
  std::vector<ShellExecuteInfo> launches;
  bool launchSucceeds = true;
  std::uint32_t launchError = 2;
  std::deque<bool> launchResults;     // scripted per launch; launchSucceeds when empty
  bool launchGivesNoProcess = false;  // as the desktop shell does for a shell link
  // The ids of the processes launches gave, by handle, numbered from 6001.
  std::map<Handle, std::uint32_t> processIds;
  std::uint32_t processExitCode = 0;  // what GetExitCodeProcess gives
  bool failExitCode = false;
  std::map<std::u16string, std::u16string> shortcutTargets;
  // The desktop shell links ReadShellLink reads, by path.
  std::map<std::u16string, ShellLinkData> shellLinks;
  bool clipboardOpenFails = false;
  std::optional<std::u16string> clipboardText;
  int clipboardOpens = 0;
  int clipboardCloses = 0;
  std::vector<StartedThread> threads;
  bool failCreateThread = false;
  // Called when a thread is started (the fake never runs it).
  std::function<void(ThreadRoutine routine, void* parameter)> threadHandler;
  std::uint32_t lastError = 0;
  std::deque<std::uint32_t> waitResults;  // scripted WaitForSingleObject results
  // Answers WaitForSingleObject instead of waitResults when set.
  std::function<std::uint32_t(Handle handle, std::uint32_t milliseconds)> waitHandler;
  std::vector<std::pair<Handle, std::uint32_t>> waits;
  std::vector<Handle> closedHandles;
  std::vector<std::uint32_t> sleeps;
  std::vector<Timer> timers;
  std::vector<std::pair<std::uint32_t, NotifyIconData>> notifyIcons;
  std::deque<Message> messageQueue;  // GetMessageW takes from here; WM_QUIT when empty
  int keyOpens = 0;                  // by either open
  int keyCloses = 0;
  // Registry change notification, which the device lacks: off unless a test
  // turns it on. Changes made through the scripting calls above set the
  // events of the notifications they meet, and so does closing a key, as on
  // desktop Windows; a key's own deletion sets nothing (as under Wine), only
  // its parent's subkey notification.
  bool registryNotifications = false;
  struct ArmedNotification {
    KeyHandle key{};
    RegistryRoot root = RegistryRoot::kNone;
    std::u16string subKey;
    std::uint32_t filter = 0;
    Handle event{};
  };
  std::vector<ArmedNotification> armedNotifications;  // pending, in order of arming
  // Called as each notification is armed (after it is).
  std::function<void(const ArmedNotification& armed)> armHandler;
  int notificationsArmed = 0;
  // Milliseconds GetTickCount answers; a wait that times out adds its time.
  std::uint32_t tickCount = 0;
  // Answers WaitForMultipleObjects when set. Else a set event among the
  // handles ends the wait (TakeSetEvent), then waitResults, then the first
  // handle (kWaitObject0), as WaitForSingleObject does.
  std::function<std::uint32_t(const Handle* handles, std::uint32_t count,
                              std::uint32_t milliseconds)>
      multiWaitHandler;
  std::vector<std::pair<std::vector<Handle>, std::uint32_t>> multiWaits;
  int comInitializations = 0;
  // The environment's variables by name (names match in any letter case);
  // empty, as on the device, unless a test sets some.
  std::map<std::u16string, std::u16string> environment;

  // Appending. Files opened for appending write into the files above; these
  // paths cannot be opened so (a folder, a file nobody may write).
  std::set<std::u16string> unwritablePaths;
  // This many opens of the path fail as if another writer had it open
  // (GetLastError kErrorSharingViolation).
  std::map<std::u16string, int> busyOpens;
  // Renames from these paths fail (a folder named .old, a file held open).
  std::set<std::u16string> unrenamablePaths;
  bool failWrites = false;
  int fileWrites = 0;
  LocalTime localTime{2026, 12, 24, 5, 1, 2, 123, 540};
  std::uint32_t processId = 4711;
  // When each process was created, by id; OpenProcess opens only these.
  std::map<std::uint32_t, std::uint64_t> processCreationTimes;
  std::map<Handle, std::uint32_t> openedProcesses;  // by handle
  // The system texts FormatMessageW gives; none for other codes.
  std::map<std::uint32_t, std::u16string> errorTexts;

  // Between runs. Mutexes and events are taken through WaitForSingleObject
  // like any handle (waitResults, waitHandler).
  std::vector<std::pair<Handle, std::u16string>> mutexes;  // created, with their names
  bool failCreateMutex = false;
  std::vector<Handle> releasedMutexes;
  std::vector<Handle> events;  // created
  std::set<Handle> manualResetEvents;
  bool failCreateEvent = false;
  std::vector<Handle> setEvents;  // every SetEvent call
  std::set<Handle> eventsSet;     // the events set now
  // Sends to these windows time out (SendMessageTimeoutW, which records its
  // messages in sentMessages as SendMessageW does); every send is recorded
  // with its flags and time limit.
  std::vector<WindowHandle> hungWindows;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sendLimits;

  // Platform.
  std::u16string GetModuleFileNameW(InstanceHandle instance) override;
  bool SHInitExtraControls() override;
  bool CoInitializeEx() override;
  long RegOpenKeyExW(RegistryRoot root, const std::u16string& subKey, KeyHandle* key) override;
  long RegQueryValueExW(KeyHandle key, const std::u16string& valueName, std::uint32_t* type,
                        std::uint8_t* data, std::uint32_t* size) override;
  long RegCloseKey(KeyHandle key) override;
  bool SupportsRegistryNotification() override;
  long RegOpenKeyForNotifyW(RegistryRoot root, const std::u16string& subKey,
                            KeyHandle* key) override;
  long RegNotifyChangeKeyValue(KeyHandle key, std::uint32_t filter, Handle event) override;
  std::uint16_t RegisterClassW(const WindowClass& windowClass) override;
  WindowHandle CreateWindowExW(std::uint32_t exStyle, const std::u16string& className,
                               const std::u16string& title, std::uint32_t style, std::int32_t x,
                               std::int32_t y, std::int32_t width, std::int32_t height,
                               WindowHandle parent, InstanceHandle instance,
                               void* creationParameter) override;
  void* WindowUserData(WindowHandle window) override;
  bool ShowWindow(WindowHandle window, std::int32_t command) override;
  bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, std::int32_t x, std::int32_t y,
                    std::int32_t width, std::int32_t height, std::uint32_t flags) override;
  std::intptr_t DefWindowProcW(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam) override;
  void PostQuitMessage(std::int32_t exitCode) override;
  std::int32_t GetMessageW(Message* message) override;
  bool TranslateMessage(const Message& message) override;
  std::intptr_t DispatchMessageW(const Message& message) override;
  std::intptr_t SendMessageW(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) override;
  bool PostMessageW(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                    std::intptr_t lParam) override;
  std::uint32_t RegisterWindowMessageW(const std::u16string& name) override;
  bool ChangeWindowMessageFilterEx(WindowHandle window, std::uint32_t message,
                                   std::uint32_t action) override;
  bool InSendMessage() override;
  WindowHandle FindWindowW(const std::u16string& className, const std::u16string& title) override;
  WindowHandle FindWindowExW(WindowHandle after, const std::u16string& className,
                             const std::u16string& title) override;
  bool EnumWindows(EnumWindowsCallback callback, std::intptr_t parameter) override;
  std::u16string GetClassNameW(WindowHandle window, std::int32_t maxCount) override;
  std::u16string GetWindowTextW(WindowHandle window) override;
  std::uint32_t GetWindowThreadProcessId(WindowHandle window) override;
  Handle OpenProcess(std::uint32_t processId) override;
  bool GetProcessTimes(Handle process, std::uint64_t* creationTime) override;
  std::int32_t MessageBoxW(WindowHandle owner, const std::u16string& text,
                           const std::u16string& caption, std::uint32_t style) override;
  bool WindowStationVisible() override;
  bool Shell_NotifyIconW(std::uint32_t message, const NotifyIconData& data) override;
  IconHandle LoadImageW(InstanceHandle instance, std::uint16_t iconId) override;
  bool SHHandleWMSettingChange(WindowHandle window, std::uintptr_t wParam, std::intptr_t lParam,
                               ActivationInfo* info) override;
  bool SHGetShortcutTarget(const std::u16string& shortcut, std::u16string* target,
                           std::int32_t maxChars) override;
  bool ReadShellLink(const std::u16string& link, ShellLinkData* data) override;
  bool ShellExecuteExW(ShellExecuteInfo* info) override;
  std::uint32_t GetProcessId(Handle process) override;
  bool GetExitCodeProcess(Handle process, std::uint32_t* exitCode) override;
  Handle CreateThread(ThreadRoutine routine, void* parameter) override;
  std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds) override;
  std::uint32_t WaitForMultipleObjects(const Handle* handles, std::uint32_t count,
                                       std::uint32_t milliseconds) override;
  std::uint32_t GetTickCount() override;
  bool CloseHandle(Handle handle) override;
  std::uint32_t GetLastError() override;
  void Sleep(std::uint32_t milliseconds) override;
  std::uint32_t timeSetEvent(std::uint32_t delay, std::uint32_t resolution, TimerCallback callback,
                             void* user, std::uint32_t flags) override;
  std::uint32_t timeKillEvent(std::uint32_t timerId) override;
  bool OpenClipboard(WindowHandle owner) override;
  bool GetClipboardData(std::uint32_t format, std::u16string* text) override;
  bool CloseClipboard() override;
  std::uint32_t GetFileAttributesW(const std::u16string& path) override;
  bool ReadFileBytes(const std::u16string& path, std::string* bytes) override;
  std::u16string AnsiToUtf16(std::string_view bytes) override;
  bool ExpandEnvironmentStringsW(const std::u16string& text, std::u16string* expanded) override;
  bool ReadFileHead(const std::u16string& path, std::size_t maxBytes, std::string* bytes) override;

  Handle OpenFileForAppend(const std::u16string& path) override;
  bool GetFileSize(Handle file, std::uint64_t* size) override;
  bool WriteFile(Handle file, std::string_view bytes) override;
  bool MoveFileExW(const std::u16string& from, const std::u16string& to) override;
  void GetLocalTime(LocalTime* time) override;
  std::uint32_t GetCurrentProcessId() override;
  std::u16string FormatMessageW(std::uint32_t error) override;

  Handle CreateMutexW(const std::u16string& name) override;
  bool ReleaseMutex(Handle mutex) override;
  Handle CreateEventW(bool manualReset) override;
  bool SetEvent(Handle event) override;
  bool ResetEvent(Handle event) override;
  bool SendMessageTimeoutW(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam, std::uint32_t flags, std::uint32_t milliseconds,
                           std::intptr_t* result) override;

 private:
  struct Key {
    std::map<std::u16string, RegistryValue> values;
  };
  using KeyPath = std::pair<RegistryRoot, std::u16string>;
  struct OpenedKey {
    KeyPath path;
    bool deleted = false;
  };

  std::uintptr_t NextHandle() { return nextHandle_++; }
  // A key exists when it was made or lies above one that was (roots always).
  bool KeyExists(const KeyPath& path) const;
  long OpenKey(RegistryRoot root, const std::u16string& subKey, KeyHandle* key);
  // Sets the events of the notifications on `path` that watch for `filter`,
  // which are then no longer armed.
  void Notify(const KeyPath& path, std::uint32_t filter);
  // The subkey notification a new or removed key gives its parent.
  void NotifyParent(const KeyPath& path);

  std::map<KeyPath, Key> keys_;
  std::set<KeyPath> notifyRefused_;
  std::map<std::uintptr_t, OpenedKey> openKeys_;
  std::map<std::u16string, std::string> files_;
  std::map<std::u16string, std::uint32_t> attributes_;
  std::map<std::uintptr_t, std::u16string> appendFiles_;  // open handles
  std::uintptr_t nextHandle_ = 0x100;
  std::uint32_t nextTimerId_ = 1;
  std::size_t deliveredPosts_ = 0;
  Platform* previous_;
};

// The events of a run's log that the fake holds, in order: each line's text
// after its time, process id and `section` (a line without them whole).
std::vector<std::u16string> LogTexts(FakePlatform& platform, const std::u16string& path,
                                     const std::u16string& section);

// Registry data helpers for building values byte by byte.
std::string Utf16Bytes(std::u16string_view text);
std::string DwordBytes(std::uint32_t value);

}  // namespace tolvaren
