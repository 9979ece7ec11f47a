// Whole runs whose exec list starts with a command that Wine's shell cannot
// take (a file text too long for it, a chain of shell links that never ends)
// and then a recorder: the run must end normally, the recorder must still
// run, and nothing of the hostile command may start. And whole runs of the
// commands desktop users write: shell links, variables, folders.
#include <gtest/gtest.h>

#include <winternl.h>

#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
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

// A folder with the program, an INI whose watch holds at once, and recorder
// copies; a recorder named NAME.exe leaves NAME.txt.
class ExecRun {
 public:
  ExecRun() : program_(folder_.CopyProgram()), section_(harness::UniqueName(u"launch")) {
    trigger_.SetDword(u"Trigger", 1);
  }

  const TempFolder& folder() const { return folder_; }
  std::u16string Recorder(const std::u16string& name) const {
    return folder_.CopyRecorder(name + u".exe");
  }
  std::optional<std::string> Record(const std::u16string& name, DWORD milliseconds = 0) const {
    return harness::WaitForFile(folder_.File(name + u".txt"), milliseconds);
  }
  // A path of exactly `length` characters that names the recorder NAME.exe,
  // padded with ".\" steps.
  std::u16string PaddedRecorder(const std::u16string& name, std::size_t length) const {
    const std::u16string tail = name + u".exe";
    std::u16string path = folder_.path() + u"\\";
    while (path.size() + tail.size() + 2 <= length) path += u".\\";
    path += std::u16string(length - path.size() - tail.size(), u'\\');
    return path + tail;
  }

  // Writes the INI whose exec list is `commands`.
  bool WriteIni(const std::vector<std::u16string>& commands) const {
    std::u16string ini = u"[" + section_ + u"]\r\ntriggerKeyName=" +
                         trigger_.ValuePath(u"Trigger") + u"\r\ntriggerKeyState=exists\r\n";
    for (const std::u16string& command : commands) ini += u"exec=" + command + u"\r\n";
    return folder_.Write(u"tolvaren.ini", Utf8(ini));
  }
  // Starts the run of the INI written last.
  bool Start(harness::ChildProcess* run) const {
    return run->Start(program_, u"-section=" + section_);
  }

  // Runs the exec list `commands` and then the recorder "after" with
  // parameters "after", `options` first on the command line; the whole run
  // must end with exit code 0.
  void Exec(std::vector<std::u16string> commands, const std::u16string& options = u"") const {
    const std::u16string after = Recorder(u"after");
    commands.push_back(u"sync " + after + u"|after");
    ASSERT_TRUE(WriteIni(commands));
    // A command may read the clipboard, which tests of the clipboard hold.
    const harness::ClipboardLock lock;
    const harness::RunOutcome run = harness::RunToEnd(program_, options + u"-section=" + section_);
    EXPECT_EQ(run.exitCode, std::optional<DWORD>(0));
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(Record(u"after"), Utf8(u"\"" + after + u"\" after"));
    ::DeleteFileW(Wide(folder_.File(u"after.txt")));
  }

  // A desktop shell link to `target` with `arguments`; `target` need not
  // exist yet (a file stands in for it while the link is made).
  std::u16string ShellLink(const std::u16string& name, const std::u16string& target,
                           const std::u16string& arguments = u"") const {
    const std::u16string path = folder_.File(name);
    const bool standIn = ::GetFileAttributesW(Wide(target)) == INVALID_FILE_ATTRIBUTES;
    if (standIn) folder_.Write(target.substr(folder_.path().size() + 1), "");
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    native::ScopedComPtr<IShellLinkW> link;
    native::ScopedComPtr<IPersistFile> file;
    const bool saved = SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                                    IID_IShellLinkW, link.ReceiveVoid())) &&
                       SUCCEEDED(link->SetPath(Wide(target))) &&
                       SUCCEEDED(link->SetArguments(Wide(arguments))) &&
                       SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid())) &&
                       SUCCEEDED(file->Save(Wide(path), TRUE));
    EXPECT_TRUE(saved) << Utf8(name);
    if (standIn && target != path) ::DeleteFileW(Wide(target));
    return path;
  }

 private:
  TempFolder folder_;
  std::u16string program_;
  std::u16string section_;
  harness::ScratchKey trigger_{u"launch"};
};

