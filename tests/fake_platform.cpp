/*
 * Simulates in memory the parts of Windows that the program calls, so tests can script its answers
 * and inspect what was asked of it. Constructing the object makes it the current platform until it
 * is destroyed. Win32-shaped methods, with a few exceptions, log their name in calls, then answer
 * from maps, queues and flags that a test fills in beforehand. Registry edits pass through Notify,
 * which turns armed notifications into set events, and WaitForMultipleObjects later picks those
 * up. Windows, files and handles live in shared containers, so one method sees what another
 * changed, and nothing here blocks or starts a real thread.
 */
#include "tests/fake_platform.h"

#include <algorithm>
#include <cstring>

#include "platform/constants.h"
#include "platform/text_bytes.h"
#include "text/text_ops.h"

namespace tolvaren {

// Keeps what SetCurrentPlatform returned so the destructor can put it back. Nested instances must
// therefore be destroyed in the reverse order of their creation.
FakePlatform::FakePlatform() : previous_(SetCurrentPlatform(this)) {}

FakePlatform::~FakePlatform() { SetCurrentPlatform(previous_); }

namespace {

// A key's text as the registry reads it: empty parts name nothing.
std::u16string KeyName(const std::u16string& subKey) {
  // Skips a backslash at the start or right after another, so "\A\\B\" is built as "A\B\". At most
  // one backslash can be left at the end, which is why a single pop_back finishes the job.
  std::u16string name;
  for (char16_t c : subKey) {
    if (c == u'\\' && (name.empty() || name.back() == u'\\')) continue;
    name += c;
  }
  if (!name.empty() && name.back() == u'\\') name.pop_back();
  return name;
}

// Expects a name already cleaned by KeyName. "A\B" gives "A", and "A" gives the empty string,
// which stands for the root itself.
std::u16string ParentOf(const std::u16string& subKey) {
  const std::size_t last = subKey.rfind(u'\\');
  return last == std::u16string::npos ? std::u16string() : subKey.substr(0, last);
}

}  // namespace

// The empty path is the root, which exists without having an entry in keys_.
bool FakePlatform::KeyExists(const KeyPath& path) const {
  return path.second.empty() || keys_.count(path) != 0;
}

// A notification fires once: its event is set and the entry is dropped, so the caller must arm
// again to hear of the next change. The path must match exactly, so a change in a subkey doesn't
// fire it, and one shared filter bit is enough.
void FakePlatform::Notify(const KeyPath& path, std::uint32_t filter) {
  for (auto armed = armedNotifications.begin(); armed != armedNotifications.end();) {
    if (armed->root == path.first && armed->subKey == path.second &&
        (armed->filter & filter) != 0) {
      eventsSet.insert(armed->event);
      armed = armedNotifications.erase(armed);
    } else {
      ++armed;
    }
  }
}

// Making or deleting "A\B" is a name change in "A", and doing so to "A" is one in the root. The
// root has no parent to tell.
void FakePlatform::NotifyParent(const KeyPath& path) {
  if (!path.second.empty()) Notify({path.first, ParentOf(path.second)}, win::kRegNotifyChangeName);
}

void FakePlatform::SetRegistryValue(RegistryRoot root, const std::u16string& keyText,
                                    const std::u16string& valueName, std::uint32_t type,
                                    std::string data) {
  // The key is made first, so its parents hear of new levels before the key's own value change is
  // reported. Writing the same data again still notifies. For the root, AddRegistryKey returns
  // early and the operator[] below makes the entry.
  const std::u16string subKey = KeyName(keyText);
  AddRegistryKey(root, subKey);
  keys_[{root, subKey}].values[valueName] = RegistryValue{type, std::move(data)};
  Notify({root, subKey}, win::kRegNotifyChangeLastSet);
}

void FakePlatform::AddRegistryKey(RegistryRoot root, const std::u16string& keyText) {
  const std::u16string subKey = KeyName(keyText);
  if (subKey.empty()) return;
  // Each level made now tells its parent, from the top down.
  for (std::size_t end = 0; end != std::u16string::npos;) {
    // For "A\B\C" the search stops at 1, at 3 and then at npos, giving "A", "A\B" and the whole
    // name. Starting at end + 1 skips no separator, because KeyName has removed any leading
    // backslash.
    end = subKey.find(u'\\', end + 1);
    const KeyPath level{root, subKey.substr(0, end)};
    if (KeyExists(level)) continue;
    // Inserts a key without values. It must be there before the parent is told, so that whoever
    // reacts to the event finds it.
    keys_[level];
    NotifyParent(level);
  }
}

void FakePlatform::RemoveRegistryValue(RegistryRoot root, const std::u16string& keyText,
                                       const std::u16string& valueName) {
  const std::u16string subKey = KeyName(keyText);
  auto key = keys_.find({root, subKey});
  // Only a value that was really there counts as a change; removing a missing one sets no event.
  if (key != keys_.end() && key->second.values.erase(valueName) != 0) {
    Notify({root, subKey}, win::kRegNotifyChangeLastSet);
  }
}

void FakePlatform::RemoveRegistryKey(RegistryRoot root, const std::u16string& keyText) {
  const std::u16string subKey = KeyName(keyText);
  const KeyPath path{root, subKey};
  if (subKey.empty() || !KeyExists(path)) return;
  // Matches the key itself and everything under it. For "A\B" that takes in "A\B\C" but not
  // "A\BC", since the character after the prefix has to be a backslash. The size test comes first
  // so that the index is in range.
  const auto below = [&](const KeyPath& other) {
    return other.first == root && other.second.compare(0, subKey.size(), subKey) == 0 &&
           (other.second.size() == subKey.size() || other.second[subKey.size()] == u'\\');
  };
  // Handles stay open but are marked, so queries and arming through them return kErrorKeyDeleted
  // until they are closed. The mark remains even if a key of the same name is made again.
  for (auto& [handle, open] : openKeys_) {
    if (below(open.path)) open.deleted = true;
  }
  // Deepest first, as a tree is deleted: each key's parent is told. The
  // deleted keys' own notifications stay armed and never fire.
  std::vector<KeyPath> removed;
  // The paths are gathered before anything is erased, because erasing would disturb the walk over
  // keys_. Walking the list backwards gives deepest first only as long as keys_ lists a parent
  // ahead of its children.
  for (const auto& [made, key] : keys_) {
    if (below(made)) removed.push_back(made);
  }
  for (auto level = removed.rbegin(); level != removed.rend(); ++level) {
    keys_.erase(*level);
    NotifyParent(*level);
  }
}

// Returns the first set event in array order as kWaitObject0 plus its index, so with only the
// third handle set the result is kWaitObject0 + 2. That event is consumed unless it is
// manual-reset; others that are set stay set for a later wait.
std::uint32_t FakePlatform::TakeSetEvent(const Handle* handles, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    auto set = eventsSet.find(handles[i]);
    if (set == eventsSet.end()) continue;
    if (manualResetEvents.count(handles[i]) == 0) eventsSet.erase(set);
    return win::kWaitObject0 + i;
  }
  return win::kWaitTimeout;
}

