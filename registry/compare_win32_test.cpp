// Whole runs of tolvaren.exe with a compare or a mask on a real registry
// value: each word on each type it fits, with values below, at and above the
// key value; each word on a type it does not fit refuses the section. Every
// row runs a current check and looks at its exit code and at the list that
// ran (exec when the trigger holds, onUnmatch when not, none when refused).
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

enum class Ran { kExec, kOnUnmatch, kRefused };

// A value as another program stores it; no type for a missing value.
struct Stored {
  DWORD type = REG_NONE;
  std::string data;
};

std::string Dword(DWORD number) { return std::string(reinterpret_cast<const char*>(&number), 4); }
std::string Qword(ULONGLONG number) {
  return std::string(reinterpret_cast<const char*>(&number), 8);
}
// The text with its terminating NUL, or the strings each with its own and
// the list's closing one.
std::string Units(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2);
}
std::string List(const std::vector<std::u16string>& strings) {
  std::u16string units;
  for (const std::u16string& item : strings) units += item + u'\0';
  return Units(units);
}

struct Row {
  std::string name;
  std::u16string entries;  // the trigger's type, compare, mask and value lines
  Stored value;
  Ran ran;
};

class CompareFixture {
 public:
  CompareFixture()
      : program_(folder_.CopyProgram()),
        recorder_(folder_.CopyRecorder(u"launched.exe")),
        key_(u"compare") {}

  void Expect(const Row& row) {
    SCOPED_TRACE(row.name);
    const std::u16string section = harness::UniqueName(u"compare");
    ASSERT_TRUE(folder_.Write(
        u"tolvaren.ini",
        Utf8(u"[" + section + u"]\r\ntriggerKeyName=" + key_.ValuePath(u"Value") +
             u"\r\ntriggerKeyState=exists\r\n" + row.entries + u"exec=sync " + recorder_ +
             u"|exec\r\nonUnmatch=sync " + recorder_ + u"|onUnmatch\r\n")));
    if (row.value.type == REG_NONE) {
      key_.Delete(u"Value");
    } else {
      ASSERT_TRUE(key_.SetBytes(u"Value", row.value.type, row.value.data));
    }
    const RunOutcome run = RunToEnd(program_, u"-section=" + section);
    const std::u16string record = folder_.File(u"launched.txt");
    if (row.ran == Ran::kRefused) {
      EXPECT_EQ(run.exitCode, std::optional<DWORD>(1));
      EXPECT_EQ(harness::WaitForFile(record, 0), std::nullopt);
    } else {
      EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
      EXPECT_EQ(harness::WaitForFile(record, 0),
                Utf8(u"\"" + recorder_ + u"\" " +
                     (row.ran == Ran::kExec ? u"exec" : u"onUnmatch")));
    }
    ::DeleteFileW(native::Wide(record));
  }

 private:
  TempFolder folder_;
  std::u16string program_;
  std::u16string recorder_;
  ScratchKey key_;
};

void ExpectRows(const std::vector<Row>& rows) {
  CompareFixture fixture;
  for (const Row& row : rows) fixture.Expect(row);
}

Ran Outcome(bool holds) { return holds ? Ran::kExec : Ran::kOnUnmatch; }

std::u16string Entries(const std::u16string& type, const std::u16string& compare,
                       const std::u16string& value, const std::u16string& mask = {}) {
  std::u16string text = u"triggerKeyType=" + type + u"\r\ntriggerKeyCompare=" + compare + u"\r\n";
  if (!mask.empty()) text += u"triggerKeyMask=" + mask + u"\r\n";
  return text + u"triggerKeyValue=" + value + u"\r\n";
}

// Each ordering, and whether it holds for a value below, at and above the
// key value.
struct Ordering {
  std::u16string word;
  bool below, at, above;
};
const Ordering kOrderings[] = {
    {u"equal", false, true, false},          {u"not_equal", true, false, true},
    {u"greater", false, false, true},        {u"greater_or_equal", false, true, true},
    {u"less", true, false, false},           {u"less_or_equal", true, true, false},
};