// Puts `text` on the clipboard from another program.
void PutOnClipboard(const TempFolder& folder, const std::u16string& text) {
  harness::ChildProcess setter;
  ASSERT_TRUE(setter.Start(harness::RecorderPath(),
                           u"out=" + folder.File(u"setter.txt") + u" \"clip=" + text + u"\""));
  ASSERT_EQ(setter.WaitForExit(kPatience), std::optional<DWORD>(0)) << "clipboard not set";
}

// An environment variable of this process (and so of the program it starts)
// for as long as it lives.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const std::u16string& name, const std::u16string& value) : name_(name) {
    ::SetEnvironmentVariableW(Wide(name_), Wide(value));
  }
  ~EnvironmentVariable() { ::SetEnvironmentVariableW(Wide(name_), nullptr); }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  std::u16string name_;
};

// A URL scheme of letters only, opened by `command`, for as long as it
// lives. Wine reads associations from HKLM only.
class UrlScheme {
 public:
  explicit UrlScheme(const std::u16string& command) {
    for (char digit : std::to_string(::GetCurrentProcessId())) {
      name_ += static_cast<char16_t>(u'a' + (digit - '0'));
    }
    EXPECT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, Wide(Key()), L"URL Protocol", REG_SZ, L"",
                                sizeof(wchar_t)),
              ERROR_SUCCESS);
    EXPECT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, Wide(Key() + u"\\shell\\open\\command"),
                                nullptr, REG_SZ, Wide(command),
                                static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  ~UrlScheme() { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, Wide(Key())); }
  UrlScheme(const UrlScheme&) = delete;
  UrlScheme& operator=(const UrlScheme&) = delete;

  const std::u16string& name() const { return name_; }

 private:
  std::u16string Key() const { return u"Software\\Classes\\" + name_; }

  std::u16string name_ = u"tolvarentest";
};