// Replaces the whole content and the attributes, so a path earlier given to SetFolder now reads as
// a normal file.
void FakePlatform::SetFile(const std::u16string& path, std::string bytes) {
  files_[path] = std::move(bytes);
  attributes_[path] = 0x80;  // FILE_ATTRIBUTE_NORMAL
}

// A missing file and an empty one both give an empty string; HasFile tells them apart.
std::string FakePlatform::FileContents(const std::u16string& path) const {
  auto file = files_.find(path);
  return file == files_.end() ? std::string() : file->second;
}

bool FakePlatform::HasFile(const std::u16string& path) const { return files_.count(path) != 0; }

// A folder is no more than an attributes entry: GetFileAttributesW sees it, while the file reading
// calls look in files_ and do not.
void FakePlatform::SetFolder(const std::u16string& path) {
  attributes_[path] = win::kFileAttributeDirectory;
}

// The window goes to the end of the list. CreateWindowExW depends on that when it fills in
// windows.back(), and the find and enumerate calls walk in this order.
WindowHandle FakePlatform::AddWindow(const std::u16string& className, const std::u16string& title) {
  const WindowHandle handle{NextHandle()};
  windows.push_back(FakeWindow{handle, className, title, false, nullptr});
  return handle;
}

// Drops the record without sending any message; DefWindowProcW sends the destroy message itself
// before calling this.
void FakePlatform::RemoveWindow(WindowHandle window) {
  windows.erase(std::remove_if(windows.begin(), windows.end(),
                               [&](const FakeWindow& w) { return w.handle == window; }),
                windows.end());
}

// The pointer leads into windows, so adding or removing a window can invalidate it. Take what is
// needed from it before running a window procedure.
const FakePlatform::FakeWindow* FakePlatform::FindFakeWindow(WindowHandle window) const {
  for (const FakeWindow& w : windows) {
    if (w.handle == window) return &w;
  }
  return nullptr;
}

// Messages posted by a procedure during delivery are delivered in the same call, since the size is
// read again each round. The entry is copied and the index advanced before the procedure runs, so
// growth of the list or a nested call neither breaks the loop nor repeats a message. Entries stay
// in postedMessages, and those for closed windows are skipped.
void FakePlatform::DeliverPosted() {
  while (deliveredPosts_ < postedMessages.size()) {
    const SentMessage posted = postedMessages[deliveredPosts_++];
    const FakeWindow* target = FindFakeWindow(posted.window);
    if (target != nullptr && target->procedure != nullptr) {
      target->procedure(posted.window, posted.message, posted.wParam, posted.lParam);
    }
  }
}

std::u16string FakePlatform::GetModuleFileNameW(InstanceHandle) {
  calls.push_back("GetModuleFileNameW");
  return moduleFileName;
}

bool FakePlatform::SHInitExtraControls() {
  calls.push_back("SHInitExtraControls");
  return true;
}

bool FakePlatform::CoInitializeEx() {
  calls.push_back("CoInitializeEx");
  ++comInitializations;
  return true;
}

long FakePlatform::RegOpenKeyExW(RegistryRoot root, const std::u16string& subKey, KeyHandle* key) {
  calls.push_back("RegOpenKeyExW");
  return OpenKey(root, subKey, key);
}

