#include "platform/platform_win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "platform/constants.h"
#include "platform/win32.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

using harness::TempFolder;
using harness::UniqueName;
using native::Wide;

class Win32PlatformTest : public ::testing::Test {
 protected:
  Win32Platform platform;
};

// A key of the test's own under HKCU or HKLM, deleted afterwards.
class TestKey {
 public:
  TestKey(HKEY root, const std::u16string& stem) : root_(root) {
    path_ = u"Software\\TolvarenTest\\" + UniqueName(stem);
    ::RegCreateKeyExW(root_, Wide(path_), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                      &key_, nullptr);
  }
  ~TestKey() {
    ::RegCloseKey(key_);
    ::RegDeleteKeyExW(root_, Wide(path_), KEY_WOW64_64KEY, 0);
  }
  void Set(const std::u16string& name, DWORD type, const void* data, DWORD size) {
    ::RegSetValueExW(key_, Wide(name), 0, type, static_cast<const BYTE*>(data), size);
  }
  const std::u16string& path() const { return path_; }

 private:
  HKEY root_;
  HKEY key_ = nullptr;
  std::u16string path_;
};

TEST_F(Win32PlatformTest, RegistryReadsRealValues) {
  TestKey key(HKEY_CURRENT_USER, u"read");
  const wchar_t text[] = L"Connected";
  key.Set(u"Text", REG_SZ, text, sizeof(text));
  const DWORD number = 0xFFFFFFFF;
  key.Set(u"Number", REG_DWORD, &number, sizeof(number));
  const std::string large(3000, '\x5A');
  key.Set(u"Large", REG_BINARY, large.data(), static_cast<DWORD>(large.size()));
  const std::string exact(2048, '\x01');
  key.Set(u"Exact", REG_BINARY, exact.data(), static_cast<DWORD>(exact.size()));

  KeyHandle handle{};
  ASSERT_EQ(platform.RegOpenKeyExW(RegistryRoot::kCurrentUser, key.path(), &handle), 0);
  std::uint8_t data[2048];
  struct Case {
    std::u16string name;
    long result;
    std::uint32_t type, size;
  };
  const Case cases[] = {
      {u"Text", 0, REG_SZ, sizeof(text)},
      {u"Number", 0, REG_DWORD, 4},
      {u"Exact", 0, REG_BINARY, 2048},
      {u"Large", ERROR_MORE_DATA, REG_BINARY, 3000},
      {u"Missing", ERROR_FILE_NOT_FOUND, 0, 2048},
      {std::u16string(u"Text\0x", 6), ERROR_FILE_NOT_FOUND, 0, 2048},
  };
  for (const Case& c : cases) {
    std::uint32_t type = 0;
    std::uint32_t size = sizeof(data);
    EXPECT_EQ(platform.RegQueryValueExW(handle, c.name, &type, data, &size), c.result)
        << harness::Utf8(c.name);
    if (c.result == 0 || c.result == ERROR_MORE_DATA) {
      EXPECT_EQ(type, c.type) << harness::Utf8(c.name);
      EXPECT_EQ(size, c.size) << harness::Utf8(c.name);
    }
  }
  std::uint32_t type = 0;
  std::uint32_t size = sizeof(data);
  ASSERT_EQ(platform.RegQueryValueExW(handle, u"Number", &type, data, &size), 0);
  EXPECT_EQ(std::memcmp(data, &number, 4), 0);
  EXPECT_EQ(platform.RegCloseKey(handle), 0);
}

TEST_F(Win32PlatformTest, RegistryOpenFailures) {
  KeyHandle handle{};
  EXPECT_EQ(platform.RegOpenKeyExW(RegistryRoot::kCurrentUser, u"Software\\TolvarenTest\\NoSuchKey",
                                   &handle),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform.RegOpenKeyExW(RegistryRoot::kCurrentUser, std::u16string(u"Software\0x", 10),
                                   &handle),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform.RegOpenKeyExW(RegistryRoot::kNone, u"Software", &handle),
            ERROR_FILE_NOT_FOUND);
  // An empty subkey opens the root itself.
  ASSERT_EQ(platform.RegOpenKeyExW(RegistryRoot::kCurrentUser, u"", &handle), 0);
  EXPECT_EQ(platform.RegCloseKey(handle), 0);
}

