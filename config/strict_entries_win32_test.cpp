// Whole runs of tolvaren.exe with entries that users mistype: each is read as
// its author meant it, or the section is refused, never given a third
// meaning. Every row runs the section (with "-debug=TRUE") and checks its
// exit code, its boxes and the list it launched, and runs it with
// "-execmode=CHECK", which shows the settings read or the problems found.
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

// Upper limit handed to WaitForFile for the record of a list that should have run.
constexpr DWORD kPatience = 30000;

// One refused entry as written, and why.
struct Refusal {
  // Written as in the row, placeholders included. After Expand it must equal a whole line of the
  // file, trailing blanks too, because LineOf finds it by exact comparison.
  std::u16string entry;
  // Only the CHECK box shows the reason. The "-debug=TRUE" box for the same entry holds just the
  // key and value.
  std::u16string reason;
};

// A row of a rule's table. `entries` names the scratch values by "{Flag}"
// (a DWORD holding 1), "{Text}" (the STRING "abc"), "{Bytes}" (the BINARY
// 01 02), "{List}" (the MULTI_STRING "a", "b") and "{None}" (no value).
struct Row {
  // Goes into SCOPED_TRACE, so a failure inside Expect says which row it came from.
  const char* name;
  // End the last entry with CR LF: Write appends the exec line straight after this text, and
  // without the break the two would become one line.
  std::u16string entries;
  // Whether this is empty decides which branch Expect takes and whether exit code 0 or 1 is
  // expected, so a refused row has to list every problem the section has.
  std::vector<Refusal> refused;  // in file order; none when the section is valid
  // Valid: the list that runs ("exec" or "onUnmatch") and the CHECK box's
  // settings line. Refused: the missing entries' texts that follow.
  std::u16string list;
  // The default is what a section shows when it sets none of the three. Rows with refusals leave
  // it unused, since their CHECK box has no settings line.
  std::u16string settingsLine = u"checkType=current timeout=infinite polling=50";
  // Valid: the entries passed over, which CHECK lists after its lines.
  std::vector<Refusal> warnings = {};
};

// Expect compares a warning's reason with this text: an unknown key is the one kind of warning
// that also gets a box of its own in the debug run.
constexpr char16_t kUnknownKey[] = u"不明なキー (無視)";

// Holds one program folder and one set of registry values that all rows of a test share. Each call
// to Expect overwrites the INI file under a fresh section name and deletes the record of the list
// that ran, so that a row does not see what the row before it left.
class StrictFixture {
 public:
  StrictFixture() : program_(folder_.CopyProgram()), key_(u"strict") {
    EXPECT_TRUE(key_.SetDword(u"Flag", 1));
    EXPECT_TRUE(key_.SetString(u"Text", u"abc"));
    // The length is given explicitly so that the string is built from exactly these two bytes.
    EXPECT_TRUE(key_.SetBytes(u"Bytes", REG_BINARY, std::string("\x01\x02", 2)));
    // Ten bytes of UTF-16LE: "a", NUL, "b", NUL and the NUL that closes the list. The explicit
    // length is needed because a string built from the literal alone would stop after the first
    // "a".
    EXPECT_TRUE(key_.SetBytes(u"List", REG_MULTI_SZ, std::string("a\0\0\0b\0\0\0\0\0", 10)));
  }

  std::u16string Ini() const { return folder_.File(u"tolvaren.ini"); }
  // The list "exec" records to exec.txt beside the program, so the file name alone tells which
  // list ran.
  std::u16string Record(const std::u16string& list) const { return folder_.File(list + u".txt"); }
  bool Exists(const std::u16string& path) const {
    return ::GetFileAttributesW(native::Wide(path)) != INVALID_FILE_ATTRIBUTES;
  }

  // The row's section, its entries first (line 2 on), then one command for
  // each list, each recording to a file named after its list.
  std::u16string Write(const std::u16string& section, const std::u16string& entries) {
    std::u16string text = u"[" + section + u"]\r\n" + Expand(entries);
    // All three lists get a command, even though a valid row expects just one to run: a wrongly
    // chosen list then leaves a record that Expect can find.
    for (const std::u16string list : {u"exec", u"onUnmatch", u"onTimeout"}) {
      text += list + u"=" + Command(list) + u"\r\n";
    }
    // LineOf searches this copy, so Write has to come before any call to it.
    text_ = text;
    EXPECT_TRUE(folder_.Write(u"tolvaren.ini", Utf8(text)));
    return text;
  }