// Unsigned, as stored: the values around the bound of 20, and around the
// largest number, which a signed reading would put below 0.
TEST(CompareWin32Test, NumbersOrderUnsigned) {
  struct Bound {
    std::u16string type;
    std::u16string value;
    Stored below, at, above;
  };
  const Bound bounds[] = {
      {u"DWORD", u"20", {REG_DWORD, Dword(19)}, {REG_DWORD, Dword(20)}, {REG_DWORD, Dword(21)}},
      {u"DWORD", u"0x80000000", {REG_DWORD, Dword(0x7FFFFFFF)}, {REG_DWORD, Dword(0x80000000)},
       {REG_DWORD, Dword(0xFFFFFFFF)}},
      {u"QWORD", u"20", {REG_QWORD, Qword(19)}, {REG_QWORD, Qword(20)}, {REG_QWORD, Qword(21)}},
      {u"QWORD", u"4294967296", {REG_QWORD, Qword(4294967295)}, {REG_QWORD, Qword(4294967296)},
       {REG_QWORD, Qword(~ULONGLONG{0})}},
  };
  std::vector<Row> rows;
  for (const Bound& bound : bounds) {
    for (const Ordering& o : kOrderings) {
      const std::u16string entries = Entries(bound.type, o.word, bound.value);
      const std::string name = Utf8(bound.type + u" " + o.word + u" " + bound.value);
      rows.push_back({name + " below", entries, bound.below, Outcome(o.below)});
      rows.push_back({name + " at", entries, bound.at, Outcome(o.at)});
      rows.push_back({name + " above", entries, bound.above, Outcome(o.above)});
    }
  }
  ExpectRows(rows);
}

// Texts order by UTF-16 code units, letter case counting, and the three text
// words look for the key value "Corp" in the text read.
TEST(CompareWin32Test, TextsCompareByCodeUnits) {
  // The values read: below, at and above "Corp" ("c" is above "C").
  const std::u16string texts[] = {u"Cor", u"Corp", u"Corpnet", u"MyCorp", u"corp"};
  struct Word {
    std::u16string word;
    bool holds[5];
  };
  const Word words[] = {
      {u"equal", {false, true, false, false, false}},
      {u"not_equal", {true, false, true, true, true}},
      {u"greater", {false, false, true, true, true}},
      {u"greater_or_equal", {false, true, true, true, true}},
      {u"less", {true, false, false, false, false}},
      {u"less_or_equal", {true, true, false, false, false}},
      {u"contains", {false, true, true, true, false}},
      {u"starts_with", {false, true, true, false, false}},
      {u"ends_with", {false, true, false, true, false}},
  };
  std::vector<Row> rows;
  const std::pair<std::u16string, DWORD> types[] = {{u"STRING", REG_SZ},
                                                    {u"EXPAND_STRING", REG_EXPAND_SZ}};
  for (const auto& [type, registryType] : types) {
    for (const Word& w : words) {
      for (int i = 0; i < 5; ++i) {
        rows.push_back({Utf8(type + u" " + texts[i] + u" " + w.word + u" Corp"),
                        Entries(type, w.word, u"Corp"), {registryType, Units(texts[i])},
                        Outcome(w.holds[i])});
      }
    }
  }
  // Any letter case for the word; an empty key value is in every text.
  rows.push_back({"Contains, any letter case", Entries(u"STRING", u"Contains", u"Corp"),
                  {REG_SZ, Units(u"MyCorp")}, Ran::kExec});
  rows.push_back({"contains the empty text", Entries(u"STRING", u"contains", u""),
                  {REG_SZ, Units(u"")}, Ran::kExec});
  ExpectRows(rows);
}

// A list is equal or not as a whole, and contains one string; bytes are
// equal or not.
TEST(CompareWin32Test, ListsAndBytesAreEqualOrContain) {
  const Stored ab = {REG_MULTI_SZ, List({u"a", u"b"})};
  const Stored ba = {REG_MULTI_SZ, List({u"b", u"a"})};
  const Stored corp = {REG_MULTI_SZ, List({u"Guest", u"Corp"})};
  const Stored bytes = {REG_BINARY, std::string("\x01\x02", 2)};
  const Stored other = {REG_BINARY, std::string("\x01\x03", 2)};
  ExpectRows({
      {"list equal", Entries(u"MULTI_STRING", u"equal", u";:a;b"), ab, Ran::kExec},
      {"list equal, other order", Entries(u"MULTI_STRING", u"equal", u";:a;b"), ba, Ran::kOnUnmatch},
      {"list not_equal", Entries(u"MULTI_STRING", u"not_equal", u";:a;b"), ab, Ran::kOnUnmatch},
      {"list not_equal, other order", Entries(u"MULTI_STRING", u"not_equal", u";:a;b"), ba,
       Ran::kExec},
      {"list contains", Entries(u"MULTI_STRING", u"contains", u";:Corp"), corp, Ran::kExec},
      {"list contains, part of a string", Entries(u"MULTI_STRING", u"contains", u";:Cor"), corp,
       Ran::kOnUnmatch},
      {"list contains, letter case", Entries(u"MULTI_STRING", u"contains", u";:corp"), corp,
       Ran::kOnUnmatch},
      {"list contains two strings", Entries(u"MULTI_STRING", u"contains", u";:Guest;Corp"), corp,
       Ran::kRefused},
      {"list contains no string", Entries(u"MULTI_STRING", u"contains", u";:"), corp,
       Ran::kRefused},
      {"bytes equal", Entries(u"BINARY", u"equal", u"01 02"), bytes, Ran::kExec},
      {"bytes equal, other", Entries(u"BINARY", u"equal", u"01 02"), other, Ran::kOnUnmatch},
      {"bytes not_equal", Entries(u"BINARY", u"not_equal", u"01 02"), bytes, Ran::kOnUnmatch},
      {"bytes not_equal, other", Entries(u"BINARY", u"not_equal", u"01 02"), other, Ran::kExec},
  });
}