// Does the opening for both RegOpenKeyExW and RegOpenKeyForNotifyW, which log their own names. The
// handle remembers the path and not the values, so later queries see the current data. On failure
// *key is left alone and keyOpens doesn't move.
long FakePlatform::OpenKey(RegistryRoot root, const std::u16string& subKey, KeyHandle* key) {
  const std::u16string name = KeyName(subKey);
  if (!KeyExists({root, name})) return win::kErrorFileNotFound;
  const std::uintptr_t handle = NextHandle();
  openKeys_[handle] = OpenedKey{{root, name}, false};
  *key = KeyHandle{handle};
  ++keyOpens;
  return win::kErrorSuccess;
}

bool FakePlatform::SupportsRegistryNotification() {
  calls.push_back("SupportsRegistryNotification");
  return registryNotifications;
}

long FakePlatform::RegOpenKeyForNotifyW(RegistryRoot root, const std::u16string& subKey,
                                        KeyHandle* key) {
  calls.push_back("RegOpenKeyForNotifyW");
  const KeyPath path{root, KeyName(subKey)};
  // The refusal applies only to a key that exists; a missing one falls through to OpenKey and
  // yields kErrorFileNotFound. A plain RegOpenKeyExW on the same key is not refused.
  if (KeyExists(path) && notifyRefused_.count(path) != 0) return win::kErrorAccessDenied;
  return OpenKey(root, subKey, key);
}

// Stored in KeyName's form, so "A\B\" and "A\B" refuse the same key.
void FakePlatform::RefuseNotify(RegistryRoot root, const std::u16string& subKey) {
  notifyRefused_.insert({root, KeyName(subKey)});
}

long FakePlatform::RegNotifyChangeKeyValue(KeyHandle key, std::uint32_t filter, Handle event) {
  calls.push_back("RegNotifyChangeKeyValue");
  if (!registryNotifications) return 50;  // ERROR_NOT_SUPPORTED
  auto open = openKeys_.find(static_cast<std::uintptr_t>(key));
  if (open == openKeys_.end()) return 6;  // ERROR_INVALID_HANDLE
  if (open->second.deleted) return win::kErrorKeyDeleted;
  // Stores the root and path next to the handle: Notify matches on the path, whereas RegCloseKey
  // matches on the handle.
  armedNotifications.push_back(
      ArmedNotification{key, open->second.path.first, open->second.path.second, filter, event});
  ++notificationsArmed;
  // The handler gets a copy because it may change the registry, and Notify would then erase the
  // very entry it is looking at. The notification is already armed, so such a change sets the
  // event.
  if (armHandler) armHandler(ArmedNotification(armedNotifications.back()));
  return win::kErrorSuccess;
}

long FakePlatform::RegQueryValueExW(KeyHandle key, const std::u16string& valueName,
                                    std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) {
  calls.push_back("RegQueryValueExW");
  auto open = openKeys_.find(static_cast<std::uintptr_t>(key));
  if (open == openKeys_.end()) return 6;  // ERROR_INVALID_HANDLE
  if (open->second.deleted) return win::kErrorKeyDeleted;
  auto stored = keys_.find(open->second.path);
  // An open root may have no entry in keys_ when no value was set on it, so the lookup can fail
  // without the key having been deleted.
  if (stored == keys_.end()) return win::kErrorFileNotFound;
  auto value = stored->second.values.find(valueName);
  if (value == stored->second.values.end()) return win::kErrorFileNotFound;
  const auto needed = static_cast<std::uint32_t>(value->second.data.size());
  *type = value->second.type;
  // On a short buffer the type and the needed size are still reported, but no data is copied. A
  // 10-byte value asked for with *size at 4 returns kErrorMoreData and sets *size to 10, ready for
  // a second call.
  if (needed > *size) {
    *size = needed;
    return win::kErrorMoreData;
  }
  // An empty value may come with a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (needed > 0) std::memcpy(data, value->second.data.data(), needed);
  *size = needed;
  return win::kErrorSuccess;
}

long FakePlatform::RegCloseKey(KeyHandle key) {
  calls.push_back("RegCloseKey");
  if (openKeys_.erase(static_cast<std::uintptr_t>(key)) == 0) return 6;
  // As in Windows, closing a key signals the events armed through it, so a waiter wakes up
  // although nothing changed. Other handles to the same path keep their notifications.
  for (auto armed = armedNotifications.begin(); armed != armedNotifications.end();) {
    if (armed->key == key) {
      eventsSet.insert(armed->event);
      armed = armedNotifications.erase(armed);
    } else {
      ++armed;
    }
  }
  // Counts successful closes only, as keyOpens counts successful opens, so the two totals can be
  // compared to find handles left open.
  ++keyCloses;
  return win::kErrorSuccess;
}

std::uint16_t FakePlatform::RegisterClassW(const WindowClass& windowClass) {
  calls.push_back("RegisterClassW");
  if (failRegisterClass) return 0;
  registeredClasses.push_back(windowClass);
  // The size is taken after the push, so the first class gets 0xC001. Zero is kept for failure.
  return static_cast<std::uint16_t>(0xC000 + registeredClasses.size());
}

