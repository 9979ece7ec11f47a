// Hostile input at the Win32 boundary: generated file texts, shortcut files,
// window titles, clipboard data, message-box texts, registry trigger paths
// and log texts, driven through the real Win32Platform and the program's own
// launcher, exec modes, clipboard read, reporter, registry probe, change
// notifier and log; registry values pasted as %%VALUE%% into launches; and log file names, and
// windows with hostile titles under CHECK and LIST, through tolvaren.exe itself, judged by what a
// user sees (exit code, box, log file). The host fuzzers stop at the fake platform; this runner
// goes on to the real calls, under Wine.
//
//   tolvaren_boundary SECONDS SEED        supervises workers for SECONDS
//   tolvaren_boundary --replay SEED CASE  one case, supervised the same way
//   tolvaren_boundary --worker SEED FIRST COUNT    (started by the supervisor)
//   tolvaren_boundary --window TITLEFILE [hung]    (a watcher-like window)
//   tolvaren_boundary --box BOXFILE STYLE          (a box of the reporter)
//
// A case is fixed by the seed and its number: the kind is the number modulo
// the kinds, the input comes from a generator seeded with both. A worker
// appends the case it is about to try to a progress file, and a failed check
// as a line starting with "!", then exits 3 (a change that a notification
// should have told at once but that only the next poll saw is such a
// check). The supervisor turns a crash (any other exit code), a failed
// check, or a hang (no progress within kHangMilliseconds) into a finding,
// and goes on with the next case in a new worker. Generated file names
// all point into a scratch folder, registry writes into a scratch key, and
// programs that the cases leave running are ended by their id after each
// worker.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "exec/command_runner.h"
#include "exec/launcher.h"
#include "instances/exec_modes.h"
#include "platform/platform_win32.h"
#include "platform/win32.h"
#include "registry/change_notifier.h"
#include "registry/registry_probe.h"
// After the system headers that they need.
#include <sddl.h>
#include <tlhelp32.h>
#include <winternl.h>

#include "tests/win32_harness.h"
#include "text/message_reporter.h"
#include "text/run_log.h"
#include "watch/watcher.h"

namespace tolvaren::boundary {
namespace {

using harness::Utf8;
using native::FromWide;
using native::Wide;

constexpr std::uint64_t kBatch = 200;
constexpr ULONGLONG kHangMilliseconds = 15000;
// How long a box may take to appear, and its program to end once pressed.
constexpr DWORD kBoxMilliseconds = 10000;
constexpr DWORD kCheckFailed = 3;
constexpr wchar_t kScratchVariable[] = L"TOLVAREN_BOUNDARY_DIR";
constexpr char16_t kWatchClass[] = u"Tolvaren";
constexpr char kShellLinkSignature[] = "\x4C\0\0\0\x01\x14\x02\0";

enum Kind {
  kLaunch,
  kShortcut,
  kWindow,
  kClipboard,
  kBox,
  kNotify,
  kLog,
  kLogName,
  kTitles,
  kValue,
  kKindCount
};
constexpr const char* kKindNames[kKindCount] = {"launch", "shortcut", "window", "clipboard",
                                                "box",    "notify",   "log",    "logname",
                                                "titles", "value"};

// ---- Generated input ------------------------------------------------------

std::uint64_t Mix(std::uint64_t x) {  // splitmix64
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

class Random {
 public:
  Random(std::uint64_t seed, std::uint64_t number) : engine_(Mix(seed ^ Mix(number))) {}

  std::uint64_t Below(std::uint64_t bound) { return bound == 0 ? 0 : engine_() % bound; }
  bool OneIn(std::uint64_t n) { return Below(n) == 0; }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }
  // A length up to `most`: often one where buffers and limits change, else
  // spread evenly over the orders of magnitude.
  std::size_t Length(std::size_t most) {
    static constexpr std::size_t kEdges[] = {
        0,    1,    2,    254,  255,  256,   257,   259,   260,   261,   899,   1000,
        1023, 1024, 2047, 2048, 2049, 32766, 32767, 32768, 65535, 65536, 70000, 100000};
    if (OneIn(3)) {
      const std::size_t edge = Pick(kEdges);
      if (edge <= most) return edge;
    }
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) <= most) ++bits;
    return std::min(most, static_cast<std::size_t>(Below(std::size_t{1} << Below(bits + 1))));
  }

 private:
  std::mt19937_64 engine_;
};

// Text full of what means something to someone on the way to the system:
// NULs, quotes, bars, lone and paired surrogates, non-characters, %VAR%
// references, line breaks; densely or here and there among plain letters.
// A file name gets no bars and no path separators, so that it stays one name
// in the scratch folder.
std::u16string Noise(Random& random, std::size_t length, bool fileName) {
  static const char16_t* const kReferences[] = {u"%BND_SHORT%", u"%BND_LONG%", u"%BND_HUGE%",
                                                u"%BND_UNSET%", u"%",          u"%%"};
  static constexpr char16_t kOdd[] = {0xFFFE, 0xFFFF, 0xFDD0, 0xFDEF, 0xFFFD, 0xFEFF,
                                      0x3000, 0x30C6, 0x00E9, 0x202E, u' ',   u'\t',
                                      u'\r',  u'\n',  u'.',   u'&',   u'^',   u','};
  static constexpr char16_t kPathCharacters[] = {u'\\', u'/', u':', u'*', u'?', u'<', u'>', u'|'};
  static constexpr std::uint64_t kSpacing[] = {1, 3, 30, 1000, 100000};
  const std::uint64_t spacing = random.Pick(kSpacing);
  std::u16string text;
  while (text.size() < length) {
    if (!random.OneIn(spacing)) {
      text += static_cast<char16_t>(random.Pick(u"abcdefghijklmnopqrstuvwxyzABCXYZ0123456789"));
      continue;
    }
    switch (random.Below(fileName ? 7 : 8)) {
      case 0:
        text += u'\0';
        break;
      case 1:
        text += u'"';
        break;
      case 2:
        text += static_cast<char16_t>((random.OneIn(2) ? 0xD800 : 0xDC00) + random.Below(0x400));
        break;
      case 3:
        text += u'\xD83D';
        text += static_cast<char16_t>(0xDE00 + random.Below(0x50));
        break;
      case 4:
      case 5:
        text += random.Pick(kOdd);
        break;
      case 6:
        text += random.Pick(kReferences);
        break;
      default:
        text += random.Pick(kPathCharacters);
        break;
    }
  }
  text.resize(length);  // may cut a pair or a reference in two: wanted too
  return text;
}

std::string RandomBytes(Random& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random.Below(256));
  return bytes;
}

std::string RawBytes(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

std::u16string UpToNul(const std::u16string& text) { return text.substr(0, text.find(u'\0')); }

// What a box shows for a text, by the reference's own words (Message boxes):
// "a NUL character ... appears as the symbol ␀ (U+2400)", and "a direction
// control (U+202A to U+202E, U+2066 to U+2069) ... appears as � (U+FFFD)";
// every other character as it is.
struct BoxShows {
  char16_t first;
  char16_t last;
  char16_t as;
};
constexpr BoxShows kBoxShows[] = {
    {0x0000, 0x0000, 0x2400}, {0x202A, 0x202E, 0xFFFD}, {0x2066, 0x2069, 0xFFFD}};

std::u16string AsTheReferenceShowsInABox(const std::u16string& text) {
  std::u16string shown;
  shown.reserve(text.size());
  for (const char16_t c : text) {
    char16_t as = c;
    for (const BoxShows& rule : kBoxShows) {
      if (c >= rule.first && c <= rule.last) as = rule.as;
    }
    shown += as;
  }
  return shown;
}

// Most texts go without NULs: a NUL cuts them short before the calls under
// test, or stops them at the platform's door.
std::u16string MostlyWithoutNul(Random& random, std::u16string text) {
  if (random.OneIn(4)) return text;
  for (char16_t& c : text) {
    if (c == u'\0') c = u'0';
  }
  return text;
}

// The length and the notable characters of a text, for a finding's report.
std::string Describe(const std::u16string& text) {
  std::map<std::string, std::size_t> counts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\0') ++counts["NUL"];
    if (c == u'"') ++counts["quote"];
    if (c == u'|') ++counts["bar"];
    if (c == u'%') ++counts["percent"];
    if (c == u'\r' || c == u'\n') ++counts["line break"];
    if (c == 0xFFFE || c == 0xFFFF || (c >= 0xFDD0 && c <= 0xFDEF)) ++counts["non-character"];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      ++counts["surrogate pair"];
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      ++counts["lone surrogate"];
    }
  }
  std::string out = std::to_string(text.size()) + " chars";
  for (const auto& [name, count] : counts) out += ", " + std::to_string(count) + " " + name;
  for (const char* variable : {"BND_SHORT", "BND_LONG", "BND_HUGE"}) {
    if (Utf8(text).find(std::string("%") + variable + "%") != std::string::npos) {
      out += std::string(", %") + variable + "%";
    }
  }
  return out;
}

std::string Hex(DWORD code) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "0x%08lX", static_cast<unsigned long>(code));
  return buffer;
}

// ---- The worker's surroundings --------------------------------------------

std::u16string Scratch() {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableW(kScratchVariable, buffer, MAX_PATH);
  return FromWide(buffer, length < MAX_PATH ? length : 0);
}

bool WriteBytes(const std::u16string& path, const std::string& bytes) {
  native::ScopedHandle file(::CreateFileW(Wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file.IsValid() &&
         ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
         written == bytes.size();
}

std::string ReadBytes(const std::u16string& path) {
  std::string bytes;
  CurrentPlatform().ReadFileBytes(path, &bytes);
  return bytes;
}

HANDLE progressFile = INVALID_HANDLE_VALUE;

void Note(const std::string& line) {
  const std::string whole = line + "\n";
  DWORD written = 0;
  ::WriteFile(progressFile, whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr);
}

// Written before the call under test, so that a crash or hang names its case.
void Announce(std::uint64_t number, Kind kind, const std::string& summary) {
  Note(std::to_string(number) + " " + kKindNames[kind] + " " + summary);
}

// Crashes end the worker at once with the exception code as exit code, with
// no debugger and no crash dialog.
LONG WINAPI EndOnException(EXCEPTION_POINTERS* exception) {
  ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_CONTINUE_SEARCH;
}

// ---- Launch: file and parameter texts through LaunchCommand ---------------

std::string LaunchCase(Random& random, std::uint64_t number) {
  const std::u16string scratch = Scratch();
  std::u16string file;
  const char* base = "noise";
  bool plain = true;  // the file names an existing program as it stands
  bool checked = false;
  switch (random.Below(8)) {
    case 0:
      base = "recorder";
      file = scratch + u"\\rec.exe";
      break;
    case 1:
      base = "spaced recorder";
      file = scratch + u"\\rec x.exe";
      break;
    case 2:
    case 3:
      base = "checked recorder";
      file = scratch + u"\\chk" + harness::Utf16(std::to_string(number)) + u".exe";
      ::CopyFileW(Wide(scratch + u"\\rec.exe"), Wide(file), FALSE);
      checked = true;
      break;
    case 4:
      base = "folder";
      file = scratch + u"\\dir";
      plain = false;
      break;
    case 5:
      base = "%BND_SHORT%";
      file = u"%BND_SHORT%\\rec.exe";
      break;
    case 6:
      base = "%BND_LONG%";
      file = u"%BND_LONG%\\rec.exe";
      break;
    default:
      file = scratch + u"\\" + MostlyWithoutNul(random, Noise(random, random.Length(70000), true));
      plain = false;
      break;
  }
  if (!checked && random.OneIn(3)) {
    file += MostlyWithoutNul(random, Noise(random, random.Length(70000), true));
    plain = false;
  }
  std::u16string text = file;
  std::u16string parameters;
  if (checked || !random.OneIn(4)) {
    parameters = MostlyWithoutNul(random, Noise(random, random.Length(70000), false));
    text += u"|" + parameters;
  }
  // Only a launch that starts a program that ends by itself may wait for it.
  const bool sync = checked || (plain && random.OneIn(2));
  Announce(number, kLaunch,
           std::string("base ") + base + ", sync " + (sync ? "yes" : "no") + ", text " +
               Describe(text) + ", parameters " + Describe(parameters));
  ShellSession shell;
  const bool launched = LaunchCommand(&shell, sync, text);

  if (!harness::BoxesOf(::GetCurrentProcessId()).empty()) return "the launch left a box";
  if (!checked) return std::string();
  // What the started program received: its quoted path, one blank and the
  // parameters as they were, when they fit a command line.
  const std::optional<std::string> record =
      harness::WaitForFile(file.substr(0, file.size() - 4) + u".txt", 0);
  if (native::HasNul(parameters)) {
    return launched || record ? "parameters with a NUL were launched" : std::string();
  }
  if (parameters.size() > 32000) return std::string();
  const std::u16string expected =
      u"\"" + file + u"\"" + (parameters.empty() ? u"" : u" ") + parameters;
  if (!launched) return "the recorder did not start";
  if (!record) return "the recorder left no record";
  if (*record != Utf8(expected)) {
    return "the recorder received other parameters: " + Describe(harness::Utf16(*record));
  }
  return std::string();
}

// ---- Shortcuts: SHGetShortcutTarget and the launcher ----------------------

bool SaveLink(const std::u16string& path, const std::u16string& target,
              const std::u16string& arguments) {
  // A link is saved over a file that exists, so that it may name itself.
  if (::GetFileAttributesW(Wide(path)) == INVALID_FILE_ATTRIBUTES) WriteBytes(path, "");
  native::ScopedComPtr<IShellLinkW> link;
  native::ScopedComPtr<IPersistFile> file;
  return SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkW, link.ReceiveVoid())) &&
         SUCCEEDED(link->SetPath(Wide(target))) && SUCCEEDED(link->SetArguments(Wide(arguments))) &&
         SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid())) &&
         SUCCEEDED(file->Save(Wide(path), TRUE));
}

