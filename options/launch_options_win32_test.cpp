// The options of whole runs of tolvaren.exe under Windows (or Wine): which
// words on the command line and in the parameter file are applied, which are
// rejected with a box, and what the run then does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/watch_harness.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

using harness::TempFolder;
using harness::Utf8;

constexpr DWORD kPatience = 30000;

// A folder with the program and a section that watches a value that never
// appears, with a timeout of 1 ms: a run that starts the watch ends at once
// with exit code 0 and the recorder's record of its onTimeout, which is
// "sync " so that the record exists when the run has ended. "closing.txt"
// is a parameter file that makes a run CLOSE, for the runs that name it.
class OptionsFixture {
 public:
  explicit OptionsFixture(const std::string& paramFile)
      : program_(folder_.CopyProgram()), key_(u"options"), section_(harness::UniqueName(u"opt")) {
    const std::u16string ini = u"[" + section_ + u"]\r\ncheckType=change\r\ntriggerKeyName=" +
                               key_.ValuePath(u"Absent") +
                               u"\r\ntriggerKeyState=exists\r\ntimeout=1\r\nonTimeout=sync " +
                               harness::RecorderPath() + u"|out=" + Record() + u"\r\n";
    EXPECT_TRUE(folder_.Write(u"tolvaren.ini", Utf8(ini)));
    EXPECT_TRUE(folder_.Write(u"closing.txt", "-execmode=CLOSE\r\n"));
    if (!paramFile.empty()) {
      EXPECT_TRUE(folder_.Write(u"tolvarenParam.txt", paramFile));
    }
  }

  const std::u16string& program() const { return program_; }
  const std::u16string& section() const { return section_; }
  std::u16string Record() const { return folder_.File(u"record.txt"); }
  bool Launched() const {
    return ::GetFileAttributesW(native::Wide(Record())) != INVALID_FILE_ATTRIBUTES;
  }

 private:
  TempFolder folder_;
  std::u16string program_;
  harness::ScratchKey key_;
  std::u16string section_;
};

// A word that starts with "-" and names no option is rejected where it
// stands, as a bad value is: on the command line the run ends with 1 and
// starts nothing; in the parameter file only its line is lost. The marker
// the section was cut after, "-section=" and "-paramfile=" lines in the file,
// and words without the "-" change nothing.
TEST(LaunchOptionsWin32, WordsThatNameNoOptionAreRejectedWhereTheyStand) {
  const std::u16string bad = u" パラメータ不正\n";
  struct Case {
    const char* name;
    std::u16string before;  // the command line up to "-section=" and the section
    std::string paramFile;
    std::vector<std::u16string> boxes;
    DWORD exitCode;
    bool launched;  // the watch started and ran its onTimeout
  };
  const Case cases[] = {
      {"misspelt exec mode", u"-execmod=CLOSE ", "", {bad + u"-execmod=CLOSE"}, 1, false},
      {"misspelt log", u"-lgo=x ", "", {bad + u"-lgo=x"}, 1, false},
      {"marker in other case", u"-Section=x ", "", {bad + u"-Section=x"}, 1, false},
      {"quoted", u"\"-execmod=CLOSE\" ", "", {bad + u"-execmod=CLOSE"}, 1, false},
      {"name without =", u"-debug ", "", {bad + u"-debug"}, 1, false},
      {"marker ending an unknown word", u"-x", "", {bad + u"-x-section="}, 1, false},
      {"the first ends the run", u"-lgo=x -debug=yes ", "", {bad + u"-lgo=x"}, 1, false},
      {"file lines cost only themselves",
       u"",
       "-execmod=CLOSE\r\n-lgo=x\r\n",
       {bad + u"-execmod=CLOSE", bad + u"-lgo=x"},
       0,
       true},
      {"file reading goes on", u"", "-lgo=x\r\n-execmode=CLOSE\r\n", {bad + u"-lgo=x"}, 1, false},
      {"file section and paramfile lines",
       u"",
       "-section=elsewhere\r\n-Section=x\r\n-SECTION=\r\n-paramfile=closing.txt\r\n"
       "-PARAMFILE=closing.txt\r\n",
       {},
       0,
       true},
      {"file lines without a leading dash",
       u"",
       "execmode=CLOSE\r\n  -execmode=CLOSE\r\n\"-lgo=x\"\r\n# -lgo=x\r\n",
       {},
       0,
       true},
      {"bare marker", u"", "", {}, 0, true},
      {"marker inside a word", u"x", "", {}, 0, true},
      {"words without a dash", u"plain execmode=CLOSE x-y ", "", {}, 0, true},
      {"options in any case",
       u"-EXECMODE=open -ShowIcon=FALSE -Notify=false -DEBUG=false -IniFile=tolvaren.ini "
       u"-Log=run.log ",
       "",
       {},
       0,
       true},
      {"paramfile in any case", u"-ParamFile=closing.txt ", "", {}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OptionsFixture fixture(c.paramFile);
    const harness::RunOutcome run = harness::RunToEnd(
        fixture.program(), c.before + u"-section=" + fixture.section(), kPatience);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(c.exitCode));
    std::vector<std::string> boxes;
    for (const harness::Box& box : run.boxes) {
      boxes.push_back(Utf8(box.text));
      EXPECT_EQ(box.caption, u"Tolvaren");
    }
    std::vector<std::string> expected;
    for (const std::u16string& text : c.boxes) expected.push_back(Utf8(text));
    EXPECT_EQ(boxes, expected);
    EXPECT_EQ(fixture.Launched(), c.launched);
    if (c.launched) {
      const std::optional<std::string> record = harness::WaitForFile(fixture.Record(), kPatience);
      ASSERT_TRUE(record);
      EXPECT_NE(record->find(" out=" + Utf8(fixture.Record())), std::string::npos) << *record;
    }
    EXPECT_EQ(harness::FindWatchWindow(fixture.section()), nullptr);
  }
}

}  // namespace
}  // namespace tolvaren