// The file text is measured as the shell gets it, the clipboard's text and the
// environment's variables put in: under 260 characters it starts, from 260 on
// it is passed over like a launch that fails.
TEST(LaunchFaultsWin32, LongFileTextIsPassedOver) {
  const harness::ClipboardLock lock;
  struct Case {
    const char* what;
    std::size_t length;
    bool fromClipboard;
  };
  const Case cases[] = {
      {"259", 259, false},       {"260", 260, false},       {"1000", 1000, false},
      {"5000", 5000, false},     {"clip 259", 259, true},   {"clip 260", 260, true},
      {"clip 1000", 1000, true}, {"clip 5000", 5000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExecRun run;
    run.Recorder(u"hostile");
    const std::u16string padded = run.PaddedRecorder(u"hostile", c.length);
    ASSERT_EQ(padded.size(), c.length);
    if (c.fromClipboard) PutOnClipboard(run.folder(), padded);
    run.Exec({u"sync " + (c.fromClipboard ? u"%%CLIPBOARD%%" : padded)});
    const bool starts = c.length < 260;
    EXPECT_EQ(run.Record(u"hostile"),
              starts ? std::optional<std::string>(Utf8(u"\"" + padded + u"\"")) : std::nullopt);
  }
}

// The program expands the variables itself and measures the result; a
// result the shell would expand once more is not started.
TEST(LaunchFaultsWin32, EnvironmentVariablesInTheFileAreMeasuredExpanded) {
  ExecRun run;
  run.Recorder(u"hostile");
  // The program inherits this process's environment.
  const EnvironmentVariable longValue(u"LONG", run.PaddedRecorder(u"hostile", 2000));
  const EnvironmentVariable folder(u"TOLVAREN_DIR", run.folder().path());
  const EnvironmentVariable twice(u"TOLVAREN_TWICE", u"%TOLVAREN_DIR%\\hostile.exe");
  run.Exec({u"sync %LONG%", u"sync %TOLVAREN_TWICE%"});
  EXPECT_FALSE(run.Record(u"hostile"));

  const std::u16string expanded = run.Recorder(u"expanded");
  run.Exec({u"sync %TOLVAREN_DIR%\\expanded.exe|x"});
  EXPECT_EQ(run.Record(u"expanded"), Utf8(u"\"" + expanded + u"\" x"));
}

// What the log says of a file that starts nothing: a variable that is not
// set stays as written and Windows answers for the file; quotes and
// parameters without a "|" make one file name, which Windows refuses; a
// value that names a variable that is set is not handed over. The file in
// quotes with its parameters after the "|" starts.
TEST(LaunchFaultsWin32, TheLogTellsWhyAFileStartedNothing) {
  ExecRun run;
  const std::u16string recorder = run.Recorder(u"quoted");
  const std::u16string quoted = u"\"" + recorder + u"\"";
  const EnvironmentVariable folder(u"TOLVAREN_DIR", run.folder().path());
  const EnvironmentVariable twice(u"TOLVAREN_TWICE", u"%TOLVAREN_DIR%\\quoted.exe");
  struct Case {
    std::u16string command, logged;
  };
  const Case cases[] = {
      {u"%TOLVAREN_NOT_SET%\\quoted.exe", u": エラー 3 ("},
      {quoted + u" -x", u": エラー 123 ("},
      {u"%TOLVAREN_TWICE%", u": シェルに渡せない名前 (長すぎるか、環境変数を展開できない)"},
  };
  std::vector<std::u16string> commands;
  for (const Case& c : cases) commands.push_back(u"sync " + c.command);
  commands.push_back(u"sync " + quoted + u"|-x");
  run.Exec(commands, u"-log=run.log ");
  const std::string log = harness::WaitForFile(run.folder().File(u"run.log"), 0).value_or("");
  for (const Case& c : cases) {
    EXPECT_NE(log.find(Utf8(u"] 起動失敗 sync " + c.command + c.logged)), std::string::npos)
        << Utf8(c.command) << "\n"
        << log;
  }
  EXPECT_EQ(run.Record(u"quoted"), Utf8(quoted + u" -x"));
}

// A shortcut named through a variable is read once the variables are in: a
// desktop shell link and a device text shortcut start their targets with
// their own parameters, named in the INI file or pasted from the clipboard.
// The name is measured expanded: from 260 characters on it starts nothing.
TEST(LaunchFaultsWin32, ShortcutsNamedThroughVariablesStartTheirTargets) {
  const harness::ClipboardLock lock;
  ExecRun run;
  const std::u16string& folder = run.folder().path();
  const EnvironmentVariable variable(u"TOLVAREN_DIR", folder);
  const std::u16string binary = run.Recorder(u"binary");
  run.ShellLink(u"binary.lnk", binary, u"-b \"x y\"");
  const std::u16string text = run.Recorder(u"text");
  const std::string target = "\"" + Utf8(text) + "\" -t";
  ASSERT_TRUE(
      run.folder().Write(u"text.lnk", std::to_string(target.size()) + "#" + target + "\r\n"));
  // %TOLVAREN_DIR% and a rest that makes the path `length` characters long.
  const auto padded = [&](std::size_t length) {
    const std::u16string tail = u"text.lnk";
    std::u16string path = folder + u"\\";
    while (path.size() + tail.size() + 2 <= length) path += u".\\";
    path += std::u16string(length - path.size() - tail.size(), u'\\');
    EXPECT_EQ(path.size() + tail.size(), length);
    return u"%TOLVAREN_DIR%" + path.substr(folder.size()) + tail;
  };
  struct Case {
    const char* what;
    std::u16string command;
    std::u16string clipboard;  // empty: left as it is
    std::u16string record;
    std::optional<std::u16string> commandLine;  // nothing: not started
  };
  const Case cases[] = {
      {"desktop link", u"sync %TOLVAREN_DIR%\\binary.lnk", u"", u"binary",
       u"\"" + binary + u"\" -b \"x y\""},
      {"text shortcut", u"sync %TOLVAREN_DIR%\\text.lnk", u"", u"text", u"\"" + text + u"\" -t"},
      {"pasted desktop link", u"sync %%CLIPBOARD%%", u"%TOLVAREN_DIR%\\binary.lnk", u"binary",
       u"\"" + binary + u"\" -b \"x y\""},
      {"pasted text shortcut", u"sync %%CLIPBOARD%%", u"%TOLVAREN_DIR%\\text.lnk", u"text",
       u"\"" + text + u"\" -t"},
      {"259 characters", u"sync " + padded(259), u"", u"text", u"\"" + text + u"\" -t"},
      {"260 characters", u"sync " + padded(260), u"", u"text", std::nullopt},
      {"pasted, 260 characters", u"sync %%CLIPBOARD%%", padded(260), u"text", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.clipboard.empty()) PutOnClipboard(run.folder(), c.clipboard);
    run.Exec({c.command});
    EXPECT_EQ(run.Record(c.record),
              c.commandLine ? std::optional<std::string>(Utf8(*c.commandLine)) : std::nullopt);
    ::DeleteFileW(Wide(run.folder().File(c.record + u".txt")));
  }
}

// A URL may be up to 900 characters long. Parameters have no limit of the
// program's: they reach the program whole as far as the system's command line
// goes (32,767 characters), and longer ones leave the run going on.
TEST(LaunchFaultsWin32, UrlsUpTo900CharactersAndLongParameters) {
  ExecRun run;
  const std::u16string handler = run.Recorder(u"handler");
  const UrlScheme scheme(u"\"" + handler + u"\" \"%1\"");
  for (const std::size_t length : {900, 901}) {
    SCOPED_TRACE(length);
    const std::u16string url =
        scheme.name() + u":" + std::u16string(length - scheme.name().size() - 1, u'u');
    run.Exec({u"sync " + url});
    EXPECT_EQ(run.Record(u"handler"),
              length <= 900
                  ? std::optional<std::string>(Utf8(u"\"" + handler + u"\" \"" + url + u"\""))
                  : std::nullopt);
    ::DeleteFileW(Wide(run.folder().File(u"handler.txt")));
  }

  const std::u16string receiver = run.Recorder(u"receiver");
  const std::u16string parameters = std::u16string(32000, u'p');
  run.Exec({u"sync " + receiver + u"|" + parameters});
  EXPECT_EQ(run.Record(u"receiver"), Utf8(u"\"" + receiver + u"\" " + parameters));
  run.Exec({u"sync " + receiver + u"|" + std::u16string(40000, u'p')});
}

// Chains of shell links are followed four links deep at most: a loop, or a
// fifth link, starts nothing, however the link reaches the shell.
TEST(LaunchFaultsWin32, LinkLoopsAndLongChainsStartNothing) {
  struct Case {
    const char* what;
    // Makes the links in the run's folder and gives the hostile command.
    std::function<std::u16string(const ExecRun&)> command;
  };
  const Case cases[] = {
      {"self",
       [](const ExecRun& r) { return r.ShellLink(u"self.lnk", r.folder().File(u"self.lnk")); }},
      {"pair",
       [](const ExecRun& r) {
         r.ShellLink(u"b.lnk", r.folder().File(u"a.lnk"));
         return r.ShellLink(u"a.lnk", r.folder().File(u"b.lnk"));
       }},
      {"capitals",
       [](const ExecRun& r) { return r.ShellLink(u"X.LNK", r.folder().File(u"X.LNK")); }},
      {"barred",
       [](const ExecRun& r) {
         return r.ShellLink(u"loop.lnk", r.folder().File(u"loop.lnk")) + u"|x";
       }},
      {"text shortcut",
       [](const ExecRun& r) {
         const std::u16string loop = r.ShellLink(u"loop.lnk", r.folder().File(u"loop.lnk"));
         const std::string target = "\"" + Utf8(loop) + "\"";
         r.folder().Write(u"text.lnk", std::to_string(target.size()) + "#" + target + "\r\n");
         return r.folder().File(u"text.lnk");
       }},
      {"chain of 5",
       [](const ExecRun& r) {
         std::u16string target = r.Recorder(u"hostile");
         for (int i = 5; i >= 1; --i) {
           target = r.ShellLink(u"c" + harness::Utf16(std::to_string(i)) + u".lnk", target);
         }
         return target;
       }},
      {"chain of 5 barred",
       [](const ExecRun& r) {
         std::u16string target = r.Recorder(u"hostile");
         for (int i = 5; i >= 1; --i) {
           target = r.ShellLink(u"c" + harness::Utf16(std::to_string(i)) + u".lnk", target);
         }
         return target + u"|";
       }},
      {"signature only",
       [](const ExecRun& r) {
         std::string bytes("\x4C\x00\x00\x00", 4);
         for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919 + 13) % 251);
         r.folder().Write(u"junk.LNK", bytes);
         return r.folder().File(u"junk.LNK");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExecRun run;
    run.Exec({u"sync " + c.command(run)});
    EXPECT_FALSE(run.Record(u"hostile"));
  }
}

// Four links in a row still work: resolved by the program (a name ending in
// ".lnk"), the last target starts with the first link's arguments; handed
// to the shell, the shell follows them.
TEST(LaunchFaultsWin32, ChainOfFourLinksWorks) {
  ExecRun run;
  const std::u16string recorder = run.Recorder(u"chained");
  std::u16string target = recorder;
  for (int i = 4; i >= 1; --i) {
    const std::u16string number = harness::Utf16(std::to_string(i));
    target = run.ShellLink(u"c" + number + u".lnk", target, u"from-" + number);
  }
  run.Exec({u"sync " + target});
  EXPECT_EQ(run.Record(u"chained"), Utf8(u"\"" + recorder + u"\" from-1"));
  ::DeleteFileW(Wide(run.folder().File(u"chained.txt")));

  run.Exec({target + u"|"});
  EXPECT_TRUE(run.Record(u"chained", kPatience));
}

// A damaged shell link starts nothing, resolved by the program or handed to
// the shell, and the next command runs: the shell's parser reads past its
// buffers on one, so it never sees it.
TEST(LaunchFaultsWin32, DamagedLinksStartNothing) {
  ExecRun run;
  const std::u16string link = run.ShellLink(u"whole.lnk", run.Recorder(u"damaged"), u"x");
  const std::optional<std::string> whole = harness::WaitForFile(link, 0);
  ASSERT_TRUE(whole && whole->size() > 0x50);
  // The id list's size, then a number in the first item id, set past the end.
  const auto pastTheEnd = [&](std::size_t at) {
    std::string bytes = *whole;
    bytes[at] = '\xFF';
    bytes[at + 1] = '\x7F';
    return bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut after the header", whole->substr(0, 0x4C)},
      {"cut in half", whole->substr(0, whole->size() / 2)},
      {"cut before the terminal block", whole->substr(0, whole->size() - 4)},
      {"list size past the end", pastTheEnd(0x4C)},
      {"item size past the end", pastTheEnd(0x4E)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(run.folder().Write(u"damaged.lnk", c.bytes));
    const std::u16string damaged = run.folder().File(u"damaged.lnk");
    run.Exec({u"sync " + damaged, u"sync " + damaged + u"|", damaged + u"|x"});
    EXPECT_FALSE(run.Record(u"damaged"));
  }
  // The whole link still starts its target.
  run.Exec({u"sync " + link});
  EXPECT_EQ(run.Record(u"damaged"), Utf8(u"\"" + run.folder().File(u"damaged.exe") + u"\" x"));
}

// A desktop shell link in the binary shell-link format, written byte by byte:
// Wine's shell-link object keeps no "%" variable through SetPath and no show
// command through a save. The target is the link's relative path (which
// Wine reads as its path) and its environment-variable block (which Windows
// reads); folder and arguments are Unicode strings.
std::string ShellLinkBytes(const std::u16string& target, const std::u16string& folder,
                           const std::u16string& arguments, std::uint32_t show) {
  std::string bytes;
  const auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const auto putString = [&](const std::u16string& text) {
    put(static_cast<std::uint32_t>(text.size()), 2);
    for (char16_t c : text) put(c, 2);
  };
  constexpr std::uint32_t kHasRelativePath = 0x08, kHasWorkingDir = 0x10, kHasArguments = 0x20,
                          kIsUnicode = 0x80, kHasExpString = 0x200;
  put(0x4C, 4);
  bytes.append("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  put(kHasRelativePath | kHasWorkingDir | kHasArguments | kIsUnicode | kHasExpString, 4);
  bytes.append(4 + 24 + 4 + 4, '\0');  // attributes, times, size, icon
  put(show, 4);
  bytes.append(2 + 2 + 4 + 4, '\0');  // hot key, reserved
  putString(target);
  putString(folder);
  putString(arguments);
  put(0x314, 4);  // the environment-variable block: ANSI, then Unicode target
  put(0xA0000001, 4);
  std::string ansi(260, '\0');
  for (std::size_t i = 0; i < target.size() && i < 259; ++i) ansi[i] = static_cast<char>(target[i]);
  bytes += ansi;
  for (std::size_t i = 0; i < 260; ++i) put(i < target.size() ? target[i] : 0, 2);
  put(0, 4);  // the terminal block
  return bytes;
}

// A shell link starts its target as the shell would: the variables in its
// path put in, its arguments, its working folder ("Start in", variables put
// in too) and its show command; a show command a link may not hold counts
// as normal.
TEST(LaunchFaultsWin32, DesktopShellLinkStartsAsTheShellWould) {
  ExecRun run;
  const std::u16string recorder = run.Recorder(u"linked");
  ASSERT_TRUE(::CreateDirectoryW(Wide(run.folder().File(u"work, dir")), nullptr));
  const EnvironmentVariable folder(u"TOLVAREN_DIR", run.folder().path());
  const std::u16string cwd = run.folder().File(u"cwd.txt");
  const std::u16string show = run.folder().File(u"show.txt");
  const std::u16string arguments = u"\"cwd=" + cwd + u"\" \"show=" + show + u"\" -x";
  const std::pair<std::uint32_t, std::string> cases[] = {
      {SW_SHOWMAXIMIZED, "3"}, {SW_SHOWMINNOACTIVE, "7"}, {SW_SHOWNORMAL, "1"}, {0, "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    ASSERT_TRUE(run.folder().Write(
        u"linked.lnk", ShellLinkBytes(u"%TOLVAREN_DIR%\\linked.exe", u"%TOLVAREN_DIR%\\work, dir",
                                      arguments, c.first)));
    run.Exec({u"sync " + run.folder().File(u"linked.lnk")});
    EXPECT_EQ(run.Record(u"linked"), Utf8(u"\"" + recorder + u"\" " + arguments));
    EXPECT_EQ(harness::WaitForFile(cwd, 0), Utf8(run.folder().File(u"work, dir")));
    EXPECT_EQ(harness::WaitForFile(show, 0), c.second);
    for (const std::u16string& record : {run.folder().File(u"linked.txt"), cwd, show}) {
      ::DeleteFileW(Wide(record));
    }
  }
}

// The program puts the variables in the file itself; the parameters reach
// the started program as written, "%" signs and all.
TEST(LaunchFaultsWin32, VariablesInTheParametersReachTheProgramAsWritten) {
  ExecRun run;
  const std::u16string recorder = run.Recorder(u"literal");
  const EnvironmentVariable folder(u"TOLVAREN_DIR", run.folder().path());
  const EnvironmentVariable other(u"TOLVAREN_X", u"expanded");
  run.Exec({u"sync %TOLVAREN_DIR%\\literal.exe|%TOLVAREN_X% \"%TOLVAREN_DIR%\""});
  EXPECT_EQ(run.Record(u"literal"), Utf8(u"\"" + recorder + u"\" %TOLVAREN_X% \"%TOLVAREN_DIR%\""));
}

// The command line of another process, read from its process parameters.
std::optional<std::u16string> CommandLineOf(HANDLE process) {
  PROCESS_BASIC_INFORMATION basic{};
  ULONG length = 0;
  PEB peb{};
  RTL_USER_PROCESS_PARAMETERS parameters{};
  if (::NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof(basic),
                                  &length) != 0 ||
      !::ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof(peb), nullptr) ||
      !::ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof(parameters),
                           nullptr)) {
    return std::nullopt;
  }
  std::u16string text(parameters.CommandLine.Length / sizeof(wchar_t), u'\0');
  if (!::ReadProcessMemory(process, parameters.CommandLine.Buffer, text.data(),
                           parameters.CommandLine.Length, nullptr)) {
    return std::nullopt;
  }
  return text;
}