  // Used twice: as the value written to the INI file and as the text expected in the debug run's
  // command box, so both sides stay the same when the recorder's arguments change.
  std::u16string Command(const std::u16string& list) const {
    return harness::RecorderPath() + u"|out=" + Record(list);
  }

  // Line numbers as an editor counts them, in the file last written.
  int LineOf(const std::u16string& entry) const {
    int line = 1;
    std::size_t start = 0;
    while (start < text_.size()) {
      // Write ends every line with CR LF, so a line end is found here. With an unterminated last
      // line, end would be npos and end + 2 would wrap round to 1, sending the search back to the
      // start.
      const std::size_t end = text_.find(u"\r\n", start);
      if (text_.substr(start, end - start) == entry) return line;
      start = end + 2;
      ++line;
    }
    // This does not stop the test. The 0 returned then lands in the expected CHECK text, where no
    // real line has that number.
    ADD_FAILURE() << "no line " << Utf8(entry);
    return 0;
  }

  // Replaces each "{Name}" by the scratch value's path.
  std::u16string Expand(std::u16string text) const {
    // "{None}" expands to a path like the others, but the constructor sets no value of that name,
    // which is what the not_exists rows rely on.
    for (const std::u16string name : {u"Flag", u"Text", u"Bytes", u"List", u"None"}) {
      const std::u16string token = u"{" + name + u"}";
      // The search resumes at the place just replaced, not behind it, so a value path must never
      // contain its own token or the loop would not end.
      for (std::size_t at = text.find(token); at != std::u16string::npos;
           at = text.find(token, at)) {
        text.replace(at, token.size(), key_.ValuePath(name));
      }
    }
    return text;
  }

  // Builds the expected boxes for both runs from the row first, then runs the program twice on the
  // same file: once for real with debug boxes, once with CHECK.
  void Expect(const Row& row) {
    const std::u16string section = harness::UniqueName(u"strict");
    Write(section, row.entries);
    const std::u16string failed =
        u"INIファイル読み込み失敗\nファイル(" + Ini() + u")\nセクション(" + section + u")";
    const std::u16string iniLine = u"INIファイル(" + Ini() + u")";
    // The debug run's boxes in the order they must appear: the INI path, then one per reported
    // entry, then how the run ended.
    std::vector<std::u16string> boxes = {iniLine};
    std::u16string checkBox;
    std::u16string warningLines;
    if (row.refused.empty()) {
      for (const Refusal& warning : row.warnings) {
        // Expanded because both the box and LineOf deal with the text as it stands in the file.
        const std::u16string entry = Expand(warning.entry);
        // Unknown keys are still reported as they always were.
        if (warning.reason == kUnknownKey) boxes.push_back(u"キー名称不正\n" + entry);
        // Each warning begins with its line break, so with no warnings the expected tail is simply
        // empty.
        warningLines +=
            u"\n警告 行" + Utf16Number(LineOf(entry)) + u": " + entry + u": " + warning.reason;
      }
      boxes.push_back(u"実行コマンド:\n" + Command(row.list));
    } else {
      // A refused section's CHECK box opens with the same text as the debug run's last box; the
      // problems follow it line by line.
      checkBox = failed;
      for (const Refusal& refusal : row.refused) {
        const std::u16string entry = Expand(refusal.entry);
        boxes.push_back(u"キー値不正\n" + entry);
        checkBox += u"\n行" + std::u16string(Utf16Number(LineOf(entry))) + u": " + entry + u": " +
                    refusal.reason;
      }
      // For a refused row, list holds a missing entry's message. ApplySectionEntries reports just
      // the first missing entry in a box, while CHECK gets them all, so one text can serve both
      // only while a row misses a single entry.
      if (!row.list.empty()) {
        boxes.push_back(row.list);
        checkBox += u"\n" + row.list;
      }
      // Comes last, since the program reports the single entries while it is still applying the
      // section.
      boxes.push_back(failed);
    }

    const RunOutcome run = RunToEnd(program_, u"-debug=TRUE -section=" + section);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(row.refused.empty() ? 0 : 1));
    EXPECT_EQ(run.Texts(), boxes);
    for (const std::u16string list : {u"exec", u"onUnmatch", u"onTimeout"}) {
      // The command may still be at work when the program has ended, hence the wait. The record is
      // deleted afterwards because the next row checks the same file name.
      if (row.refused.empty() && list == row.list) {
        EXPECT_TRUE(harness::WaitForFile(Record(list), kPatience)) << Utf8(list) << " did not run";
        ::DeleteFileW(native::Wide(Record(list)));
      } else {
        EXPECT_FALSE(Exists(Record(list))) << Utf8(list) << " ran";
      }
    }