// A key text of up to 32,766 characters is opened; a longer one is not,
// even where its first 32,766 characters name a key, as they do here.
TEST_F(Win32PlatformTest, RegistryKeyTextsUpToTheLongestOneCallTakes) {
  TestKey top(HKEY_CURRENT_USER, u"longest");
  std::u16string longest = top.path();
  while (longest.size() + 251 < 32766) longest += u"\\" + std::u16string(250, u'k');
  longest += u"\\" + std::u16string(32766 - longest.size() - 1, u'm');
  HKEY created = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, Wide(longest), 0, nullptr, 0, KEY_READ, nullptr,
                              &created, nullptr),
            ERROR_SUCCESS);
  ::RegCloseKey(created);
  for (const auto open : {&Win32Platform::RegOpenKeyExW, &Win32Platform::RegOpenKeyForNotifyW}) {
    KeyHandle handle{};
    ASSERT_EQ((platform.*open)(RegistryRoot::kCurrentUser, longest, &handle), 0);
    platform.RegCloseKey(handle);
    EXPECT_EQ((platform.*open)(RegistryRoot::kCurrentUser, longest + u"\\z", &handle),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ((platform.*open)(RegistryRoot::kCurrentUser, longest + u"z", &handle),
              ERROR_FILE_NOT_FOUND);
  }
  ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(top.path()));
}

// Both builds read the machine's native view, so a 32-bit and a 64-bit
// watch see the same values under HKLM\Software.
TEST_F(Win32PlatformTest, RegistryReadsTheNativeView) {
  TestKey key(HKEY_LOCAL_MACHINE, u"view");
  const DWORD number = 7;
  key.Set(u"Native", REG_DWORD, &number, sizeof(number));
  KeyHandle handle{};
  ASSERT_EQ(platform.RegOpenKeyExW(RegistryRoot::kLocalMachine, key.path(), &handle), 0);
  std::uint8_t data[16];
  std::uint32_t type = 0;
  std::uint32_t size = sizeof(data);
  EXPECT_EQ(platform.RegQueryValueExW(handle, u"Native", &type, data, &size), 0);
  platform.RegCloseKey(handle);
  // The keys a watch is told of changes to are the same ones.
  ASSERT_EQ(platform.RegOpenKeyForNotifyW(RegistryRoot::kLocalMachine, key.path(), &handle), 0);
  size = sizeof(data);
  EXPECT_EQ(platform.RegQueryValueExW(handle, u"Native", &type, data, &size), 0);
  platform.RegCloseKey(handle);
}

// A handle value freed is given out again lowest first, so a fresh one shows
// whether the process holds more handles than before.
HANDLE FreshHandle() {
  HANDLE handle = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), ::GetCurrentProcess(), &handle, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
  ::CloseHandle(handle);
  return handle;
}