// The mask is ANDed with both sides: "bit 2 is set", "bit 2 is clear", and
// the high half of a QWORD.
TEST(CompareWin32Test, MasksPickTheirBits) {
  ExpectRows({
      {"bit 2 set", Entries(u"DWORD", u"equal", u"0x4", u"0x4"), {REG_DWORD, Dword(0xFFFFFFFF)},
       Ran::kExec},
      {"bit 2 set, alone", Entries(u"DWORD", u"equal", u"4", u"4"), {REG_DWORD, Dword(4)},
       Ran::kExec},
      {"bit 2 clear", Entries(u"DWORD", u"equal", u"0x4", u"0x4"), {REG_DWORD, Dword(0xFFFFFFFB)},
       Ran::kOnUnmatch},
      {"bit 2 clear, asked for", Entries(u"DWORD", u"equal", u"0", u"0x4"),
       {REG_DWORD, Dword(0xFFFFFFFB)}, Ran::kExec},
      {"the low bits at least 3", Entries(u"DWORD", u"greater_or_equal", u"3", u"0x0F"),
       {REG_DWORD, Dword(0xF3)}, Ran::kExec},
      {"the low bits below 3", Entries(u"DWORD", u"greater_or_equal", u"3", u"0x0F"),
       {REG_DWORD, Dword(0x32)}, Ran::kOnUnmatch},
      {"QWORD high bit set", Entries(u"QWORD", u"not_equal", u"0", u"0x8000000000000000"),
       {REG_QWORD, Qword(0x8000000000000001)}, Ran::kExec},
      {"QWORD high bit clear", Entries(u"QWORD", u"not_equal", u"0", u"0x8000000000000000"),
       {REG_QWORD, Qword(0x7FFFFFFFFFFFFFFF)}, Ran::kOnUnmatch},
      {"a mask without a compare", u"triggerKeyType=DWORD\r\ntriggerKeyMask=0x4\r\n"
                                   u"triggerKeyValue=0x4\r\n",
       {REG_DWORD, Dword(0x5)}, Ran::kExec},
      {"a mask of more than 32 bits on a DWORD", Entries(u"DWORD", u"equal", u"4", u"0x100000004"),
       {REG_DWORD, Dword(4)}, Ran::kRefused},
      {"a mask on a STRING", Entries(u"STRING", u"equal", u"a", u"1"), {REG_SZ, Units(u"a")},
       Ran::kRefused},
      {"a mask on a BINARY", Entries(u"BINARY", u"equal", u"01", u"1"),
       {REG_BINARY, std::string("\x01", 1)}, Ran::kRefused},
  });
}

// A word that does not fit the type refuses the section, as does a compare
// or mask without a key type and a key value, or a word that is none.
TEST(CompareWin32Test, WordsThatDoNotFitTheirTypeAreRefused) {
  struct Misfit {
    std::u16string type;
    std::u16string value;
    Stored stored;
    std::vector<std::u16string> words;
  };
  const Misfit misfits[] = {
      {u"DWORD", u"20", {REG_DWORD, Dword(20)}, {u"contains", u"starts_with", u"ends_with"}},
      {u"QWORD", u"20", {REG_QWORD, Qword(20)}, {u"contains", u"starts_with", u"ends_with"}},
      {u"BINARY",
       u"01",
       {REG_BINARY, std::string("\x01", 1)},
       {u"greater", u"greater_or_equal", u"less", u"less_or_equal", u"contains", u"starts_with",
        u"ends_with"}},
      {u"MULTI_STRING",
       u";:a",
       {REG_MULTI_SZ, List({u"a"})},
       {u"greater", u"greater_or_equal", u"less", u"less_or_equal", u"starts_with",
        u"ends_with"}},
      {u"STRING", u"a", {REG_SZ, Units(u"a")}, {u"below", u"less than", u" less"}},
  };
  std::vector<Row> rows;
  for (const Misfit& m : misfits) {
    for (const std::u16string& word : m.words) {
      rows.push_back({Utf8(m.type + u" " + word), Entries(m.type, word, m.value), m.stored,
                      Ran::kRefused});
    }
  }
  const Stored twenty = {REG_DWORD, Dword(20)};
  rows.push_back({"a compare without a type and a value", u"triggerKeyCompare=less\r\n", twenty,
                  Ran::kRefused});
  rows.push_back({"a compare without a value",
                  u"triggerKeyType=DWORD\r\ntriggerKeyCompare=less\r\n", twenty, Ran::kRefused});
  rows.push_back({"a mask without a value", u"triggerKeyType=DWORD\r\ntriggerKeyMask=4\r\n",
                  twenty, Ran::kRefused});
  ExpectRows(rows);
}