WindowHandle FakePlatform::CreateWindowExW(std::uint32_t, const std::u16string& className,
                                           const std::u16string& title, std::uint32_t, std::int32_t,
                                           std::int32_t, std::int32_t, std::int32_t, WindowHandle,
                                           InstanceHandle, void* creationParameter) {
  calls.push_back("CreateWindowExW");
  if (failCreateWindow) return kNoWindow;
  const WindowHandle handle = AddWindow(className, title);
  // User data, process id and procedure must be in place before the create message, because the
  // procedure may ask for them while handling it.
  windows.back().userData = creationParameter;
  windows.back().processId = processId;
  // The loop runs to the end, so when a class name was registered twice the later registration
  // wins.
  for (const WindowClass& registered : registeredClasses) {
    if (registered.className == className) windows.back().procedure = registered.procedure;
  }
  // Runs before the caller has the handle. The message carries no creation data in lParam, so a
  // procedure gets it through WindowUserData. Its result is ignored.
  if (WindowProc procedure = windows.back().procedure) procedure(handle, win::kWmCreate, 0, 0);
  return handle;
}

void* FakePlatform::WindowUserData(WindowHandle window) {
  const FakeWindow* found = FindFakeWindow(window);
  return found != nullptr ? found->userData : nullptr;
}

bool FakePlatform::ShowWindow(WindowHandle window, std::int32_t) {
  calls.push_back("ShowWindow");
  for (FakeWindow& w : windows) {
    if (w.handle == window) w.visible = true;
  }
  return true;
}

bool FakePlatform::SetWindowPos(WindowHandle, WindowHandle, std::int32_t, std::int32_t,
                                std::int32_t, std::int32_t, std::uint32_t) {
  calls.push_back("SetWindowPos");
  return true;
}

std::intptr_t FakePlatform::DefWindowProcW(WindowHandle window, std::uint32_t message,
                                           std::uintptr_t, std::intptr_t) {
  calls.push_back("DefWindowProcW");
  if (message == win::kWmClose) {
    const FakeWindow* closed = FindFakeWindow(window);
    // The procedure is copied out because running it may change windows and leave the pointer
    // dangling. The window is still listed while it handles the destroy message, and is removed
    // only afterwards.
    const WindowProc procedure = closed != nullptr ? closed->procedure : nullptr;
    if (procedure != nullptr) procedure(window, win::kWmDestroy, 0, 0);
    RemoveWindow(window);
  }
  return 0;
}

void FakePlatform::PostQuitMessage(std::int32_t) { calls.push_back("PostQuitMessage"); }

std::int32_t FakePlatform::GetMessageW(Message* message) {
  calls.push_back("GetMessageW");
  // An empty queue answers 0, as a quit message would, so a message loop under test ends instead
  // of blocking.
  if (messageQueue.empty()) {
    *message = Message{};
    return 0;
  }
  *message = messageQueue.front();
  messageQueue.pop_front();
  return 1;
}

bool FakePlatform::TranslateMessage(const Message&) {
  calls.push_back("TranslateMessage");
  return false;
}

// Only logs the call. Messages taken from messageQueue reach no window procedure this way;
// SendMessageW, SendMessageTimeoutW and DeliverPosted are the routes that run one.
std::intptr_t FakePlatform::DispatchMessageW(const Message&) {
  calls.push_back("DispatchMessageW");
  return 0;
}

std::intptr_t FakePlatform::SendMessageW(WindowHandle window, std::uint32_t message,
                                         std::uintptr_t wParam, std::intptr_t lParam) {
  calls.push_back("SendMessageW");
  const SentMessage sent{window, message, wParam, lParam};
  sentMessages.push_back(sent);
  // A set handler answers for every window, known or not, and the window's own procedure is then
  // not run. The message has been recorded by this point either way.
  if (sendHandler) return sendHandler(*this, sent);
  const FakeWindow* target = FindFakeWindow(window);
  if (target == nullptr || target->procedure == nullptr) return 0;
  return target->procedure(window, message, wParam, lParam);
}

// Only queues the message; the procedure runs when DeliverPosted is called. This list is separate
// from messageQueue, which feeds GetMessageW.
bool FakePlatform::PostMessageW(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
  calls.push_back("PostMessageW");
  if (FindFakeWindow(window) == nullptr) return false;
  postedMessages.push_back(SentMessage{window, message, wParam, lParam});
  return true;
}

std::uint32_t FakePlatform::RegisterWindowMessageW(const std::u16string& name) {
  calls.push_back("RegisterWindowMessageW");
  // The id is 0xC000 plus the position in the list, so the first name gets 0xC000 and the second
  // 0xC001. Asking again, in whatever case, finds the same position, which holds only while the
  // list isn't reordered.
  for (std::size_t i = 0; i < registeredMessages.size(); ++i) {
    if (EqualsNoCase(registeredMessages[i], name)) return 0xC000 + static_cast<std::uint32_t>(i);
  }
  registeredMessages.push_back(name);
  return 0xC000 + static_cast<std::uint32_t>(registeredMessages.size() - 1);
}

bool FakePlatform::ChangeWindowMessageFilterEx(WindowHandle window, std::uint32_t message,
                                               std::uint32_t action) {
  calls.push_back("ChangeWindowMessageFilterEx");
  messageFilters.push_back(MessageFilter{window, message, action});
  return true;
}

bool FakePlatform::InSendMessage() { return inSendMessage; }

WindowHandle FakePlatform::FindWindowW(const std::u16string& className,
                                       const std::u16string& title) {
  calls.push_back("FindWindowW");
  for (const FakeWindow& w : windows) {
    if (w.className == className && w.title == title) return w.handle;
  }
  return kNoWindow;
}