std::string DeviceShortcut(Random& random, const std::u16string& recorder) {
  const std::u16string folder = recorder.substr(0, recorder.rfind(u'\\') + 1);
  std::u16string line = random.OneIn(2)
                            ? u"\"" + recorder + u"\" " + Noise(random, random.Length(2000), false)
                            : folder + Noise(random, random.Length(70000), true);
  if (random.OneIn(4)) line += u"?shell32.dll,-" + harness::Utf16(std::to_string(random.Below(99)));
  std::string count;
  switch (random.Below(4)) {
    case 0:
      count = std::to_string(line.size());
      break;
    case 1:
      count = std::to_string(random.Below(100000));
      break;
    case 2:
      count = "99999999999999999999999";
      break;
    default:
      break;
  }
  const std::u16string text = (random.OneIn(4) ? u"  " : u"") + harness::Utf16(count) + u"#" +
                              line + (random.OneIn(2) ? u"\r\n" : u"");
  switch (random.Below(4)) {
    case 0:
      return "\xEF\xBB\xBF" + Utf8(text);
    case 1:
      return "\xFF\xFE" + RawBytes(text) + (random.OneIn(2) ? "x" : "");
    case 2:
      return count + "#" + RandomBytes(random, random.Length(5000));
    default:
      return Utf8(text);
  }
}

std::string ShortcutCase(Random& random, std::uint64_t number) {
  const std::u16string scratch = Scratch();
  const std::u16string recorder = scratch + u"\\rec.exe";
  const std::u16string stem = scratch + u"\\s" + harness::Utf16(std::to_string(number));
  const std::u16string path = stem + u"a.lnk";
  std::string form;
  bool saved = true;
  switch (random.Below(8)) {
    case 0: {
      form = "random bytes";
      std::string bytes = RandomBytes(random, random.Length(100000));
      if (random.OneIn(2))
        bytes.replace(0, std::min<std::size_t>(8, bytes.size()), kShellLinkSignature, 8);
      saved = WriteBytes(path, bytes);
      break;
    }
    case 1: {
      form = "damaged link";
      saved = SaveLink(path, recorder, Noise(random, random.Length(1000), false));
      std::string bytes = ReadBytes(path);
      if (random.OneIn(2)) {
        bytes.resize(random.Below(bytes.size() + 1));
      } else {
        for (int i = 0; i < 8 && !bytes.empty(); ++i) {
          bytes[random.Below(bytes.size())] = static_cast<char>(random.Below(256));
        }
      }
      saved = saved && WriteBytes(path, bytes);
      break;
    }
    case 2:
      form = "link to itself";
      saved = SaveLink(path, path, u"");
      break;
    case 3:
      form = "two links to each other";
      saved = SaveLink(stem + u"b.lnk", path, u"") && SaveLink(path, stem + u"b.lnk", u"");
      break;
    case 4: {
      const std::uint64_t links = 2 + random.Below(6);
      form = "chain of " + std::to_string(links) + " links";
      std::u16string target = recorder;
      for (std::uint64_t i = links; i-- > 0;) {
        const std::u16string link =
            i == 0 ? path : stem + u"c" + harness::Utf16(std::to_string(i)) + u".lnk";
        saved = SaveLink(link, target, u"x") && saved;
        target = link;
      }
      break;
    }
    case 5: {
      form = "long link";
      saved = SaveLink(path, scratch + u"\\" + Noise(random, random.Length(3000), true),
                       Noise(random, random.Length(70000), false));
      break;
    }
    default:
      form = "device text";
      saved = WriteBytes(path, DeviceShortcut(random, recorder));
      break;
  }
  std::u16string text = path;
  const char* handed = "resolved";
  if (random.OneIn(5)) {
    text += u"|";
    handed = "handed to the shell";
  } else if (random.OneIn(5)) {
    text = stem + u"a.LNK";
    handed = "handed to the shell as .LNK";
  }
  const std::int32_t capacity = static_cast<std::int32_t>(random.Pick(
      {std::size_t{0}, std::size_t{1}, std::size_t{260}, std::size_t{2048}, std::size_t{100000}}));
  Announce(number, kShortcut,
           form + (saved ? "" : " (not saved whole)") + ", " +
               std::to_string(ReadBytes(path).size()) + " bytes, " + handed);
  std::u16string target = u"left";
  const bool found = CurrentPlatform().SHGetShortcutTarget(path, &target, capacity);
  if (found ? target.empty() || target.size() >= static_cast<std::size_t>(capacity)
            : !target.empty()) {
    return "SHGetShortcutTarget gave " + Describe(target) + " for a buffer of " +
           std::to_string(capacity);
  }
  ShellSession shell;
  LaunchCommand(&shell, false, text);
  if (!harness::BoxesOf(::GetCurrentProcessId()).empty()) return "the launch left a box";
  return std::string();
}

// ---- Window titles: FindWindowW, window texts and the exec modes ----------

struct WindowSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK FindWatchWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  wchar_t name[16] = {};
  ::GetClassNameW(window, name, 16);
  if (owner == search->processId && FromWide(name) == kWatchClass) search->found = window;
  return search->found == nullptr;
}

std::u16string SelfPath() {
  wchar_t self[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  return FromWide(self, length < MAX_PATH ? length : 0);
}

// A hidden window of the watch class, titled from `titleFile`, in a child
// process of this program (see WatchLikeWindow), once it exists. Nothing
// when the child did not start; a null window when it made none.
std::optional<HWND> StartWatchLike(harness::ChildProcess* child, const std::u16string& titleFile,
                                   bool hung) {
  if (!child->Start(SelfPath(), u"--window \"" + titleFile + u"\"" + (hung ? u" hung" : u""))) {
    return std::nullopt;
  }
  WindowSearch search{child->id(), nullptr};
  for (int i = 0; i < 1000 && search.found == nullptr && !child->WaitForExit(10); ++i) {
    ::EnumWindows(FindWatchWindow, reinterpret_cast<LPARAM>(&search));
  }
  return search.found;
}

std::u16string SwapCase(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') {
      c = static_cast<char16_t>(c - 32);
    } else if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c + 32);
    }
  }
  return text;
}

bool EndsWith(const std::u16string& text, const std::u16string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What a run in `mode` for `section` does to the one watch titled `title`.
struct Expected {
  bool goesOn = false;
  bool closes = false;
  bool resets = false;
};

Expected ExpectedFor(ExecMode mode, const std::u16string& section, const std::u16string& title) {
  const bool found = !native::HasNul(section) && u"[" + section + u"]" == title;
  const std::u16string part = std::u16string(SectionPartOf(title));
  switch (mode) {
    case ExecMode::kToggle:
      return {!found, found, false};
    case ExecMode::kOpen:
      return {!found, false, false};
    case ExecMode::kClose:
      return {false, found, false};
    case ExecMode::kCloseAll:
      return {false, true, false};
    case ExecMode::kClosePrefix:
      return {false, part.compare(0, section.size(), section) == 0, false};
    case ExecMode::kCloseInfix:
      return {false, part.find(section) != std::u16string::npos, false};
    case ExecMode::kClosePostfix:
      return {false, EndsWith(part, section), false};
    case ExecMode::kReset:
      return {false, false, part == section};
    case ExecMode::kOpenReset:
      return {!found, false, found};
    case ExecMode::kCheck:  // not drawn
      return {true, false, false};
    case ExecMode::kList:  // not drawn: it shows a box
      return {false, false, false};
  }
  return {};
}

std::string WindowCase(Random& random, std::uint64_t number) {
  const std::u16string scratch = Scratch();
  const std::u16string section =
      MostlyWithoutNul(random, Noise(random, random.Length(30000), false));
  const std::u16string title =
      random.OneIn(8) ? Noise(random, random.Length(30000), false) : u"[" + section + u"]";
  const std::u16string shown = UpToNul(title);  // what the window's title becomes
  const std::u16string titleFile = scratch + u"\\title" + harness::Utf16(std::to_string(number));
  WriteBytes(titleFile, RawBytes(title));
  const bool hung = random.OneIn(8);
  const std::u16string part(SectionPartOf(shown));
  std::u16string query;
  const std::size_t cut = random.Below(part.size() + 1);
  const char* relation = nullptr;
  switch (random.Below(7)) {
    case 0:
      relation = "prefix";
      query = part.substr(0, cut);
      break;
    case 1:
      relation = "suffix";
      query = part.substr(cut);
      break;
    case 2:
      relation = "infix";
      query = part.substr(cut / 2, cut - cut / 2);
      break;
    case 3:
      relation = "case swapped";
      query = SwapCase(part);
      break;
    case 4:
      relation = "other";
      query = Noise(random, random.Length(300), false);
      break;
    default:
      relation = "whole";
      query = part;
      break;
  }
  const auto mode = static_cast<ExecMode>(random.Below(9));
  LaunchOptions options;
  options.section = query;
  options.windowTitle = u"[" + query + u"]";
  options.execMode = mode;
  Announce(number, kWindow,
           "title " + Describe(title) + (hung ? ", hung" : "") + ", exec mode " +
               std::to_string(static_cast<int>(mode)) + ", section (" + relation + ") " +
               Describe(query));

  harness::ChildProcess child;
  const std::optional<HWND> made = StartWatchLike(&child, titleFile, hung);
  if (!made) return "the window's program did not start";
  if (*made == nullptr) return "no window of class Tolvaren for title " + Describe(title);
  const WindowSearch search{child.id(), *made};
  const WindowHandle window = native::FromHwnd(search.found);

  Platform& platform = CurrentPlatform();
  for (const std::int32_t capacity : {0, 1, 2, 8, 9, 10, 257}) {
    const std::u16string expected(kWatchClass, capacity > 0 ? std::min(8, capacity - 1) : 0);
    if (platform.GetClassNameW(window, capacity) != expected) {
      return "GetClassNameW cut the class wrongly at " + std::to_string(capacity);
    }
  }
  const std::u16string read = platform.GetWindowTextW(window);
  if (read != shown) {
    return "GetWindowTextW read " + std::to_string(read.size()) + " of " +
           std::to_string(shown.size()) + " characters";
  }
  if (platform.FindWindowW(kWatchClass, shown) != window) return "FindWindowW missed the window";
  if (platform.FindWindowW(kWatchClass, title) != (native::HasNul(title) ? kNoWindow : window)) {
    return "FindWindowW with a NUL in the title found a window";
  }
  if (SwapCase(shown) != shown && platform.FindWindowW(kWatchClass, SwapCase(shown)) != kNoWindow) {
    return "FindWindowW ignored letter case";
  }

  Expected expected = ExpectedFor(mode, query, shown);
  // A close or reset to a window that reads no messages times out and
  // counts as sent: the window stays as it was, and the run goes on.
  if (hung) expected.closes = expected.resets = false;
  const bool goesOn = ApplyExecMode(options, MessageReporter());
  const bool closed = !::IsWindow(search.found);
  const LONG_PTR resets = closed ? 0 : ::GetWindowLongPtrW(search.found, GWLP_USERDATA);
  if (goesOn != expected.goesOn) return std::string("the run ") + (goesOn ? "went on" : "ended");
  if (closed != expected.closes) {
    return std::string("the window was ") + (closed ? "closed" : "not closed");
  }
  if ((resets != 0) != expected.resets) return std::to_string(resets) + " resets";
  return std::string();
}

LRESULT CALLBACK WatchLikeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      ::DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    case WM_WATCH_RESET:
      ::SetWindowLongPtrW(window, GWLP_USERDATA, ::GetWindowLongPtrW(window, GWLP_USERDATA) + 1);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

// The other side of a window case: a hidden window of the watch class with
// the title from the file; a hung one never reads its messages.
int WatchLikeWindow(const std::u16string& titleFile, bool hung) {
  const std::string bytes = ReadBytes(titleFile);
  std::u16string title(bytes.size() / 2, u'\0');
  bytes.copy(reinterpret_cast<char*>(title.data()), title.size() * 2);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WatchLikeProcedure;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = reinterpret_cast<const wchar_t*>(kWatchClass);
  ::RegisterClassW(&windowClass);
  if (::CreateWindowExW(0, windowClass.lpszClassName, Wide(title), WS_POPUP, 0, 0, 0, 0, nullptr,
                        nullptr, windowClass.hInstance, nullptr) == nullptr) {
    return 1;
  }
  if (hung) ::Sleep(INFINITE);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  return 0;
}

// ---- Clipboard: ReadClipboardText and %%CLIPBOARD%% -----------------------

bool PutOnClipboard(HWND owner, UINT format, const std::string& bytes) {
  bool opened = false;
  for (int i = 0; i < 100 && !(opened = ::OpenClipboard(owner)); ++i) ::Sleep(10);
  if (!opened) return false;
  bool put = ::EmptyClipboard() != FALSE;
  if (put && format != 0) {
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size());
    void* data = memory != nullptr ? ::GlobalLock(memory) : nullptr;
    if (data != nullptr) {
      std::copy(bytes.begin(), bytes.end(), static_cast<char*>(data));
      ::GlobalUnlock(memory);
    }
    put = memory != nullptr && ::SetClipboardData(format, memory) != nullptr;
    if (!put && memory != nullptr) ::GlobalFree(memory);
  }
  ::CloseClipboard();
  return put;
}

