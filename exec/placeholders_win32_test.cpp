// Whole runs whose commands say why they run: %%VALUE%% holds the trigger's
// value as the program read it from the real registry, %%SECTION%% and
// %%LIST%% the section and the list, judged by the command line a recorder
// receives. A value is outside data: whatever it holds, the file it is
// pasted after stays the file, and no other program starts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/watch_harness.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

using harness::TempFolder;
using harness::Utf8;
using native::Wide;

constexpr DWORD kPatience = 30000;

std::string Utf16Bytes(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}
std::string Little(unsigned long long number, int bytes) {
  std::string data;
  for (int i = 0; i < bytes; ++i) data += static_cast<char>((number >> (8 * i)) & 0xFF);
  return data;
}

// A folder with the program, a recorder "rec" whose record is the command
// line a list gave it, a recorder "second" that no value may start, and a
// registry key for the trigger.
class ValueRun {
 public:
  ValueRun()
      : program_(folder_.CopyProgram()),
        section_(harness::UniqueName(u"値 value")),
        recorder_(folder_.CopyRecorder(u"rec.exe")) {
    folder_.CopyRecorder(u"second.exe");
  }

  const harness::ScratchKey& key() const { return key_; }
  const std::u16string& section() const { return section_; }
  const std::u16string& recorder() const { return recorder_; }
  std::u16string File(const std::u16string& name) const { return folder_.File(name); }

  // Runs the section made of `entries` and every list set to `command`;
  // returns the recorder's record, or nothing when it did not run. The run
  // must end with exit code 0, no box, and "second" not started.
  std::optional<std::string> Run(const std::u16string& entries, const std::u16string& command,
                                 const std::u16string& options = u"") {
    const std::u16string ini = u"[" + section_ + u"]\r\n" + entries + u"exec=" + command +
                               u"\r\nonUnmatch=" + command + u"\r\nonTimeout=" + command + u"\r\n";
    EXPECT_TRUE(folder_.Write(u"tolvaren.ini", Utf8(ini)));
    const harness::RunOutcome run = harness::RunToEnd(program_, options + u"-section=" + section_);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_FALSE(harness::WaitForFile(folder_.File(u"second.txt"), 0)) << "a second program ran";
    ::DeleteFileW(Wide(folder_.File(u"second.txt")));
    const std::optional<std::string> record = harness::WaitForFile(folder_.File(u"rec.txt"), 0);
    ::DeleteFileW(Wide(folder_.File(u"rec.txt")));
    return record;
  }
  // The trigger "Trigger" in the scratch key, as the section names it.
  std::u16string Trigger() const {
    return u"triggerKeyName=" + key_.ValuePath(u"Trigger") + u"\r\ntriggerKeyState=exists\r\n";
  }
  // A desktop shell link `name` in the folder to `target`, which exists.
  std::u16string Link(const std::u16string& name, const std::u16string& target) const {
    const std::u16string path = folder_.File(name);
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    native::ScopedComPtr<IShellLinkW> link;
    native::ScopedComPtr<IPersistFile> file;
    EXPECT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IShellLinkW, link.ReceiveVoid())) &&
                SUCCEEDED(link->SetPath(Wide(target))) &&
                SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid())) &&
                SUCCEEDED(file->Save(Wide(path), TRUE)))
        << Utf8(name);
    return path;
  }
  // What the recorder records when started with `parameters`.
  std::string Expected(const std::u16string& parameters) const {
    return Utf8(u"\"" + recorder_ + u"\" " + parameters);
  }

 private:
  TempFolder folder_;
  std::u16string program_;
  std::u16string section_;
  std::u16string recorder_;
  harness::ScratchKey key_{u"value"};
};