    const RunOutcome check = RunToEnd(program_, u"-execmode=CHECK -section=" + section);
    EXPECT_EQ(check.exitCode, std::optional<DWORD>(row.refused.empty() ? 0 : 1));
    // Fatal, because the checks below read boxes[0]. It leaves Expect only; ExpectRows still goes
    // on to the next row.
    ASSERT_EQ(check.boxes.size(), 1u);
    EXPECT_EQ(check.boxes[0].caption, u"Tolvaren [" + section + u"]");
    if (row.refused.empty()) {
      const std::u16string& text = check.boxes[0].text;
      // Compares everything before the precondition line. If that line is absent, find gives npos,
      // the whole text is taken and the comparison fails.
      EXPECT_EQ(text.substr(0, text.find(u"\nprecond: ")), iniLine + u"\n" + row.settingsLine);
      // The line breaks on both sides make this match the whole line, not a longer one that begins
      // with the list's name.
      EXPECT_NE(text.find(u"\n判定: " + row.list + u"\n"), std::u16string::npos) << Utf8(text);
      // The exec line is the last one before the warnings, so what follows it must be the warnings
      // and nothing else.
      const std::size_t lists = text.find(u"\nexec: ");
      ASSERT_NE(lists, std::u16string::npos);
      // Searching from lists + 1 skips the break that starts the exec line and finds the one that
      // ends it. With no warnings there is no such break, so substr starts at text.size() and
      // gives an empty string, equal to the empty warningLines.
      EXPECT_EQ(text.substr(text.find(u'\n', lists + 1) == std::u16string::npos
                                ? text.size()
                                : text.find(u'\n', lists + 1)),
                warningLines);
    } else {
      // Compared whole, so an extra problem, a wrong line number or a different order fails the
      // row.
      EXPECT_EQ(check.boxes[0].text, checkBox);
    }
  }

  // Decimal digits and the minus sign are ASCII, so widening each char gives the right UTF-16
  // unit.
  static std::u16string Utf16Number(int number) {
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
  }

 private:
  // Must stay declared before program_: members are initialised in this order, and program_ is
  // made by folder_.CopyProgram().
  TempFolder folder_;
  std::u16string program_;
  ScratchKey key_;
  // The INI text last written, with its placeholders already expanded.
  std::u16string text_;
};

// The fixture is made once for all rows, so the program is copied and the registry values are set
// once per test.
void ExpectRows(const std::vector<Row>& rows) {
  StrictFixture fixture;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fixture.Expect(row);
  }
}

// Flag is set by the constructor, so this trigger holds. That is why a valid row built on it
// expects exec, unless it negates the trigger or changes checkType.
constexpr char16_t kFlagExists[] = u"triggerKeyName={Flag}\r\ntriggerKeyState=exists\r\n";
constexpr char16_t kUnknownWord[] = u"不明な語";
// Follows a refused state because ApplyKeyState clears keyStateSet, and MissingEntries then counts
// the state as not given.
constexpr char16_t kStateMissing[] = u"triggerKeyStateが未指定です";