// A watch opens its key at every poll: nothing may stay behind, below any
// root. (Wine keeps a handle at each open below HKEY_CLASSES_ROOT that asks
// for a registry view, which the 32-bit build must.)
TEST_F(Win32PlatformTest, RegistryOpensKeepNoHandle) {
  struct Case {
    RegistryRoot root;
    const char16_t* subKey;
  };
  const Case cases[] = {{RegistryRoot::kCurrentUser, u"Software"},
                        {RegistryRoot::kLocalMachine, u"Software"},
                        {RegistryRoot::kClassesRoot, u"txtfile"},
                        {RegistryRoot::kClassesRoot, u"NoSuchTolvarenClass"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(harness::Utf8(c.subKey));
    if (sizeof(void*) == 4 && c.root == RegistryRoot::kClassesRoot) continue;
    const auto openBoth = [&] {
      KeyHandle key{};
      if (platform.RegOpenKeyExW(c.root, c.subKey, &key) == 0) platform.RegCloseKey(key);
      if (platform.RegOpenKeyForNotifyW(c.root, c.subKey, &key) == 0) platform.RegCloseKey(key);
    };
    openBoth();  // the system opens a root's own key once, at its first use
    const HANDLE before = FreshHandle();
    for (int i = 0; i < 100; ++i) openBoth();
    EXPECT_EQ(FreshHandle(), before);
  }
}

// What the watch's notifications rely on, as the system does it: a change
// sets the event once and disarms; another process's write is told; a
// deleted key's handle answers so and cannot be armed again; closing an
// armed key sets its event.
TEST_F(Win32PlatformTest, RegistryChangeNotification) {
  ASSERT_TRUE(platform.SupportsRegistryNotification());
  // Under HKCU, which the 32-bit reg.exe that the 32-bit build starts sees
  // as the 64-bit one does.
  TestKey key(HKEY_CURRENT_USER, u"notify");
  const Handle event = platform.CreateEventW(false);
  ASSERT_NE(event, kNoHandle);
  KeyHandle watched{};
  ASSERT_EQ(platform.RegOpenKeyForNotifyW(RegistryRoot::kCurrentUser, key.path(), &watched), 0);
  const auto set = [&](DWORD number) { key.Set(u"V", REG_DWORD, &number, sizeof(number)); };

  ASSERT_EQ(platform.RegNotifyChangeKeyValue(watched, win::kRegNotifyChangeLastSet, event), 0);
  EXPECT_EQ(platform.WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  set(1);
  EXPECT_EQ(platform.WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
  set(2);  // disarmed: nothing is told
  EXPECT_EQ(platform.WaitForSingleObject(event, 50), WAIT_TIMEOUT);

  // Through the handle held for the notification, the value reads as written.
  std::uint8_t data[4];
  std::uint32_t type = 0;
  std::uint32_t size = sizeof(data);
  EXPECT_EQ(platform.RegQueryValueExW(watched, u"V", &type, data, &size), 0);
  EXPECT_EQ(data[0], 2);

  // Another process's write wakes the wait too. A 32-bit process that starts
  // system32's reg.exe gets the 32-bit one, which writes the 32-bit view
  // unless told otherwise.
  ASSERT_EQ(platform.RegNotifyChangeKeyValue(watched, win::kRegNotifyChangeLastSet, event), 0);
  harness::ChildProcess writer;
  ASSERT_TRUE(writer.Start(u"C:\\windows\\system32\\reg.exe",
                           u"add HKCU\\" + key.path() + u" /v W /t REG_SZ /d x /f"));
  EXPECT_EQ(platform.WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(writer.WaitForExit(10000), std::optional<DWORD>(0));

  // Armed, then closed: the event is set.
  ASSERT_EQ(platform.RegNotifyChangeKeyValue(watched, win::kRegNotifyChangeLastSet, event), 0);
  EXPECT_EQ(platform.RegCloseKey(watched), 0);
  EXPECT_EQ(platform.WaitForSingleObject(event, 5000), WAIT_OBJECT_0);

  // A deleted key's handle.
  ASSERT_EQ(platform.RegOpenKeyForNotifyW(RegistryRoot::kCurrentUser, key.path(), &watched), 0);
  ASSERT_EQ(::RegDeleteKeyExW(HKEY_CURRENT_USER, Wide(key.path()), KEY_WOW64_64KEY, 0), 0);
  size = sizeof(data);
  EXPECT_EQ(platform.RegQueryValueExW(watched, u"", &type, data, &size), win::kErrorKeyDeleted);
  EXPECT_NE(platform.RegNotifyChangeKeyValue(watched, win::kRegNotifyChangeLastSet, event), 0);
  platform.RegCloseKey(watched);
  platform.CloseHandle(event);
}

TEST_F(Win32PlatformTest, WaitingOnSeveralNamesTheLowestSet) {
  const Handle first = platform.CreateEventW(true);
  const Handle second = platform.CreateEventW(false);
  const Handle handles[] = {first, second};
  EXPECT_EQ(platform.WaitForMultipleObjects(handles, 2, 0), WAIT_TIMEOUT);
  platform.SetEvent(second);
  platform.SetEvent(first);
  EXPECT_EQ(platform.WaitForMultipleObjects(handles, 2, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(platform.ResetEvent(first));
  EXPECT_EQ(platform.WaitForMultipleObjects(handles, 2, 0), WAIT_OBJECT_0 + 1);
  // An auto-reset event is reset by the wait it ended.
  EXPECT_EQ(platform.WaitForMultipleObjects(handles, 2, 0), WAIT_TIMEOUT);
  const std::uint32_t before = platform.GetTickCount();
  EXPECT_EQ(platform.WaitForMultipleObjects(handles, 2, 100), WAIT_TIMEOUT);
  EXPECT_GE(platform.GetTickCount() - before, 90u);
  EXPECT_EQ(platform.WaitForMultipleObjects(handles, 0, 0), WAIT_FAILED);
  platform.CloseHandle(first);
  platform.CloseHandle(second);
}

TEST_F(Win32PlatformTest, MessageBoxIsReadAndAnsweredFromOutside) {
  struct Case {
    std::uint32_t style;
    int press;
  };
  const Case cases[] = {
      {win::kMbOk, IDOK},
      {win::kMbOkCancel | win::kMbIconQuestion, IDCANCEL},
      {win::kMbOkCancel | win::kMbIconQuestion, IDOK},
  };
  for (const Case& c : cases) {
    const std::u16string text = u"[監視]\n終了しますか？";
    const std::u16string caption = u"Tolvaren 終了確認";
    auto answer = std::async(std::launch::async, [&] {
      return platform.MessageBoxW(kNoWindow, text, caption, c.style);
    });
    std::optional<harness::Box> box;
    // A first box on a freshly started Wine can take seconds.
    const ULONGLONG deadline = ::GetTickCount64() + 60000;
    while (!box && ::GetTickCount64() < deadline) {
      for (const harness::Box& candidate : harness::BoxesOf(::GetCurrentProcessId())) {
        if (::IsWindowVisible(candidate.dialog) && !candidate.text.empty()) box = candidate;
      }
      if (!box) ::Sleep(10);
    }
    ASSERT_TRUE(box);
    EXPECT_EQ(box->caption, caption);
    EXPECT_EQ(box->text, text);
    EXPECT_TRUE(box->hasOk);
    EXPECT_EQ(box->hasCancel, (c.style & win::kMbOkCancel) != 0);
    ASSERT_TRUE(harness::PressButton(*box, c.press));
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(answer.get(), c.press);
  }
}

// The session's window station is visible; one made apart from it, as a
// service's is, is not.
TEST_F(Win32PlatformTest, WindowStationVisibility) {
  EXPECT_TRUE(platform.WindowStationVisible());
  harness::HiddenStation hidden;
  ASSERT_TRUE(hidden.IsValid());
  HWINSTA own = ::GetProcessWindowStation();
  ASSERT_TRUE(::SetProcessWindowStation(hidden.station()));
  const bool visible = platform.WindowStationVisible();
  ::SetProcessWindowStation(own);
  EXPECT_FALSE(visible);
}

TEST_F(Win32PlatformTest, ModulePath) {
  const std::u16string path = platform.GetModuleFileNameW(InstanceHandle{});
  EXPECT_EQ(path, harness::ExecutableFolder() + u"\\tolvaren_win32_tests.exe");
}

// Variables are put in whatever the length of their values; a name that is
// no variable stays as written.
TEST_F(Win32PlatformTest, EnvironmentVariablesArePutIn) {
  const std::u16string name =
      u"TOLVAREN_EXPAND_" + harness::Utf16(std::to_string(::GetCurrentProcessId()));
  const std::u16string value = u"監視" + std::u16string(30000, u'v');
  ASSERT_TRUE(::SetEnvironmentVariableW(Wide(name), Wide(value)));
  std::u16string expanded;
  ASSERT_TRUE(platform.ExpandEnvironmentStringsW(u"<%" + name + u"%>%TOLVAREN_UNSET%", &expanded));
  EXPECT_EQ(expanded, u"<" + value + u">%TOLVAREN_UNSET%");
  // The system would cut a longer result: it is none.
  EXPECT_FALSE(platform.ExpandEnvironmentStringsW(
      u"%" + name + u"%" + std::u16string(32766 - value.size(), u'x'), &expanded));
  ASSERT_TRUE(platform.ExpandEnvironmentStringsW(u"", &expanded));
  EXPECT_EQ(expanded, u"");
  EXPECT_FALSE(platform.ExpandEnvironmentStringsW(std::u16string(u"a\0b", 3), &expanded));
  ::SetEnvironmentVariableW(Wide(name), nullptr);
}

TEST_F(Win32PlatformTest, FilesAreOpenedByTheirUnicodePath) {
  TempFolder folder;
  // Characters that the Western code page cannot hold.
  const std::u16string sub = folder.File(u"監視テスト");
  ASSERT_TRUE(::CreateDirectoryW(Wide(sub), nullptr));
  const std::u16string file = sub + u"\\設定.ini";
  {
    native::ScopedHandle handle(
        ::CreateFileW(Wide(file), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(handle.Get(), "a\0b", 3, &written, nullptr));
  }
  std::string bytes;
  ASSERT_TRUE(platform.ReadFileBytes(file, &bytes));
  EXPECT_EQ(bytes, std::string("a\0b", 3));
  EXPECT_FALSE(platform.ReadFileBytes(sub + u"\\missing.ini", &bytes));
  EXPECT_FALSE(platform.ReadFileBytes(sub, &bytes));  // a folder is no file
  ASSERT_TRUE(platform.ReadFileHead(file, 2, &bytes));
  EXPECT_EQ(bytes, std::string("a\0", 2));
  ASSERT_TRUE(platform.ReadFileHead(file, 8, &bytes));
  EXPECT_EQ(bytes, std::string("a\0b", 3));
  EXPECT_FALSE(platform.ReadFileHead(sub, 4, &bytes));

  const std::uint32_t folderAttributes = platform.GetFileAttributesW(sub);
  ASSERT_NE(folderAttributes, win::kInvalidFileAttributes);
  EXPECT_NE(folderAttributes & win::kFileAttributeDirectory, 0u);
  const std::uint32_t fileAttributes = platform.GetFileAttributesW(file);
  ASSERT_NE(fileAttributes, win::kInvalidFileAttributes);
  EXPECT_EQ(fileAttributes & win::kFileAttributeDirectory, 0u);
  EXPECT_EQ(platform.GetFileAttributesW(sub + u"\\missing"), win::kInvalidFileAttributes);
  EXPECT_EQ(platform.GetFileAttributesW(std::u16string(u"C:\\\0x", 5)),
            win::kInvalidFileAttributes);
}

std::intptr_t EchoProcedure(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam) {
  if (message == win::kWmApp + 7) return static_cast<std::intptr_t>(wParam) + lParam;
  return CurrentPlatform().DefWindowProcW(window, message, wParam, lParam);
}

// Windows of one class titled [net] and [Net] are different watches.
TEST_F(Win32PlatformTest, WindowsAreFoundByExactClassAndTitle) {
  Platform* previous = SetCurrentPlatform(&platform);
  const InstanceHandle instance = native::FromNative<InstanceHandle>(::GetModuleHandleW(nullptr));
  const std::u16string className = UniqueName(u"TolvarenFind");
  WindowClass windowClass{instance, EchoProcedure, className};
  ASSERT_NE(platform.RegisterClassW(windowClass), 0);
  const auto create = [&](const std::u16string& title) {
    return platform.CreateWindowExW(0, className, title, win::kWsPopup, win::kCwUseDefault,
                                    win::kCwUseDefault, win::kCwUseDefault, win::kCwUseDefault,
                                    kNoWindow, instance, nullptr);
  };
  const WindowHandle upper = create(u"[Net]");
  const WindowHandle lower = create(u"[net]");
  const WindowHandle longer = create(u"[net]x");
  const std::u16string longTitle = u"[" + std::u16string(30000, u'n') + u"]";
  const WindowHandle longest = create(longTitle);
  ASSERT_NE(upper, kNoWindow);
  ASSERT_NE(longest, kNoWindow);
  ASSERT_NE(lower, kNoWindow);

  EXPECT_EQ(platform.FindWindowW(className, u"[net]"), lower);
  EXPECT_EQ(platform.FindWindowW(className, u"[Net]"), upper);
  EXPECT_EQ(platform.FindWindowW(className, u"[NET]"), kNoWindow);
  EXPECT_EQ(platform.FindWindowW(className + u"x", u"[net]"), kNoWindow);
  EXPECT_EQ(platform.GetClassNameW(lower, 256), className);
  EXPECT_EQ(platform.GetWindowTextW(longer), u"[net]x");
  EXPECT_EQ(platform.GetWindowTextW(longest), longTitle);  // whole, never cut
  EXPECT_EQ(platform.FindWindowW(className, longTitle), longest);
  // Messages reach the portable window procedure.
  EXPECT_EQ(platform.SendMessageW(lower, win::kWmApp + 7, 40, 2), 42);
  std::intptr_t answer = 0;
  EXPECT_TRUE(platform.SendMessageTimeoutW(lower, win::kWmApp + 7, 40, 2, win::kSmtoAbortIfHung,
                                           3000, &answer));
  EXPECT_EQ(answer, 42);

  ::DestroyWindow(native::ToHwnd(upper));
  ::DestroyWindow(native::ToHwnd(lower));
  ::DestroyWindow(native::ToHwnd(longer));
  ::DestroyWindow(native::ToHwnd(longest));
  SetCurrentPlatform(previous);
}

void* userDataAtCreate = nullptr;
std::intptr_t UserDataProcedure(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
  Platform& platform = CurrentPlatform();
  if (message == win::kWmCreate) userDataAtCreate = platform.WindowUserData(window);
  return platform.DefWindowProcW(window, message, wParam, lParam);
}

// The creation parameter is kept with its window before WM_CREATE arrives.
TEST_F(Win32PlatformTest, CreationParameterStaysWithItsWindow) {
  Platform* previous = SetCurrentPlatform(&platform);
  const InstanceHandle instance = native::FromNative<InstanceHandle>(::GetModuleHandleW(nullptr));
  const std::u16string className = UniqueName(u"TolvarenUserData");
  ASSERT_NE(platform.RegisterClassW(WindowClass{instance, UserDataProcedure, className}), 0);
  int record = 0;
  for (void* parameter : {static_cast<void*>(&record), static_cast<void*>(nullptr)}) {
    userDataAtCreate = &userDataAtCreate;
    const WindowHandle window = platform.CreateWindowExW(
        0, className, u"[data]", win::kWsPopup, win::kCwUseDefault, win::kCwUseDefault,
        win::kCwUseDefault, win::kCwUseDefault, kNoWindow, instance, parameter);
    ASSERT_NE(window, kNoWindow);
    EXPECT_EQ(userDataAtCreate, parameter);
    EXPECT_EQ(platform.WindowUserData(window), parameter);
    ::DestroyWindow(native::ToHwnd(window));
  }
  SetCurrentPlatform(previous);
}

TEST_F(Win32PlatformTest, ShortcutTargets) {
  ASSERT_TRUE(platform.CoInitializeEx());
  TempFolder folder;
  ASSERT_TRUE(folder.Write(u"device.lnk", "34#\"\\Program Files\\X\\x.exe\" -a b\r\n"));
  ASSERT_TRUE(folder.Write(u"long.lnk", "5#\"C:\\" + std::string(300, 'l') + "\"\r\n"));
  ASSERT_TRUE(folder.Write(u"junk.lnk", "not a shortcut"));

  // A desktop shell link, written through the shell.
  const std::u16string program = folder.File(u"target app.exe");
  ASSERT_TRUE(folder.Write(u"target app.exe", "MZ"));
  {
    native::ScopedComPtr<IShellLinkW> link;
    ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IShellLinkW, link.ReceiveVoid())));
    link->SetPath(Wide(program));
    link->SetArguments(L"-x \"y z\"");
    native::ScopedComPtr<IPersistFile> file;
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid())));
    ASSERT_TRUE(SUCCEEDED(file->Save(Wide(folder.File(u"desktop.lnk")), TRUE)));
  }

  struct Case {
    std::u16string file;
    bool found;
    std::u16string target;
  };
  const Case cases[] = {
      {u"device.lnk", true, u"\"\\Program Files\\X\\x.exe\" -a b"},
      {u"desktop.lnk", true, u"\"" + program + u"\" -x \"y z\""},
      {u"long.lnk", false, u""},  // does not fit 260 characters: unresolved, never cut
      {u"junk.lnk", false, u""},
      {u"missing.lnk", false, u""},
  };
  for (const Case& c : cases) {
    std::u16string target = u"stale";
    EXPECT_EQ(platform.SHGetShortcutTarget(folder.File(c.file), &target, 260), c.found)
        << harness::Utf8(c.file);
    EXPECT_EQ(target, c.target) << harness::Utf8(c.file);
  }
}

// A damaged shell link never reaches Wine's parser, which reads past its
// buffers on one; whether it faults depends on the heap that earlier loads
// left, so many damaged links are resolved in one process: every cut of a
// real link, and copies with 8 bytes changed.
TEST_F(Win32PlatformTest, DamagedShellLinksAreRefusedOneAfterAnother) {
  ASSERT_TRUE(platform.CoInitializeEx());
  TempFolder folder;
  const std::u16string program = folder.File(u"app.exe");
  ASSERT_TRUE(folder.Write(u"app.exe", "MZ"));
  {
    native::ScopedComPtr<IShellLinkW> link;
    ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IShellLinkW, link.ReceiveVoid())));
    link->SetPath(Wide(program));
    link->SetArguments(Wide(std::u16string(300, u'a')));
    native::ScopedComPtr<IPersistFile> file;
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid())));
    ASSERT_TRUE(SUCCEEDED(file->Save(Wide(folder.File(u"whole.lnk")), TRUE)));
  }
  const std::optional<std::string> whole = harness::WaitForFile(folder.File(u"whole.lnk"), 0);
  ASSERT_TRUE(whole && whole->size() > 0x4C);
  const std::u16string damaged = folder.File(u"damaged.lnk");
  std::u16string target;
  for (std::size_t size = 0; size < whole->size(); ++size) {
    ASSERT_TRUE(folder.Write(u"damaged.lnk", whole->substr(0, size)));
    EXPECT_FALSE(platform.SHGetShortcutTarget(damaged, &target, 2048)) << size << " bytes";
  }
  std::uint32_t state = 20261224;
  const auto next = [&state](std::uint32_t below) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % below;
  };
  for (int i = 0; i < 2000; ++i) {
    std::string bytes = *whole;
    for (int j = 0; j < 8; ++j) {
      bytes[next(static_cast<std::uint32_t>(bytes.size()))] = static_cast<char>(next(256));
    }
    ASSERT_TRUE(folder.Write(u"damaged.lnk", bytes));
    platform.SHGetShortcutTarget(damaged, &target, 2048);
  }
  EXPECT_TRUE(platform.SHGetShortcutTarget(folder.File(u"whole.lnk"), &target, 2048));
  EXPECT_EQ(target, u"\"" + program + u"\" " + std::u16string(300, u'a'));
}

