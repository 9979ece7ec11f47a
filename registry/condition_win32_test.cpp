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

// Copies the code units as they lie in memory, two bytes each, so a NUL in the middle survives:
// S(u"a\0b", 3) becomes 6 bytes. Callers pass the length because building the string from the
// literal alone would stop at the first NUL.
std::string Bytes(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// The data of a REG_MULTI_SZ as another program stored it, with or without
// its closing NULs, decides a current check against the list a, b.
TEST(ConditionWin32Test, MultiStringReadsToTheEndOfItsData) {
  using S = std::u16string;
  // The first three rows differ only in how many NULs follow b, and all must read as a, b. In "a
  // NUL NUL b" the empty string after a ends the list, so just a is compared with a, b and the
  // check fails.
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
  // The ini is written once for all rows; only the registry value changes. In triggerKeyValue the
  // text before the first colon is the separator, so ;:a;b expects the two strings a and b.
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
    // A failed ASSERT leaves the whole test, since a run on the previous row's bytes would prove
    // nothing; a failed EXPECT lets the remaining rows run.
    ASSERT_TRUE(key.SetBytes(u"List", REG_MULTI_SZ, c.data));
    const RunOutcome run = RunToEnd(program, u"-debug=TRUE -section=" + section);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    // The texts appear because of -debug=TRUE; TypeWordsNameTheirTypes runs without it and expects
    // none. Comparing whole vectors fixes number and order: the ini path first, then the one
    // command list that ran.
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
  // Odd sizes need raw chars, since whole UTF-16 units cannot make 3, 5 or 7 bytes. One leading
  // empty string is passed over, so 00 00 61 00 00 shows "a", but two in a row end the list with
  // nothing in it. After a, a single empty string ends it, which keeps b out.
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
    // Has to stop the test on failure, because boxes[0] is read below and would be out of range if
    // no box had opened.
    ASSERT_EQ(run.boxes.size(), 1u);
    // The newlines at both ends tie the search to one whole line, so a box listing "a";"b" cannot
    // pass for one listing "a". The byte count is the stored size, with NULs and odd byte
    // included.
    const std::u16string trigger = u"\ntrigger: " + key.ValuePath(u"List") +
                                   u" exists MULTI_STRING \";:a\" = " + c.shown +
                                   (c.holds ? u" : 成立\n" : u" : 不成立\n");
    EXPECT_NE(run.boxes[0].text.find(trigger), std::u16string::npos) << Utf8(run.boxes[0].text);
  }
}

// Gives the bytes in memory order, which on Windows is the little-endian layout of a REG_DWORD.
// The argument's type picks the overload, so callers write DWORD{99}; a bare 99 is an int and
// would be ambiguous.
std::string Number(DWORD number) { return std::string(reinterpret_cast<const char*>(&number), 4); }
// Eight bytes, for REG_QWORD. ULONGLONG{1} << 32 has its low four bytes zero, so the row comparing
// it with 0 fails if only half the value is read.
std::string Number(ULONGLONG number) {
  return std::string(reinterpret_cast<const char*>(&number), 8);
}