// The command lines of the processes `parent` started, each ended once read.
std::vector<std::u16string> EndChildren(DWORD parent) {
  std::vector<std::u16string> lines;
  native::ScopedHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (bool more = ::Process32FirstW(snapshot.Get(), &entry); more;
       more = ::Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ParentProcessID != parent) continue;
    native::ScopedHandle child(
        ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE | SYNCHRONIZE,
                      FALSE, entry.th32ProcessID));
    if (!child.IsValid()) continue;
    lines.push_back(CommandLineOf(child.Get()).value_or(u"(unread)"));
    ::TerminateProcess(child.Get(), 0);
    ::WaitForSingleObject(child.Get(), kPatience);
  }
  return lines;
}

// A folder reaches the explorer as one quoted argument, blanks and commas
// and all; a root keeps its backslash, doubled before the closing quote.
TEST(LaunchFaultsWin32, FoldersOpenInTheExplorerWhole) {
  ExecRun run;
  const std::u16string comma = run.folder().File(u"a,b");
  const std::u16string blank = run.folder().File(u"sp ace");
  ASSERT_TRUE(::CreateDirectoryW(Wide(comma), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(Wide(blank), nullptr));
  const std::pair<std::u16string, std::u16string> cases[] = {
      {comma, u"\"" + comma + u"\""},
      {blank + u"|-x", u"\"" + blank + u"\""},
      {u"C:\\", u"\"C:\\\\\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.first));
    ASSERT_TRUE(run.WriteIni({c.first}));
    harness::ChildProcess tolvaren;
    ASSERT_TRUE(run.Start(&tolvaren));
    EXPECT_EQ(tolvaren.WaitForExit(kPatience), std::optional<DWORD>(0));
    const std::vector<std::u16string> lines = EndChildren(tolvaren.id());
    // Whatever form the program's own path takes, the folder follows it. In
    // a new prefix, the first explorer also starts the desktop's own, which
    // is another child and opens no folder.
    const std::u16string tail = u" " + c.second;
    const auto opensTheFolder = [&](const std::u16string& line) {
      return line.size() > tail.size() &&
             line.compare(line.size() - tail.size(), tail.size(), tail) == 0 &&
             line.find(u"explorer.exe") != std::u16string::npos;
    };
    std::string seen;
    for (const std::u16string& line : lines) seen += Utf8(line) + "\n";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), opensTheFolder), 1) << seen;
    EXPECT_LE(lines.size(), 2u) << seen;
  }
}

// Commands without the placeholder never open the clipboard, so another
// program can always open it meanwhile to copy: it opens it for a window of
// its own, which under Wine fails while any other program holds it.
TEST(LaunchFaultsWin32, PlainCommandsLeaveTheClipboardAlone) {
  const harness::ClipboardLock lock;
  ExecRun run;
  std::atomic<bool> running{true};
  int tries = 0;
  int refused = 0;
  std::thread other([&] {
    const HWND owner = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                         nullptr, nullptr);
    while (running.load()) {
      ++tries;
      if (::OpenClipboard(owner)) {
        ::CloseClipboard();
      } else {
        ++refused;
      }
    }
    ::DestroyWindow(owner);
  });
  run.Exec(std::vector<std::u16string>(1000, u"nothing"));
  running.store(false);
  other.join();
  EXPECT_GT(tries, 0);
  EXPECT_EQ(refused, 0) << "of " << tries;
}

}  // namespace
}  // namespace tolvaren
