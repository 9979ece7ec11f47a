// The launcher against the real shell: what the started program received, and
// when the launch returned.
#include "exec/launcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/platform_win32.h"
#include "platform/win32.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

using harness::TempFolder;
using harness::Utf8;
using native::Wide;

constexpr DWORD kPatience = 30000;

class LauncherWin32Test : public testing::Test {
 protected:
  void SetUp() override { previous_ = SetCurrentPlatform(&platform_); }
  void TearDown() override { SetCurrentPlatform(previous_); }

  // A copy of the recorder named `name`.exe; it leaves `name`.txt when it ends.
  std::u16string Recorder(const std::u16string& name) const {
    return folder_.CopyRecorder(name + u".exe");
  }
  // The record now, without waiting.
  std::optional<std::string> RecordNow(const std::u16string& name) const {
    return harness::WaitForFile(folder_.File(name + u".txt"), 0);
  }
  std::optional<std::string> WaitForRecord(const std::u16string& name) const {
    return harness::WaitForFile(folder_.File(name + u".txt"), kPatience);
  }
  // A device shortcut: a character count, "#" and the target command line.
  std::u16string TextShortcut(const std::u16string& name, const std::u16string& target) const {
    folder_.Write(name, std::to_string(target.size()) + "#" + Utf8(target) + "\r\n");
    return folder_.File(name);
  }
  std::u16string ShellLink(const std::u16string& name, const std::u16string& program,
                           const std::u16string& arguments) const {
    platform_.CoInitializeEx();
    native::ScopedComPtr<IShellLinkW> link;
    native::ScopedComPtr<IPersistFile> file;
    const std::u16string path = folder_.File(name);
    const bool saved = SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                                    IID_IShellLinkW, link.ReceiveVoid())) &&
                       SUCCEEDED(link->SetPath(Wide(program))) &&
                       SUCCEEDED(link->SetArguments(Wide(arguments))) &&
                       SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid())) &&
                       SUCCEEDED(file->Save(Wide(path), TRUE));
    EXPECT_TRUE(saved) << Utf8(name);
    return path;
  }

  TempFolder folder_;
  ShellSession shell_;

 private:
  mutable Win32Platform platform_;
  Platform* previous_ = nullptr;
};

// The command line the started program really received, for each form of
// command. Every launch carries "sync ", so the record is there on return.
TEST_F(LauncherWin32Test, ProgramReceivesTheFileAndItsParameters) {
  struct Case {
    std::u16string name;
    // The command text, made from the recorder's path.
    std::function<std::u16string(const std::u16string&)> command;
    std::u16string parameters;  // as received after the quoted program path
  };
  const Case cases[] = {
      {u"plain", [](auto& r) { return r; }, u""},
      {u"bar", [](auto& r) { return r + u"|-a|b"; }, u" -a|b"},
      {u"blanks", [](auto& r) { return r + u"|  x  "; }, u"   x  "},
      {u"crlf", [](auto& r) { return r + u"\r\n|\"p q\"\r\n"; }, u" \"p q\"\r\n"},
      {u"device", [&](auto& r) { return TextShortcut(u"device.lnk", u"\"" + r + u"\" -a b"); },
       u" -a b"},
      {u"spaced",
       [&](auto& r) { return TextShortcut(u"spaced.lnk", u"\"" + r + u"\"   -x \"y z\""); },
       u" -x \"y z\""},
      {u"bare", [&](auto& r) { return TextShortcut(u"bare.lnk", u"\"" + r + u"\"   "); }, u""},
      {u"unquoted", [&](auto& r) { return TextShortcut(u"unquoted.lnk", r); }, u""},
      {u"desktop", [&](auto& r) { return ShellLink(u"desktop.lnk", r, u"-x \"y z\""); },
       u" -x \"y z\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    const std::u16string recorder = Recorder(c.name);
    EXPECT_TRUE(LaunchCommand(&shell_, true, c.command(recorder)));
    EXPECT_EQ(RecordNow(c.name), Utf8(u"\"" + recorder + u"\"" + c.parameters));
  }
}

// "sync " returns once the program has ended; without it the launch returns
// while the program still runs.
TEST_F(LauncherWin32Test, SyncWaitsForTheEndOfTheProgram) {
  const std::u16string waited = Recorder(u"waited");
  ULONGLONG start = ::GetTickCount64();
  EXPECT_TRUE(LaunchCommand(&shell_, true, waited + u"|sleep=1500"));
  EXPECT_GE(::GetTickCount64() - start, 1500u);
  EXPECT_TRUE(RecordNow(u"waited"));

  const std::u16string left = Recorder(u"left");
  start = ::GetTickCount64();
  EXPECT_TRUE(LaunchCommand(&shell_, false, left + u"|sleep=3000"));
  EXPECT_LT(::GetTickCount64() - start, 3000u);
  EXPECT_FALSE(RecordNow(u"left"));
  EXPECT_EQ(WaitForRecord(u"left"), Utf8(u"\"" + left + u"\" sleep=3000"));
}

// A shell link handed to the shell itself (".LNK" in capitals, or before a
// "|") starts its target, but the shell gives no process to wait for: even
// with "sync " the launch returns at once.
TEST_F(LauncherWin32Test, LinkStartedByTheShellIsNotWaitedFor) {
  struct Case {
    std::u16string name;
    std::u16string link;
    std::u16string suffix;
  };
  const Case cases[] = {{u"capitals", u"capitals.LNK", u""}, {u"barred", u"barred.lnk", u"|"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    const std::u16string link = ShellLink(c.link, Recorder(c.name), u"sleep=3000");
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_TRUE(LaunchCommand(&shell_, true, link + c.suffix));
    EXPECT_LT(::GetTickCount64() - start, 3000u);
    EXPECT_FALSE(RecordNow(c.name));
  }
  for (const Case& c : cases) {
    EXPECT_EQ(WaitForRecord(c.name),
              Utf8(u"\"" + folder_.File(c.name + u".exe") + u"\" sleep=3000"))
        << Utf8(c.name);
  }
}

// A shortcut without a usable target launches nothing and counts as done; a
// target too long for the buffer is never cut into a shorter command.
TEST_F(LauncherWin32Test, UnresolvedShortcutLaunchesNothing) {
  const std::u16string recorder = Recorder(u"never");
  folder_.Write(u"junk.lnk", "not a shortcut");
  const std::u16string commands[] = {
      TextShortcut(u"long.lnk", u"\"" + recorder + u"\" " + std::u16string(300, u'x')),
      folder_.File(u"junk.lnk"),
      folder_.File(u"missing.lnk"),
  };
  for (const std::u16string& command : commands) {
    EXPECT_TRUE(LaunchCommand(&shell_, true, command)) << Utf8(command);
  }
  EXPECT_FALSE(RecordNow(u"never"));
}

// A missing program fails at once, without the shell's error box, which
// would wait for a user forever.
TEST_F(LauncherWin32Test, MissingProgramFailsSilently) {
  for (const bool sync : {false, true}) {
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_FALSE(LaunchCommand(&shell_, sync, folder_.File(u"missing.exe") + u"|-x"));
    EXPECT_LT(::GetTickCount64() - start, 5000u);
  }
  EXPECT_TRUE(harness::BoxesOf(::GetCurrentProcessId()).empty());
}

}  // namespace
}  // namespace tolvaren