WindowHandle FakePlatform::FindWindowExW(WindowHandle after, const std::u16string& className,
                                         const std::u16string& title) {
  calls.push_back("FindWindowExW");
  // With kNoWindow the search starts at the front. Otherwise it starts behind the given window,
  // since passed is set only after that window has been compared; a handle that isn't in the list
  // finds nothing.
  bool passed = after == kNoWindow;
  for (const FakeWindow& w : windows) {
    if (passed && w.className == className && w.title == title) return w.handle;
    if (w.handle == after) passed = true;
  }
  return kNoWindow;
}

bool FakePlatform::EnumWindows(EnumWindowsCallback callback, std::intptr_t parameter) {
  calls.push_back("EnumWindows");
  // A copy: callbacks may close windows while the enumeration goes on.
  const std::vector<FakeWindow> snapshot = windows;
  // A window closed by an earlier callback is still visited, so callbacks must cope with handles
  // that no longer exist. One that returns false ends the walk and makes the whole call return
  // false.
  for (const FakeWindow& w : snapshot) {
    if (!callback(w.handle, parameter)) return false;
  }
  return true;
}

namespace {
// maxCount includes the terminating null, as in Win32: "Shell" with 4 gives "She", and 1 gives an
// empty string. Without the first test, 0 would turn into a huge length and return the text uncut.
std::u16string CutToBuffer(const std::u16string& text, std::int32_t maxCount) {
  if (maxCount <= 0) return std::u16string();
  return text.substr(0, static_cast<std::size_t>(maxCount - 1));
}
}  // namespace

std::u16string FakePlatform::GetClassNameW(WindowHandle window, std::int32_t maxCount) {
  calls.push_back("GetClassNameW");
  const FakeWindow* w = FindFakeWindow(window);
  return w == nullptr ? std::u16string() : CutToBuffer(w->className, maxCount);
}

std::u16string FakePlatform::GetWindowTextW(WindowHandle window) {
  calls.push_back("GetWindowTextW");
  const FakeWindow* w = FindFakeWindow(window);
  return w == nullptr ? std::u16string() : w->title;
}

std::uint32_t FakePlatform::GetWindowThreadProcessId(WindowHandle window) {
  calls.push_back("GetWindowThreadProcessId");
  const FakeWindow* w = FindFakeWindow(window);
  return w == nullptr ? 0 : w->processId;
}

Handle FakePlatform::OpenProcess(std::uint32_t processId) {
  calls.push_back("OpenProcess");
  // Only processes listed in processCreationTimes can be opened. The id is kept under the new
  // handle so that GetProcessTimes can find the time again.
  if (processCreationTimes.count(processId) == 0) return kNoHandle;
  const Handle handle{NextHandle()};
  openedProcesses[handle] = processId;
  return handle;
}

bool FakePlatform::GetProcessTimes(Handle process, std::uint64_t* creationTime) {
  calls.push_back("GetProcessTimes");
  const auto opened = openedProcesses.find(process);
  if (opened == openedProcesses.end()) return false;
  *creationTime = processCreationTimes.at(opened->second);
  return true;
}

std::int32_t FakePlatform::MessageBoxW(WindowHandle owner, const std::u16string& text,
                                       const std::u16string& caption, std::uint32_t style) {
  calls.push_back("MessageBoxW");
  boxes.push_back(ShownBox{owner, text, caption, style});
  // Answers are used up in order, one for each box; once they run out, each box is answered with
  // OK.
  if (boxAnswers.empty()) return win::kIdOk;
  const std::int32_t answer = boxAnswers.front();
  boxAnswers.pop_front();
  return answer;
}

bool FakePlatform::WindowStationVisible() {
  calls.push_back("WindowStationVisible");
  return windowStationVisible;
}

bool FakePlatform::Shell_NotifyIconW(std::uint32_t message, const NotifyIconData& data) {
  calls.push_back("Shell_NotifyIconW");
  notifyIcons.emplace_back(message, data);
  return true;
}

IconHandle FakePlatform::LoadImageW(InstanceHandle, std::uint16_t) {
  calls.push_back("LoadImageW");
  return IconHandle{NextHandle()};
}

bool FakePlatform::SHHandleWMSettingChange(WindowHandle, std::uintptr_t, std::intptr_t,
                                           ActivationInfo*) {
  calls.push_back("SHHandleWMSettingChange");
  return true;
}

bool FakePlatform::SHGetShortcutTarget(const std::u16string& shortcut, std::u16string* target,
                                       std::int32_t maxChars) {
  calls.push_back("SHGetShortcutTarget");
  // Cleared first, so a failed call leaves an empty target. The text must fit along with its
  // terminating null: 9 characters need maxChars of at least 10.
  target->clear();
  auto found = shortcutTargets.find(shortcut);
  if (found == shortcutTargets.end() || maxChars <= 0 ||
      found->second.size() >= static_cast<std::size_t>(maxChars)) {
    return false;
  }
  *target = found->second;
  return true;
}

bool FakePlatform::ReadShellLink(const std::u16string& link, ShellLinkData* data) {
  calls.push_back("ReadShellLink");
  auto found = shellLinks.find(link);
  *data = found == shellLinks.end() ? ShellLinkData() : found->second;
  return found != shellLinks.end();
}

