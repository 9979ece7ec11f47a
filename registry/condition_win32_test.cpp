// Whole runs of tolvaren.exe deciding a condition on a real registry value:
// the command list that ran tells which way it went.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/watch_harness.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

using harness::RunOutcome;
using harness::RunToEnd;
using harness::ScratchKey;
using harness::TempFolder;
using harness::Utf8;

std::string Bytes(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// The data of a REG_MULTI_SZ as another program stored it, with or without
// its closing NULs, decides a current check against the list a, b.
TEST(ConditionWin32Test, MultiStringReadsToTheEndOfItsData) {
  using S = std::u16string;
  struct Case {
    const char* name;
    std::string data;
    bool matches;
  } cases[] = {
      {"a NUL b, 6 bytes", Bytes(S(u"a\0b", 3)), true},
      {"a NUL b NUL NUL", Bytes(S(u"a\0b\0\0", 5)), true},
      {"a NUL b NUL", Bytes(S(u"a\0b\0", 4)), true},
      {"a NUL NUL b", Bytes(S(u"a\0\0b", 4)), false},
      {"a NUL", Bytes(S(u"a\0", 2)), false},
  };
  TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  const ScratchKey key(u"multi");
  const std::u16string section = harness::UniqueName(u"multi");
  ASSERT_TRUE(folder.Write(u"tolvaren.ini", "[" + Utf8(section) +
                                                "]\r\n"
                                                "triggerKeyName=" +
                                                Utf8(key.ValuePath(u"List")) +
                                                "\r\n"
                                                "triggerKeyState=exists\r\n"
                                                "triggerKeyType=MULTI_STRING\r\n"
                                                "triggerKeyValue=;:a;b\r\n"
                                                "exec=sleep 1\r\n"
                                                "onUnmatch=sleep 2\r\n"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(key.SetBytes(u"List", REG_MULTI_SZ, c.data));
    const RunOutcome run = RunToEnd(program, u"-debug=TRUE -section=" + section);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    EXPECT_EQ(run.Texts(), (std::vector<std::u16string>{
                               u"INIファイル(" + folder.File(u"tolvaren.ini") + u")",
                               c.matches ? u"実行コマンド:\nsleep 1" : u"実行コマンド:\nsleep 2"}));
  }
}

// The dry run's box shows a multi-string as the strings the verdict was
// reached on, whatever bytes another program stored: leading and embedded
// empty strings, odd byte counts, no closing NULs.
TEST(ConditionWin32Test, MultiStringIsShownAsItIsJudged) {
  using S = std::u16string;
  struct Case {
    const char* name;
    std::string data;
    std::u16string shown;  // the value as the box writes it
    bool holds;
  } cases[] = {
      {"empty, a, odd byte", std::string("\0\0a\0\0", 5), u"MULTI_STRING 5バイト \"a\"", true},
      {"empty, a, empty, odd byte", std::string("\0\0a\0\0\0\0", 7), u"MULTI_STRING 7バイト \"a\"",
       true},
      {"two empties, a", Bytes(S(u"\0\0a\0\0", 5)), u"MULTI_STRING 10バイト", false},
      {"a, empty, b", Bytes(S(u"a\0\0b\0\0", 6)), u"MULTI_STRING 12バイト \"a\"", true},
      {"a without NUL, odd byte", Bytes(S(u"a", 1)) + "b", u"MULTI_STRING 3バイト \"a\"", true},
      {"only NULs", Bytes(S(u"\0\0\0", 3)), u"MULTI_STRING 6バイト", false},
  };
  TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  const ScratchKey key(u"multishown");
  const std::u16string section = harness::UniqueName(u"multishown");
  ASSERT_TRUE(folder.Write(u"tolvaren.ini", "[" + Utf8(section) +
                                                "]\r\n"
                                                "triggerKeyName=" +
                                                Utf8(key.ValuePath(u"List")) +
                                                "\r\n"
                                                "triggerKeyState=exists\r\n"
                                                "triggerKeyType=MULTI_STRING\r\n"
                                                "triggerKeyValue=;:a\r\n"
                                                "exec=sleep 1\r\n"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(key.SetBytes(u"List", REG_MULTI_SZ, c.data));
    const RunOutcome run = RunToEnd(program, u"-execmode=CHECK -section=" + section);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    ASSERT_EQ(run.boxes.size(), 1u);
    const std::u16string trigger = u"\ntrigger: " + key.ValuePath(u"List") +
                                   u" exists MULTI_STRING \";:a\" = " + c.shown +
                                   (c.holds ? u" : 成立\n" : u" : 不成立\n");
    EXPECT_NE(run.boxes[0].text.find(trigger), std::u16string::npos) << Utf8(run.boxes[0].text);
  }
}

}  // namespace
}  // namespace tolvaren
