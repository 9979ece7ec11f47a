// The Windows side of the benchmark suite: measures the real program under
// Wine and prints one line of raw samples per repetition. tools/bench turns
// them into ratios; nothing here judges a figure.
//
//   tolvaren_bench WORKDIR SERVERPID REPETITIONS SETTING=VALUE... BENCHMARK...
//
// WORKDIR is a scratch folder (Windows path) that the run fills, SERVERPID
// the Linux process id of this prefix's wineserver, whose CPU time counts
// with ours; the settings say how much each benchmark does (Plan).
// Benchmarks: poll, memory, startup, toggle, reaction, timeout, closeall,
// ini, and for a watch that learns of changes by notification:
// notify_reaction, notify_deep, notify_parts, notify_load; first_launch (a
// fresh process's first shell launch against its later ones); and log_poll
// (a watch with a log against one without), log_reaction (a watch's
// reaction without a log, with one, and with one whose turn another process
// holds), log_check (a dry run against an OPEN run). Every benchmark
// alternates its subject and its reference (A B A B ...) so that a drifting
// machine shifts both alike. The watches of the benchmarks without "notify"
// in their name run with -notify=FALSE: they measure the polling alone.
#include "platform/win32.h"

#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "config/ini_section.h"
#include "platform/platform_win32.h"
#include "registry/condition.h"
#include "registry/registry_probe.h"
#include "tests/process_handles_win32.h"
#include "text/run_log.h"