// Each type as the reference writes it; an absent value gives nothing.
TEST(PlaceholdersWin32, ValueOfEachTypeAsTheListGetsIt) {
  ValueRun run;
  struct Case {
    const char* what;
    DWORD type;  // REG_NONE: no value at all
    std::string data;
    std::u16string text;
  };
  const Case cases[] = {
      {"STRING", REG_SZ, Utf16Bytes(u"Corp Net 5G") + std::string(2, '\0'), u"Corp Net 5G"},
      {"EXPAND_STRING", REG_EXPAND_SZ, Utf16Bytes(u"%TEMP%\\a") + std::string(2, '\0'),
       u"%TEMP%\\a"},
      {"DWORD", REG_DWORD, Little(4294967295u, 4), u"4294967295"},
      {"DWORD 0", REG_DWORD, Little(0, 4), u"0"},
      {"QWORD", REG_QWORD, Little(18446744073709551615ull, 8), u"18446744073709551615"},
      {"BINARY", REG_BINARY, std::string("\x01\xFF\x00\xab", 4), u"01FF00AB"},
      {"MULTI_STRING", REG_MULTI_SZ, Utf16Bytes(std::u16string(u"a b\0c\0\0", 7)), u"a b;c"},
      {"absent", REG_NONE, std::string(), u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run.key().Delete(u"Trigger");
    if (c.type != REG_NONE) {
      ASSERT_TRUE(run.key().SetBytes(u"Trigger", c.type, c.data));
    }
    const std::u16string list = c.type == REG_NONE ? u"onUnmatch" : u"exec";
    EXPECT_EQ(
        run.Run(run.Trigger(), u"sync " + run.recorder() + u"|<%%VALUE%%> %%SECTION%% %%LIST%%"),
        run.Expected(u"<" + c.text + u"> " + run.section() + u" " + list));
  }
}

// onUnmatch after a failed precondition has no value; onTimeout has the last
// one read.
TEST(PlaceholdersWin32, ListsTellWhyTheyRun) {
  ValueRun run;
  ASSERT_TRUE(run.key().SetDword(u"Trigger", 5));
  const std::u16string command = u"sync " + run.recorder() + u"|<%%VALUE%%> %%LIST%%";
  EXPECT_EQ(run.Run(u"precondKeyName=" + run.key().ValuePath(u"Missing") +
                        u"\r\nprecondKeyState=exists\r\n" + run.Trigger(),
                    command),
            run.Expected(u"<> onUnmatch"));
  EXPECT_EQ(
      run.Run(run.Trigger() + u"triggerKeyType=DWORD\r\ntriggerKeyValue=1\r\ncheckType=change\r\n"
                              u"timeout=300\r\n",
              command),
      run.Expected(u"<5> onTimeout"));

  // The log names the command as written, and what it started.
  const std::u16string log = run.File(u"run.log");
  EXPECT_EQ(run.Run(run.Trigger(), command, u"-log=run.log "), run.Expected(u"<5> exec"));
  const std::string lines = harness::WaitForFile(log, 0).value_or("");
  EXPECT_NE(lines.find(Utf8(u"] 起動 " + command + u": プロセス ")), std::string::npos) << lines;
  EXPECT_NE(lines.find(Utf8(u"] 終了 " + command + u": プロセス ")), std::string::npos) << lines;
}

// Hostile values after the "|" reach the recorder as its parameters, as
// they are; none makes another file of the command or starts "second". A
// value too large for the program's reading counts as absent. Pasted as the
// file, a value still passes the launcher's checks: its length, and shell
// links four in a row at most.
TEST(PlaceholdersWin32, HostileValuesStayParameters) {
  ValueRun run;
  const std::u16string second = run.File(u"second.exe");
  const std::u16string long1023(1023, u'x');
  std::u16string huge(70000, u'h');
  huge[10] = u'|';
  struct Case {
    const char* what;
    DWORD type;
    std::string data;
    std::u16string command;
    std::optional<std::u16string> parameters;  // nothing: no program started
  };
  const std::u16string after = u"sync " + run.recorder() + u"|<%%VALUE%%>";
  // Five shell links in a row to "second", and a link to itself (saved over
  // a file of its name, so that it may name itself).
  std::u16string chain = second;
  for (int i = 5; i >= 1; --i)
    chain = run.Link(u"chain" + std::u16string(1, u'0' + i) + u".lnk", chain);
  const std::u16string loop = run.File(u"loop.lnk");
  ::CloseHandle(::CreateFileW(Wide(loop), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  run.Link(u"loop.lnk", loop);
  const auto string = [](const std::u16string& text) {
    return Utf16Bytes(text) + std::string(2, '\0');
  };
  const Case cases[] = {
      {"quotes", REG_SZ, string(u"\" \"" + second + u"\" \""), after,
       u"<\" \"" + second + u"\" \">"},
      {"bars", REG_SZ, string(u"|" + second + u"|x"), after, u"<|" + second + u"|x>"},
      {"line feeds", REG_SZ, string(u"a\n" + second + u"\r\nb"), after,
       u"<a\n" + second + u"\r\nb>"},
      {"shell words", REG_SZ, string(u"& " + second + u" ^& %COMSPEC%"), after,
       u"<& " + second + u" ^& %COMSPEC%>"},
      {"NULs", REG_SZ, Utf16Bytes(u"a" + std::u16string(1, u'\0') + second), after, u"<a>"},
      {"lone surrogates", REG_SZ, string(u"\xD800-\xDC00"), after, u"<\xD800-\xDC00>"},
      {"1,023 characters", REG_SZ, string(long1023), after, u"<" + long1023 + u">"},
      {"70,000 characters", REG_SZ, string(huge), after, u"<>"},
      {"MULTI_STRING", REG_MULTI_SZ, Utf16Bytes(u"|" + second + std::u16string(2, u'\0')), after,
       u"<|" + second + u">"},
      // In the file part: measured after pasting, as the clipboard is.
      {"1,023 characters as the file", REG_SZ, string(long1023), u"sync %%VALUE%%", std::nullopt},
      {"the recorder as the file", REG_SZ, string(run.recorder()), u"sync %%VALUE%%|p", u"p"},
      {"five links as the file", REG_SZ, string(chain), u"sync %%VALUE%%", std::nullopt},
      {"five links before the bar", REG_SZ, string(chain), u"sync %%VALUE%%|x", std::nullopt},
      {"a loop of links as the file", REG_SZ, string(loop), u"sync %%VALUE%%", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(run.key().SetBytes(u"Trigger", c.type, c.data));
    EXPECT_EQ(
        run.Run(run.Trigger(), c.command),
        c.parameters ? std::optional<std::string>(run.Expected(*c.parameters)) : std::nullopt);
  }
}

}  // namespace
}  // namespace tolvaren