std::string ClipboardCase(Random& random, std::uint64_t number, HWND owner) {
  static const UINT kFormats[] = {
      CF_UNICODETEXT, CF_UNICODETEXT, CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT, CF_HDROP, 0};
  UINT format = random.Pick(kFormats);
  if (random.OneIn(8)) format = ::RegisterClipboardFormatW(L"TolvarenBoundary");
  std::size_t size = random.Length(100000);
  if (random.OneIn(2)) size |= 1;
  std::u16string text = Noise(random, size / 2 + 1, false);
  if (random.OneIn(2))
    text = UpToNul(text) + std::u16string(text.size() - UpToNul(text).size(), u'x');
  std::string bytes = format == CF_UNICODETEXT ? RawBytes(text) : RandomBytes(random, size);
  bytes.resize(size);
  const bool put = PutOnClipboard(owner, format, bytes);
  const bool throughCommand = random.OneIn(3);
  Announce(number, kClipboard,
           "format " + std::to_string(format) + ", " + std::to_string(size) + " bytes" +
               (format == CF_UNICODETEXT ? ", text " + Describe(text.substr(0, size / 2)) : "") +
               (put ? "" : " (not put)") + (throughCommand ? ", through a command" : ""));
  const std::u16string read = ReadClipboardText();
  // Wine may end Unicode text that has no NUL of its own with one, in place
  // of its last character.
  const std::u16string expected = UpToNul(text.substr(0, size / 2));
  const bool lastCut = expected.size() == size / 2 && read.size() + 1 == expected.size() &&
                       expected.compare(0, read.size(), read) == 0;
  if (put && format == CF_UNICODETEXT && read != expected && !lastCut) {
    return "the clipboard read gave " + Describe(read);
  }
  if (format == 0 && !read.empty()) return "an empty clipboard gave " + Describe(read);
  if (throughCommand) {
    RunCommandList({u"sync " + Scratch() + u"\\rec.exe|" + std::u16string(kClipboardPlaceholder)},
                   MessageReporter());
  }
  return std::string();
}

// ---- Message boxes: the reporter's MessageBoxW ----------------------------

// The box's file: the text's length in characters (4 bytes), the text, then
// the caption, all UTF-16.
std::string BoxFile(const std::u16string& text, const std::u16string& caption) {
  const auto length = static_cast<std::uint32_t>(text.size());
  return std::string(reinterpret_cast<const char*>(&length), 4) + RawBytes(text) +
         RawBytes(caption);
}

// The other side of a box case: the program's reporter shows the box from
// the file in a process of its own, as a user's box is; ends once answered.
int ShowBox(const std::u16string& file, std::uint32_t style) {
  const std::string bytes = ReadBytes(file);
  std::uint32_t length = 0;
  if (bytes.size() < 4) return 1;
  bytes.copy(reinterpret_cast<char*>(&length), 4);
  std::u16string all((bytes.size() - 4) / 2, u'\0');
  bytes.copy(reinterpret_cast<char*>(all.data()), all.size() * 2, 4);
  if (length > all.size()) return 1;
  MessageReporter reporter(true);
  reporter.ShowMessage(all.substr(0, length), all.substr(length), style);
  return 0;
}

// The box is found, read and pressed from this process, as the Windows tests
// do: a text read across processes comes from the system without a message
// to the box's thread.
std::string BoxCase(Random& random, std::uint64_t number) {
  static constexpr std::uint32_t kStyles[] = {MB_OK, MB_OKCANCEL, MB_OK | MB_ICONERROR,
                                              MB_OKCANCEL | MB_ICONQUESTION,
                                              MB_OK | MB_SETFOREGROUND | MB_TOPMOST};
  const std::u16string text = MostlyWithoutNul(random, Noise(random, random.Length(100000), false));
  const std::u16string caption = Noise(random, random.Length(300), false);
  const std::uint32_t style = random.Pick(kStyles);
  const std::u16string file = Scratch() + u"\\box" + harness::Utf16(std::to_string(number));
  if (!WriteBytes(file, BoxFile(text, caption))) return "the box's file was not written";
  Announce(number, kBox, "text " + Describe(text) + ", caption " + Describe(caption));
  harness::ChildProcess child;
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (!child.Start(FromWide(self),
                   u"--box \"" + file + u"\" " + harness::Utf16(std::to_string(style)))) {
    return "the box's program did not start";
  }
  const std::optional<harness::Box> box = child.WaitForBox(kBoxMilliseconds);
  if (!box) {
    const std::optional<DWORD> code = child.WaitForExit(0);
    return code ? "the box's program ended with " + Hex(*code) + " and no box"
                : std::string("no box was seen");
  }
  harness::PressButton(*box, box->hasOk ? IDOK : IDCANCEL);
  const std::optional<DWORD> code = child.WaitForExit(kBoxMilliseconds);
  if (!code) return "the box's program did not end once its box was pressed";
  if (*code != 0) return "the box's program ended with " + Hex(*code);
  if (box->text != AsTheReferenceShowsInABox(text)) return "the box showed " + Describe(box->text);
  if (!caption.empty() && box->caption != AsTheReferenceShowsInABox(caption)) {
    return "the box's caption was " + Describe(box->caption);
  }
  return std::string();
}

// ---- Log: hostile line breaks and huge lines through the run's log ---------

// Noise with every character a reader may end a line at, and the controls a
// terminal obeys, strewn in: as a registry value, a window title or a
// section may hold them.
std::u16string HostileLogText(Random& random, std::size_t length) {
  static constexpr char16_t kBreaks[] = {u'\r', u'\n', u'\v', u'\f',  0x1B,   0x1C,
                                         0x1D,  0x1E,  0x85,  0x2028, 0x2029, 0x7F,
                                         0,     0x01,  0x1F,  u'\t',  0xD800, 0xDC00};
  std::u16string text = Noise(random, length, false);
  const std::size_t strewn = text.empty() ? 0 : random.Below(text.size() / 4 + 2);
  for (std::size_t i = 0; i < strewn; ++i) {
    text[random.Below(text.size())] = random.Pick(kBreaks);
  }
  if (random.OneIn(4)) text += u"\r2026-12-25T17:28:08.729+00:00 999 [a] 起動 C:\\evil.exe";
  return text;
}

// Every break a reader (Notepad, .NET, Python) ends a line at.
std::size_t LinesAsReadersSee(const std::u16string& text) {
  std::size_t lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' || c == 0x1C || c == 0x1D ||
        c == 0x1E || c == 0x85 || c == 0x2028 || c == 0x2029) {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      ++lines;
    }
  }
  return lines;
}

// Two events of a hostile section and text, one of them at times over 1 MB,
// through the real file: a reader must see two lines, each within the cut,
// none steering a terminal.
std::string LogCase(Random& random, std::uint64_t number) {
  const std::u16string section = u"[" + HostileLogText(random, random.Length(300)) + u"]";
  const std::u16string first =
      HostileLogText(random, random.OneIn(6) ? 1100000 + random.Below(1000) : random.Length(20000));
  const std::u16string second = HostileLogText(random, random.Length(300));
  const std::u16string path =
      Scratch() + u"\\log" + harness::Utf16(std::to_string(number)) + u".log";
  Announce(
      number, kLog,
      "section " + Describe(section) + ", texts " + Describe(first) + " and " + Describe(second));
  {
    RunLog log;
    log.SetSection(section);
    log.SetFile(path);
    log.Write(first);
    log.Write(second);
  }
  const std::string bytes = ReadBytes(path);
  ::DeleteFileW(Wide(path));
  std::size_t lines = 0;
  for (std::size_t begin = 0; begin < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", begin);
    if (end == std::string::npos) return "a partial last line in the log";
    const std::u16string line = harness::Utf16(bytes.substr(begin, end - begin));
    if (line.size() > kLogLineLimit) {
      return "a line over the cut: " + std::to_string(line.size()) + " characters";
    }
    for (const char16_t c : line) {
      if ((c < 0x20 && c != u'\t') || c == 0x7F) return "a control character in a line";
    }
    ++lines;
    begin = end + 2;
  }
  if (lines != 2) return "the log holds " + std::to_string(lines) + " lines for 2 events";
  const std::size_t seen = LinesAsReadersSee(harness::Utf16(bytes));
  if (seen != 2) return "a forged line: a reader sees " + std::to_string(seen) + " lines";
  return std::string();
}

// ---- Runs of the real program ----------------------------------------------

// The program under test lies in a folder of its own in the scratch folder,
// with a subfolder, so that the names a run is given beside it can be told
// from everything else.
std::u16string ProgramFolder() { return Scratch() + u"\\prog"; }
std::u16string Program() { return ProgramFolder() + u"\\tolvaren.exe"; }
// Within the supervisor's patience for a case.
constexpr DWORD kRunMilliseconds = 10000;

struct Run {
  std::optional<DWORD> exitCode;
  std::vector<harness::Box> boxes;
  DWORD processId = 0;
};

Run RunProgram(const std::u16string& arguments) {
  Run run;
  harness::ChildProcess child;
  if (!child.Start(Program(), arguments)) return run;
  run.processId = child.id();
  run.exitCode = child.WaitForExitRecordingBoxes(kRunMilliseconds, &run.boxes);
  return run;
}

// What a user sees of a run that is expected to end with `code`: empty when
// it did.
std::string CheckEnd(const Run& run, DWORD code) {
  if (run.processId == 0) return "the program did not start";
  if (!run.exitCode) return "the program did not end within 10 s";
  if (*run.exitCode != code) {
    return "the program ended with " + Hex(*run.exitCode) + " where " + std::to_string(code) +
           " was due";
  }
  return std::string();
}

// ---- Log file names: hostile -log= names through a real run -----------------