TEST_F(Win32PlatformTest, ClipboardTextIsCopied) {
  const harness::ClipboardLock lock;
  const std::u16string text = u"クリップ board";
  // Another test's program may hold the clipboard for a moment.
  bool opened = false;
  for (int attempt = 0; attempt < 500 && !(opened = ::OpenClipboard(nullptr)); ++attempt) {
    ::Sleep(10);
  }
  ASSERT_TRUE(opened);
  ::EmptyClipboard();
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(::GlobalLock(memory), Wide(text), (text.size() + 1) * sizeof(wchar_t));
  ::GlobalUnlock(memory);
  ASSERT_NE(::SetClipboardData(CF_UNICODETEXT, memory), nullptr);
  ::CloseClipboard();

  ASSERT_TRUE(platform.OpenClipboard(kNoWindow));
  std::u16string read;
  EXPECT_TRUE(platform.GetClipboardData(win::kCfUnicodeText, &read));
  EXPECT_TRUE(platform.CloseClipboard());
  EXPECT_EQ(read, text);
}

TEST_F(Win32PlatformTest, LaunchFailsSilentlyAndWaitsOnRequest) {
  ShellExecuteInfo missing;
  missing.file = u"C:\\no\\such\\program.exe";
  const DWORD start = ::GetTickCount();
  EXPECT_FALSE(platform.ShellExecuteExW(&missing));  // no error box: it would block
  EXPECT_LT(::GetTickCount() - start, 5000u);
  EXPECT_EQ(missing.process, kNoHandle);

  ShellExecuteInfo program;
  program.mask = win::kSeeMaskNoCloseProcess;
  program.file = u"cmd.exe";
  program.parameters = u"/c exit 7";
  ASSERT_TRUE(platform.ShellExecuteExW(&program));
  ASSERT_NE(program.process, kNoHandle);
  EXPECT_EQ(platform.WaitForSingleObject(program.process, 30000), win::kWaitObject0);
  DWORD code = 0;
  ::GetExitCodeProcess(native::ToNative<HANDLE>(program.process), &code);
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(platform.CloseHandle(program.process));
}