// checkType, the negate keys and the key states take their words in any
// letter case; any other word is refused, and a refused state counts as not
// given.
TEST(StrictEntriesWin32, WordsOutsideTheirListFailTheSection) {
  const std::u16string flag = kFlagExists;
  // "exist" alone brings the refusal and the missing-state message. With "exists" after it, the
  // flag is set again, so the message goes away, but the recorded problem still fails the section.
  // With REG_WORD the value 99 adds no second problem, since CheckCondition skips a value whose
  // type was refused.
  ExpectRows({
      {"checkType=Both",
       u"checkType=Both\r\n" + flag,
       {},
       u"exec",
       u"checkType=both timeout=infinite polling=50"},
      {"checkType=change on a trigger that holds",
       u"checkType=change\r\n" + flag,
       {},
       u"onUnmatch",
       u"checkType=change timeout=infinite polling=50"},
      {"triggerNegate=TRUE", u"triggerNegate=TRUE\r\n" + flag, {}, u"onUnmatch"},
      {"triggerNegate=false", u"triggerNegate=false\r\n" + flag, {}, u"exec"},
      {"triggerKeyState=EXISTS",
       u"triggerKeyName={Flag}\r\ntriggerKeyState=EXISTS\r\n",
       {},
       u"exec"},
      {"checkType=changed",
       u"checkType=changed\r\n" + flag,
       {{u"checkType=changed", kUnknownWord}}},
      {"triggerNegate=yes",
       u"triggerNegate=yes\r\n" + flag,
       {{u"triggerNegate=yes", kUnknownWord}}},
      {"precondNegate=1", u"precondNegate=1\r\n" + flag, {{u"precondNegate=1", kUnknownWord}}},
      {"repeat=False",
       u"repeat=False\r\n" + flag,
       {},
       u"exec",
       u"checkType=current timeout=infinite polling=50"},
      {"repeat=yes", u"repeat=yes\r\n" + flag, {{u"repeat=yes", kUnknownWord}}},
      {"a blank after the word",
       u"checkType=both \r\n" + flag,
       {{u"checkType=both ", kUnknownWord}}},
      {"triggerKeyState=exist",
       u"triggerKeyName={Flag}\r\ntriggerKeyState=exist\r\n",
       {{u"triggerKeyState=exist", kUnknownWord}},
       kStateMissing},
      {"a good state cannot cover a refused one",
       u"triggerKeyName={Flag}\r\ntriggerKeyState=exist\r\ntriggerKeyState=exists\r\n",
       {{u"triggerKeyState=exist", kUnknownWord}}},
      {"an unknown type word",
       u"triggerKeyType=REG_WORD\r\ntriggerKeyValue=99\r\n" + flag,
       {{u"triggerKeyType=REG_WORD", u"不明な型"}}},
  });
}