bool FakePlatform::ShellExecuteExW(ShellExecuteInfo* info) {
  calls.push_back("ShellExecuteExW");
  // Recorded before the outcome is decided, so failed launches are listed too.
  launches.push_back(*info);
  bool succeeds = launchSucceeds;
  // Queued results take precedence, one for each launch; launchSucceeds applies once the queue is
  // empty.
  if (!launchResults.empty()) {
    succeeds = launchResults.front();
    launchResults.pop_front();
  }
  if (!succeeds) {
    lastError = launchError;
    info->process = kNoHandle;
    return false;
  }
  // A process handle is given only when the mask asks for one, and launchGivesNoProcess can
  // withhold it, so callers must expect success without a handle.
  info->process = (info->mask & win::kSeeMaskNoCloseProcess) != 0 && !launchGivesNoProcess
                      ? Handle{NextHandle()}
                      : kNoHandle;
  // The recorded copy was made before the handle was known and has to be brought up to date.
  launches.back().process = info->process;
  if (info->process != kNoHandle) {
    // The right side is evaluated before the new entry is inserted, so starting from an empty map
    // the first process gets 6001 and the second 6002.
    processIds[info->process] = 6001 + static_cast<std::uint32_t>(processIds.size());
  }
  return true;
}

std::uint32_t FakePlatform::GetProcessId(Handle process) {
  calls.push_back("GetProcessId");
  auto found = processIds.find(process);
  return found == processIds.end() ? 0 : found->second;
}

bool FakePlatform::GetExitCodeProcess(Handle process, std::uint32_t* exitCode) {
  calls.push_back("GetExitCodeProcess");
  // Looks in processIds, which ShellExecuteExW fills. A handle from OpenProcess is filed in
  // openedProcesses and isn't found here.
  if (failExitCode || processIds.count(process) == 0) return false;
  *exitCode = processExitCode;
  return true;
}

Handle FakePlatform::CreateThread(ThreadRoutine routine, void* parameter) {
  calls.push_back("CreateThread");
  if (failCreateThread) return kNoHandle;
  const Handle handle{NextHandle()};
  threads.push_back(StartedThread{handle, routine, parameter});
  // The routine doesn't run by itself. With a handler set, whatever it does happens before
  // CreateThread returns; otherwise the routine and its parameter just wait in threads.
  if (threadHandler) threadHandler(routine, parameter);
  return handle;
}

std::uint32_t FakePlatform::WaitForSingleObject(Handle handle, std::uint32_t milliseconds) {
  calls.push_back("WaitForSingleObject");
  waits.emplace_back(handle, milliseconds);
  // The handler decides first, then the queued results, then success. Set events are not consulted
  // here, unlike in WaitForMultipleObjects.
  if (waitHandler) return waitHandler(handle, milliseconds);
  if (waitResults.empty()) return win::kWaitObject0;
  const std::uint32_t result = waitResults.front();
  waitResults.pop_front();
  return result;
}

std::uint32_t FakePlatform::WaitForMultipleObjects(const Handle* handles, std::uint32_t count,
                                                   std::uint32_t milliseconds) {
  calls.push_back("WaitForMultipleObjects");
  multiWaits.emplace_back(std::vector<Handle>(handles, handles + count), milliseconds);
  if (multiWaitHandler) return multiWaitHandler(handles, count, milliseconds);
  // An event that is really set comes before the queued results and leaves them untouched. With
  // neither, the wait reports the first handle as signalled.
  const std::uint32_t set = TakeSetEvent(handles, count);
  if (set != win::kWaitTimeout) return set;
  if (waitResults.empty()) return win::kWaitObject0;
  const std::uint32_t result = waitResults.front();
  waitResults.pop_front();
  // A timeout moves the clock by the whole wait, so code counting down to a deadline makes
  // progress: from 1000, a timed-out wait of 250 leaves tickCount at 1250.
  if (result == win::kWaitTimeout) tickCount += milliseconds;
  return result;
}

std::uint32_t FakePlatform::GetTickCount() {
  calls.push_back("GetTickCount");
  return tickCount;
}

bool FakePlatform::CloseHandle(Handle handle) {
  calls.push_back("CloseHandle");
  closedHandles.push_back(handle);
  // Later writes through a closed append handle fail. For other kinds of handle the erase finds
  // nothing.
  appendFiles_.erase(static_cast<std::uintptr_t>(handle));
  return true;
}

// ShellExecuteExW and OpenFileForAppend set this when they fail. Success doesn't reset it, so it
// means something only right after a failure.
std::uint32_t FakePlatform::GetLastError() { return lastError; }

// Returns at once and leaves tickCount alone; the length is only recorded.
void FakePlatform::Sleep(std::uint32_t milliseconds) {
  calls.push_back("Sleep");
  sleeps.push_back(milliseconds);
}

std::uint32_t FakePlatform::timeSetEvent(std::uint32_t delay, std::uint32_t resolution,
                                         TimerCallback callback, void* user, std::uint32_t flags) {
  calls.push_back("timeSetEvent");
  // The timer doesn't fire on its own; the callback and its user value are kept in timers to be
  // called from there. The stored id equals the returned one because the counter moves on
  // afterwards.
  timers.push_back(Timer{nextTimerId_, delay, resolution, callback, user, flags, false});
  return nextTimerId_++;
}