std::atomic<std::uint32_t> firedTimer{0};
std::atomic<void*> firedUser{nullptr};
void RecordTimer(std::uint32_t timerId, void* user) {
  firedUser = user;
  firedTimer = timerId;
}
int timerUser = 0;

// Short delays run on the multimedia timer; delays beyond its limit on a
// timer-queue timer. A limit of 10 ms sends these delays there too.
TEST_F(Win32PlatformTest, OneShotTimerFiresOnceAndCanBeKilled) {
  for (const std::uint32_t limit : {0u, 10u}) {
    Win32Platform timers(limit);
    firedTimer = 0;
    firedUser = nullptr;
    const std::uint32_t killed =
        timers.timeSetEvent(200, 1000, RecordTimer, &timerUser, win::kTimeOneShot);
    ASSERT_NE(killed, 0u) << limit;
    EXPECT_EQ(timers.timeKillEvent(killed), 0u) << limit;
    const std::uint32_t id =
        timers.timeSetEvent(20, 1000, RecordTimer, &timerUser, win::kTimeOneShot);
    ASSERT_NE(id, 0u) << limit;
    for (int i = 0; i < 500 && firedTimer == 0; ++i) ::Sleep(10);
    EXPECT_EQ(firedTimer, id) << limit;
    EXPECT_EQ(firedUser, &timerUser) << limit;  // the user data reaches the callback
    ::Sleep(300);                               // past the killed timer's delay
    EXPECT_EQ(firedTimer, id) << limit;
    timers.timeKillEvent(id);  // a timer that fired may be killed; nothing happens
    EXPECT_NE(timers.timeKillEvent(id), 0u) << limit;  // once
  }
}

