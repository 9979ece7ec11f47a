// CLOSEALL ends every watch of the machine, so this test runs in a Wine
// prefix (or a Windows session) of its own, where no other test's watch runs.
#include <gtest/gtest.h>

#include "platform/win32.h"
#include "tests/watch_harness.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

using harness::ChildProcess;

constexpr DWORD kPatience = 30000;

TEST(CloseAllWin32, EndsEveryWatchWhateverItsSection) {
  harness::TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  harness::ScratchKey key(u"all");
  const std::u16string sections[] = {u"a", u"Net", u"with blank", u"[]"};
  std::u16string ini;
  for (const std::u16string& section : sections) {
    ini += u"[" + section + u"]\r\ncheckType=change\r\ntriggerKeyName=" + key.ValuePath(u"T") +
           u"\r\ntriggerKeyState=exists\r\nexec=" + harness::RecorderPath() + u"|out=" +
           folder.File(u"ran.txt") + u"\r\n";
  }
  ASSERT_TRUE(folder.Write(u"tolvaren.ini", harness::Utf8(ini)));
  ChildProcess watches[4];
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(watches[i].Start(program, u"-section=" + sections[i]));
    ASSERT_NE(harness::WaitForWatchWindow(sections[i], kPatience), nullptr);
  }

  ChildProcess closeAll;
  ASSERT_TRUE(closeAll.Start(program, u"-execmode=CLOSEALL -debug=TRUE"));
  const std::optional<harness::Box> box = closeAll.WaitForBox(kPatience);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, u"起動中の全インスタンスを終了する");
  EXPECT_EQ(box->caption, u"Tolvaren []");
  ASSERT_TRUE(harness::PressButton(*box, IDOK));
  EXPECT_EQ(closeAll.WaitForExit(kPatience), std::optional<DWORD>(1));
  for (ChildProcess& watch : watches)
    EXPECT_EQ(watch.WaitForExit(kPatience), std::optional<DWORD>(0));
  EXPECT_EQ(::GetFileAttributesW(win32::Wide(folder.File(u"ran.txt"))), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace tolvaren
