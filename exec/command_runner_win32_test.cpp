// Command lists run against the real system: the clipboard of another
// program, real pauses and real launches.
#include "exec/command_runner.h"

#include <gtest/gtest.h>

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

class CommandRunnerWin32Test : public testing::Test {
 protected:
  // The reporter stays disabled: a debug box would wait for a user inside
  // this very process.
  void SetUp() override { previous_ = SetCurrentPlatform(&platform_); }
  void TearDown() override { SetCurrentPlatform(previous_); }

  // A copy of the recorder named `name`.exe; it leaves `name`.txt when it ends.
  std::u16string Recorder(const std::u16string& name) const {
    return folder_.CopyRecorder(name + u".exe");
  }
  std::optional<std::string> TakeRecord(const std::u16string& name) const {
    const std::u16string path = folder_.File(name + u".txt");
    std::optional<std::string> record = harness::WaitForFile(path, 0);
    ::DeleteFileW(Wide(path));
    return record;
  }
  // Runs the recorder as another program that puts `text` on the clipboard.
  void PutOnClipboard(const std::u16string& text) const {
    harness::ChildProcess setter;
    ASSERT_TRUE(setter.Start(harness::RecorderPath(),
                             u"out=" + folder_.File(u"setter.txt") + u" \"clip=" + text + u"\""));
    ASSERT_EQ(setter.WaitForExit(kPatience), std::optional<DWORD>(0)) << "clipboard not set";
  }

  TempFolder folder_;

 private:
  Win32Platform platform_;
  Platform* previous_ = nullptr;
};

// The placeholder takes the text another program left on the clipboard; the
// clipboard can even supply the whole command.
TEST_F(CommandRunnerWin32Test, ClipboardOfAnotherProgramFillsThePlaceholder) {
  const harness::ClipboardLock lock;
  const std::u16string recorder = Recorder(u"pasted");
  struct Case {
    std::u16string clipboard;
    std::u16string command;
    std::optional<std::u16string> parameters;  // none: nothing was launched
  };
  const Case cases[] = {
      {u"two words", u"sync " + recorder + u"|[%%CLIPBOARD%%]", u" [two words]"},
      {u"クリップ %%CLIPBOARD%%", u"sync " + recorder + u"|%%CLIPBOARD%%/%%CLIPBOARD%%",
       u" クリップ %%CLIPBOARD%%/クリップ %%CLIPBOARD%%"},
      {u"", u"sync " + recorder + u"|<%%CLIPBOARD%%>", u" <>"},
      {recorder + u"|whole", u"sync %%CLIPBOARD%%", u" whole"},
      {u"nothing", u"%%CLIPBOARD%%", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.clipboard));
    PutOnClipboard(c.clipboard);
    EXPECT_TRUE(RunCommandList({c.command}, MessageReporter()));
    const std::optional<std::string> expected =
        c.parameters ? std::optional<std::string>(Utf8(u"\"" + recorder + u"\"" + *c.parameters))
                     : std::nullopt;
    EXPECT_EQ(TakeRecord(u"pasted"), expected);
  }
}

// Commands run one after another: a launch that fails is passed over
// silently, a pause really pauses, and the last command still runs.
TEST_F(CommandRunnerWin32Test, ListGoesOnPastAFailedLaunch) {
  const std::u16string recorder = Recorder(u"last");
  const CommandList onTimeout = {
      folder_.File(u"missing.exe"),
      u"sync " + folder_.File(u"missing.lnk"),
      u"sleep 300",
      u"sync " + recorder + u"|after",
  };
  const ULONGLONG start = ::GetTickCount64();
  EXPECT_TRUE(RunCommandList(onTimeout, MessageReporter()));
  EXPECT_GE(::GetTickCount64() - start, 300u);
  EXPECT_EQ(TakeRecord(u"last"), Utf8(u"\"" + recorder + u"\" after"));
  EXPECT_TRUE(harness::BoxesOf(::GetCurrentProcessId()).empty());
}

}  // namespace
}  // namespace tolvaren