// A watch may wait for hours: a timeout beyond the multimedia timer's limit
// (65,535 ms under Wine) still gets a timer.
TEST_F(Win32PlatformTest, LongTimeoutsGetATimer) {
  for (const std::uint32_t delay : {65535u, 65536u, 600000u, 86400000u}) {
    const std::uint32_t id =
        platform.timeSetEvent(delay, 1000, RecordTimer, &timerUser, win::kTimeOneShot);
    EXPECT_NE(id, 0u) << delay;
    EXPECT_EQ(platform.timeKillEvent(id), 0u) << delay;
  }
}

std::uint32_t StoreParameter(void* parameter) {
  *static_cast<std::atomic<int>*>(parameter) = 5;
  return 9;
}

TEST_F(Win32PlatformTest, ThreadsRunAndAreWaitedFor) {
  std::atomic<int> value{0};
  const Handle thread = platform.CreateThread(StoreParameter, &value);
  ASSERT_NE(thread, kNoHandle);
  EXPECT_EQ(platform.WaitForSingleObject(thread, 10000), win::kWaitObject0);
  EXPECT_EQ(value, 5);
  DWORD code = 0;
  ::GetExitCodeThread(native::ToNative<HANDLE>(thread), &code);
  EXPECT_EQ(code, 9u);
  EXPECT_TRUE(platform.CloseHandle(thread));
}