// The names in one folder, without "." and "..".
std::set<std::u16string> Entries(const std::u16string& folder) {
  std::set<std::u16string> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(Wide(folder + u"\\*"), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::u16string name = FromWide(found.cFileName);
    if (name != u"." && name != u"..") names.insert(name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

// Where the reference puts a log file: a name that starts with a drive
// letter, ":" and "\" or "/", or with "\\", as given; any other after the
// program's folder and a backslash, as written.
std::u16string WhereTheReferencePutsTheLog(const std::u16string& name) {
  const bool drive =
      name.size() >= 3 &&
      ((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z')) &&
      name[1] == u':' && (name[2] == u'\\' || name[2] == u'/');
  const bool unc = name.size() >= 2 && name[0] == u'\\' && name[1] == u'\\';
  return drive || unc ? name : ProgramFolder() + u"\\" + name;
}

struct LogName {
  std::string form;
  std::u16string name;
  // kMust: the file is at the place the reference says. kMay: a file named
  // as the name asks (or as the system names it: see accepted) may appear,
  // or none. kNone: no file appears.
  enum Where { kMust, kMay, kNone } where = kMust;
  // Names (in the program's folder, or "sub\" and the name in its
  // subfolder) that a file of this log may have.
  std::vector<std::u16string> accepted;
  bool device = false;  // a name the system takes for a device: never read
};

// Names a user may mean, and names that mean something else to the system:
// reserved device names, trailing dots and blanks, streams, lone
// surrogates, separators of every kind, long names, folders.
LogName LogNameFor(Random& random, std::uint64_t number) {
  const std::u16string stem = u"L" + harness::Utf16(std::to_string(number));
  static const char16_t* const kPlain[] = {u"ログ",       u" ",      u".",   u"-",
                                           u"\U0001F600", u"\u3000", u"é",   u"_",
                                           u"x",          u"Y",      u"[a]", u"%BND_SHORT%"};
  std::u16string plain = stem;
  for (std::uint64_t i = random.Below(12); i > 0; --i) plain += random.Pick(kPlain);
  plain += u".log";
  const std::u16string folder = ProgramFolder();
  LogName log;
  switch (random.Below(8)) {
    case 0:
      log = {"plain", plain, LogName::kMust, {plain}};
      break;
    case 1: {
      std::u16string name = stem + u"-";
      const std::size_t length = random.Length(2000);
      while (name.size() < length) name += static_cast<char16_t>(u'a' + random.Below(26));
      name += u".log";
      const bool fits = folder.size() + 1 + name.size() < MAX_PATH;
      log = {"long (" + std::to_string(name.size()) + " chars)",
             name,
             fits ? LogName::kMust : LogName::kMay,
             {name}};
      break;
    }
    case 2: {
      static const char16_t* const kDevices[] = {u"CON",  u"PRN",  u"AUX",    u"NUL",
                                                 u"COM1", u"COM9", u"LPT1",   u"LPT3",
                                                 u"nul",  u"Con",  u"CONIN$", u"CONOUT$"};
      static const char16_t* const kEnds[] = {u"", u".log", u" .log", u".", u":x", u".txt.log"};
      const std::u16string device = std::u16string(random.Pick(kDevices)) + random.Pick(kEnds);
      const std::u16string name = random.OneIn(3) ? u"sub\\" + device : device;
      log = {"device", name, LogName::kMay, {}, true};
      break;
    }
    case 3: {
      static const char16_t* const kTrails[] = {u".", u" ", u"..", u". ", u" .", u"...   "};
      const std::u16string name = plain + random.Pick(kTrails);
      std::u16string stripped = name;
      while (!stripped.empty() && (stripped.back() == u'.' || stripped.back() == u' ')) {
        stripped.pop_back();
      }
      log = {"trailing dots and blanks", name, LogName::kMay, {name, stripped}};
      break;
    }
    case 4: {
      static const char16_t* const kStreams[] = {u":x", u":x:$DATA",    u"::$DATA",
                                                 u":",  u":\U0001F600", u":x:y"};
      const std::u16string name = plain + random.Pick(kStreams);
      log = {"stream", name, LogName::kMay, {name, plain}};
      break;
    }
    case 5: {
      // Any file-name noise: lone surrogates, non-characters, controls,
      // quotes (as apostrophes: the name is quoted on the command line).
      std::u16string noise = Noise(random, random.Length(300), true);
      for (char16_t& c : noise) {
        if (c == u'\0') c = u'0';
        if (c == u'"') c = u'\'';
      }
      const std::u16string name = stem + noise + u".log";
      log = {"noise", name, LogName::kMay, {name}};
      break;
    }
    case 6:
    default: {
      std::u16string swapped = folder;
      std::replace(swapped.begin(), swapped.end(), u'\\', u'/');
      const LogName kForms[] = {
          {"in the subfolder", u"sub\\" + plain, LogName::kMust, {u"sub\\" + plain}},
          {"slash", u"sub/" + plain, LogName::kMust, {u"sub\\" + plain}},
          {"double backslash", u"sub\\\\" + plain, LogName::kMay, {u"sub\\" + plain}},
          {"leading backslash", u"\\" + plain, LogName::kMay, {plain}},
          {"up and back", u"..\\prog\\" + plain, LogName::kMay, {plain}},
          {"missing folder", u"none\\" + plain, LogName::kNone, {}},
          {"a folder's name", u"sub", LogName::kNone, {}},
          {"empty", u"", LogName::kNone, {}},
          {"whole path", folder + u"\\" + plain, LogName::kMust, {plain}},
          {"whole path with slashes", swapped + u"/" + plain, LogName::kMust, {plain}},
          {"whole path, long form", u"\\\\?\\" + folder + u"\\" + plain, LogName::kMust, {plain}},
          {"drive-relative", u"C:" + plain, LogName::kMay, {u"C:" + plain, u"C"}},
          {"trailing backslash", plain + u"\\", LogName::kNone, {}},
          {"wildcards", stem + u"*?<>|.log", LogName::kMay, {stem + u"*?<>|.log"}},
      };
      log = random.Pick(kForms);
      break;
    }
  }
  return log;
}

// Every line of a log that a run of process `id` for `section` wrote: each
// ends in CR LF and reads "time id [section] text"; the first tells of the
// start, the options end with the log's path as the reference puts it (when
// given), and the last is the run's exit code.
std::string CheckLogLines(const std::string& bytes, DWORD id, const std::u16string& section,
                          const std::u16string& path, DWORD code) {
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return "the log starts with a byte-order mark";
  std::vector<std::u16string> texts;
  const std::u16string middle = u" " + harness::Utf16(std::to_string(id)) + u" [" + section + u"] ";
  for (std::size_t begin = 0; begin < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", begin);
    if (end == std::string::npos) return "a partial last line in the log";
    const std::u16string line = harness::Utf16(bytes.substr(begin, end - begin));
    begin = end + 2;
    // 2026-12-24T05:01:02.123+09:00
    if (line.size() < 29 || line[4] != u'-' || line[10] != u'T' || line[19] != u'.' ||
        (line[23] != u'+' && line[23] != u'-') || line.compare(29, middle.size(), middle) != 0) {
      return "a line not in the log's format: " + Describe(line);
    }
    texts.push_back(line.substr(29 + middle.size()));
  }
  if (texts.empty()) return "an empty log";
  if (texts.front().rfind(u"開始 ", 0) != 0) return "the log's first line is no start";
  const std::u16string last = u"終了コード " + harness::Utf16(std::to_string(code));
  if (texts.back() != last) return "the log's last line is not \"" + Utf8(last) + "\"";
  if (path.empty()) return std::string();
  for (const std::u16string& text : texts) {
    if (text.rfind(u"オプション ", 0) == 0) {
      return EndsWith(text, u" log=" + path)
                 ? std::string()
                 : "the options line names another log: " + Describe(text);
    }
  }
  return "the log has no options line";
}

std::string LogNameCase(Random& random, std::uint64_t number) {
  const LogName log = LogNameFor(random, number);
  // A parameter file's line ends at a line break.
  const bool inParameterFile =
      random.OneIn(3) && log.name.find_first_of(u"\r\n") == std::u16string::npos;
  const std::u16string section = u"logname" + harness::Utf16(std::to_string(number));
  const std::u16string folder = ProgramFolder();
  const std::u16string parameterFile = folder + u"\\tolvarenParam.txt";
  Announce(number, kLogName,
           log.form + ", name " + Describe(log.name) +
               (inParameterFile ? ", in the parameter file" : ", on the command line"));
  std::u16string arguments = u"-execmode=CLOSE ";
  if (inParameterFile) {
    // UTF-16 with its mark, so that every unit of the name comes back.
    WriteBytes(parameterFile, RawBytes(u"\uFEFF-log=" + log.name + u"\r\n"));
  } else {
    arguments += u"\"-log=" + log.name + u"\" ";
  }
  const std::set<std::u16string> before = Entries(folder);
  const std::set<std::u16string> beforeSub = Entries(folder + u"\\sub");
  // CLOSE of a section that no watch has: the run ends at once with 1 and,
  // without -debug=TRUE, shows no box, whatever the log does.
  const Run run = RunProgram(arguments + u"-section=" + section);
  ::DeleteFileW(Wide(parameterFile));
  std::vector<std::u16string> appeared;
  for (const std::u16string& name : Entries(folder)) {
    if (before.count(name) == 0 && name != u"tolvarenParam.txt") appeared.push_back(name);
  }
  for (const std::u16string& name : Entries(folder + u"\\sub")) {
    if (beforeSub.count(name) == 0) appeared.push_back(u"sub\\" + name);
  }
  std::string failure = CheckEnd(run, 1);
  if (failure.empty() && !run.boxes.empty()) {
    failure = "the run showed a box: " + Describe(run.boxes.front().text);
  }
  if (failure.empty() &&
      (::GetFileAttributesW(Wide(folder + u"\\sub")) & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    failure = "the subfolder is gone";
  }
  bool found = false;
  for (const std::u16string& name : appeared) {
    const bool accepted =
        std::find(log.accepted.begin(), log.accepted.end(), name) != log.accepted.end();
    if (failure.empty() && (log.where == LogName::kNone || (!accepted && !log.device))) {
      failure = "a file appeared that the reference does not name: " + Describe(name);
    }
    if (failure.empty() && accepted) {
      found = true;
      const std::string lines = CheckLogLines(
          ReadBytes(folder + u"\\" + name), run.processId, section,
          log.where == LogName::kMust ? WhereTheReferencePutsTheLog(log.name) : u"", 1);
      if (!lines.empty()) failure = lines + " (in " + Describe(name) + ")";
    }
    ::DeleteFileW(Wide(folder + u"\\" + name));
  }
  if (failure.empty() && log.where == LogName::kMust && !found) {
    failure = "no log file where the reference says";
  }
  return failure;
}

// ---- CHECK and LIST among windows with hostile titles -----------------------

// A title another program may give a window of the watch class: control
// characters, lone surrogates, brackets, very long texts, a NUL (the title
// ends there), or one close to the section's own.
std::u16string HostileTitle(Random& random, const std::u16string& section, std::string* form) {
  static const char16_t* const kBrackets[] = {u"[", u"]", u"[]", u"[[", u"]]", u"][", u"[a]b]"};
  const std::u16string own = u"[" + section + u"]";
  switch (random.Below(9)) {
    case 0:
      *form = "the section's own";
      return own;
    case 1:
      *form = "the section's, case swapped";
      return u"[" + SwapCase(section) + u"]";
    case 2:
      *form = "the section's and a blank";
      return own + u" ";
    case 3:
      *form = "the section's up to a NUL";
      return own + u'\0' + Noise(random, random.Length(100), false);
    case 4:
      *form = "the section's, unclosed";
      return u"[" + section;
    case 5: {
      *form = "brackets";
      std::u16string title;
      for (std::uint64_t i = 1 + random.Below(6); i > 0; --i) {
        title += random.OneIn(2) ? std::u16string(random.Pick(kBrackets))
                                 : Noise(random, random.Length(20), false);
      }
      return title;
    }
    case 6:
      *form = "long";
      return u"[" + MostlyWithoutNul(random, Noise(random, random.Length(30000), false)) + u"]";
    default:
      *form = "controls";
      return MostlyWithoutNul(random, HostileLogText(random, random.Length(300)));
  }
}

// A section as a command line and an INI header can carry it: no NUL, no
// line break.
std::u16string HostileSection(Random& random) {
  std::u16string section = Noise(random, 1 + random.Length(300), false);
  for (char16_t& c : section) {
    if (c == u'\0' || c == u'\r' || c == u'\n') c = u'x';
  }
  return section;
}

std::u16string UnitsOf(const std::u16string& text, const char16_t* separator,
                       const std::vector<std::u16string>& parts) {
  std::u16string joined = text;
  for (const std::u16string& part : parts) joined += separator + part;
  return joined;
}

std::string TitlesCase(Random& random, std::uint64_t number) {
  const bool list = random.OneIn(2);
  const std::u16string section = HostileSection(random);
  struct Window {
    std::u16string title;
    std::string form;
    bool hung;
  };
  std::vector<Window> windows(random.Below(4));
  std::string plan;
  for (Window& window : windows) {
    window.title = HostileTitle(random, section, &window.form);
    window.hung = random.OneIn(6);
    plan += ", " + window.form + (window.hung ? " (hung) " : " ") + Describe(window.title);
  }
  const std::u16string trigger = u"HKEY_CURRENT_USER\\Software\\TolvarenBoundary\\titles" +
                                 harness::Utf16(std::to_string(number)) + u"\\T";
  std::u16string arguments;
  if (list) {
    arguments = random.OneIn(3) ? u"-execmode=LIST -section=" + section : u"-execmode=LIST";
  } else {
    arguments = u"-execmode=CHECK -section=" + section;
    // UTF-16 with its mark, so that every unit of the section comes back.
    const std::u16string ini = u"\uFEFF[" + section +
                               u"]\r\ncheckType=both\r\ntimeout=600000\r\npolling=1000\r\n"
                               u"triggerKeyName=" +
                               trigger + u"\r\ntriggerKeyState=exists\r\nexec=nothing\r\n";
    if (!WriteBytes(ProgramFolder() + u"\\tolvaren.ini", RawBytes(ini))) {
      return "the INI file was not written";
    }
  }
  Announce(number, kTitles,
           std::string(list ? "LIST" : "CHECK") + ", section " + Describe(section) + ", " +
               std::to_string(windows.size()) + " windows" + plan);

  std::vector<std::unique_ptr<harness::ChildProcess>> children;
  std::vector<std::u16string> shown;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const std::u16string file = Scratch() + u"\\title" + harness::Utf16(std::to_string(number)) +
                                u"-" + harness::Utf16(std::to_string(i));
    WriteBytes(file, RawBytes(windows[i].title));
    children.push_back(std::make_unique<harness::ChildProcess>());
    const std::optional<HWND> made = StartWatchLike(children.back().get(), file, windows[i].hung);
    if (!made) return "the window's program did not start";
    if (*made == nullptr)
      return "no window of class Tolvaren for title " + Describe(windows[i].title);
    shown.push_back(UpToNul(windows[i].title));
  }
  const Run run = RunProgram(arguments);
  std::string failure = CheckEnd(run, list ? 1 : 0);
  if (!failure.empty()) return failure;
  if (run.boxes.size() != 1) return std::to_string(run.boxes.size()) + " boxes where one was due";
  const harness::Box& box = run.boxes.front();
  if (!box.hasOk || box.hasCancel) return "the box has other buttons than OK";

  std::u16string caption;
  std::u16string text;
  if (list) {
    // Whole titles, in ordinal order of their UTF-16 units.
    std::vector<std::u16string> sorted = shown;
    std::sort(sorted.begin(), sorted.end());
    caption = u"Tolvaren []";
    text = sorted.empty()
               ? u"起動中のインスタンスはありません"
               : UnitsOf(u"起動中のインスタンス: " + harness::Utf16(std::to_string(sorted.size())),
                         u"\n", sorted);
  } else {
    // A window titled exactly "[section]", letter case included, is the
    // section's watch.
    const bool running =
        std::find(shown.begin(), shown.end(), u"[" + section + u"]") != shown.end();
    caption = u"Tolvaren [" + section + u"]";
    text = UnitsOf(u"INIファイル(" + ProgramFolder() + u"\\tolvaren.ini)", u"\n",
                   {u"checkType=both timeout=600000 polling=1000", u"precond: なし",
                    u"trigger: " + trigger + u" exists = 値なし : 不成立",
                    running ? u"起動中のインスタンス: あり" : u"起動中のインスタンス: なし",
                    u"判定: 待機", u"exec: 1件 onTimeout: 0件 onUnmatch: 0件"});
  }
  if (box.caption != AsTheReferenceShowsInABox(caption)) {
    return "the box's caption was " + Describe(box.caption);
  }
  if (box.text != AsTheReferenceShowsInABox(text)) {
    // The first unit that differs, for the finding's report.
    const std::u16string due = AsTheReferenceShowsInABox(text);
    std::size_t at = 0;
    while (at < due.size() && at < box.text.size() && due[at] == box.text[at]) ++at;
    return "the box showed " + Describe(box.text) + " where " + Describe(due) +
           " was due (first difference at " + std::to_string(at) + ")";
  }
  // Neither sends anything to a window: every one is still there.
  for (const auto& child : children) {
    if (child->WaitForExit(0)) return "a window's program ended during the run";
  }
  return std::string();
}

// ---- Notify: hostile trigger paths through the change notifications -------

// Every key the cases write lies below this one, in an area of the case's
// own. A trigger's text names the area through HKCU or HKU\<user>, or the
// same subkeys under HKLM or HKCR, where nothing is written.
constexpr wchar_t kRegistryScratch[] = L"Software\\TolvarenBoundary";
// Wine sets a notification's event before the write that causes it
// returns, so a short wait tells whether one came.
constexpr std::uint32_t kWakeMilliseconds = 20;
// More wakes than this after one change, with no write in between, is a
// loop that spins.
constexpr int kMostWakesPerChange = 20;
// The longest key text one registry call takes: Wine cuts a longer one
// there, and the cut text names another key.
constexpr std::size_t kLongestKeyText = 32766;

class ScopedKey {
 public:
  ScopedKey() = default;
  ~ScopedKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  HKEY Get() const { return key_; }
  HKEY* Receive() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

ScopedKey registryScratch;  // HKCU\Software\TolvarenBoundary, to write in
std::u16string userSid;     // HKU's name for HKCU

// Opens the scratch key, and each root once both ways the platform does:
// Wine keeps a root's first handle for the process's lifetime.
void PrepareRegistry() {
  ::RegCreateKeyExW(HKEY_CURRENT_USER, kRegistryScratch, 0, nullptr, 0,
                    KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, registryScratch.Receive(), nullptr);
  Platform& platform = CurrentPlatform();
  for (RegistryRoot root : {RegistryRoot::kClassesRoot, RegistryRoot::kCurrentUser,
                            RegistryRoot::kLocalMachine, RegistryRoot::kUsers}) {
    for (const std::u16string& subKey : {std::u16string(), std::u16string(u"Software")}) {
      KeyHandle key{};
      if (platform.RegOpenKeyExW(root, subKey, &key) == ERROR_SUCCESS) platform.RegCloseKey(key);
      if (platform.RegOpenKeyForNotifyW(root, subKey, &key) == ERROR_SUCCESS) {
        platform.RegCloseKey(key);
      }
    }
  }
  HANDLE token = nullptr;
  BYTE user[256] = {};
  DWORD size = 0;
  wchar_t* sid = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) &&
      ::GetTokenInformation(token, TokenUser, user, sizeof(user), &size) &&
      ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid)) {
    userSid = FromWide(sid);
    ::LocalFree(sid);
  }
  if (token != nullptr) ::CloseHandle(token);
  std::thread([] {}).join();  // a first thread may leave the runtime's handles
}

// The process's live handle values. GetProcessHandleCount answers 0 under
// Wine, and NtQuerySystemInformation tells the handle table's size; a value
// is live when the system answers for it.
std::set<ULONG_PTR> LiveHandles() {
  ULONG size = 1 << 20;
  std::vector<unsigned char> buffer(size);
  ULONG table = 4096;
  if (::NtQuerySystemInformation(SystemProcessInformation, buffer.data(), size, &size) == 0) {
    for (std::size_t offset = 0;;) {
      const auto* info =
          reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + offset);
      if (reinterpret_cast<ULONG_PTR>(info->UniqueProcessId) == ::GetCurrentProcessId()) {
        table = info->HandleCount;
        break;
      }
      if (info->NextEntryOffset == 0) break;
      offset += info->NextEntryOffset;
    }
  }
  std::set<ULONG_PTR> live;
  for (ULONG_PTR value = 4; value <= 4 * (static_cast<ULONG_PTR>(table) + 32); value += 4) {
    DWORD flags = 0;
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) live.insert(value);
  }
  return live;
}

// "Key \REGISTRY\...", "Event", ...: what a handle stands for.
std::u16string HandleObject(ULONG_PTR value) {
  alignas(8) unsigned char buffer[4096];
  const auto* text = reinterpret_cast<const UNICODE_STRING*>(buffer);
  std::u16string what;
  for (const int information : {2, 1}) {  // ObjectTypeInformation, ObjectNameInformation
    ULONG size = 0;
    if (::NtQueryObject(reinterpret_cast<HANDLE>(value),
                        static_cast<OBJECT_INFORMATION_CLASS>(information), buffer, sizeof(buffer),
                        &size) == 0 &&
        text->Length > 0) {
      what += (what.empty() ? u"" : u" ") + FromWide(text->Buffer, text->Length / 2);
    }
  }
  return what;
}

// Wine's RegOpenKeyExW opens HKCR's root anew for every key it opens below
// it with KEY_WOW64_64KEY (or 32KEY), found or not, and never closes it.
constexpr char16_t kWineClassesRoot[] = u"Key \\REGISTRY\\Machine\\Software\\Classes";

std::vector<std::u16string> Parts(const std::u16string& text) {
  std::vector<std::u16string> parts;
  for (std::size_t begin = 0;;) {
    const std::size_t end = text.find(u'\\', begin);
    parts.push_back(text.substr(begin, end - begin));
    if (end == std::u16string::npos) return parts;
    begin = end + 1;
  }
}

std::u16string Join(const std::vector<std::u16string>& parts, std::size_t count) {
  std::u16string text;
  for (std::size_t i = 0; i < count && i < parts.size(); ++i) text += (i ? u"\\" : u"") + parts[i];
  return text;
}

std::u16string SomeInCapitals(Random& random, std::u16string text) {
  for (char16_t& c : text) {
    if (random.OneIn(2)) c = SwapCase(std::u16string(1, c))[0];
  }
  return text;
}

struct NotifyPath {
  std::u16string text;  // the trigger's path, as an INI file may give it
  std::u16string tail;  // its key below the case's area, as the changes name it
  bool ours = false;    // the text names the area, so its changes are told
  std::string form;
};

// The key's part of the path below the area: a few parts, hundreds of
// short ones (to either side of the registry's 512 levels), one part to
// either side of 255 characters, or a key text to either side of the
// longest a registry call takes (cut, in one case of 2, where a part ends);
// then empty parts, a trailing backslash, slashes, a lone surrogate or a
// NUL here and there. `above` is the path's subkey down to the area.
std::vector<std::u16string> NotifyTail(Random& random, const std::u16string& above,
                                       std::string* form) {
  static constexpr std::size_t kDepths[] = {10, 100, 510, 511, 512, 513, 514, 600, 1000};
  static constexpr std::size_t kPartLengths[] = {254, 255, 256, 257, 300, 1000};
  static constexpr std::size_t kTextLengths[] = {32765, 32766, 32767, 32768, 33000, 40000, 70000};
  const auto word = [&](std::size_t most) {
    std::u16string part = Noise(random, 1 + random.Below(most), true);
    for (char16_t& c : part) {
      if (c == u'\0') c = u'0';
    }
    return part;
  };
  std::vector<std::u16string> parts;
  switch (random.Below(4)) {
    case 0: {
      const std::size_t depth = random.Pick(kDepths);
      *form = std::to_string(depth) + " parts";
      for (std::size_t i = Parts(above).size(); i < depth; ++i) parts.push_back(u"k" + word(1));
      break;
    }
    case 1: {
      const std::size_t length = random.Pick(kPartLengths);
      *form = "a part of " + std::to_string(length);
      parts = {std::u16string(length, u'p')};
      if (random.OneIn(2)) parts.insert(parts.begin(), word(8));
      if (random.OneIn(2)) parts.push_back(word(8));
      break;
    }
    case 2: {
      const std::size_t length = random.Pick(kTextLengths);
      const bool cutAtPart = random.OneIn(2);
      *form =
          "a key text of " + std::to_string(length) + (cutAtPart ? ", a part ends at the cut" : "");
      for (std::size_t size = above.size(); size < length;) {
        std::size_t part = std::min<std::size_t>(250, length - size - 1);
        if (cutAtPart && size < kLongestKeyText && size + 1 + part > kLongestKeyText) {
          part = kLongestKeyText - size - 1;
        }
        parts.push_back(std::u16string(std::max<std::size_t>(1, part), u'q'));
        size += 1 + parts.back().size();
      }
      break;
    }
    default:
      *form = "a few parts";
      for (std::uint64_t i = 1 + random.Below(4); i > 0; --i) parts.push_back(word(20));
      break;
  }
  std::u16string& some = parts[random.Below(parts.size())];
  if (random.OneIn(4)) some.insert(random.Below(some.size() + 1), u"/");
  if (random.OneIn(6)) some += static_cast<char16_t>(0xD800 + random.Below(0x800));
  if (random.OneIn(8)) some.insert(random.Below(some.size() + 1), 1, u'\0');
  if (random.OneIn(4)) {
    *form += ", an empty part";
    parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(random.Below(parts.size())), u"");
  }
  if (random.OneIn(6)) {
    *form += ", a trailing backslash";
    parts.push_back(u"");
  }
  return parts;
}