std::uint32_t FakePlatform::timeKillEvent(std::uint32_t timerId) {
  calls.push_back("timeKillEvent");
  for (Timer& timer : timers) {
    // A killed timer stays in the list, marked, so killing it a second time gives the error.
    if (timer.id == timerId && !timer.killed) {
      timer.killed = true;
      return 0;
    }
  }
  return 97;  // MMSYSERR_INVALPARAM
}

bool FakePlatform::OpenClipboard(WindowHandle) {
  calls.push_back("OpenClipboard");
  // A refused open isn't counted, so clipboardOpens can be compared with clipboardCloses.
  if (clipboardOpenFails) return false;
  ++clipboardOpens;
  return true;
}

bool FakePlatform::GetClipboardData(std::uint32_t format, std::u16string* text) {
  calls.push_back("GetClipboardData");
  if (format != win::kCfUnicodeText || !clipboardText) return false;
  *text = *clipboardText;
  return true;
}

bool FakePlatform::CloseClipboard() {
  calls.push_back("CloseClipboard");
  ++clipboardCloses;
  return true;
}

std::uint32_t FakePlatform::GetFileAttributesW(const std::u16string& path) {
  calls.push_back("GetFileAttributesW");
  auto found = attributes_.find(path);
  return found == attributes_.end() ? win::kInvalidFileAttributes : found->second;
}

bool FakePlatform::ReadFileBytes(const std::u16string& path, std::string* bytes) {
  calls.push_back("ReadFileBytes");
  auto found = files_.find(path);
  if (found == files_.end()) return false;
  *bytes = found->second;
  return true;
}

// The host stands in a Latin-1 system.
std::u16string FakePlatform::AnsiToUtf16(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  // Going through unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9 becomes
  // U+00E9 and not U+FFE9.
  for (char c : bytes) text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return text;
}

// As the system does it: a name between two "%" signs that is no variable
// stays as written, and its closing "%" may open the next name.
bool FakePlatform::ExpandEnvironmentStringsW(const std::u16string& text, std::u16string* expanded) {
  calls.push_back("ExpandEnvironmentStringsW");
  // Cleared before text is read, so expanded must not point to the same string as text.
  expanded->clear();
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find(u'%', i);
    const std::size_t close = open == std::u16string::npos ? open : text.find(u'%', open + 1);
    // A "%" without a partner starts no name; the rest of the text is copied as it stands after
    // the loop.
    if (close == std::u16string::npos) break;
    expanded->append(text, i, open - i);
    const std::u16string_view name = std::u16string_view(text).substr(open + 1, close - open - 1);
    auto found = std::find_if(environment.begin(), environment.end(), [&](const auto& variable) {
      return EqualsNoCase(variable.first, name);
    });
    if (found == environment.end()) {
      // Copies the opening "%" and the name, but not the closing sign, which is looked at again.
      // With PATH set to "p" and X unknown, "%X%PATH%" first yields "%X", then reads "%PATH%" and
      // ends as "%Xp".
      expanded->append(text, open, close - open);
      i = close;
    } else {
      expanded->append(found->second);
      i = close + 1;
    }
  }
  expanded->append(text, i, std::u16string::npos);
  return true;
}

bool FakePlatform::ReadFileHead(const std::u16string& path, std::size_t maxBytes,
                                std::string* bytes) {
  calls.push_back("ReadFileHead");
  auto found = files_.find(path);
  if (found == files_.end()) return false;
  *bytes = found->second.substr(0, maxBytes);
  return true;
}

std::vector<std::u16string> LogTexts(FakePlatform& platform, const std::u16string& path,
                                     const std::u16string& section) {
  const std::string bytes = platform.FileContents(path);
  std::vector<std::u16string> texts;
  std::size_t begin = 0;
  while (begin < bytes.size()) {
    std::size_t end = bytes.find("\r\n", begin);
    // A last line without a line ending still counts. Setting begin to end + 2 then passes the
    // size and ends the loop.
    if (end == std::string::npos) end = bytes.size();
    const std::u16string line = DecodeTextBytes(bytes.substr(begin, end - begin), platform);
    begin = end + 2;
    const std::size_t time = line.find(u' ');
    const std::size_t id = time == std::u16string::npos ? time : line.find(u' ', time + 1);
    const std::u16string head = section + u" ";
    // Skips the first two space-separated fields, then compares the section. With section "Main",
    // the line "12:00 7 Main started" gives "started"; a line that doesn't fit is returned whole,
    // so unexpected entries still show up.
    if (id != std::u16string::npos && line.compare(id + 1, head.size(), head) == 0) {
      texts.push_back(line.substr(id + 1 + head.size()));
    } else {
      texts.push_back(line);
    }
  }
  return texts;
}