// A named mutex is one object for every opener; it belongs to the thread that
// took it, and one whose owner ended without letting go is taken abandoned.
TEST_F(Win32PlatformTest, NamedMutexesAndEvents) {
  const std::u16string name = u"Local\\" + UniqueName(u"TolvarenLock");
  const Handle mine = platform.CreateMutexW(name);
  ASSERT_NE(mine, kNoHandle);
  EXPECT_EQ(platform.WaitForSingleObject(mine, 0), win::kWaitObject0);
  const auto other = [&](std::uint32_t milliseconds) {
    return std::async(std::launch::async, [&, milliseconds] {
      const Handle theirs = platform.CreateMutexW(name);
      const std::uint32_t result = platform.WaitForSingleObject(theirs, milliseconds);
      platform.CloseHandle(theirs);  // ends without releasing
      return result;
    });
  };
  EXPECT_EQ(other(0).get(), win::kWaitTimeout);
  EXPECT_TRUE(platform.ReleaseMutex(mine));
  EXPECT_EQ(other(10000).get(), win::kWaitObject0);
  EXPECT_EQ(platform.WaitForSingleObject(mine, 10000), win::kWaitAbandoned);
  EXPECT_TRUE(platform.ReleaseMutex(mine));
  EXPECT_TRUE(platform.CloseHandle(mine));
  EXPECT_EQ(platform.CreateMutexW(std::u16string(u"Local\\a\0b", 10)), kNoHandle);

  const Handle event = platform.CreateEventW(true);
  ASSERT_NE(event, kNoHandle);
  EXPECT_EQ(platform.WaitForSingleObject(event, 0), win::kWaitTimeout);
  EXPECT_TRUE(platform.SetEvent(event));
  EXPECT_EQ(platform.WaitForSingleObject(event, 0), win::kWaitObject0);
  EXPECT_EQ(platform.WaitForSingleObject(event, 0), win::kWaitObject0);  // stays set
  EXPECT_TRUE(platform.CloseHandle(event));
}

}  // namespace
}  // namespace tolvaren