NotifyPath NotifyPathFor(Random& random, const std::u16string& area) {
  struct Root {
    std::u16string_view name;
    std::u16string_view shortName;
    bool ours;
  };
  static constexpr Root kRoots[] = {{u"HKEY_CURRENT_USER", u"HKCU", true},
                                    {u"HKEY_CURRENT_USER", u"HKCU", true},
                                    {u"HKEY_USERS", u"HKU", true},
                                    {u"HKEY_LOCAL_MACHINE", u"HKLM", false},
                                    {u"HKEY_CLASSES_ROOT", u"HKCR", false}};
  // Roots that do not parse, and one that parses to an empty first part.
  static constexpr std::u16string_view kOddRoots[] = {u"HKCU/", u"HKCU", u"HKEY_CURRENT_CONFIG\\",
                                                      u" HKCU\\", u"HKCU\\\\"};
  const Root& root = random.Pick(kRoots);
  NotifyPath path;
  path.ours = root.ours;
  std::u16string above = root.name == u"HKEY_USERS" ? userSid + u"\\" : u"";
  above += root.name == u"HKEY_CLASSES_ROOT" ? u"TolvarenBoundary\\" + area
                                             : FromWide(kRegistryScratch) + u"\\" + area;
  path.text = std::u16string(random.OneIn(2) ? root.name : root.shortName) + u"\\";
  path.form = Utf8(path.text);
  if (random.OneIn(3)) {
    path.text = SomeInCapitals(random, path.text);
    above = SomeInCapitals(random, above);
    path.form += " (letter case varied)";
  }
  if (random.OneIn(16)) {
    path.text = std::u16string(random.Pick(kOddRoots));
    path.form = "odd root " + Utf8(path.text);
  }
  std::string shape;
  const std::vector<std::u16string> tail = NotifyTail(random, above, &shape);
  path.tail = Join(tail, tail.size());
  std::u16string value = Noise(random, 1 + random.Below(40), true);
  if (!random.OneIn(8)) value = UpToNul(value) + u"v";
  if (random.OneIn(16)) value.clear();  // the path ends with a backslash
  path.text += above + u"\\" + path.tail + u"\\" + value;
  path.form += ", " + shape;
  return path;
}