// Writes the low byte first, as Windows stores UTF-16: U+20AC becomes AC 20. No terminating null
// is added, so text that needs one must contain it.
std::string Utf16Bytes(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// Least significant byte first, the layout of a REG_DWORD value: 0x12345678 becomes 78 56 34 12.
std::string DwordBytes(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return bytes;
}

Handle FakePlatform::OpenFileForAppend(const std::u16string& path) {
  calls.push_back("OpenFileForAppend");
  if (unwritablePaths.count(path) != 0) {
    lastError = static_cast<std::uint32_t>(win::kErrorAccessDenied);
    return kNoHandle;
  }
  auto busy = busyOpens.find(path);
  // The count is the number of opens still to fail: with 2, two attempts report a sharing
  // violation and the third succeeds. Paths in unwritablePaths are turned away earlier and don't
  // use up the count.
  if (busy != busyOpens.end() && busy->second > 0) {
    --busy->second;
    lastError = static_cast<std::uint32_t>(win::kErrorSharingViolation);
    return kNoHandle;
  }
  // Creates the file only when it is missing, since SetFile would wipe the content that is to be
  // appended to.
  if (files_.count(path) == 0) SetFile(path, std::string());
  const Handle handle{NextHandle()};
  appendFiles_[static_cast<std::uintptr_t>(handle)] = path;
  return handle;
}

bool FakePlatform::GetFileSize(Handle file, std::uint64_t* size) {
  calls.push_back("GetFileSize");
  auto open = appendFiles_.find(static_cast<std::uintptr_t>(file));
  if (open == appendFiles_.end()) return false;
  *size = files_[open->second].size();
  return true;
}

bool FakePlatform::WriteFile(Handle file, std::string_view bytes) {
  calls.push_back("WriteFile");
  auto open = appendFiles_.find(static_cast<std::uintptr_t>(file));
  // A write goes in whole or not at all, and fileWrites counts only those that went in.
  if (open == appendFiles_.end() || failWrites) return false;
  // A renamed file's handle writes on into the file under its new name.
  files_[open->second].append(bytes.data(), bytes.size());
  ++fileWrites;
  return true;
}

bool FakePlatform::MoveFileExW(const std::u16string& from, const std::u16string& to) {
  calls.push_back("MoveFileExW");
  if (unrenamablePaths.count(from) != 0) return false;
  auto file = files_.find(from);
  if (file == files_.end()) return false;
  // An existing target is overwritten. Only files can be moved, because folders have no entry in
  // files_.
  files_[to] = std::move(file->second);
  files_.erase(from);
  attributes_[to] = attributes_[from];
  attributes_.erase(from);
  for (auto& [handle, path] : appendFiles_) {
    if (path == from) path = to;
  }
  return true;
}

void FakePlatform::GetLocalTime(LocalTime* time) {
  calls.push_back("GetLocalTime");
  *time = localTime;
}

std::uint32_t FakePlatform::GetCurrentProcessId() { return processId; }

// An error without an entry in errorTexts gives an empty string, so callers need a fallback text.
std::u16string FakePlatform::FormatMessageW(std::uint32_t error) {
  auto text = errorTexts.find(error);
  return text == errorTexts.end() ? std::u16string() : text->second;
}

Handle FakePlatform::CreateMutexW(const std::u16string& name) {
  calls.push_back("CreateMutexW");
  if (failCreateMutex) return kNoHandle;
  // Each call makes a new handle, even for a name used before; ownership is not tracked, and
  // ReleaseMutex merely records the handle.
  const Handle handle{NextHandle()};
  mutexes.emplace_back(handle, name);
  return handle;
}

bool FakePlatform::ReleaseMutex(Handle mutex) {
  calls.push_back("ReleaseMutex");
  releasedMutexes.push_back(mutex);
  return true;
}

Handle FakePlatform::CreateEventW(bool manualReset) {
  calls.push_back("CreateEventW");
  if (failCreateEvent) return kNoHandle;
  const Handle handle{NextHandle()};
  events.push_back(handle);
  // Decides whether TakeSetEvent leaves the event set after a wait or consumes it. The new event
  // itself starts out unset.
  if (manualReset) manualResetEvents.insert(handle);
  return handle;
}

bool FakePlatform::SetEvent(Handle event) {
  calls.push_back("SetEvent");
  // setEvents is the history of explicit calls, while eventsSet is the current state that waits
  // look at. Registry notifications add to the second only.
  setEvents.push_back(event);
  eventsSet.insert(event);
  return true;
}

bool FakePlatform::ResetEvent(Handle event) {
  calls.push_back("ResetEvent");
  eventsSet.erase(event);
  return true;
}

bool FakePlatform::SendMessageTimeoutW(WindowHandle window, std::uint32_t message,
                                       std::uintptr_t wParam, std::intptr_t lParam,
                                       std::uint32_t flags, std::uint32_t milliseconds,
                                       std::intptr_t* result) {
  calls.push_back("SendMessageTimeoutW");
  const SentMessage sent{window, message, wParam, lParam};
  sentMessages.push_back(sent);
  sendLimits.emplace_back(flags, milliseconds);
  *result = 0;
  const FakeWindow* target = FindFakeWindow(window);
  // Checked ahead of the handler, so a hung window fails even when sendHandler is set. The message
  // has been recorded all the same, and the call returns at once instead of waiting out the limit.
  for (WindowHandle hung : hungWindows) {
    if (hung == window) return false;
  }
  if (sendHandler) {
    *result = sendHandler(*this, sent);
    return true;
  }
  if (target == nullptr) return false;
  if (target->procedure != nullptr) *result = target->procedure(window, message, wParam, lParam);
  return true;
}

}  // namespace tolvaren