// A key value must be a value of its key type, and needs one; with
// not_exists it is passed over.
TEST(StrictEntriesWin32, ValuesThatAreNoValueOfTheirTypeFailTheSection) {
  // Flag holds 1, so a readable value that equals 1 leads to exec and another readable one, such
  // as 99, to onUnmatch.
  const auto dword = [](const std::u16string& value) {
    return u"triggerKeyName={Flag}\r\ntriggerKeyState=exists\r\ntriggerKeyType=DWORD\r\n"
           u"triggerKeyValue=" +
           value + u"\r\n";
  };
  // Picks the scratch value as well as the type, so the value in the registry can be of the kind
  // the row names. The QWORD rows can use the DWORD Flag because their sections are refused before
  // anything is compared.
  const auto typed = [](const std::u16string& name, const std::u16string& type,
                        const std::u16string& value) {
    return u"triggerKeyName={" + name + u"}\r\ntriggerKeyState=exists\r\ntriggerKeyType=" + type +
           u"\r\ntriggerKeyValue=" + value + u"\r\n";
  };
  const std::u16string notDword = u"DWORDの値ではない";
  const std::u16string notBinary = u"BINARYの値ではない";
  const std::u16string notQword = u"QWORDの値ではない";
  // The limits are met from just outside: 4294967296 is 2^32 and 18446744073709551616 is 2^64,
  // each one more than its type can hold. 0x000000001 is refused for its nine digits although it
  // equals 1. An odd last digit makes a byte of its own, so 0x012 reads as 01 02. A string of 1023
  // characters is accepted and merely differs from "abc", hence onUnmatch; one more character is
  // refused.
  std::vector<Row> rows = {
      {"DWORD 1", dword(u"1"), {}, u"exec"},
      {"DWORD 0x1 with blanks", dword(u" 0x1\t"), {}, u"exec"},
      {"DWORD +1", dword(u"+1"), {}, u"exec"},
      {"DWORD 99 does not match 1", dword(u"99"), {}, u"onUnmatch"},
      {"DWORD three", dword(u"three"), {{u"triggerKeyValue=three", notDword}}},
      {"DWORD 1O with a letter O", dword(u"1O"), {{u"triggerKeyValue=1O", notDword}}},
      {"DWORD 12abc", dword(u"12abc"), {{u"triggerKeyValue=12abc", notDword}}},
      {"DWORD 0x1Fzz", dword(u"0x1Fzz"), {{u"triggerKeyValue=0x1Fzz", notDword}}},
      {"DWORD 0x", dword(u"0x"), {{u"triggerKeyValue=0x", notDword}}},
      {"DWORD empty", dword(u""), {{u"triggerKeyValue=", notDword}}},
      {"DWORD beyond 32 bits", dword(u"4294967296"), {{u"triggerKeyValue=4294967296", notDword}}},
      {"DWORD 0x with nine digits",
       dword(u"0x000000001"),
       {{u"triggerKeyValue=0x000000001", notDword}}},
      {"negated, three never became always holds",
       u"triggerNegate=TRUE\r\n" + dword(u"three"),
       {{u"triggerKeyValue=three", notDword}}},
      {"BINARY 0x0102", typed(u"Bytes", u"BINARY", u"0x0102"), {}, u"exec"},
      {"BINARY 0x012 is 01 02", typed(u"Bytes", u"BINARY", u"0x012"), {}, u"exec"},
      {"BINARY 1 2 is 01 02", typed(u"Bytes", u"BINARY", u"1 2"), {}, u"exec"},
      {"BINARY 01,02",
       typed(u"Bytes", u"BINARY", u"01,02"),
       {{u"triggerKeyValue=01,02", notBinary}}},
      {"BINARY 0x1g", typed(u"Bytes", u"BINARY", u"0x1g"), {{u"triggerKeyValue=0x1g", notBinary}}},
      {"MULTI_STRING ;:a;b", typed(u"List", u"MULTI_STRING", u";:a;b"), {}, u"exec"},
      {"MULTI_STRING ;: is no string", typed(u"List", u"MULTI_STRING", u";:"), {}, u"onUnmatch"},
      {"MULTI_STRING without a separator",
       typed(u"List", u"MULTI_STRING", u"a;b"),
       {{u"triggerKeyValue=a;b", u"MULTI_STRINGの値ではない (区切り文字とコロンがない)"}}},
      {"MULTI_STRING starting with its colon",
       typed(u"List", u"MULTI_STRING", u":a"),
       {{u"triggerKeyValue=:a", u"MULTI_STRINGの値ではない (区切り文字とコロンがない)"}}},
      {"QWORD 12abc", typed(u"Flag", u"QWORD", u"12abc"), {{u"triggerKeyValue=12abc", notQword}}},
      {"QWORD 0x with 17 digits",
       typed(u"Flag", u"REG_QWORD", u"0x10000000000000000"),
       {{u"triggerKeyValue=0x10000000000000000", notQword}}},
      {"QWORD beyond 64 bits",
       typed(u"Flag", u"qword", u"18446744073709551616"),
       {{u"triggerKeyValue=18446744073709551616", notQword}}},
      {"STRING abc", typed(u"Text", u"string", u"abc"), {}, u"exec"},
      {"STRING of 1023 characters",
       typed(u"Text", u"STRING", std::u16string(1023, u'x')),
       {},
       u"onUnmatch"},
      {"STRING of 1024 characters",
       typed(u"Text", u"STRING", std::u16string(1024, u'x')),
       {{u"triggerKeyValue=" + std::u16string(1024, u'x'), u"1023文字より長い"}}},
      {"EXPAND_STRING of 1024 characters",
       typed(u"Text", u"REG_EXPAND_SZ", std::u16string(1024, u'x')),
       {{u"triggerKeyValue=" + std::u16string(1024, u'x'), u"1023文字より長い"}}},
      {"a value without a type",
       u"triggerKeyValue=99\r\n" + std::u16string(kFlagExists),
       {{u"triggerKeyValue=99", u"型の指定がない値"}}},
      {"a refused type is one problem",
       u"triggerKeyType=WORD\r\ntriggerKeyValue=99\r\n" + std::u16string(kFlagExists),
       {{u"triggerKeyType=WORD", u"不明な型"}}},
      {"a type written after its value",
       u"triggerKeyValue=abc\r\ntriggerKeyName={Flag}\r\ntriggerKeyState=exists\r\n"
       u"triggerKeyType=DWORD\r\n",
       {{u"triggerKeyValue=abc", notDword}}},
      {"not_exists passes its type and value over",
       u"triggerKeyName={None}\r\ntriggerKeyState=not_exists\r\ntriggerKeyType=DWORD\r\n"
       u"triggerKeyValue=three\r\n",
       {},
       u"exec",
       u"checkType=current timeout=infinite polling=50",
       {{u"triggerKeyType=DWORD", u"not_existsでは使わない (無視)"},
        {u"triggerKeyValue=three", u"not_existsでは使わない (無視)"}}},
  };
  // Two rows depend on CheckCondition running after all entries are in. A value above its type is
  // still judged by that type, so "abc" is no DWORD. With not_exists the check returns before it
  // looks at the value, so "three" becomes a warning where it would otherwise be refused.
  ExpectRows(rows);
}