// What is done to the registry between two waits of the watch.
struct Change {
  enum What {
    kCreateKey,
    kCreateAncestor,  // two levels above the key
    kDeleteKey,
    kDeleteAncestor,
    kSetTrigger,
    kDeleteTrigger,
    kSetSibling,
    kDeleteSibling,
    kBurst,  // a sibling rewritten a few hundred times, from another thread
    kStorm,  // the key made with its trigger and the tree deleted, kStormRounds times
    kWhatCount
  };
  What what = kCreateKey;
  std::size_t level = 0;  // of the ancestor deleted: the tail's parts above it
  bool swapCase = false;  // named in other letter case than the trigger
  DWORD type = REG_DWORD;
  std::string data;
  int writes = 0;  // of a burst
};

Change RandomChange(Random& random, std::size_t tailParts) {
  Change change;
  change.what = static_cast<Change::What>(random.Below(Change::kWhatCount));
  change.level = random.Below(tailParts);
  change.swapCase = random.OneIn(3);
  switch (random.Below(3)) {
    case 0:
      change.type = REG_SZ;
      change.data = RawBytes(Noise(random, random.Length(1100), false));
      break;
    case 1:
      change.type = REG_BINARY;
      change.data = RandomBytes(random, random.Length(3000));
      break;
    default:
      change.data = RandomBytes(random, 4);
      break;
  }
  if (change.what == Change::kBurst) change.writes = 100 + static_cast<int>(random.Below(300));
  return change;
}

// Rounds of a storm; the tree it deletes lies at most this many levels above
// the key, so that a deep path's round makes a few keys, not hundreds. Wine
// makes a key in time that grows with its depth (130 ms at 1,000 levels):
// below kStormDepth levels a storm has fewer rounds, as many levels in all.
constexpr int kStormRounds = 300;
constexpr std::size_t kStormLevels = 4;
constexpr std::size_t kStormDepth = 32;

std::string Describe(const Change& change) {
  static constexpr const char* kNames[] = {
      "create the key",  "create the ancestor 2 up",
      "delete the key",  "delete the ancestor at level ",
      "set the trigger", "delete the trigger",
      "set a sibling",   "delete a sibling",
      "a burst of ",     "a storm from the ancestor at level "};
  std::string text = kNames[change.what];
  if (change.what == Change::kDeleteAncestor || change.what == Change::kStorm) {
    text += std::to_string(change.level);
  }
  if (change.what == Change::kBurst) text += std::to_string(change.writes);
  if (change.what == Change::kSetTrigger || change.what == Change::kSetSibling) {
    text += " (" + std::to_string(change.data.size()) + " bytes)";
  }
  return text + (change.swapCase ? " (case swapped)" : "");
}

// A key below the scratch key, open to write its values; none when missing.
void OpenToWrite(const std::u16string& name, ScopedKey* key) {
  ::RegOpenKeyExW(registryScratch.Get(), Wide(name), 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                  key->Receive());
}

// Makes a change other than a burst, always below the scratch key, so that
// no text of the trigger's can lead a write elsewhere.
void Apply(const Change& change, const std::vector<std::u16string>& parts,
           const std::u16string& valueName) {
  const HKEY scratch = registryScratch.Get();
  const std::u16string key = Join(parts, parts.size());
  const auto create = [&](const std::u16string& name) {
    ScopedKey created;
    ::RegCreateKeyExW(scratch, Wide(name), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                      created.Receive(), nullptr);
  };
  ScopedKey opened;
  OpenToWrite(key, &opened);
  const auto set = [&](const std::u16string& name) {
    ::RegSetValueExW(opened.Get(), Wide(name), 0, change.type,
                     reinterpret_cast<const BYTE*>(change.data.data()),
                     static_cast<DWORD>(change.data.size()));
  };
  switch (change.what) {
    case Change::kCreateKey:
      create(key);
      break;
    case Change::kCreateAncestor:
      create(Join(parts, std::max<std::size_t>(1, parts.size() - 2)));
      break;
    case Change::kDeleteKey:
      ::RegDeleteTreeW(scratch, Wide(key));
      break;
    case Change::kDeleteAncestor:
      ::RegDeleteTreeW(scratch, Wide(Join(parts, 1 + change.level)));
      break;
    case Change::kSetTrigger:
      set(valueName);
      break;
    case Change::kDeleteTrigger:
      ::RegDeleteValueW(opened.Get(), Wide(valueName));
      break;
    case Change::kSetSibling:
      set(u"sibling");
      break;
    default:
      ::RegDeleteValueW(opened.Get(), L"sibling");
      break;
  }
}

// The watch as NotifiedWaitForTrigger drives it, one wait at a time.
struct Watch {
  RegistryProbe trigger;
  ChangeNotifier notifier;

  // WAIT_OBJECT_0 for the value's event, + 1 for the subkeys', or WAIT_TIMEOUT.
  // Keys that kept moving through the notifier's last walks are followed
  // again within kFollowAgainMilliseconds, as the loop does.
  std::uint32_t Wait() {
    const Handle events[] = {notifier.valueEvent(), notifier.subkeyEvent(), notifier.aboveEvent()};
    return CurrentPlatform().WaitForMultipleObjects(
        events, 3, notifier.settled() ? kWakeMilliseconds : kFollowAgainMilliseconds);
  }
  void FollowAgain() {
    notifier.Follow();
    trigger.Reopen();
  }
  // What the loop does after a wait that ended so (the time-out: a poll).
  void Answer(std::uint32_t result) {
    if (result == WAIT_OBJECT_0) {
      if (!notifier.RearmValue()) {
        trigger.Reopen();
      } else if (!trigger.ReadThrough(notifier.valueKey())) {
        notifier.Follow();
        trigger.Reopen();
      }
    } else if (result == WAIT_OBJECT_0 + 1) {
      notifier.SubkeysChanged();
      trigger.Reopen();
    } else if (result == WAIT_OBJECT_0 + 2) {
      notifier.AboveChanged();
      trigger.Reopen();
    } else {
      trigger.Reopen();
      if (trigger.isOpen() != notifier.watchesValueKey() || !notifier.settled()) {
        notifier.Follow();
      }
    }
  }
  // Answers every wake until a wait times out with `writing` false, or
  // until more than `most` wakes; returns the wakes.
  int Drain(const std::atomic<bool>& writing, int most) {
    int wakes = 0;
    while (wakes <= most) {
      const bool settled = notifier.settled();
      const std::uint32_t result = Wait();
      if (result == WAIT_TIMEOUT) {
        if (!settled) {
          FollowAgain();
        } else if (!writing) {
          break;
        }
        continue;
      }
      if (result > WAIT_OBJECT_0 + 2) return -1;
      Answer(result);
      ++wakes;
    }
    return wakes;
  }
};

// Whether the key that `subKey` names exists, asked in one call, without
// the notifier's walk. A longer text than one call takes names no key.
bool KeyExists(RegistryRoot root, const std::u16string& subKey) {
  static const HKEY kRoots[] = {nullptr, HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
                                HKEY_USERS};
  ScopedKey key;
  return !native::HasNul(subKey) && subKey.size() <= kLongestKeyText &&
         ::RegOpenKeyExW(kRoots[static_cast<int>(root)], Wide(subKey), 0,
                         KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.Receive()) == ERROR_SUCCESS;
}

bool SameSnapshot(const ValueSnapshot& a, const ValueSnapshot& b) {
  return a.exists == b.exists && a.type == b.type && a.size == b.size &&
         std::equal(a.data, a.data + a.size, b.data);
}

std::string DescribeSnapshot(const ValueSnapshot& snapshot) {
  return snapshot.exists ? "type " + std::to_string(snapshot.type) + ", " +
                               std::to_string(snapshot.size) + " bytes"
                         : std::string("absent");
}

// What a notification must have told by now, for a path whose changes it
// tells: whether the value's key exists, and the trigger's value. Empty
// when it did.
std::string CheckTold(const Watch& watch, const std::u16string& text, bool exists) {
  if (watch.notifier.watchesValueKey() != exists) {
    return std::string("the value's key was ") +
           (exists ? "not watched though it exists" : "watched though it is gone");
  }
  RegistryProbe fresh;
  fresh.Open(text);
  if (!SameSnapshot(watch.trigger.GetSnapshot(), fresh.GetSnapshot())) {
    return "the trigger read " + DescribeSnapshot(watch.trigger.GetSnapshot()) +
           " where the registry holds " + DescribeSnapshot(fresh.GetSnapshot());
  }
  return std::string();
}

// After a poll: the notifier watches the value's key exactly while it
// exists (for a path of 512 parts at most), the probe opened exactly that
// key, and a read through the watched key agrees with a reopen.
std::string CheckAfterPoll(Watch& watch, const std::u16string& text, bool exists,
                           bool depthWatched) {
  const bool watched = watch.notifier.watchesValueKey();
  if (depthWatched && watched != exists) {
    return std::string("the value's key was ") +
           (watched ? "watched though no such key exists" : "not watched though it exists");
  }
  if (watch.trigger.isOpen() != exists) {
    return std::string("the probe ") +
           (exists ? "did not open the trigger's key" : "opened a key that the path does not name");
  }
  if (!watched) return std::string();
  RegistryProbe fresh;
  fresh.Open(text);
  watch.trigger.ReadThrough(watch.notifier.valueKey());
  if (!SameSnapshot(watch.trigger.GetSnapshot(), fresh.GetSnapshot())) {
    return "a read through the watched key gave " + DescribeSnapshot(watch.trigger.GetSnapshot()) +
           ", a reopen " + DescribeSnapshot(fresh.GetSnapshot());
  }
  return std::string();
}

// Makes `key` (below the scratch key) with its trigger value, and deletes the
// tree from `ancestor`, `rounds` times, from a thread of its own.
struct Storm {
  std::u16string key;
  std::u16string ancestor;
  std::u16string valueName;
  int rounds;
  std::atomic<bool>* writing;
};

DWORD WINAPI RunStorm(void* parameter) {
  Storm& storm = *static_cast<Storm*>(parameter);
  const DWORD zero = 0;
  for (int i = 0; i < storm.rounds; ++i) {
    ScopedKey made;
    if (::RegCreateKeyExW(registryScratch.Get(), Wide(storm.key), 0, nullptr, 0,
                          KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, made.Receive(),
                          nullptr) == ERROR_SUCCESS) {
      ::RegSetValueExW(made.Get(), Wide(storm.valueName), 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&zero), sizeof(zero));
    }
    ::RegDeleteTreeW(registryScratch.Get(), Wide(storm.ancestor));
  }
  *storm.writing = false;
  return 0;
}