namespace {

using tolvaren::native::FromWide;

std::wstring workFolder;
std::wstring binFolder;
std::wstring serverProc;
int repetitions = 1;

// How much each benchmark does, as tools/bench asks (its plan is the one
// source of the counts its rows name): SETTING=VALUE words on the command
// line, lists comma-separated.
struct Plan {
  int polls = 0;              // poll: polls per sample
  int trials = 0;             // reaction, notify_*: trials per polling period
  int logTrials = 0;          // log_reaction: trials per polling period
  int checkRuns = 0;          // log_check: rounds of its four runs
  int loadSeconds = 0;        // notify_load: seconds each program is measured
  int logPollSeconds = 0;     // log_poll: seconds each watch is measured
  int launchProcesses = 0;    // first_launch: fresh processes of each kind
  int launchCount = 0;        // first_launch: launches per process
  int repeatFires = 0;        // repeat_fires: fires of the one watch
  int repeatEarly = 0;        // repeat_fires: the fires after which it is measured first
  int repeatWatches = 0;      // repeat_reaction: watches started
  int repeatFiresEach = 0;    // repeat_reaction: fires of each watch
  std::vector<int> closeAll;  // closeall: numbers of watches
  std::vector<int> ini;       // ini: lines per file
};
Plan plan;

std::vector<int> NumbersOf(const std::wstring& text) {
  std::vector<int> numbers;
  const wchar_t* at = text.c_str();
  while (*at != L'\0') {
    wchar_t* end = nullptr;
    numbers.push_back(static_cast<int>(std::wcstol(at, &end, 10)));
    if (end == at) return {};
    at = *end == L',' ? end + 1 : end;
  }
  return numbers;
}

bool ApplySetting(const std::wstring& word) {
  const std::size_t equals = word.find(L'=');
  const std::wstring name = word.substr(0, equals);
  const std::wstring value = word.substr(equals + 1);
  const std::pair<const wchar_t*, int*> numbers[] = {
      {L"polls", &plan.polls},
      {L"trials", &plan.trials},
      {L"log_trials", &plan.logTrials},
      {L"check_runs", &plan.checkRuns},
      {L"load_seconds", &plan.loadSeconds},
      {L"log_poll_seconds", &plan.logPollSeconds},
      {L"launch_processes", &plan.launchProcesses},
      {L"launch_count", &plan.launchCount},
      {L"repeat_fires", &plan.repeatFires},
      {L"repeat_early", &plan.repeatEarly},
      {L"repeat_watches", &plan.repeatWatches},
      {L"repeat_fires_each", &plan.repeatFiresEach},
  };
  for (const auto& number : numbers) {
    if (name == number.first) {
      *number.second = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
      return *number.second > 0;
    }
  }
  std::vector<int>* const lists[] = {&plan.closeAll, &plan.ini};
  const wchar_t* const listNames[] = {L"closeall", L"ini"};
  for (int i = 0; i < 2; ++i) {
    if (name == listNames[i]) {
      *lists[i] = NumbersOf(value);
      return !lists[i]->empty();
    }
  }
  return false;
}

bool PlanIsWhole() {
  return plan.polls > 0 && plan.trials > 0 && plan.logTrials > 0 && plan.checkRuns > 0 &&
         plan.loadSeconds > 0 && plan.logPollSeconds > 0 && plan.launchProcesses > 0 &&
         plan.launchCount > 1 && plan.repeatFires > plan.repeatEarly && plan.repeatEarly > 0 &&
         plan.repeatWatches > 0 && plan.repeatFiresEach > 1 && !plan.closeAll.empty() &&
         !plan.ini.empty();
}

// Owns one handle, closed once.
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() { Reset(nullptr); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  void Reset(HANDLE handle) {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = handle;
  }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

double NowMs() {
  LARGE_INTEGER counter{};
  LARGE_INTEGER frequency{};
  ::QueryPerformanceCounter(&counter);
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

std::string ReadWhole(const std::wstring& path) {
  ScopedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
  std::string bytes;
  if (file.Get() == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD read = 0;
  while (::ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    bytes.append(buffer, read);
  }
  return bytes;
}

bool WriteWhole(const std::wstring& path, const std::string& bytes) {
  ScopedHandle file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  return ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
         written == bytes.size();
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += static_cast<char>(c < 0x80 ? c : '?');
  return out;
}

std::wstring Widen(const char* text) {
  std::wstring out;
  for (; *text != '\0'; ++text) out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
  return out;
}

// Nanoseconds a Linux task has run, from its schedstat file (read through
// Wine's Z: drive); the sum over all threads for a process.
unsigned long long SchedNs(const std::wstring& procFolder) {
  unsigned long long total = 0;
  WIN32_FIND_DATAW found;
  const std::wstring tasks = procFolder + L"\\task";
  HANDLE search = ::FindFirstFileW((tasks + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return std::strtoull(ReadWhole(procFolder + L"\\schedstat").c_str(), nullptr, 10);
  }
  do {
    if (found.cFileName[0] == L'.') continue;
    total += std::strtoull(ReadWhole(tasks + L"\\" + found.cFileName + L"\\schedstat").c_str(),
                           nullptr, 10);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return total;
}

// CPU time of this process and of the wineserver, which does the registry's
// work for it.
unsigned long long CpuNs() { return SchedNs(L"Z:\\proc\\self") + SchedNs(serverProc); }

// The Linux process folder (Z:\proc\PID) of a running Windows program, found
// by a text in its command line, which Wine shows there as the Windows
// command line; empty when there is none.
std::wstring ProcFolderOf(const std::wstring& marker) {
  std::string wanted = Narrow(marker);
  for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(L"Z:\\proc\\*", &found);
  if (search == INVALID_HANDLE_VALUE) return std::wstring();
  std::wstring folder;
  do {
    if (found.cFileName[0] < L'0' || found.cFileName[0] > L'9') continue;
    const std::wstring candidate = std::wstring(L"Z:\\proc\\") + found.cFileName;
    std::string command = ReadWhole(candidate + L"\\cmdline");
    for (char& c : command) {
      c = c == '\0' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (command.find(wanted) != std::string::npos) folder = candidate;
  } while (folder.empty() && ::FindNextFileW(search, &found));
  ::FindClose(search);
  return folder;
}

// A program the benchmark started; one still running when it goes out of
// scope is ended, so that a benchmark that gives up leaves nothing behind
// (its watches would otherwise keep the runner's output open).
struct Child {
  Child() = default;
  ~Child() { End(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child(Child&&) = default;

  // Ends the program if it still runs.
  void End() {
    if (process.Get() != nullptr && ::WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(process.Get(), 255);
      ::WaitForSingleObject(process.Get(), 5000);
    }
  }

  ScopedHandle process;
  DWORD id = 0;
};

bool Start(const std::wstring& program, const std::wstring& arguments, Child* child) {
  std::wstring commandLine = L"\"" + program + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
  writable.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // Wine now and then fails a start for a moment while many processes start.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    started = ::CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &info) != FALSE;
    if (!started) ::Sleep(100);
  }
  if (!started) {
    std::fprintf(stderr, "cannot start %s\n", Narrow(program).c_str());
    return false;
  }
  ::CloseHandle(info.hThread);
  child->process.Reset(info.hProcess);
  child->id = info.dwProcessId;
  return true;
}

// Milliseconds from the start of a run to its end; negative when it failed.
double TimeRun(const std::wstring& program, const std::wstring& arguments) {
  const double start = NowMs();
  Child child;
  if (!Start(program, arguments, &child)) return -1;
  if (::WaitForSingleObject(child.process.Get(), 30000) != WAIT_OBJECT_0) return -1;
  return NowMs() - start;
}

HWND WaitForWindow(const wchar_t* className, const std::wstring& title, DWORD milliseconds) {
  const double deadline = NowMs() + milliseconds;
  for (;;) {
    if (HWND window = ::FindWindowW(className, title.c_str())) return window;
    if (NowMs() > deadline) return nullptr;
    ::Sleep(1);
  }
}

bool WaitForFile(const std::wstring& path, DWORD milliseconds) {
  const double deadline = NowMs() + milliseconds;
  while (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (NowMs() > deadline) return false;
    ::Sleep(1);
  }
  return true;
}

// The performance counter a recorder noted at its start, in milliseconds.
// The file may exist a moment before its line is written: read it until the
// line is whole.
double StampMs(const std::wstring& path) {
  const double deadline = NowMs() + 5000;
  do {
    const std::string line = ReadWhole(path);
    unsigned long long counter = 0;
    unsigned long long frequency = 0;
    if (std::sscanf(line.c_str(), "qpc %llu %llu", &counter, &frequency) == 2 && frequency != 0 &&
        line.find('\n') != std::string::npos) {
      return static_cast<double>(counter) * 1000.0 / static_cast<double>(frequency);
    }
    ::Sleep(1);
  } while (NowMs() < deadline);
  return -1;
}

std::wstring Program(const wchar_t* name) { return binFolder + L"\\" + name; }
std::wstring Tolvaren() { return Program(L"tolvaren.exe"); }
std::wstring Recorder() { return Program(L"tolvaren_recorder.exe"); }
std::wstring EmptyProgram() { return Program(L"tolvaren_bench_empty.exe"); }
std::wstring EmptyWithDlls() { return Program(L"tolvaren_bench_empty_dlls.exe"); }

constexpr wchar_t kBenchKey[] = L"Software\\TolvarenBench";

std::wstring KeyPath(const std::wstring& subKey, const std::wstring& value) {
  return L"HKEY_CURRENT_USER\\" + std::wstring(kBenchKey) + L"\\" + subKey + L"\\" + value;
}

bool SetValue(const std::wstring& subKey, const wchar_t* name, DWORD type, const void* data,
              DWORD size) {
  HKEY key = nullptr;
  const std::wstring path = std::wstring(kBenchKey) + L"\\" + subKey;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const bool ok =
      ::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  ::RegCloseKey(key);
  return ok;
}

bool SetDword(const std::wstring& subKey, const wchar_t* name, DWORD value) {
  return SetValue(subKey, name, REG_DWORD, &value, sizeof(value));
}

// A watch section that polls `value` of `subKey` until it is the DWORD 1.
std::string WatchSection(const std::wstring& section, const std::wstring& subKey,
                         const std::string& extra) {
  return "[" + Narrow(section) +
         "]\r\ncheckType=change\r\ntriggerKeyName=" + Narrow(KeyPath(subKey, L"Flag")) +
         "\r\ntriggerKeyState=exists\r\ntriggerKeyType=DWORD\r\ntriggerKeyValue=1\r\n" + extra;
}

// A benchmark's own folder with a copy of the program: the program reads the
// INI file beside itself.
std::wstring MakeFolder(const std::wstring& name) {
  const std::wstring folder = workFolder + L"\\" + name;
  ::CreateDirectoryW(folder.c_str(), nullptr);
  ::CopyFileW(Tolvaren().c_str(), (folder + L"\\tolvaren.exe").c_str(), FALSE);
  return folder;
}

// ---- poll cost ----------------------------------------------------------

struct PollCase {
  const char* name;
  tolvaren::KeyType type;
  const wchar_t* valueName;
  std::u16string expected;
  std::u16string_view compare = {};  // a compare word; none when empty
};

void BenchPoll(int polls) {
  const std::wstring subKey = L"Poll" + std::to_wstring(::GetCurrentProcessId());
  const wchar_t text[] = L"Connected";
  const DWORD number = 1;
  const BYTE bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const wchar_t list[] = L"alpha\0beta\0gamma\0";  // the literal adds the closing NUL
  SetValue(subKey, L"S", REG_SZ, text, sizeof(text));
  SetValue(subKey, L"D", REG_DWORD, &number, sizeof(number));
  SetValue(subKey, L"B", REG_BINARY, bytes, sizeof(bytes));
  SetValue(subKey, L"M", REG_MULTI_SZ, list, sizeof(list));
  const PollCase cases[] = {
      {"STRING", tolvaren::KeyType::kString, L"S", u"Connected"},
      {"DWORD", tolvaren::KeyType::kDword, L"D", u"1"},
      {"BINARY", tolvaren::KeyType::kBinary, L"B", u"0102030405060708090a0b0c0d0e0f10"},
      {"MULTI_STRING", tolvaren::KeyType::kMultiString, L"M", u";:alpha;beta;gamma"},
      {"DWORD-less", tolvaren::KeyType::kDword, L"D", u"20", u"less"},
      {"STRING-contains", tolvaren::KeyType::kString, L"S", u"nnect", u"contains"},
  };
  const std::wstring fullKey = std::wstring(kBenchKey) + L"\\" + subKey;
  for (const PollCase& c : cases) {
    tolvaren::KeyCondition condition;
    condition.keyNameSet = true;
    condition.keyName = FromWide(KeyPath(subKey, c.valueName).c_str());
    condition.keyStateSet = true;
    condition.keyState = tolvaren::KeyState::kExists;
    condition.keyTypeSet = true;
    condition.keyType = c.type;
    condition.keyValueSet = true;
    condition.keyValue = c.expected;
    condition.keyCompareSet =
        !c.compare.empty() && tolvaren::ReadCompareWord(c.compare, &condition.keyCompare);
    tolvaren::RegistryProbe probe;
    probe.Open(condition.keyName);
    if (!tolvaren::ConditionHolds(condition, probe.GetSnapshot())) {
      std::fprintf(stderr, "poll %s: the condition does not hold\n", c.name);
    }
    for (int rep = 0; rep < repetitions; ++rep) {
      // A: the program's own poll.
      unsigned long long cpu = CpuNs();
      double wall = NowMs();
      int held = 0;
      for (int i = 0; i < polls; ++i) {
        probe.Reopen();
        held += tolvaren::ConditionHolds(condition, probe.GetSnapshot()) ? 1 : 0;
      }
      const double cpuA = static_cast<double>(CpuNs() - cpu) / polls;
      const double wallA = (NowMs() - wall) * 1e6 / polls;
      // B: the bare system calls on the same value.
      cpu = CpuNs();
      wall = NowMs();
      BYTE data[2048];
      for (int i = 0; i < polls; ++i) {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, fullKey.c_str(), 0,
                            KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
          DWORD type = 0;
          DWORD size = sizeof(data);
          ::RegQueryValueExW(key, c.valueName, nullptr, &type, data, &size);
          ::RegCloseKey(key);
        }
      }
      const double cpuB = static_cast<double>(CpuNs() - cpu) / polls;
      const double wallB = (NowMs() - wall) * 1e6 / polls;
      std::printf("poll %s %.0f %.0f %.0f %.0f %d\n", c.name, cpuA, cpuB, wallA, wallB,
                  held == polls);
      std::fflush(stdout);
    }
  }
}

// ---- memory -------------------------------------------------------------

bool CloseWindowOf(HWND window) {
  DWORD_PTR result = 0;
  return ::SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
}

// Peak private bytes (and the peak working set) of a running process.
bool MemoryOf(HANDLE process, SIZE_T* peakPrivate, SIZE_T* peakWorkingSet) {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  if (!::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof(counters))) {
    return false;
  }
  *peakPrivate = counters.PeakPagefileUsage;
  *peakWorkingSet = counters.PeakWorkingSetSize;
  return true;
}

void BenchMemory() {
  const std::wstring folder = MakeFolder(L"memory");
  WriteWhole(folder + L"\\tolvaren.ini", WatchSection(L"memory", L"Memory", ""));
  SetDword(L"Memory", L"Flag", 0);
  for (int rep = 0; rep < repetitions; ++rep) {
    SIZE_T privateA = 0, privateB = 0, setA = 0, setB = 0, privateC = 0, setC = 0;
    {
      Child watch;
      if (!Start(folder + L"\\tolvaren.exe", L"-notify=FALSE -section=memory", &watch)) return;
      HWND window = WaitForWindow(L"Tolvaren", L"[memory]", 20000);
      ::Sleep(300);  // a few polls
      MemoryOf(watch.process.Get(), &privateA, &setA);
      if (window != nullptr) CloseWindowOf(window);
      ::WaitForSingleObject(watch.process.Get(), 10000);
    }
    {
      Child reference;
      if (!Start(Program(L"tolvaren_bench_window.exe"), L"bench-window", &reference)) return;
      HWND window = WaitForWindow(L"TolvarenBenchWindow", L"bench-window", 20000);
      ::Sleep(300);
      MemoryOf(reference.process.Get(), &privateB, &setB);
      if (window != nullptr) CloseWindowOf(window);
      ::WaitForSingleObject(reference.process.Get(), 10000);
    }
    {
      Child reference;
      if (!Start(Program(L"tolvaren_bench_window.exe"), L"bench-window2 +thread", &reference)) {
        return;
      }
      HWND window = WaitForWindow(L"TolvarenBenchWindow", L"bench-window2", 20000);
      ::Sleep(300);
      MemoryOf(reference.process.Get(), &privateC, &setC);
      if (window != nullptr) CloseWindowOf(window);
      ::WaitForSingleObject(reference.process.Get(), 10000);
    }
    std::printf("memory %zu %zu %zu %zu %zu %zu\n", static_cast<std::size_t>(privateA),
                static_cast<std::size_t>(privateB), static_cast<std::size_t>(setA),
                static_cast<std::size_t>(setB), static_cast<std::size_t>(privateC),
                static_cast<std::size_t>(setC));
    std::fflush(stdout);
  }
}

// ---- start-up and instance control -----------------------------------------

void BenchStartup() {
  const std::wstring folder = MakeFolder(L"startup");
  const std::wstring program = folder + L"\\tolvaren.exe";
  TimeRun(program, L"-execmode=CLOSE -section=absent");  // warm the file cache
  TimeRun(EmptyProgram(), L"");
  for (int rep = 0; rep < repetitions; ++rep) {
    const double a = TimeRun(program, L"-execmode=CLOSE -section=absent");
    const double b = TimeRun(EmptyProgram(), L"");
    const double c = TimeRun(EmptyWithDlls(), L"");
    std::printf("startup %.3f %.3f %.3f\n", a, b, c);
    std::fflush(stdout);
  }
}

void BenchToggle() {
  const std::wstring folder = MakeFolder(L"toggle");
  const std::wstring program = folder + L"\\tolvaren.exe";
  WriteWhole(folder + L"\\tolvaren.ini", WatchSection(L"toggle", L"Toggle", ""));
  SetDword(L"Toggle", L"Flag", 0);
  for (int rep = 0; rep < repetitions; ++rep) {
    Child watch;
    if (!Start(program, L"-notify=FALSE -section=toggle", &watch)) return;
    if (WaitForWindow(L"Tolvaren", L"[toggle]", 20000) == nullptr) return;
    const double start = NowMs();
    Child toggle;
    if (!Start(program, L"-section=toggle", &toggle)) return;
    ::WaitForSingleObject(watch.process.Get(), 20000);
    const double a = NowMs() - start;
    ::WaitForSingleObject(toggle.process.Get(), 20000);
    const double b = TimeRun(EmptyProgram(), L"");
    const double c = TimeRun(EmptyWithDlls(), L"");
    std::printf("toggle %.3f %.3f %.3f\n", a, b, c);
    std::fflush(stdout);
  }
}

// ---- reaction and timeout -----------------------------------------------------

// Milliseconds from the shell launch of a recorder to its first instruction.
double LaunchAlone(const std::wstring& stamp) {
  const std::wstring parameters = L"out=" + stamp + L".out stamp=" + stamp;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  const std::wstring file = Recorder();
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  const double start = NowMs();
  if (!::ShellExecuteExW(&info)) return -1;
  ScopedHandle process(info.hProcess);
  if (!WaitForFile(stamp, 10000)) return -1;
  const double launched = StampMs(stamp) - start;
  ::WaitForSingleObject(process.Get(), 10000);
  return launched;
}

// Rewrites a DWORD value with new data 1,000 times a second on a thread of
// its own (Wine sends no notification for a rewrite of identical data), until
// stopped. Writes that fall behind are caught up at once.
class Rewriter {
 public:
  Rewriter() = default;
  ~Rewriter() { Stop(); }
  Rewriter(const Rewriter&) = delete;
  Rewriter& operator=(const Rewriter&) = delete;

  bool Start(const std::wstring& subKey, const wchar_t* name) {
    const std::wstring path = std::wstring(kBenchKey) + L"\\" + subKey;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                          KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key_,
                          nullptr) != ERROR_SUCCESS) {
      key_ = nullptr;
      return false;
    }
    name_ = name;
    stop_ = false;
    thread_.Reset(::CreateThread(nullptr, 0, Run, this, 0, nullptr));
    return thread_.Get() != nullptr;
  }
  long Writes() const { return writes_; }
  void Stop() {
    stop_ = true;
    if (thread_.Get() != nullptr) ::WaitForSingleObject(thread_.Get(), INFINITE);
    thread_.Reset(nullptr);
    if (key_ != nullptr) ::RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  static DWORD WINAPI Run(void* self) {
    static_cast<Rewriter*>(self)->Loop();
    return 0;
  }
  void Loop() {
    const double start = NowMs();
    // Data that differs from whatever an earlier run left.
    DWORD data = static_cast<DWORD>(start * 1000.0);
    while (!stop_) {
      const long due = static_cast<long>(NowMs() - start);
      while (writes_ < due && !stop_) {
        ++data;
        ::RegSetValueExW(key_, name_, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                         sizeof(data));
        ++writes_;
      }
      ::Sleep(1);
    }
  }

  HKEY key_ = nullptr;
  const wchar_t* name_ = L"";
  ScopedHandle thread_;
  std::atomic<bool> stop_{false};
  std::atomic<long> writes_{0};
};

// How the trigger of a reaction trial comes to hold.
enum class Arrival {
  kValueSet,    // its value, in a key that exists, is set to 1
  kKeyCreated,  // its key is created two levels below the nearest existing
                // key, then the value is written
};

struct ReactionSetup {
  const char* tag;  // the first word of every sample line
  int polling;
  bool notify;
  Arrival arrival;
  bool loaded;  // a sibling value in the trigger's key is rewritten meanwhile
  // The log turn's mutex that this process takes once the watch waits, and
  // holds until the command has come; none when empty.
  std::wstring heldTurn = std::wstring();
  // Where the command writes its process id ("pid="), when the trial also
  // tells when the command's process was created; none when empty.
  std::wstring commandPid = std::wstring();
};

// The polling periods the reaction of a notified watch is measured at: the
// default, and periods long enough that only a notification reacts at once.
constexpr int kNotifyPollings[] = {50, 1000, 60000};

// How long a trial waits for its command before it counts as missed.
constexpr DWORD kReactionPatience = 10000;

// The key the trigger's key is created under, two levels up.
constexpr wchar_t kDeepParent[] = L"Deep";
constexpr wchar_t kDeepKey[] = L"Deep\\Level1\\Level2";

void DeleteDeepKeys() {
  const std::wstring path = std::wstring(kBenchKey) + L"\\" + kDeepParent;
  HKEY parent = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &parent,
                        nullptr) != ERROR_SUCCESS) {
    return;
  }
  ::RegDeleteTreeW(parent, L"Level1");
  ::RegCloseKey(parent);
}

// A program that reacts to the trigger, and the window that stands for it.
struct Reacting {
  std::wstring program;
  std::wstring arguments;
  const wchar_t* windowClass;
  std::wstring windowTitle;
};

// The milliseconds from the system time `since` (100 ns units) to the
// creation of the process whose id the file at `pidFile` holds, once it
// exists; "miss" when the process cannot be asked. The file is deleted.
std::string CreatedAfter(const std::wstring& pidFile, unsigned long long since) {
  std::string created = "miss";
  if (!WaitForFile(pidFile, 5000)) return created;
  DWORD id = 0;
  const double deadline = NowMs() + 5000;
  while ((id = static_cast<DWORD>(std::strtoul(ReadWhole(pidFile).c_str(), nullptr, 10))) == 0 &&
         NowMs() < deadline) {
    ::Sleep(1);
  }
  ScopedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  FILETIME creation{}, exit{}, kernel{}, user{};
  if (id != 0 && process.Get() != nullptr &&
      ::GetProcessTimes(process.Get(), &creation, &exit, &kernel, &user)) {
    const unsigned long long at =
        (static_cast<unsigned long long>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
    created = std::to_string((static_cast<double>(at) - static_cast<double>(since)) / 1e4);
  }
  ::DeleteFileW(pidFile.c_str());
  return created;
}

unsigned long long PreciseSystemTime() {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  return (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// One trial: starts the program, waits for its window, lets any phase of the
// polling period pass, and makes the trigger hold. The milliseconds from the
// value's write to the first instruction of the command (whose stamp file
// is `stamp`), or "miss" when it did not come within kReactionPatience; the
// program has ended either way. Empty when the trial could not be set up:
// the benchmark then gives up. With `loaded`, a sibling value is rewritten
// meanwhile and a launch alone under that load is measured as well. With a
// `commandPid`, `created` gets the milliseconds from the write to the
// creation of the command's process: the launch handed over.
std::string ReactOnce(const ReactionSetup& setup, const Reacting& subject,
                      const std::wstring& subKey, const std::wstring& stamp, double* set,
                      std::string* underLoad, std::string* created = nullptr) {
  const bool deep = setup.arrival == Arrival::kKeyCreated;
  ::DeleteFileW(stamp.c_str());
  ::DeleteFileW((stamp + L".out").c_str());
  if (deep) {
    DeleteDeepKeys();
  } else {
    SetDword(subKey, L"Flag", 0);
  }
  Child child;
  if (!Start(subject.program, subject.arguments, &child)) return "";
  if (WaitForWindow(subject.windowClass, subject.windowTitle, 20000) == nullptr) return "";
  tolvaren::native::ScopedHandle turn;
  if (!setup.heldTurn.empty()) {
    turn.Reset(::CreateMutexW(nullptr, FALSE, setup.heldTurn.c_str()));
    if (!turn.IsValid() || ::WaitForSingleObject(turn.Get(), 5000) != WAIT_OBJECT_0) return "";
  }
  Rewriter rewriter;
  if (setup.loaded) {
    if (!rewriter.Start(subKey, L"Noise")) return "";
    ::Sleep(300);  // the watch settles under the load
  }
  ::Sleep(10 + static_cast<DWORD>(std::rand() % 50));
  HKEY key = nullptr;
  const std::wstring path = std::wstring(kBenchKey) + L"\\" + subKey;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return "";
  }
  const DWORD one = 1;
  if (!setup.commandPid.empty()) ::DeleteFileW(setup.commandPid.c_str());
  const unsigned long long written = PreciseSystemTime();
  *set = NowMs();
  ::RegSetValueExW(key, L"Flag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
  ::RegCloseKey(key);
  std::string reaction = "miss";
  if (created != nullptr) *created = "miss";
  if (WaitForFile(stamp, kReactionPatience)) {
    reaction = std::to_string(StampMs(stamp) - *set);
    if (created != nullptr && !setup.commandPid.empty()) {
      *created = CreatedAfter(setup.commandPid, written);
    }
    // Given back once the command has come, so that the watch behind it ends
    // as soon as the others do: a watch that waited out the turn would leave
    // the next trial a machine quieter by half a second, and Wine then starts
    // that trial's command some 40 ms sooner.
    if (turn.IsValid()) ::ReleaseMutex(turn.Get());
    ::WaitForSingleObject(child.process.Get(), 10000);
    WaitForFile(stamp + L".out", 10000);
  } else if (turn.IsValid()) {
    ::ReleaseMutex(turn.Get());
  }
  child.End();
  if (setup.loaded) {
    ::DeleteFileW(stamp.c_str());
    ::DeleteFileW((stamp + L".out").c_str());
    *underLoad = " " + std::to_string(LaunchAlone(stamp));
  }
  return reaction;
}

// Milliseconds from the change of the trigger (by this process) to the first
// instruction of the exec command, beside a shell launch of the same command
// alone, trial after trial; with a load, a launch alone under the load too.
// With `parts`, the reference reactor follows each watch in the same way, cold
// and then with COM and the shell warmed, and tells when it woke, had closed
// its window, had COM and had started the command.
void BenchReaction(const ReactionSetup& setup, int trials, bool parts = false) {
  const std::wstring name = Widen(setup.tag) + std::to_wstring(setup.polling);
  const std::wstring folder = MakeFolder(name);
  const std::wstring stamp = folder + L"\\stamp.txt";
  const std::wstring times = folder + L"\\times.txt";
  const std::wstring subKey = setup.arrival == Arrival::kKeyCreated ? std::wstring(kDeepKey) : name;
  const std::wstring command = L"out=" + stamp + L".out stamp=" + stamp;
  WriteWhole(folder + L"\\tolvaren.ini",
             WatchSection(name, subKey,
                          "polling=" + std::to_string(setup.polling) +
                              "\r\nexec=" + Narrow(Recorder()) + "|" + Narrow(command) + "\r\n"));
  // "-section=" takes the rest of the command line.
  const Reacting watch{
      folder + L"\\tolvaren.exe",
      (setup.notify ? L"-notify=TRUE -section=" : L"-notify=FALSE -section=") + name, L"Tolvaren",
      L"[" + name + L"]"};
  const std::wstring reactorArguments = L"bench-reactor " + std::wstring(kBenchKey) + L"\\" +
                                        subKey + L" Flag \"" + times + L"\" \"" + Recorder() +
                                        L"\" \"" + command + L"\"";
  const Reacting reactors[] = {
      {Program(L"tolvaren_bench_reactor.exe"), reactorArguments, L"TolvarenBenchWindow",
       L"bench-reactor"},
      // The same with COM and the shell warmed by a launch before the wait.
      {Program(L"tolvaren_bench_reactor.exe"),
       reactorArguments + L" \"out=" + folder + L"\\warm.out\"", L"TolvarenBenchWindow",
       L"bench-reactor"},
  };
  std::srand(7);
  for (int trial = 0; trial < trials; ++trial) {
    double set = 0;
    std::string underLoad;
    const std::string reaction = ReactOnce(setup, watch, subKey, stamp, &set, &underLoad);
    if (reaction.empty()) return;
    std::string steps;
    for (const Reacting& reactor : reactors) {
      if (!parts) break;
      ::DeleteFileW(times.c_str());
      const std::string reference = ReactOnce(setup, reactor, subKey, stamp, &set, &underLoad);
      if (reference.empty()) return;
      long long frequency = 0, woke = 0, closed = 0, com = 0, shelled = 0;
      const std::string line = ReadWhole(times);
      if (std::sscanf(line.c_str(), "qpc %lld %lld %lld %lld %lld", &frequency, &woke, &closed,
                      &com, &shelled) != 5 ||
          frequency == 0 || woke == 0 || reference == "miss") {
        steps += " miss 0 0 0 0";
      } else {
        const auto ms = [frequency](long long counter) {
          return static_cast<double>(counter) * 1000.0 / static_cast<double>(frequency);
        };
        char text[160];
        std::snprintf(text, sizeof(text), " %s %.3f %.3f %.3f %.3f", reference.c_str(),
                      ms(woke) - set, ms(closed) - ms(woke), ms(com) - ms(closed),
                      ms(shelled) - ms(com));
        steps += text;
      }
    }
    ::DeleteFileW(stamp.c_str());
    ::DeleteFileW((stamp + L".out").c_str());
    const double launch = LaunchAlone(stamp);
    std::printf("%s %d %s %.3f%s%s\n", setup.tag, setup.polling, reaction.c_str(), launch,
                underLoad.c_str(), steps.c_str());
    std::fflush(stdout);
  }
}

// Fresh processes that each start the recorder `launches` times through the
// shell, one after the other: a GUI program, the same with COM initialised
// first (as a watch's first launch finds it), and a console program, in
// turn. One line per process: "first_launch KIND TO_STAMP RETURNED ..." in
// milliseconds from each call, to the command's first instruction and to the
// call's return, in the order of the launches.
void BenchFirstLaunch(int processes, int launches) {
  const std::wstring folder = workFolder + L"\\first-launch";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring times = folder + L"\\times.txt";
  struct Kind {
    const char* tag;
    const wchar_t* program;
    const wchar_t* extra;
  };
  const Kind kinds[] = {
      {"gui", L"tolvaren_bench_launcher.exe", L""},
      {"gui_com", L"tolvaren_bench_launcher.exe", L" com"},
      {"console", L"tolvaren_bench_launcher_console.exe", L""},
  };
  for (int process = 0; process < processes; ++process) {
    for (const Kind& kind : kinds) {
      ::DeleteFileW(times.c_str());
      Child launcher;
      if (!Start(Program(kind.program),
                 L"\"" + Recorder() + L"\" \"" + folder + L"\" " + std::to_wstring(launches) +
                     L" \"" + times + L"\"" + kind.extra,
                 &launcher)) {
        return;
      }
      DWORD code = 1;
      if (::WaitForSingleObject(launcher.process.Get(), 60000) != WAIT_OBJECT_0 ||
          !::GetExitCodeProcess(launcher.process.Get(), &code) || code != 0) {
        std::fprintf(stderr, "first_launch: the %s launcher failed (%lu)\n", kind.tag,
                     static_cast<unsigned long>(code));
        return;
      }
      std::string line = std::string("first_launch ") + kind.tag + " ";
      for (char c : ReadWhole(times)) line += c == '\n' ? ' ' : c;
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    }
  }
}

// The reaction of a notified watch without a log, with `-log=`, and with
// `-log=` while this process holds the log's turn (taken once the watch
// waits, given back once the command has come), trial after trial in turn:
// "log_reaction POLLING WITHOUT WITH HELD WITHOUT WITH HELD" in
// milliseconds, first to the command's first instruction, then to the
// creation of its process; "miss" for a trial without the command within
// the patience.
void BenchLogReaction(int polling, int trials) {
  const std::wstring name = L"logreact" + std::to_wstring(polling);
  const std::wstring folder = MakeFolder(name);
  const std::wstring stamp = folder + L"\\stamp.txt";
  const std::wstring logPath = folder + L"\\react.log";
  const std::wstring pidFile = folder + L"\\command.pid";
  // The pause keeps the command's process alive until it has been asked
  // when it was created; it comes after the stamp.
  const std::wstring command =
      L"out=" + stamp + L".out stamp=" + stamp + L" pid=" + pidFile + L" sleep=200";
  WriteWhole(folder + L"\\tolvaren.ini",
             WatchSection(name, name,
                          "polling=" + std::to_string(polling) + "\r\nexec=" + Narrow(Recorder()) +
                              "|" + Narrow(command) + "\r\n"));
  const std::wstring arguments = L"-notify=TRUE -section=" + name;
  const Reacting plain{folder + L"\\tolvaren.exe", arguments, L"Tolvaren", L"[" + name + L"]"};
  const Reacting logged{folder + L"\\tolvaren.exe", L"\"-log=" + logPath + L"\" " + arguments,
                        L"Tolvaren", L"[" + name + L"]"};
  ReactionSetup free{"log_reaction", polling, true, Arrival::kValueSet, false};
  free.commandPid = pidFile;
  ReactionSetup held = free;
  held.heldTurn = tolvaren::native::Wide(tolvaren::LogTurnName(FromWide(logPath.c_str())));
  for (int trial = 0; trial < trials; ++trial) {
    double set = 0;
    std::string ignored;
    std::string created[3];
    const std::string without = ReactOnce(free, plain, name, stamp, &set, &ignored, &created[0]);
    const std::string with = ReactOnce(free, logged, name, stamp, &set, &ignored, &created[1]);
    const std::string behind = ReactOnce(held, logged, name, stamp, &set, &ignored, &created[2]);
    if (without.empty() || with.empty() || behind.empty()) return;
    ::DeleteFileW(logPath.c_str());
    std::printf("log_reaction %d %s %s %s %s %s %s\n", polling, without.c_str(), with.c_str(),
                behind.c_str(), created[0].c_str(), created[1].c_str(), created[2].c_str());
    std::fflush(stdout);
  }
}

// CPU of a program's own threads (its Linux process, not the wineserver)
// over `seconds` while a sibling value of the key it watches is rewritten
// 1,000 times a second; the writes made meanwhile in `writes`.
double CpuUnderLoad(const std::wstring& marker, int seconds, long* writes) {
  const std::wstring proc = ProcFolderOf(marker);
  if (proc.empty()) {
    std::fprintf(stderr, "notify_load: no Linux process for %s\n", Narrow(marker).c_str());
    return -1;
  }
  ::Sleep(300);  // the rest of its start-up
  Rewriter rewriter;
  if (!rewriter.Start(L"Load", L"Noise")) return -1;
  ::Sleep(200);
  const long first = rewriter.Writes();
  const unsigned long long before = SchedNs(proc);
  ::Sleep(static_cast<DWORD>(seconds) * 1000);
  const unsigned long long after = SchedNs(proc);
  *writes = rewriter.Writes() - first;
  return static_cast<double>(after - before);
}

// A watch (polling 60000, so that no poll falls in the time measured)
// against the reference that does one read per notification, and against
// the same reference arming before its read, as the watch does. Prints the
// three CPU times, then the writes made while each was measured.
void BenchNotifyLoad(int seconds) {
  const std::wstring folder = MakeFolder(L"notify-load-watch");
  WriteWhole(folder + L"\\tolvaren.ini", WatchSection(L"load", L"Load", "polling=60000\r\n"));
  const std::wstring referenceFolder = workFolder + L"\\notify-load-reference";
  ::CreateDirectoryW(referenceFolder.c_str(), nullptr);
  const std::wstring reference = referenceFolder + L"\\tolvaren_bench_waiter.exe";
  ::CopyFileW(Program(L"tolvaren_bench_waiter.exe").c_str(), reference.c_str(), FALSE);
  const std::wstring referenceArguments =
      L"bench-load 600000 " + std::wstring(kBenchKey) + L"\\Load Flag";
  SetDword(L"Load", L"Flag", 0);
  SetDword(L"Load", L"Noise", 0);
  for (int rep = 0; rep < repetitions; ++rep) {
    double cpu[3] = {-1, -1, -1};
    long writes[3] = {0, 0, 0};
    {
      Child watch;
      if (!Start(folder + L"\\tolvaren.exe", L"-notify=TRUE -section=load", &watch)) return;
      HWND window = WaitForWindow(L"Tolvaren", L"[load]", 20000);
      if (window == nullptr) return;
      cpu[0] = CpuUnderLoad(folder, seconds, &writes[0]);
      CloseWindowOf(window);
      ::WaitForSingleObject(watch.process.Get(), 10000);
    }
    for (int order = 1; order <= 2; ++order) {
      Child waiter;
      if (!Start(reference, referenceArguments + (order == 2 ? L" rearm-first" : L""), &waiter)) {
        return;
      }
      HWND window = WaitForWindow(L"TolvarenBenchWindow", L"bench-load", 20000);
      if (window == nullptr) return;
      cpu[order] = CpuUnderLoad(referenceFolder, seconds, &writes[order]);
      CloseWindowOf(window);
      ::WaitForSingleObject(waiter.process.Get(), 10000);
    }
    std::printf("notify_load %.0f %.0f %.0f %ld %ld %ld\n", cpu[0], cpu[1], cpu[2], writes[0],
                writes[1], writes[2]);
    std::fflush(stdout);
  }
}

// The time from the watch window's appearance (the timer is armed right
// after it is created) to the start of the onTimeout command, beside a
// launch of the same command alone: their difference less the timeout is
// how late the timeout came.
void BenchTimeout() {
  const std::wstring folder = MakeFolder(L"timeout");
  const std::wstring program = folder + L"\\tolvaren.exe";
  const std::wstring stamp = folder + L"\\stamp.txt";
  const std::string record =
      Narrow(Recorder()) + "|out=" + Narrow(stamp) + ".out stamp=" + Narrow(stamp) + "\r\n";
  std::string ini;
  for (int timeout : {200, 1000}) {
    ini += WatchSection(L"t" + std::to_wstring(timeout), L"Timeout",
                        "timeout=" + std::to_string(timeout) + "\r\nonTimeout=" + record);
  }
  WriteWhole(folder + L"\\tolvaren.ini", ini);
  SetDword(L"Timeout", L"Flag", 0);
  for (int rep = 0; rep < repetitions; ++rep) {
    for (int timeout : {200, 1000}) {
      ::DeleteFileW(stamp.c_str());
      ::DeleteFileW((stamp + L".out").c_str());
      const std::wstring section = L"t" + std::to_wstring(timeout);
      Child run;
      if (!Start(program, L"-notify=FALSE -section=" + section, &run)) return;
      if (WaitForWindow(L"Tolvaren", L"[" + section + L"]", 20000) == nullptr) return;
      const double armed = NowMs();
      if (!WaitForFile(stamp, 20000)) return;
      const double arrived = StampMs(stamp) - armed;
      ::WaitForSingleObject(run.process.Get(), 20000);
      WaitForFile(stamp + L".out", 10000);
      ::DeleteFileW(stamp.c_str());
      ::DeleteFileW((stamp + L".out").c_str());
      const double launch = LaunchAlone(stamp);
      std::printf("timeout %d %.3f %.3f\n", timeout, arrived, launch);
      std::fflush(stdout);
    }
  }
}

// ---- scale: windows -----------------------------------------------------------

void BenchCloseAll(const std::vector<int>& counts) {
  const std::wstring folder = MakeFolder(L"closeall");
  const std::wstring program = folder + L"\\tolvaren.exe";
  const int most = *std::max_element(counts.begin(), counts.end());
  std::string ini;
  for (int i = 0; i < most; ++i) {
    ini += WatchSection(L"w" + std::to_wstring(i), L"CloseAll", "");
  }
  WriteWhole(folder + L"\\tolvaren.ini", ini);
  SetDword(L"CloseAll", L"Flag", 0);
  for (int rep = 0; rep < repetitions; ++rep) {
    for (int count : counts) {
      std::vector<Child> watches(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) {
        if (!Start(program, L"-notify=FALSE -section=w" + std::to_wstring(i), &watches[i])) {
          return;
        }
      }
      for (int i = 0; i < count; ++i) {
        if (WaitForWindow(L"Tolvaren", L"[w" + std::to_wstring(i) + L"]", 60000) == nullptr) {
          std::fprintf(stderr, "closeall: watch %d has no window\n", i);
          return;
        }
      }
      const double start = NowMs();
      const double closer = TimeRun(program, L"-execmode=CLOSEALL");
      for (Child& watch : watches) ::WaitForSingleObject(watch.process.Get(), 60000);
      const double all = NowMs() - start;
      std::printf("closeall %d %.3f %.3f\n", count, all, closer);
      std::fflush(stdout);
    }
  }
}

// ---- scale: INI size ----------------------------------------------------------

void BenchIni(const std::vector<int>& sizes) {
  std::vector<std::u16string> paths;
  for (int lines : sizes) {
    std::string text;
    // Other sections' entries, blank lines and comments, then the one read.
    for (int i = 0; i < lines - 4; ++i) {
      if (i % 25 == 0) {
        text += "[other" + std::to_string(i) + "]\r\n";
      } else if (i % 10 == 0) {
        text += "# comment " + std::to_string(i) + "\r\n";
      } else {
        text += "exec=\\Windows\\program" + std::to_string(i) + ".exe|-a\r\n";
      }
    }
    text +=
        "[target]\r\ntriggerKeyName=HKEY_CURRENT_USER\\Software\\X\\Y\r\n"
        "triggerKeyState=exists\r\ntimeout=1000\r\n";
    const std::wstring path = workFolder + L"\\lines" + std::to_wstring(lines) + L".ini";
    WriteWhole(path, text);
    paths.push_back(FromWide(path.c_str()));
  }
  for (int rep = 0; rep < repetitions + 1; ++rep) {
    std::string line = "ini";
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // Every sample reads about 200,000 lines, whatever the file's size.
      const int loops = std::max(1, 200000 / sizes[i]);
      const double start = NowMs();
      bool ok = true;
      for (int loop = 0; loop < loops; ++loop) {
        tolvaren::WatchSettings settings;
        ok =
            tolvaren::ReadIniSection(&settings, paths[i], u"target", tolvaren::MessageReporter()) &&
            ok;
      }
      const double perLine = (NowMs() - start) * 1e6 / (static_cast<double>(loops) * sizes[i]);
      line += " " + std::to_string(sizes[i]) + ":" + std::to_string(perLine) + (ok ? "" : "!");
    }
    // The first pass only warms the file cache.
    if (rep > 0) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
}

// ---- the log and the dry run ---------------------------------------------------

// CPU nanoseconds of a Linux process's threads, each thread's last reading
// kept by its id, so that a thread that ends keeps what it had used when it
// was last read.
class ThreadCpu {
 public:
  explicit ThreadCpu(std::wstring procFolder) : proc_(std::move(procFolder)) {}
  void Sample() {
    WIN32_FIND_DATAW found;
    const std::wstring tasks = proc_ + L"\\task";
    HANDLE search = ::FindFirstFileW((tasks + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      if (found.cFileName[0] == L'.') continue;
      const std::string text = ReadWhole(tasks + L"\\" + found.cFileName + L"\\schedstat");
      if (text.empty()) continue;
      const unsigned long long ns = std::strtoull(text.c_str(), nullptr, 10);
      const std::wstring id = found.cFileName;
      auto known = std::find_if(threads_.begin(), threads_.end(),
                                [&id](const auto& thread) { return thread.first == id; });
      if (known == threads_.end()) {
        threads_.emplace_back(id, ns);
      } else {
        known->second = std::max(known->second, ns);
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
  unsigned long long Total() const {
    unsigned long long total = 0;
    for (const auto& thread : threads_) total += thread.second;
    return total;
  }

 private:
  std::wstring proc_;
  std::vector<std::pair<std::wstring, unsigned long long>> threads_;
};

// The read and write system calls a Linux process has made (/proc/PID/io):
// a watch makes the same number per poll, so their rate compares two
// watches' poll rates.
unsigned long long SyscallsOf(const std::wstring& procFolder) {
  const std::string text = ReadWhole(procFolder + L"\\io");
  unsigned long long total = 0;
  for (const char* field : {"syscr: ", "syscw: "}) {
    const std::size_t at = text.find(field);
    if (at != std::string::npos) total += std::strtoull(text.c_str() + at + 7, nullptr, 10);
  }
  return total;
}

// The Linux process folder of a program just started from `folder`, looked
// for until it shows its command line.
std::wstring WaitForProcFolder(const std::wstring& folder, DWORD milliseconds) {
  const double deadline = NowMs() + milliseconds;
  for (;;) {
    const std::wstring proc = ProcFolderOf(folder + L"\\");
    if (!proc.empty() || NowMs() > deadline) return proc;
    ::Sleep(1);
  }
}

// A watch at polling 1 whose trigger never holds, with and without a log,
// alternating: the CPU of its process and of the wineserver over `seconds`
// once it has settled, the milliseconds measured and the system calls made
// meanwhile. Nothing is logged per poll while the verdict stays the same.
void BenchLogPoll(int seconds) {
  const std::wstring folders[] = {MakeFolder(L"log-poll-with"), MakeFolder(L"log-poll-without")};
  for (const std::wstring& folder : folders) {
    WriteWhole(folder + L"\\tolvaren.ini",
               WatchSection(L"logpoll", L"LogPoll", "polling=1\r\ntimeout=infinite\r\n"));
  }
  SetDword(L"LogPoll", L"Flag", 0);
  const wchar_t* arguments[] = {L"-log=poll.log -notify=FALSE -section=logpoll",
                                L"-notify=FALSE -section=logpoll"};
  for (int rep = 0; rep < repetitions; ++rep) {
    double cpu[2] = {-1, -1};
    double wall[2] = {-1, -1};
    double calls[2] = {-1, -1};
    for (int which = 0; which < 2; ++which) {
      Child watch;
      if (!Start(folders[which] + L"\\tolvaren.exe", arguments[which], &watch)) return;
      HWND window = WaitForWindow(L"Tolvaren", L"[logpoll]", 20000);
      const std::wstring proc = WaitForProcFolder(folders[which], 5000);
      if (window == nullptr || proc.empty()) {
        std::fprintf(stderr, "log_poll: the watch did not start\n");
        return;
      }
      ::Sleep(500);  // the rest of its start-up, and its first log lines
      const unsigned long long callsBefore = SyscallsOf(proc);
      const unsigned long long cpuBefore = SchedNs(proc) + SchedNs(serverProc);
      const double start = NowMs();
      ::Sleep(static_cast<DWORD>(seconds) * 1000);
      cpu[which] = static_cast<double>(SchedNs(proc) + SchedNs(serverProc) - cpuBefore);
      wall[which] = NowMs() - start;
      calls[which] = static_cast<double>(SyscallsOf(proc) - callsBefore);
      CloseWindowOf(window);
      ::WaitForSingleObject(watch.process.Get(), 10000);
    }
    std::printf("log_poll %.0f %.0f %.3f %.3f %.0f %.0f\n", cpu[0], cpu[1], wall[0], wall[1],
                calls[0], calls[1]);
    std::fflush(stdout);
  }
}

struct BoxSearch {
  DWORD processId;
  std::vector<HWND> boxes;
};

// Collects the boxes (dialogs of class #32770) of one process; a named
// function, since a lambda has not the calling convention of x86.
BOOL CALLBACK CollectBox(HWND window, LPARAM data) {
  auto* found = reinterpret_cast<BoxSearch*>(data);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  wchar_t name[16] = {};
  if (owner == found->processId && ::GetClassNameW(window, name, 16) > 0 &&
      std::wcscmp(name, L"#32770") == 0) {
    found->boxes.push_back(window);
  }
  return TRUE;
}

// Presses OK on every box the process shows now that is not in `pressed`
// (a box stays until its process has taken the press), and adds them there.
void PressBoxesOf(DWORD processId, std::vector<HWND>* pressed) {
  BoxSearch search{processId, {}};
  ::EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&search));
  for (HWND box : search.boxes) {
    if (std::find(pressed->begin(), pressed->end(), box) != pressed->end()) continue;
    if (HWND button = ::GetDlgItem(box, IDOK)) {
      ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
      pressed->push_back(box);
    }
  }
}

// One run to its end, every box pressed as it appears: the CPU of its own
// threads (the driver's looking for boxes goes through the wineserver too,
// so the server is left out), the milliseconds to its end and the boxes
// pressed. The process starts suspended so that its threads are read from
// the start; the last reading before its end counts.
bool RunPressingBoxes(const std::wstring& program, const std::wstring& arguments, double* cpu,
                      double* wall, int* boxes) {
  const std::wstring folder = program.substr(0, program.rfind(L'\\'));
  std::wstring commandLine = L"\"" + program + L"\" " + arguments;
  std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
  writable.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &info)) {
    return false;
  }
  Child child;
  child.process.Reset(info.hProcess);
  child.id = info.dwProcessId;
  ScopedHandle thread(info.hThread);
  const std::wstring proc = WaitForProcFolder(folder, 5000);
  if (proc.empty()) return false;
  ThreadCpu threads(proc);
  threads.Sample();
  const double start = NowMs();
  ::ResumeThread(thread.Get());
  std::vector<HWND> pressed;
  const double deadline = start + 30000;
  for (;;) {
    threads.Sample();
    PressBoxesOf(child.id, &pressed);
    if (::WaitForSingleObject(child.process.Get(), 1) == WAIT_OBJECT_0) break;
    if (NowMs() > deadline) return false;
  }
  *wall = NowMs() - start;
  *cpu = static_cast<double>(threads.Total());
  *boxes = static_cast<int>(pressed.size());
  return true;
}

// A CHECK run of a section whose trigger holds, against an OPEN run of the
// same section, which runs its exec list (empty) at once and ends; then the
// empty program importing the same DLLs with one box like the dry run's and
// without it, which tells what the box costs. The four alternate. Prints the
// CPU times, the wall times and the boxes pressed, in that order.
void BenchLogCheck(int rounds) {
  const std::wstring check = MakeFolder(L"log-check") + L"\\tolvaren.exe";
  const std::wstring open = MakeFolder(L"log-open") + L"\\tolvaren.exe";
  for (const std::wstring& program : {check, open}) {
    WriteWhole(program.substr(0, program.rfind(L'\\')) + L"\\tolvaren.ini",
               WatchSection(L"logcheck", L"LogCheck", ""));
  }
  std::wstring empties[2];
  for (int i = 0; i < 2; ++i) {
    const std::wstring folder = workFolder + (i == 0 ? L"\\log-box" : L"\\log-nobox");
    ::CreateDirectoryW(folder.c_str(), nullptr);
    empties[i] = folder + L"\\tolvaren_bench_empty_dlls.exe";
    ::CopyFileW(EmptyWithDlls().c_str(), empties[i].c_str(), FALSE);
  }
  SetDword(L"LogCheck", L"Flag", 1);
  const std::pair<std::wstring, std::wstring> runs[] = {
      {check, L"-execmode=CHECK -section=logcheck"},
      {open, L"-execmode=OPEN -notify=FALSE -section=logcheck"},
      {empties[0], L"box"},
      {empties[1], L""},
  };
  constexpr int kRuns = 4;
  double cpu[kRuns], wall[kRuns];
  int boxes[kRuns];
  for (int i = 0; i < kRuns; ++i) {  // the file cache
    RunPressingBoxes(runs[i].first, runs[i].second, &cpu[i], &wall[i], &boxes[i]);
  }
  for (int rep = 0; rep < rounds; ++rep) {
    for (int i = 0; i < kRuns; ++i) {
      if (!RunPressingBoxes(runs[i].first, runs[i].second, &cpu[i], &wall[i], &boxes[i])) {
        std::fprintf(stderr, "log_check: a run did not end\n");
        return;
      }
    }
    std::string line = "log_check";
    char number[32];
    for (double value : cpu) line += " " + std::to_string(static_cast<long long>(value));
    for (double value : wall) {
      std::snprintf(number, sizeof(number), " %.3f", value);
      line += number;
    }
    for (int value : boxes) line += " " + std::to_string(value);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
}

}  // namespace

// ---- repeating watches ---------------------------------------------------------

// What a watch's log gained since the last look: its fires, its re-arms and
// the starts of its wait, counted by their lines, and the shortest time
// between two fires by the lines' own times (milliseconds of the day).
class LogTail {
 public:
  // Reads from `offset` on: what the file held before is not the watch's.
  explicit LogTail(std::wstring path, long long offset = 0)
      : path_(std::move(path)), offset_(offset) {}

  // A log larger than 2 MB is renamed to FILE.old and begun again: the rest
  // of the old one is read first.
  void Read() {
    if (FileSize(path_) < offset_) {
      ReadFrom(path_ + L".old");
      offset_ = 0;
    }
    ReadFrom(path_);
    std::size_t begin = 0;
    for (std::size_t end; (end = pending_.find('\n', begin)) != std::string::npos;
         begin = end + 1) {
      Line(pending_.substr(begin, end - begin));
    }
    pending_.erase(0, begin);
  }
  // Reads until `count` returns at least `wanted`; false after `milliseconds`.
  template <typename Count>
  bool WaitFor(Count count, int wanted, DWORD milliseconds) {
    const double deadline = NowMs() + milliseconds;
    for (;;) {
      Read();
      if (count(*this) >= wanted) return true;
      if (NowMs() > deadline) return false;
      ::Sleep(0);
    }
  }

  int fires = 0;
  int rearms = 0;
  int waitStarts = 0;
  long shortestGap = -1;  // none yet

 private:
  void Line(const std::string& line) {
    if (line.find("] 発火 ") != std::string::npos) {
      ++fires;
      // "YYYY-MM-DDTHH:MM:SS.mmm" (after a byte-order mark on the first line)
      const std::size_t t = line.find('T');
      if (t == std::string::npos || line.size() < t + 13) return;
      const long at = std::atol(line.substr(t + 1, 2).c_str()) * 3600000L +
                      std::atol(line.substr(t + 4, 2).c_str()) * 60000L +
                      std::atol(line.substr(t + 7, 2).c_str()) * 1000L +
                      std::atol(line.substr(t + 10, 3).c_str());
      if (lastFire_ >= 0 && at >= lastFire_ && (shortestGap < 0 || at - lastFire_ < shortestGap)) {
        shortestGap = at - lastFire_;
      }
      lastFire_ = at;
    } else if (line.find("] 再監視: ") != std::string::npos) {
      ++rearms;
    } else if (line.find("] 待機開始 ") != std::string::npos) {
      ++waitStarts;
    }
  }

  static long long FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  void ReadFrom(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER at{};
    at.QuadPart = offset_;
    ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
      pending_.append(buffer, got);
      offset_ += got;
    }
    ::CloseHandle(file);
  }

  std::wstring path_;
  long long offset_ = 0;
  std::string pending_;
  long lastFire_ = -1;
};

// The live handles and the private bytes (its commit charge) a process has;
// 0 for what cannot be read. Under Wine GetProcessHandleCount answers 0 and
// PrivateUsage stays 0 for another process: the handles are counted from
// outside (tests/process_handles_win32.h), and the commit charge is
// PagefileUsage, which is what PrivateUsage reports on Windows. A watch
// that polls every millisecond closes and opens its key each time: the
// most of 20 looks, a millisecond apart, is taken.
void HandlesAndPrivate(HANDLE process, DWORD processId, DWORD* handles, SIZE_T* privateBytes) {
  *handles = 0;
  *privateBytes = 0;
  for (int look = 0; look < 20; ++look) {
    const auto live = static_cast<DWORD>(tolvaren::harness::LiveHandleCount(processId).value_or(0));
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    if (::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                               sizeof(counters))) {
      *privateBytes = std::max<SIZE_T>(*privateBytes, counters.PagefileUsage);
    }
    *handles = std::max(*handles, live);
    ::Sleep(1);
  }
}

// The polling period of the repeat_fires watch: short, so that many fires
// take little time (REPEAT_FIRES_POLLING of bench/run_bench.py).
constexpr int kRepeatFiresPolling = 1;

// One repeating watch, exec "nothing", fired `fires` times: the driver sets
// the value to 1, waits for the fire's line in the log, sets it to 0, waits
// for the re-arm's line, and so on. Its handles and private bytes after the
// first `early` fires and after the last; the time it took; the shortest
// time between two fires. The log begins just under the size at which it is
// renamed to FILE.old: its first renaming, which commits a page of the
// process once, falls within the first fires, before the first measure. One line: "repeat_fires
// FIRES MS HANDLES_EARLY PRIVATE_EARLY HANDLES_END PRIVATE_END SHORTEST_GAP_MS".
void BenchRepeatFires(int fires, int early) {
  const std::wstring name = L"repeatfires";
  const std::wstring folder = MakeFolder(name);
  const std::wstring logPath = folder + L"\\fires.log";
  WriteWhole(folder + L"\\tolvaren.ini",
             WatchSection(name, name,
                          "repeat=TRUE\r\npolling=" + std::to_string(kRepeatFiresPolling) +
                              "\r\nexec=nothing\r\n"));
  SetDword(name, L"Flag", 0);
  ::DeleteFileW((logPath + L".old").c_str());
  std::string filler;
  while (filler.size() + 4096 < tolvaren::kLogRolloverBytes) {
    filler += std::string(78, '-') + "\r\n";
  }
  WriteWhole(logPath, filler);
  Child watch;
  if (!Start(folder + L"\\tolvaren.exe", L"\"-log=" + logPath + L"\" -section=" + name, &watch)) {
    return;
  }
  LogTail tail(logPath, static_cast<long long>(filler.size()));
  if (WaitForWindow(L"Tolvaren", L"[" + name + L"]", 20000) == nullptr ||
      !tail.WaitFor([](const LogTail& t) { return t.waitStarts; }, 1, 20000)) {
    return;
  }
  DWORD handlesEarly = 0, handlesEnd = 0;
  SIZE_T privateEarly = 0, privateEnd = 0;
  const double start = NowMs();
  int done = 0;
  for (int fire = 1; fire <= fires; ++fire) {
    SetDword(name, L"Flag", 1);
    if (!tail.WaitFor([](const LogTail& t) { return t.fires; }, fire, 10000)) break;
    SetDword(name, L"Flag", 0);
    if (!tail.WaitFor([](const LogTail& t) { return t.rearms; }, fire, 10000)) break;
    done = fire;
    if (fire == early) {
      HandlesAndPrivate(watch.process.Get(), watch.id, &handlesEarly, &privateEarly);
    }
  }
  const double elapsed = NowMs() - start;
  HandlesAndPrivate(watch.process.Get(), watch.id, &handlesEnd, &privateEnd);
  if (HWND window = ::FindWindowW(L"Tolvaren", (L"[" + name + L"]").c_str())) {
    CloseWindowOf(window);
  }
  ::WaitForSingleObject(watch.process.Get(), 10000);
  std::printf("repeat_fires %d %.3f %lu %zu %lu %zu %ld\n", done, elapsed,
              static_cast<unsigned long>(handlesEarly), static_cast<std::size_t>(privateEarly),
              static_cast<unsigned long>(handlesEnd), static_cast<std::size_t>(privateEnd),
              tail.shortestGap);
  std::fflush(stdout);
}

// The reaction of each fire of repeating watches at polling 60000 with
// notifications: from the value's write to the first instruction of the
// exec command. Each watch fires `firesEach` times; before a fire after the
// first, the value went back to 0 and the watch has re-armed (its log says
// so), which it does one polling period after its list. One line a fire:
// "repeat_reaction WATCH FIRE MS" ("miss" when the command did not come).
void BenchRepeatReaction(int watches, int firesEach) {
  constexpr int kPolling = 60000;
  const std::wstring name = L"repeatreact";
  const std::wstring folder = MakeFolder(name);
  const std::wstring stamp = folder + L"\\stamp.txt";
  const std::wstring logPath = folder + L"\\react.log";
  const std::wstring command = L"out=" + stamp + L".out stamp=" + stamp;
  WriteWhole(folder + L"\\tolvaren.ini",
             WatchSection(name, name,
                          "repeat=TRUE\r\npolling=" + std::to_string(kPolling) +
                              "\r\nexec=" + Narrow(Recorder()) + "|" + Narrow(command) + "\r\n"));
  std::srand(11);
  for (int w = 0; w < watches; ++w) {
    SetDword(name, L"Flag", 0);
    ::DeleteFileW(logPath.c_str());
    Child watch;
    if (!Start(folder + L"\\tolvaren.exe",
               L"-notify=TRUE \"-log=" + logPath + L"\" -section=" + name, &watch)) {
      return;
    }
    LogTail tail(logPath);
    if (WaitForWindow(L"Tolvaren", L"[" + name + L"]", 20000) == nullptr ||
        !tail.WaitFor([](const LogTail& t) { return t.waitStarts; }, 1, 20000)) {
      return;
    }
    for (int fire = 0; fire < firesEach; ++fire) {
      if (fire > 0 &&
          !tail.WaitFor([](const LogTail& t) { return t.rearms; }, fire, kPolling + 30000)) {
        return;
      }
      ::Sleep(10 + static_cast<DWORD>(std::rand() % 50));
      ::DeleteFileW(stamp.c_str());
      ::DeleteFileW((stamp + L".out").c_str());
      const double set = NowMs();
      SetDword(name, L"Flag", 1);
      std::string reaction = "miss";
      if (WaitForFile(stamp, kReactionPatience)) reaction = std::to_string(StampMs(stamp) - set);
      std::printf("repeat_reaction %d %d %s\n", w, fire, reaction.c_str());
      std::fflush(stdout);
      WaitForFile(stamp + L".out", 10000);
      if (!tail.WaitFor([](const LogTail& t) { return t.fires; }, fire + 1, 10000)) return;
      SetDword(name, L"Flag", 0);
    }
    if (HWND window = ::FindWindowW(L"Tolvaren", (L"[" + name + L"]").c_str())) {
      CloseWindowOf(window);
    }
    ::WaitForSingleObject(watch.process.Get(), 10000);
  }
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: tolvaren_bench WORKDIR SERVERPID REPETITIONS SETTING=VALUE... "
                 "BENCHMARK...\n");
    return 2;
  }
  static tolvaren::Win32Platform platform;
  tolvaren::SetCurrentPlatform(&platform);
  workFolder = argv[1];
  ::CreateDirectoryW(workFolder.c_str(), nullptr);
  serverProc = std::wstring(L"Z:\\proc\\") + argv[2];
  repetitions = std::max(1, static_cast<int>(std::wcstol(argv[3], nullptr, 10)));
  wchar_t module[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, module, MAX_PATH);
  binFolder = module;
  binFolder.resize(binFolder.rfind(L'\\'));

  std::vector<std::wstring> names;
  for (int i = 4; i < argc; ++i) {
    const std::wstring word = argv[i];
    if (word.find(L'=') == std::wstring::npos) {
      names.push_back(word);
    } else if (!ApplySetting(word)) {
      std::fprintf(stderr, "unknown setting %s\n", Narrow(word).c_str());
      return 2;
    }
  }
  if (!PlanIsWhole()) {
    std::fprintf(stderr, "every setting must be given\n");
    return 2;
  }
  for (const std::wstring& name : names) {
    if (name == L"poll") {
      BenchPoll(plan.polls);
    } else if (name == L"memory") {
      BenchMemory();
    } else if (name == L"startup") {
      BenchStartup();
    } else if (name == L"toggle") {
      BenchToggle();
    } else if (name == L"reaction") {
      BenchReaction({"reaction", 50, false, Arrival::kValueSet, false}, plan.trials);
    } else if (name == L"notify_reaction") {
      for (int polling : kNotifyPollings) {
        BenchReaction({"notify_reaction", polling, true, Arrival::kValueSet, false}, plan.trials);
      }
    } else if (name == L"notify_deep") {
      for (int polling : kNotifyPollings) {
        BenchReaction({"notify_deep", polling, true, Arrival::kKeyCreated, false}, plan.trials);
      }
    } else if (name == L"notify_parts") {
      BenchReaction({"notify_parts", 60000, true, Arrival::kValueSet, false}, plan.trials, true);
    } else if (name == L"notify_load") {
      BenchNotifyLoad(plan.loadSeconds);
      BenchReaction({"notify_load_reaction", 60000, true, Arrival::kValueSet, true}, plan.trials);
    } else if (name == L"first_launch") {
      BenchFirstLaunch(plan.launchProcesses, plan.launchCount);
    } else if (name == L"log_poll") {
      BenchLogPoll(plan.logPollSeconds);
    } else if (name == L"log_reaction") {
      for (int polling : {50, 60000}) BenchLogReaction(polling, plan.logTrials);
    } else if (name == L"repeat_fires") {
      BenchRepeatFires(plan.repeatFires, plan.repeatEarly);
    } else if (name == L"repeat_reaction") {
      BenchRepeatReaction(plan.repeatWatches, plan.repeatFiresEach);
    } else if (name == L"log_check") {
      BenchLogCheck(plan.checkRuns);
    } else if (name == L"timeout") {
      BenchTimeout();
    } else if (name == L"closeall") {
      BenchCloseAll(plan.closeAll);
    } else if (name == L"ini") {
      BenchIni(plan.ini);
    } else {
      std::fprintf(stderr, "unknown benchmark %s\n", Narrow(name).c_str());
      return 2;
    }
  }
  return 0;
}