// timeout and polling: a number with a unit, 1 to 2147483647 ms, or for
// timeout -1 and infinite; nothing else.
TEST(StrictEntriesWin32, NumbersTakeAUnitAndNothingElse) {
  const auto with = [](const std::u16string& entry) {
    return entry + u"\r\n" + std::u16string(kFlagExists);
  };
  // Both arguments are in milliseconds, or "infinite", because the settings line shows converted
  // values and not the text of the entry.
  const auto line = [](const std::u16string& timeout, const std::u16string& polling) {
    return u"checkType=current timeout=" + timeout + u" polling=" + polling;
  };
  const std::u16string notNumber = u"単位付きの数ではない";
  const std::u16string outOfRange = u"1～2147483647ミリ秒の範囲外";
  // 2 MIN gives 2 * 60000 = 120000. 597h is 597 * 3600000 = 2149200000, just above 2147483647,
  // whereas 596h would still fit. -1 passes because ApplyTimeout compares it as a word before
  // reading a duration; -5 is no number at all, while 0 is one but out of range. In the last row
  // the good 3000 does not rescue the section, and its being repeated is not listed, as warnings
  // are kept for valid sections.
  ExpectRows({
      {"500ms", with(u"timeout=500ms"), {}, u"exec", line(u"500", u"50")},
      {"5s", with(u"timeout=5s"), {}, u"exec", line(u"5000", u"50")},
      {"2 MIN", with(u"timeout=2 MIN"), {}, u"exec", line(u"120000", u"50")},
      {"1h", with(u"timeout=1h"), {}, u"exec", line(u"3600000", u"50")},
      {"3 sec polling", with(u"polling=3 sec"), {}, u"exec", line(u"infinite", u"3000")},
      {"+20", with(u"polling=+20"), {}, u"exec", line(u"infinite", u"20")},
      {"-1", with(u"timeout=-1"), {}, u"exec", line(u"infinite", u"50")},
      {"Infinite", with(u"timeout=Infinite"), {}, u"exec", line(u"infinite", u"50")},
      {"5x", with(u"timeout=5x"), {{u"timeout=5x", notNumber}}},
      {"1.5s", with(u"timeout=1.5s"), {{u"timeout=1.5s", notNumber}}},
      {"0x10", with(u"timeout=0x10"), {{u"timeout=0x10", notNumber}}},
      {"empty", with(u"polling="), {{u"polling=", notNumber}}},
      {"0", with(u"timeout=0"), {{u"timeout=0", outOfRange}}},
      {"-5", with(u"timeout=-5"), {{u"timeout=-5", notNumber}}},
      {"beyond 32 bits", with(u"polling=597h"), {{u"polling=597h", outOfRange}}},
      {"a refused value after a good one",
       u"timeout=3000\r\ntimeout=5x\r\n" + std::u16string(kFlagExists),
       {{u"timeout=5x", notNumber}}},
  });
}