// Writes `count` values into `key` from a thread of its own.
struct Burst {
  HKEY key;
  int count;
  std::atomic<int>* writes;
  std::atomic<bool>* writing;
};

DWORD WINAPI WriteBurst(void* parameter) {
  Burst& burst = *static_cast<Burst*>(parameter);
  static DWORD counter = 0;
  for (int i = 0; i < burst.count && burst.key != nullptr; ++i) {
    const DWORD data = ++counter;
    if (::RegSetValueExW(burst.key, L"burst", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                         4) == ERROR_SUCCESS) {
      ++*burst.writes;
    }
  }
  *burst.writing = false;
  return 0;
}

std::string NotifySteps(const NotifyPath& path, bool keyFirst, const std::vector<Change>& changes,
                        const std::u16string& area) {
  RegistryLocation location;
  Watch watch;
  watch.trigger.Open(path.text);
  if (!location.Parse(path.text)) {
    return watch.trigger.isOpen() ? "a path that does not parse opened a key" : std::string();
  }
  const bool nul = native::HasNul(location.subKey);
  const bool depthWatched =
      location.subKey.empty() || Parts(location.subKey).size() <= kMaxKeyDepth;
  const bool toldPath =
      path.ours && !nul && depthWatched && location.subKey.size() <= kLongestKeyText;
  const std::vector<std::u16string> plain = Parts(area + u"\\" + path.tail);
  const std::vector<std::u16string> swapped = Parts(area + u"\\" + SwapCase(path.tail));
  const std::atomic<bool> notWriting{false};
  if (keyFirst) Apply(Change{}, plain, location.valueName);
  if (!watch.notifier.Start(location)) return "the notifier did not start";
  watch.trigger.Reopen();
  for (std::size_t step = 0; step <= changes.size(); ++step) {
    const std::string done =
        step == 0 ? "at the start: " : "after " + Describe(changes[step - 1]) + ": ";
    if (step > 0) {
      const Change& change = changes[step - 1];
      const std::vector<std::u16string>& parts = change.swapCase ? swapped : plain;
      const bool watchedBefore = watch.notifier.watchesValueKey();
      int wakes = 0;
      if (change.what == Change::kBurst) {
        // Into the key, or where it is missing into the area, which the
        // watch then watches for subkeys only.
        ScopedKey key;
        OpenToWrite(Join(parts, parts.size()), &key);
        const bool inKey = key.Get() != nullptr;
        if (!inKey) OpenToWrite(area, &key);
        std::atomic<bool> writing{true};
        std::atomic<int> writes{0};
        Burst burst{key.Get(), change.writes, &writes, &writing};
        // A thread of the system's own: the C++ library's threads keep an
        // event of theirs after they end, which the handle check would count.
        native::ScopedHandle writer(::CreateThread(nullptr, 0, WriteBurst, &burst, 0, nullptr));
        if (!writer.IsValid()) return done + "the burst's thread did not start";
        wakes = watch.Drain(writing, change.writes);
        ::WaitForSingleObject(writer.Get(), INFINITE);
        const int inTrigger = inKey && path.ours && !nul ? writes.load() : 0;
        if (wakes > inTrigger) {
          return done + std::to_string(wakes) + " wakes for " + std::to_string(inTrigger) +
                 " writes to the trigger's key";
        }
        if (toldPath && watchedBefore && inTrigger > 0 && wakes == 0) {
          return done + "the burst in the watched key woke nothing";
        }
      } else if (change.what == Change::kStorm) {
        // Then the key made once more with the trigger, which a notification
        // must tell, however the storm left the watch.
        const std::size_t level = std::max(
            change.level, parts.size() > 1 + kStormLevels ? parts.size() - 1 - kStormLevels : 0);
        std::atomic<bool> writing{true};
        const int rounds = parts.size() <= kStormDepth
                               ? kStormRounds
                               : static_cast<int>(kStormRounds * kStormDepth / parts.size());
        Storm storm{Join(parts, parts.size()), Join(parts, 1 + level), location.valueName,
                    std::max(rounds, 1), &writing};
        native::ScopedHandle stormer(::CreateThread(nullptr, 0, RunStorm, &storm, 0, nullptr));
        if (!stormer.IsValid()) return done + "the storm's thread did not start";
        // Every round may wake the watch for each key made and deleted.
        const int most = storm.rounds * 4 * static_cast<int>(kStormLevels + 1);
        wakes = watch.Drain(writing, most);
        ::WaitForSingleObject(stormer.Get(), INFINITE);
        if (wakes > most) return done + "the loop spins (more wakes than the storm's changes)";
        if (wakes >= 0) {
          Apply(Change{}, parts, location.valueName);
          Change set = change;
          set.what = Change::kSetTrigger;
          Apply(set, parts, location.valueName);
          const int after = watch.Drain(notWriting, kMostWakesPerChange);
          if (after > kMostWakesPerChange) return done + "the loop spins (more than 20 wakes)";
          wakes = after < 0 ? after : wakes + after;
        }
      } else {
        Apply(change, parts, location.valueName);
        wakes = watch.Drain(notWriting, kMostWakesPerChange);
        if (wakes > kMostWakesPerChange) return done + "the loop spins (more than 20 wakes)";
      }
      if (wakes < 0) return done + "the wait failed";
      if (toldPath) {
        const std::string late =
            CheckTold(watch, path.text, KeyExists(location.root, location.subKey));
        if (!late.empty()) return done + late;
      }
      watch.Answer(WAIT_TIMEOUT);  // the poll that the polling period brings
    }
    const bool exists = KeyExists(location.root, location.subKey);
    const std::string failure = CheckAfterPoll(watch, path.text, exists, depthWatched);
    if (!failure.empty()) return done + failure;
    if (watch.Wait() != WAIT_TIMEOUT) return done + "the loop woke with nothing changed";
  }
  return std::string();
}

std::string NotifyCase(Random& random, std::uint64_t number) {
  char area[32];
  std::snprintf(area, sizeof(area), "case%012llu", static_cast<unsigned long long>(number));
  const std::u16string areaName = harness::Utf16(area);
  const NotifyPath path = NotifyPathFor(random, areaName);
  const std::size_t tailParts = Parts(path.tail).size();
  const bool keyFirst = random.OneIn(2);
  std::vector<Change> changes;
  for (std::uint64_t i = 2 + random.Below(7); i > 0; --i) {
    changes.push_back(RandomChange(random, tailParts));
  }
  std::string plan;
  for (const Change& change : changes) plan += (plan.empty() ? "" : ", ") + Describe(change);
  Announce(number, kNotify,
           path.form + ", text " + Describe(path.text) + (keyFirst ? ", the key made first" : "") +
               ", changes: " + plan);
  const std::set<ULONG_PTR> before = LiveHandles();
  std::string failure = NotifySteps(path, keyFirst, changes, areaName);
  ::RegDeleteTreeW(registryScratch.Get(), Wide(areaName));
  for (const ULONG_PTR value : LiveHandles()) {
    if (!failure.empty() || before.count(value) != 0) continue;
    const std::u16string object = HandleObject(value);
    if (object != kWineClassesRoot) failure = "a handle more after the case: " + Utf8(object);
  }
  return failure;
}

// ---- Value: hostile registry values through %%VALUE%% into launches ------

// What the reference says %%VALUE%% becomes, written from it and not from
// the program's function: a value of more than 2048 bytes counts as missing
// (empty); STRING and EXPAND_STRING give the text up to the first NUL;
// DWORD and QWORD the decimal number; MULTI_STRING the strings joined by
// ";"; BINARY the bytes as upper-case hex pairs without blanks, as any
// other type and a number of another size do.
std::u16string ValueAsTheReferenceSays(DWORD type, const std::string& data) {
  if (data.size() > 2048) return std::u16string();
  std::u16string units;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                   static_cast<unsigned char>(data[i + 1]) << 8);
  }
  const bool number =
      (type == REG_DWORD && data.size() == 4) || (type == REG_QWORD && data.size() == 8);
  if (number) {
    unsigned long long value = 0;
    for (std::size_t i = data.size(); i > 0; --i) {
      value = value << 8 | static_cast<unsigned char>(data[i - 1]);
    }
    return harness::Utf16(std::to_string(value));
  }
  if (type == REG_SZ || type == REG_EXPAND_SZ) return UpToNul(units);
  if (type == REG_MULTI_SZ) {
    // The strings up to the empty one that closes the list; empty ones
    // before the first are passed over.
    std::u16string joined;
    std::size_t begin = 0;
    bool any = false;
    while (begin < units.size()) {
      std::size_t end = units.find(u'\0', begin);
      if (end == std::u16string::npos) end = units.size();
      if (end > begin) {
        if (any) joined += u';';
        joined += units.substr(begin, end - begin);
        any = true;
      }
      if (end + 1 >= units.size() || units[end + 1] == u'\0') break;
      begin = end + 1;
    }
    return joined;
  }
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string hex;
  for (const char byte : data) {
    hex += kDigits[static_cast<unsigned char>(byte) >> 4];
    hex += kDigits[static_cast<unsigned char>(byte) & 0x0F];
  }
  return hex;
}