// A missing value, or one of another type, satisfies no compare, not even
// not_equal; negate turns the outcome around; not_exists passes over the
// compare and the mask.
TEST(CompareWin32Test, MissingValuesAndNegation) {
  const std::u16string negate = u"triggerNegate=TRUE\r\n";
  ExpectRows({
      {"missing, not_equal", Entries(u"DWORD", u"not_equal", u"20"), {}, Ran::kOnUnmatch},
      {"a STRING, DWORD not_equal", Entries(u"DWORD", u"not_equal", u"20"),
       {REG_SZ, Units(u"20")}, Ran::kOnUnmatch},
      {"a QWORD, DWORD less", Entries(u"DWORD", u"less", u"20"), {REG_QWORD, Qword(1)},
       Ran::kOnUnmatch},
      {"an EXPAND_STRING, STRING contains", Entries(u"STRING", u"contains", u""),
       {REG_EXPAND_SZ, Units(u"x")}, Ran::kOnUnmatch},
      {"negated less, below", negate + Entries(u"DWORD", u"less", u"20"), {REG_DWORD, Dword(19)},
       Ran::kOnUnmatch},
      {"negated less, above", negate + Entries(u"DWORD", u"less", u"20"), {REG_DWORD, Dword(21)},
       Ran::kExec},
      {"negated not_equal, missing", negate + Entries(u"DWORD", u"not_equal", u"20"), {},
       Ran::kExec},
      {"not_exists with a compare and a mask, missing",
       u"triggerKeyState=not_exists\r\ntriggerKeyCompare=less\r\ntriggerKeyMask=4\r\n", {},
       Ran::kExec},
  });
}

// The dry run writes the compare and the mask after the type, as written.
TEST(CompareWin32Test, TheDryRunShowsTheCompareAndTheMask) {
  struct Case {
    std::u16string entries;
    Stored value;
    std::u16string shown;  // the trigger's line after its path
  };
  const Case cases[] = {
      {Entries(u"DWORD", u"less", u"20"), {REG_DWORD, Dword(15)},
       u" exists DWORD less \"20\" = DWORD 4バイト 15 (0x0000000F) : 成立"},
      {Entries(u"REG_DWORD", u"Greater_Or_Equal", u"3", u"0x0F"), {REG_DWORD, Dword(0x32)},
       u" exists DWORD greater_or_equal mask \"0x0F\" \"3\" = DWORD 4バイト 50 (0x00000032) : "
       u"不成立"},
      {Entries(u"STRING", u"CONTAINS", u"Corp"), {REG_SZ, Units(u"MyCorp")},
       u" exists STRING contains \"Corp\" = STRING 14バイト \"MyCorp\" : 成立"},
  };
  TempFolder folder;
  const std::u16string program = folder.CopyProgram();
  const ScratchKey key(u"comparecheck");
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.shown));
    const std::u16string section = harness::UniqueName(u"comparecheck");
    ASSERT_TRUE(folder.Write(u"tolvaren.ini",
                             Utf8(u"[" + section + u"]\r\ntriggerKeyName=" +
                                  key.ValuePath(u"Value") + u"\r\ntriggerKeyState=exists\r\n" +
                                  c.entries + u"exec=nothing\r\n")));
    ASSERT_TRUE(key.SetBytes(u"Value", c.value.type, c.value.data));
    const RunOutcome check = RunToEnd(program, u"-execmode=CHECK -section=" + section);
    EXPECT_EQ(check.exitCode, std::optional<DWORD>(0));
    ASSERT_EQ(check.boxes.size(), 1u);
    EXPECT_NE(check.boxes[0].text.find(u"\ntrigger: " + key.ValuePath(u"Value") + c.shown + u"\n"),
              std::u16string::npos)
        << Utf8(check.boxes[0].text);
  }
}

}  // namespace
}  // namespace tolvaren