// Every type word, the program's own and reg.exe's in several letter cases,
// against a value of each type: a current check launches exec when the value
// is of the named type and holds the value written, onUnmatch otherwise; the
// dry run names the type by its own word and writes the value as read.
TEST(ConditionWin32Test, TypeWordsNameTheirTypes) {
  using S = std::u16string;
  // The closing NUL is stored and counts in the size shown: Connected is 9 units plus one, 20
  // bytes, and %SystemRoot%\x is 14 plus one, 30 bytes. The quoted text leaves it out.
  const std::string text = Bytes(S(u"Connected\0", 10));
  const std::string expandable = Bytes(S(u"%SystemRoot%\\x\0", 15));
  const std::string list = Bytes(S(u"a\0b\0\0", 5));
  const std::string raw("\x01\x02\xFF", 3);
  const std::u16string textShown = u"STRING 20バイト \"Connected\"";
  const std::u16string expandableShown = u"EXPAND_STRING 30バイト \"%SystemRoot%\\x\"";
  const std::u16string allOnes = u"QWORD 8バイト 18446744073709551615 (0xFFFFFFFFFFFFFFFF)";
  const std::u16string twoTo32 = u"QWORD 8バイト 4294967296 (0x0000000100000000)";
  // The word and value go into the ini, the type and data into the registry, and the two sides may
  // disagree. Where the types differ, the row expects no match even for equal contents, as with
  // QWORD 1 against a stored DWORD 1. Then named follows the ini's word while shown begins with
  // the stored type.
  struct Case {
    std::u16string word;
    DWORD type;
    std::string data;
    std::u16string value;
    std::u16string named;  // the type as the dry run names it
    std::u16string shown;  // the value as the dry run writes it
    // Drives three checks: which command was launched, the mark on the trigger line and the
    // verdict line. Text must agree in letter case to match, as the row with connected shows,
    // although type words are read in any case.
    bool matches;
  } cases[] = {
      {u"STRING", REG_SZ, text, u"Connected", u"STRING", textShown, true},
      {u"string", REG_SZ, text, u"Connected", u"STRING", textShown, true},
      {u"REG_SZ", REG_SZ, text, u"Connected", u"STRING", textShown, true},
      {u"reg_sz", REG_SZ, text, u"Connected", u"STRING", textShown, true},
      {u"REG_SZ", REG_SZ, text, u"connected", u"STRING", textShown, false},
      {u"Reg_Sz", REG_EXPAND_SZ, text, u"Connected", u"STRING",
       u"EXPAND_STRING 20バイト \"Connected\"", false},
      {u"DWORD", REG_DWORD, Number(DWORD{99}), u"99", u"DWORD", u"DWORD 4バイト 99 (0x00000063)",
       true},
      {u"REG_DWORD", REG_DWORD, Number(DWORD{99}), u"99", u"DWORD",
       u"DWORD 4バイト 99 (0x00000063)", true},
      // Rejected before, the type let the value of 1 fire exec.
      {u"REG_DWORD", REG_DWORD, Number(DWORD{1}), u"99", u"DWORD", u"DWORD 4バイト 1 (0x00000001)",
       false},
      {u"reg_dword", REG_DWORD, Number(DWORD{0xFFFFFFFF}), u"-1", u"DWORD",
       u"DWORD 4バイト 4294967295 (0xFFFFFFFF)", true},
      {u"Reg_DWord", REG_QWORD, Number(ULONGLONG{99}), u"99", u"DWORD",
       u"QWORD 8バイト 99 (0x0000000000000063)", false},
      {u"BINARY", REG_BINARY, raw, u"0x01 02 ff", u"BINARY", u"BINARY 3バイト 01 02 FF", true},
      {u"REG_BINARY", REG_BINARY, raw, u"0102FF", u"BINARY", u"BINARY 3バイト 01 02 FF", true},
      {u"reg_binary", REG_BINARY, raw, u"0102", u"BINARY", u"BINARY 3バイト 01 02 FF", false},
      {u"MULTI_STRING", REG_MULTI_SZ, list, u";:a;b", u"MULTI_STRING",
       u"MULTI_STRING 10バイト \"a\";\"b\"", true},
      {u"REG_MULTI_SZ", REG_MULTI_SZ, list, u";:a;b", u"MULTI_STRING",
       u"MULTI_STRING 10バイト \"a\";\"b\"", true},
      {u"reg_multi_sz", REG_MULTI_SZ, list, u";:b;a", u"MULTI_STRING",
       u"MULTI_STRING 10バイト \"a\";\"b\"", false},
      // The text as stored: the variable is not put in.
      {u"EXPAND_STRING", REG_EXPAND_SZ, expandable, u"%SystemRoot%\\x", u"EXPAND_STRING",
       expandableShown, true},
      {u"REG_EXPAND_SZ", REG_EXPAND_SZ, expandable, u"%SystemRoot%\\x", u"EXPAND_STRING",
       expandableShown, true},
      {u"reg_expand_sz", REG_EXPAND_SZ, expandable, u"C:\\windows\\x", u"EXPAND_STRING",
       expandableShown, false},
      {u"Expand_String", REG_SZ, expandable, u"%SystemRoot%\\x", u"EXPAND_STRING",
       u"STRING 30バイト \"%SystemRoot%\\x\"", false},
      {u"QWORD", REG_QWORD, Number(ULONGLONG{0}), u"0", u"QWORD",
       u"QWORD 8バイト 0 (0x0000000000000000)", true},
      {u"QWORD", REG_QWORD, Number(ULONGLONG{1} << 32), u"4294967296", u"QWORD", twoTo32, true},
      {u"REG_QWORD", REG_QWORD, Number(ULONGLONG{1} << 32), u"0x100000000", u"QWORD", twoTo32,
       true},
      {u"qword", REG_QWORD, Number(ULONGLONG{1} << 32), u"0", u"QWORD", twoTo32, false},
      {u"reg_qword", REG_QWORD, Number(~ULONGLONG{0}), u"0xFFFFFFFFFFFFFFFF", u"QWORD", allOnes,
       true},
      {u"Reg_QWord", REG_QWORD, Number(~ULONGLONG{0}), u"-1", u"QWORD", allOnes, true},
      {u"REG_QWORD", REG_QWORD, Number(~ULONGLONG{0}), u"18446744073709551615", u"QWORD", allOnes,
       true},
      {u"QWORD", REG_QWORD, Number(ULONGLONG{1} << 63), u"-9223372036854775808", u"QWORD",
       u"QWORD 8バイト 9223372036854775808 (0x8000000000000000)", true},
      {u"QWORD", REG_QWORD, Number(ULONGLONG{12}), u" 12 ", u"QWORD",
       u"QWORD 8バイト 12 (0x000000000000000C)", true},
      {u"QWORD", REG_DWORD, Number(DWORD{1}), u"1", u"QWORD", u"DWORD 4バイト 1 (0x00000001)",
       false},
  };
  TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  const std::u16string recorder = folder.CopyRecorder(u"launched.exe");
  const std::u16string record = folder.File(u"launched.txt");
  const ScratchKey key(u"typewords");
  const std::u16string path = key.ValuePath(u"Value");
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.word + u" " + c.value));
    const std::u16string section = harness::UniqueName(u"typewords");
    // Written anew for each row because the type word and value are part of it. Both commands
    // start the same recorder and differ just in the argument after the bar, so the record file
    // tells which one was launched.
    ASSERT_TRUE(folder.Write(u"tolvaren.ini",
                             Utf8(u"[" + section + u"]\r\ntriggerKeyName=" + path +
                                  u"\r\ntriggerKeyState=exists\r\ntriggerKeyType=" + c.word +
                                  u"\r\ntriggerKeyValue=" + c.value + u"\r\nexec=sync " + recorder +
                                  u"|exec\r\nonUnmatch=sync " + recorder + u"|onUnmatch\r\n")));
    ASSERT_TRUE(key.SetBytes(u"Value", c.type, c.data));

    const RunOutcome run = RunToEnd(program, u"-section=" + section);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    EXPECT_EQ(run.Texts(), std::vector<std::u16string>{});
    // The record holds the quoted recorder path, a space, then exec or onUnmatch. It is deleted
    // right after, so a record left by one row cannot satisfy the next.
    EXPECT_EQ(harness::WaitForFile(record, 0),
              Utf8(u"\"" + recorder + u"\" " + (c.matches ? u"exec" : u"onUnmatch")));
    ::DeleteFileW(native::Wide(record));

    // Uses the same ini and registry value as the real run above, so a dry run that reaches
    // another verdict than the launch fails the row.
    const RunOutcome check = RunToEnd(program, u"-execmode=CHECK -section=" + section);
    EXPECT_EQ(check.exitCode, std::optional<DWORD>(0));
    ASSERT_EQ(check.boxes.size(), 1u);
    // The expected value appears as the ini has it, not as parsed: " 12 " keeps its blanks inside
    // the quotes, while the number read from the registry is shown as 12.
    const std::u16string trigger = u"\ntrigger: " + path + u" exists " + c.named + u" \"" +
                                   c.value + u"\" = " + c.shown +
                                   (c.matches ? u" : 成立\n" : u" : 不成立\n");
    EXPECT_NE(check.boxes[0].text.find(trigger), std::u16string::npos) << Utf8(check.boxes[0].text);
    EXPECT_NE(check.boxes[0].text.find(c.matches ? u"\n判定: exec\n" : u"\n判定: onUnmatch\n"),
              std::u16string::npos)
        << Utf8(check.boxes[0].text);
  }
}

}  // namespace
}  // namespace tolvaren