// A value of a type and data that another program may have stored, read by
// the program's probe and pasted after the "|" of a command that starts a
// fresh recorder: the recorder must receive its quoted path, a blank and
// the parameters the rule makes, and no other program may start (a value
// holds now and then a quoted, barred, line-broken or "&" way to the other
// recorders of the scratch folder).
std::string ValueCase(Random& random, std::uint64_t number) {
  static const DWORD kTypes[] = {REG_SZ,    REG_SZ,    REG_EXPAND_SZ, REG_MULTI_SZ, REG_MULTI_SZ,
                                 REG_DWORD, REG_QWORD, REG_BINARY,    REG_NONE,     REG_LINK};
  const std::u16string scratch = Scratch();
  DWORD type = random.Pick(kTypes);
  if (random.OneIn(20)) type = static_cast<DWORD>(random.Below(0x100000000ull));
  std::string data;
  const bool text = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
  if (text) {
    std::u16string value = Noise(random, random.Length(70000), false);
    static const char16_t* const kWays[] = {u"\" \"", u"|", u"\r\n", u"\n", u" & ", u"\"|", u"\0"};
    if (random.OneIn(2)) {
      const std::u16string other = scratch + (random.OneIn(2) ? u"\\rec.exe" : u"\\rec x.exe");
      const std::size_t at = random.Below(value.size() + 1);
      value.insert(at, random.Pick(kWays) + other + random.Pick(kWays));
    }
    data = RawBytes(value);
    if (random.OneIn(4)) data.resize(data.size() + 2, '\0');
    if (random.OneIn(6) && !data.empty()) data.pop_back();
  } else if ((type == REG_DWORD || type == REG_QWORD) && !random.OneIn(5)) {
    data = RandomBytes(random, type == REG_DWORD ? 4 : 8);
  } else {
    data = RandomBytes(random, random.Length(5000));
  }
  const std::u16string valueName = u"value" + harness::Utf16(std::to_string(number));
  // Wine stores a string one NUL longer when a NUL follows its data in
  // memory: none follows here.
  const std::string padded = data + "\xFF\xFF\xFF\xFF";
  const bool stored = ::RegSetValueExW(registryScratch.Get(), Wide(valueName), 0, type,
                                       reinterpret_cast<const BYTE*>(padded.data()),
                                       static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
  // Around the placeholder: plain text, or the other placeholders.
  const std::u16string section = MostlyWithoutNul(random, Noise(random, random.Length(300), false));
  std::u16string before = u"<";
  std::u16string after = u">";
  if (random.OneIn(3)) before = u"%%SECTION%% %%LIST%% ";
  if (random.OneIn(4)) after = u"%%VALUE%%";
  const std::u16string checked = u"val" + harness::Utf16(std::to_string(number));
  const std::u16string file = scratch + u"\\" + checked + u".exe";
  ::CopyFileW(Wide(scratch + u"\\rec.exe"), Wide(file), FALSE);
  for (const char16_t* other : {u"\\rec.txt", u"\\rec x.txt"}) ::DeleteFileW(Wide(scratch + other));
  std::string summary = "type " + std::to_string(type) + ", " + std::to_string(data.size()) +
                        " bytes" + (stored ? "" : " (not stored)");
  if (text) {
    std::u16string units(data.size() / 2, u'\0');
    std::copy(data.begin(), data.begin() + 2 * units.size(), reinterpret_cast<char*>(&units[0]));
    summary += ", text " + Describe(units);
  }
  Announce(number, kValue,
           summary + ", around it " + Utf8(before) + " and " + Utf8(after) + ", section " +
               Describe(section));
  RegistryProbe probe;
  probe.Open(u"HKEY_CURRENT_USER\\" + FromWide(kRegistryScratch) + u"\\" + valueName);
  const ListContext context{section, u"exec", &probe.GetSnapshot()};
  RunCommandList({u"sync " + file + u"|" + before + u"%%VALUE%%" + after}, MessageReporter(),
                 context);
  ::RegDeleteValueW(registryScratch.Get(), Wide(valueName));

  if (!harness::BoxesOf(::GetCurrentProcessId()).empty()) return "the launch left a box";
  for (const char16_t* other : {u"\\rec.txt", u"\\rec x.txt"}) {
    if (harness::WaitForFile(scratch + other, 0)) return "a second program started";
  }
  if (!stored) return std::string();
  const std::u16string value = ValueAsTheReferenceSays(type, data);
  std::u16string parameters = before + value + (after == u">" ? after : value);
  if (before != u"<") parameters = section + u" exec " + parameters.substr(before.size());
  const std::optional<std::string> record =
      harness::WaitForFile(scratch + u"\\" + checked + u".txt", 0);
  if (parameters.size() > 32000 || native::HasNul(parameters)) return std::string();
  if (!record) return "the recorder left no record";
  if (*record != Utf8(u"\"" + file + u"\" " + parameters)) {
    return "the recorder received other parameters: " + Describe(harness::Utf16(*record)) +
           " for " + Describe(parameters);
  }
  return std::string();
}

// ---- Worker ---------------------------------------------------------------

int Worker(std::uint64_t seed, std::uint64_t first, std::uint64_t count) {
  ::SetUnhandledExceptionFilter(EndOnException);
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  const std::u16string scratch = Scratch();
  progressFile = ::CreateFileW(Wide(scratch + u"\\progress.txt"), FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (progressFile == INVALID_HANDLE_VALUE) return 4;
  // A short reference, one that expands past the shell's limits, and one
  // near the largest an environment variable holds.
  std::u16string climb;
  for (int i = 0; i < 200; ++i) climb += u"\\x\\..";
  ::SetEnvironmentVariableW(L"BND_SHORT", Wide(scratch));
  ::SetEnvironmentVariableW(L"BND_LONG", Wide(scratch + climb));
  ::SetEnvironmentVariableW(L"BND_HUGE", Wide(std::u16string(32000, u'y')));
  CurrentPlatform().CoInitializeEx();
  PrepareRegistry();
  HWND owner =
      ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  for (std::uint64_t number = first; number < first + count; ++number) {
    Random random(seed, number);
    std::string failure;
    switch (static_cast<Kind>(number % kKindCount)) {
      case kLaunch:
        failure = LaunchCase(random, number);
        break;
      case kShortcut:
        failure = ShortcutCase(random, number);
        break;
      case kWindow:
        failure = WindowCase(random, number);
        break;
      case kClipboard:
        failure = ClipboardCase(random, number, owner);
        break;
      case kBox:
        failure = BoxCase(random, number);
        break;
      case kLog:
        failure = LogCase(random, number);
        break;
      case kLogName:
        failure = LogNameCase(random, number);
        break;
      case kTitles:
        failure = TitlesCase(random, number);
        break;
      case kValue:
        failure = ValueCase(random, number);
        break;
      default:
        failure = NotifyCase(random, number);
        break;
    }
    if (!failure.empty()) {
      Note("! " + failure);
      return kCheckFailed;
    }
  }
  return 0;
}

// ---- Supervisor -----------------------------------------------------------

std::set<DWORD> ProcessIds() {
  std::set<DWORD> ids;
  native::ScopedHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (bool more = ::Process32FirstW(snapshot.Get(), &entry); more;
       more = ::Process32NextW(snapshot.Get(), &entry)) {
    ids.insert(entry.th32ProcessID);
  }
  return ids;
}

// Ends the processes started since `before` by the workers (explorer for
// folders, recorders, window programs) or from the scratch folder, and
// those that they started in turn. Returns how many.
int EndLeftovers(const std::set<DWORD>& before, std::set<DWORD> parents,
                 const std::u16string& scratch) {
  int ended = 0;
  for (int round = 0; round < 3; ++round) {
    native::ScopedHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (bool more = ::Process32FirstW(snapshot.Get(), &entry); more;
         more = ::Process32NextW(snapshot.Get(), &entry)) {
      if (before.count(entry.th32ProcessID) != 0) continue;
      native::ScopedHandle process(
          ::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                        entry.th32ProcessID));
      wchar_t image[MAX_PATH] = {};
      DWORD length = MAX_PATH;
      const bool named = ::QueryFullProcessImageNameW(process.Get(), 0, image, &length);
      const bool ours = parents.count(entry.th32ParentProcessID) != 0 ||
                        (named && FromWide(image, length).rfind(scratch, 0) == 0);
      if (!ours || !process.IsValid()) continue;
      parents.insert(entry.th32ProcessID);
      if (::TerminateProcess(process.Get(), 255)) ++ended;
      ::WaitForSingleObject(process.Get(), 2000);
    }
  }
  return ended;
}

struct Finding {
  std::uint64_t number;
  std::string what;
  std::string input;
};

// Findings of one kind and outcome count together,
// whatever the figures in a check's text.
std::string Signature(const std::string& kind, const std::string& what, bool checked) {
  std::string signature = kind + ": ";
  for (const char c : what) {
    const bool digit = c >= '0' && c <= '9' && checked;
    if (!digit) signature += c;
    if (digit && signature.back() != 'N') signature += 'N';
  }
  return signature;
}

void Print(const char* label, std::uint64_t seed, const Finding& finding) {
  std::printf(
      "%s seed %llu case %llu (%s): %s\n  input: %s\n  replay: "
      "tolvaren_boundary --replay %llu %llu\n",
      label, static_cast<unsigned long long>(seed), static_cast<unsigned long long>(finding.number),
      kKindNames[finding.number % kKindCount], finding.what.c_str(), finding.input.c_str(),
      static_cast<unsigned long long>(seed), static_cast<unsigned long long>(finding.number));
  std::fflush(stdout);
}

struct WorkerRun {
  bool started = false;
  DWORD id = 0;
  std::optional<DWORD> code;  // nothing when it was ended
  bool hung = false;
  bool timeUp = false;
};

// Runs one worker until it ends, makes no progress for too long, or the run's
// time is up; a worker still running then is ended.
WorkerRun RunWorker(const std::u16string& self, std::uint64_t seed, std::uint64_t first,
                    std::uint64_t count, const std::u16string& progress, ULONGLONG deadline) {
  WorkerRun run;
  harness::ChildProcess worker;
  run.started =
      worker.Start(self, harness::Utf16("--worker " + std::to_string(seed) + " " +
                                        std::to_string(first) + " " + std::to_string(count)));
  run.id = worker.id();
  std::size_t seen = 0;
  ULONGLONG lastProgress = ::GetTickCount64();
  while (run.started && !(run.code = worker.WaitForExit(100))) {
    const std::size_t size = ReadBytes(progress).size();
    if (size != seen) lastProgress = ::GetTickCount64();
    seen = size;
    run.timeUp = ::GetTickCount64() > deadline;
    run.hung = ::GetTickCount64() - lastProgress > kHangMilliseconds;
    if (run.timeUp || run.hung) break;
  }
  return run;
}

int Supervise(std::uint64_t seed, std::uint64_t first, std::uint64_t limit, ULONGLONG milliseconds,
              const std::u16string& self) {
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  // The desktop process starts with the first window; it is not a leftover.
  ::DestroyWindow(::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                    nullptr, nullptr));
  const harness::TempFolder scratch;
  ::CreateDirectoryW(Wide(scratch.File(u"dir")), nullptr);
  scratch.CopyRecorder(u"rec.exe");
  scratch.CopyRecorder(u"rec x.exe");
  ::CreateDirectoryW(Wide(scratch.File(u"prog")), nullptr);
  ::CreateDirectoryW(Wide(scratch.File(u"prog\\sub")), nullptr);
  scratch.CopyProgram(u"prog\\tolvaren.exe");
  ::SetEnvironmentVariableW(kScratchVariable, Wide(scratch.path()));
  // What workers that crashed left of their registry areas.
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryScratch);
  const std::set<DWORD> before = ProcessIds();
  const ULONGLONG start = ::GetTickCount64();
  const ULONGLONG deadline = milliseconds == ULLONG_MAX ? ULLONG_MAX : start + milliseconds;
  std::uint64_t tried[kKindCount] = {};
  std::vector<Finding> findings;
  std::map<std::string, int> signatures;
  // Changes that a notification should have told at once, seen only by the
  // next poll: the watch still sees them within its polling period.
  int leftovers = 0;
  std::uint64_t next = first;
  bool timeUp = false;
  while (!timeUp && next < first + limit) {
    const std::u16string progress = scratch.File(u"progress.txt");
    ::DeleteFileW(Wide(progress));
    const std::uint64_t count = std::min(kBatch, first + limit - next);
    const WorkerRun run = RunWorker(self, seed, next, count, progress, deadline);
    if (!run.started) {
      std::printf("boundary: the worker did not start\n");
      return 2;
    }
    timeUp = run.timeUp;
    std::string lastCase;
    std::string failure;
    std::uint64_t last = next;
    std::size_t begin = 0;
    const std::string lines = ReadBytes(progress);
    while (begin < lines.size()) {
      std::size_t end = lines.find('\n', begin);
      if (end == std::string::npos) end = lines.size();
      const std::string line = lines.substr(begin, end - begin);
      begin = end + 1;
      if (line.rfind("! ", 0) == 0) {
        failure = line.substr(2);
      } else if (!line.empty()) {
        last = std::stoull(line);
        lastCase = line;
        ++tried[last % kKindCount];
      }
    }
    leftovers += EndLeftovers(before, {run.id}, scratch.path());
    std::string what;
    if (run.hung) {
      what = "hang (no progress in " + std::to_string(kHangMilliseconds / 1000) + " s)";
    } else if (run.code == kCheckFailed) {
      what = "check failed: " + failure;
    } else if (run.code && *run.code != 0) {
      what = "crash, exit code " + Hex(*run.code);
    }
    if (what.empty()) {
      next += count;
      continue;
    }
    next = last + 1;
    const std::string kind = kKindNames[last % kKindCount];
    const std::string input =
        lastCase.empty() ? "(not announced)" : lastCase.substr(lastCase.find(' ') + 1);
    findings.push_back({last, what, input});
    if (++signatures[Signature(kind, what, run.code == kCheckFailed)] <= 3) {
      Print("FINDING", seed, findings.back());
    }
  }
  const double seconds = static_cast<double>(::GetTickCount64() - start) / 1000;
  std::uint64_t all = 0;
  std::string perKind;
  for (int kind = 0; kind < kKindCount; ++kind) {
    all += tried[kind];
    perKind +=
        std::string(kind == 0 ? "" : ", ") + kKindNames[kind] + " " + std::to_string(tried[kind]);
  }
  std::printf(
      "boundary: seed %llu, %.1f s, %llu cases (%s), %d left-behind processes ended, "
      "%zu findings\n",
      static_cast<unsigned long long>(seed), seconds, static_cast<unsigned long long>(all),
      perKind.c_str(), leftovers, findings.size());
  for (const auto& [signature, count] : signatures) {
    std::printf("  %d x %s\n", count, signature.c_str());
  }
  std::fflush(stdout);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kRegistryScratch);
  return findings.empty() ? 0 : 1;
}

std::uint64_t Number(const wchar_t* text) { return std::wcstoull(text, nullptr, 10); }

}  // namespace
}  // namespace tolvaren::boundary

int wmain(int argc, wchar_t** argv) {
  using namespace tolvaren::boundary;
  tolvaren::Win32Platform platform;
  tolvaren::SetCurrentPlatform(&platform);
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"--worker" && argc == 5)
    return Worker(Number(argv[2]), Number(argv[3]), Number(argv[4]));
  if (mode == L"--window" && argc >= 3) {
    return WatchLikeWindow(tolvaren::native::FromWide(argv[2]), argc > 3);
  }
  if (mode == L"--box" && argc == 4) {
    return ShowBox(tolvaren::native::FromWide(argv[2]),
                   static_cast<std::uint32_t>(Number(argv[3])));
  }
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (mode == L"--replay" && argc == 4) {
    return Supervise(Number(argv[2]), Number(argv[3]), 1, ULLONG_MAX,
                     tolvaren::native::FromWide(path));
  }
  if (argc == 3) {
    return Supervise(Number(argv[2]), 0, ULLONG_MAX, Number(argv[1]) * 1000,
                     tolvaren::native::FromWide(path));
  }
  std::fprintf(stderr, "usage: tolvaren_boundary SECONDS SEED | --replay SEED CASE\n");
  return 4;
}