// Blanks between a key and its "=" are ignored, as Windows' own INI reader
// does; the value still starts right after the "=".
TEST(StrictEntriesWin32, BlanksBeforeTheEqualsSignBelongToNoKey) {
  const auto with = [](const std::u16string& entry) {
    return entry + u"\r\n" + std::u16string(kFlagExists);
  };
  // The blank after "=" stays in the value: a duration tolerates it, so " 3000" is read, but "
  // change" matches no word and is refused. The refused entry is expected with both its blanks,
  // since the key is trimmed just for the lookup and EntryText uses it as written.
  ExpectRows({
      {"timeout = 3000",
       with(u"timeout = 3000"),
       {},
       u"exec",
       u"checkType=current timeout=3000 polling=50"},
      {"a tab and an ideographic space",
       with(u"polling\t\u3000=250"),
       {},
       u"exec",
       u"checkType=current timeout=infinite polling=250"},
      {"checkType = change", with(u"checkType = change"), {{u"checkType = change", kUnknownWord}}},
      {"a trigger path with blanks before its =",
       u"triggerKeyName  ={Flag}\r\ntriggerKeyState =exists\r\n",
       {},
       u"exec"},
  });
}

// Entries written with accepted words that cannot change what fires are
// passed over: the section stays valid, and CHECK lists each as a warning.
TEST(StrictEntriesWin32, WarningsListWhatIsPassedOver) {
  const std::u16string flag = kFlagExists;
  // Expected for an accepted type or value that CheckCondition passes over because the state is
  // not_exists.
  const std::u16string notExists = u"not_existsでは使わない (無視)";
  const std::u16string noName = u"precondKeyNameがないため使わない (無視)";
  // Keys match in any letter case, so TIMEOUT=2000 replaces timeout=1000 and the warning names the
  // earlier line. Without precondKeyName the condition's values are not checked, so "three" as a
  // DWORD is a warning and not a refusal. The memo line has no "=" and is expected to bring
  // neither a box nor a warning.
  ExpectRows({
      {"no warning", flag, {}, u"exec"},
      {"an unknown key, or a note written without ;",
       u"interval=100\r\nこれはメモ\r\n" + flag + u"timeuot=5\r\n",
       {},
       u"exec",
       u"checkType=current timeout=infinite polling=50",
       {{u"interval=100", kUnknownKey}, {u"timeuot=5", kUnknownKey}}},
      {"a key given twice: the last counts",
       u"timeout=1000\r\ntriggerNegate=TRUE\r\n" + flag +
           u"TIMEOUT=2000\r\ntriggerNegate=FALSE\r\n",
       {},
       u"exec",
       u"checkType=current timeout=2000 polling=50",
       {{u"timeout=1000", u"後の行で上書き (無視)"},
        {u"triggerNegate=TRUE", u"後の行で上書き (無視)"}}},
      {"a type and value with not_exists",
       u"triggerKeyName={None}\r\ntriggerKeyState=not_exists\r\ntriggerKeyType=DWORD\r\n"
       u"triggerKeyValue=1\r\n",
       {},
       u"exec",
       u"checkType=current timeout=infinite polling=50",
       {{u"triggerKeyType=DWORD", notExists}, {u"triggerKeyValue=1", notExists}}},
      {"a precondition without precondKeyName",
       u"precondKeyState=exists\r\nprecondKeyType=DWORD\r\nprecondKeyValue=three\r\n" + flag,
       {},
       u"exec",
       u"checkType=current timeout=infinite polling=50",
       {{u"precondKeyState=exists", noName},
        {u"precondKeyType=DWORD", noName},
        {u"precondKeyValue=three", noName}}},
  });
}

}  // namespace
}  // namespace tolvaren
