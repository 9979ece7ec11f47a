#include "text/run_log.h"

#include <mutex>
#include <utility>

#include "platform/constants.h"
#include "text/messages.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendUtf8(std::u16string_view text, std::string* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(c, out);
  }
}

// Notepad, PowerShell, .NET's ReadLine and Python end a line at CR, LF, VT,
// FF, FS, GS, RS, NEL, LS and PS, and a terminal obeys ESC: none of them
// reaches the file as it is.
void AppendVisible(std::u16string_view text, std::u16string* out) {
  for (const char16_t unit : text) {
    if (unit == u'\n') {
      out->push_back(u'\u21B5');  // ↵
    } else if (unit < 0x20 && unit != u'\t') {
      out->push_back(static_cast<char16_t>(0x2400 + unit));  // ␀ ... ␟
    } else if (unit == 0x7F) {
      out->push_back(u'\u2421');  // ␡
    } else if (unit == 0x85) {
      out->append(u"<U+0085>");
    } else if (unit == 0x2028) {
      out->append(u"<U+2028>");
    } else if (unit == 0x2029) {
      out->append(u"<U+2029>");
    } else {
      out->push_back(unit);
    }
  }
}

void AppendNumber(unsigned value, int digits, std::u16string* out) {
  char16_t buffer[10];
  for (int i = digits - 1; i >= 0; --i) {
    buffer[i] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  }
  out->append(buffer, static_cast<std::size_t>(digits));
}

std::size_t DigitCount(std::size_t value) {
  std::size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// Keeps as much of the line as leaves room for "…(n)", and never half of a
// surrogate pair.
void CutLine(std::u16string* line) {
  const std::size_t total = line->size();
  if (total <= kLogLineLimit) return;
  constexpr std::size_t kMarks = 3;  // "…", "(" and ")"
  std::size_t kept = kLogLineLimit - kMarks - 1;
  while (kept > 0) {
    if (IsHighSurrogate((*line)[kept - 1]) && IsLowSurrogate((*line)[kept])) {
      --kept;
    } else if (kept + kMarks + DigitCount(total - kept) > kLogLineLimit) {
      --kept;
    } else if (kept + 1 + kMarks + DigitCount(total - kept - 1) <= kLogLineLimit &&
               !(IsHighSurrogate((*line)[kept]) && IsLowSurrogate((*line)[kept + 1]))) {
      ++kept;  // a shorter count leaves room for one more
    } else {
      break;
    }
  }
  const std::size_t cut = total - kept;
  line->resize(kept);
  line->append(u"\u2026(");
  AppendNumber(static_cast<unsigned>(cut), static_cast<int>(DigitCount(cut)), line);
  line->push_back(u')');
}

// Owns a handle the platform gave, and closes it once.
class OwnedFile {
 public:
  explicit OwnedFile(Handle handle) : handle_(handle) {}
  ~OwnedFile() { Reset(kNoHandle); }
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  Handle get() const { return handle_; }
  void Reset(Handle handle) {
    if (handle_ != kNoHandle) CurrentPlatform().CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_;
};

bool HasTurn(std::uint32_t waited) {
  // A run that ended in its turn leaves the mutex abandoned: the turn is ours.
  return waited == win::kWaitObject0 || waited == win::kWaitAbandoned;
}

constexpr std::u16string_view kTurnPrefix = u"Local\\Tolvaren.log.";

}  // namespace

// What all copies of a run's log share: the file, its turn, and the lines
// not yet written. One thread at a time writes them (`writing`); the others
// only add to the queue, so lines keep their order and no line waits behind
// another thread's wait.
struct RunLog::Shared : std::enable_shared_from_this<RunLog::Shared> {
  Shared(std::u16string filePath, std::u16string lineSection)
      : path(std::move(filePath)), section(std::move(lineSection)), turn(LogTurnName(path)) {}
  ~Shared() {
    if (idle != kNoHandle) CurrentPlatform().CloseHandle(idle);
  }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  void Add(std::string line);
  void Release();
  void Drain(bool mayWait);
  bool HandOver();
  Handle Open(bool mayWait, bool* busy);
  bool WriteOut(std::string* bytes, bool mayWait);
  void Flush();

  const std::u16string path;
  const std::u16string section;
  const LogTurn turn;
  std::mutex lock;  // guards what follows
  std::string queue;
  bool writing = false;
  bool held = false;                              // lines are kept, not written
  std::uint32_t turnPatience = kLogTurnPatience;  // left, in all
  std::uint32_t busyPatience = kLogBusyPatience;  // left, in all
  bool renameFailed = false;
  Handle idle{};  // manual reset, set while no thread writes; made with the first writer thread
};

void RunLog::Shared::Add(std::string line) {
  {
    const std::lock_guard<std::mutex> guard(lock);
    queue += line;
    if (writing || held) return;  // the thread that writes takes this line too
    writing = true;
    if (idle != kNoHandle) CurrentPlatform().ResetEvent(idle);
  }
  Drain(false);
}

void RunLog::Shared::Release() {
  {
    const std::lock_guard<std::mutex> guard(lock);
    held = false;
    if (writing || queue.empty()) return;
    writing = true;
    if (idle != kNoHandle) CurrentPlatform().ResetEvent(idle);
  }
  Drain(false);
}

// The calling thread writes the queue until it is empty. Without `mayWait`
// (a line of the run itself) it waits for nothing: a turn that is not free
// at once, or a file another writer has open, goes to a writer thread.
void RunLog::Shared::Drain(bool mayWait) {
  Platform& platform = CurrentPlatform();
  for (;;) {
    std::uint32_t patience = 0;
    {
      const std::lock_guard<std::mutex> guard(lock);
      patience = turnPatience;
    }
    bool taken = false;
    if (turn.exists() && patience > 0) {
      if (!mayWait) {
        const std::uint32_t waited = turn.Take(0);
        taken = HasTurn(waited);
        if (waited == win::kWaitTimeout && HandOver()) return;
      } else {
        const std::uint32_t start = platform.GetTickCount();
        taken = HasTurn(turn.Take(patience));
        const std::uint32_t elapsed = platform.GetTickCount() - start;
        const std::lock_guard<std::mutex> guard(lock);
        // Once a wait timed out, no line of this run waits again.
        turnPatience = taken && elapsed < turnPatience ? turnPatience - elapsed : 0;
      }
    }
    std::string bytes;
    {
      const std::lock_guard<std::mutex> guard(lock);
      bytes.swap(queue);
    }
    const bool done = WriteOut(&bytes, mayWait);
    if (taken) turn.Give();
    if (!done) {
      {
        const std::lock_guard<std::mutex> guard(lock);
        queue.insert(0, bytes);
      }
      if (HandOver()) return;
      // No thread can wait for the file: these lines cannot be written now.
      const std::lock_guard<std::mutex> guard(lock);
      queue.erase(0, bytes.size());
    }
    const std::lock_guard<std::mutex> guard(lock);
    if (queue.empty()) {
      writing = false;
      if (idle != kNoHandle) platform.SetEvent(idle);
      return;
    }
  }
}

// Passes the writing of the queue to a thread of its own, which keeps this
// record alive until it ends.
bool RunLog::Shared::HandOver() {
  Platform& platform = CurrentPlatform();
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (idle == kNoHandle) idle = platform.CreateEventW(true);
    if (idle == kNoHandle) return false;
  }
  auto* parameter = new std::shared_ptr<Shared>(shared_from_this());
  const Handle thread = platform.CreateThread(&RunLog::WriterMain, parameter);
  if (thread == kNoHandle) {
    delete parameter;
    return false;
  }
  platform.CloseHandle(thread);
  return true;
}

// The file, opened for this writer alone. A file another writer has open is
// tried again while the run's patience for it lasts, where the caller may
// wait; otherwise `busy` says so.
Handle RunLog::Shared::Open(bool mayWait, bool* busy) {
  Platform& platform = CurrentPlatform();
  *busy = false;
  for (;;) {
    const Handle file = platform.OpenFileForAppend(path);
    if (file != kNoHandle) return file;
    if (platform.GetLastError() != static_cast<std::uint32_t>(win::kErrorSharingViolation)) {
      return kNoHandle;
    }
    if (!mayWait) {
      *busy = true;
      return kNoHandle;
    }
    {
      const std::lock_guard<std::mutex> guard(lock);
      if (busyPatience < kLogBusyRetry) return kNoHandle;
      busyPatience -= kLogBusyRetry;
    }
    platform.Sleep(kLogBusyRetry);
  }
}

// Appends `bytes` (whole lines), rolling the file over first when it is
// large. False, with `bytes` untouched, when another writer has the file
// and the caller may not wait.
bool RunLog::Shared::WriteOut(std::string* bytes, bool mayWait) {
  Platform& platform = CurrentPlatform();
  bool busy = false;
  OwnedFile file(Open(mayWait, &busy));
  if (file.get() == kNoHandle) return !busy;
  std::uint64_t size = 0;
  bool sized = platform.GetFileSize(file.get(), &size);
  if (sized && size > kLogRolloverBytes) {
    bool tryRename = false;
    {
      const std::lock_guard<std::mutex> guard(lock);
      tryRename = !renameFailed;
    }
    // Renamed while this handle, which no other writer shares, holds it: no
    // other run can add to it or rename it meanwhile, and a new file takes
    // the name.
    if (tryRename && platform.MoveFileExW(path, path + u".old")) {
      file.Reset(Open(mayWait, &busy));
      if (file.get() == kNoHandle) return !busy;
      size = 0;
      sized = platform.GetFileSize(file.get(), &size);
    } else if (tryRename) {
      const std::lock_guard<std::mutex> guard(lock);
      renameFailed = true;  // a folder, or a file held without delete sharing: not tried again
    }
  }
  std::string written;
  if (sized && size > kLogFullBytes) {
    bytes->clear();  // full: its last line says so
    return true;
  }
  if (sized && size + bytes->size() > kLogFullBytes) {
    // The lines that begin within the limit, then the one line that says
    // the log is full: the file then ends past the limit, and gets nothing
    // more from any run.
    std::size_t end = 0;
    while (end < bytes->size() && size + end <= kLogFullBytes) {
      const std::size_t lineEnd = bytes->find("\r\n", end);
      end = lineEnd == std::string::npos ? bytes->size() : lineEnd + 2;
    }
    LocalTime now;
    platform.GetLocalTime(&now);
    written = bytes->substr(0, end) +
              FormatLogLine(now, platform.GetCurrentProcessId(), section, messages::kLogFull);
  } else {
    written.swap(*bytes);
  }
  bytes->clear();
  platform.WriteFile(file.get(), written);
  return true;
}

void RunLog::Shared::Flush() {
  Release();
  Handle event = kNoHandle;
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (!writing) return;
    event = idle;
  }
  if (event != kNoHandle) CurrentPlatform().WaitForSingleObject(event, kLogFlushPatience);
}

std::uint32_t RunLog::WriterMain(void* parameter) {
  const std::unique_ptr<std::shared_ptr<Shared>> shared(
      static_cast<std::shared_ptr<Shared>*>(parameter));
  (*shared)->Drain(true);
  return 0;
}

std::u16string LogTurnName(std::u16string_view path) {
  // Windows paths name one file in any letter case.
  std::u16string folded(path);
  for (char16_t& unit : folded) {
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
  }
  return HashedName(kTurnPrefix, folded);
}

LogTurn::LogTurn(std::u16string name) {
  if (!name.empty()) mutex_ = CurrentPlatform().CreateMutexW(name);
}

LogTurn::~LogTurn() {
  if (mutex_ != kNoHandle) CurrentPlatform().CloseHandle(mutex_);
}

std::uint32_t LogTurn::Take(std::uint32_t milliseconds) const {
  if (mutex_ == kNoHandle) return win::kWaitFailed;
  return CurrentPlatform().WaitForSingleObject(mutex_, milliseconds);
}

void LogTurn::Give() const { CurrentPlatform().ReleaseMutex(mutex_); }

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendUtf8(text, &out);
  return out;
}

std::string FormatLogLine(const LocalTime& time, std::uint32_t processId,
                          std::u16string_view section, std::u16string_view text) {
  std::u16string line;
  line.reserve(48 + section.size() + text.size());
  AppendNumber(time.year, 4, &line);
  line += u'-';
  AppendNumber(time.month, 2, &line);
  line += u'-';
  AppendNumber(time.day, 2, &line);
  line += u'T';
  AppendNumber(time.hour, 2, &line);
  line += u':';
  AppendNumber(time.minute, 2, &line);
  line += u':';
  AppendNumber(time.second, 2, &line);
  line += u'.';
  AppendNumber(time.milliseconds, 3, &line);
  const std::int32_t offset = time.offsetMinutes;
  line += offset < 0 ? u'-' : u'+';
  const unsigned magnitude = static_cast<unsigned>(offset < 0 ? -offset : offset);
  AppendNumber(magnitude / 60 % 100, 2, &line);
  line += u':';
  AppendNumber(magnitude % 60, 2, &line);
  line += u' ';
  AppendNumber(processId, static_cast<int>(DigitCount(processId)), &line);
  line += u' ';
  AppendVisible(section, &line);
  line += u' ';
  AppendVisible(text, &line);
  CutLine(&line);
  std::string out;
  out.reserve(line.size() * 3 + 2);
  AppendUtf8(line, &out);
  out += "\r\n";
  return out;
}

void RunLog::SetSection(std::u16string section) { section_ = std::move(section); }

void RunLog::SetFile(std::u16string path) {
  path_ = std::move(path);
  settled_ = true;
  shared_ = active() ? std::make_shared<Shared>(path_, section_) : nullptr;
  std::vector<Pending> pending;
  pending.swap(pending_);
  if (!active()) return;
  const std::uint32_t processId = CurrentPlatform().GetCurrentProcessId();
  std::string lines;
  for (const Pending& event : pending) {
    lines += FormatLogLine(event.time, processId, section_, event.text);
  }
  if (!lines.empty()) shared_->Add(std::move(lines));
}

RunLog::~RunLog() { Flush(); }

void RunLog::Flush() const {
  if (shared_) shared_->Flush();
}

void RunLog::Hold() const {
  if (!shared_) return;
  const std::lock_guard<std::mutex> guard(shared_->lock);
  shared_->held = true;
}

void RunLog::Release() const {
  if (shared_) shared_->Release();
}

void RunLog::Write(std::u16string_view text) const {
  if (!settled_) {
    if (pending_.size() < kLogPendingLimit) {
      Pending event;
      CurrentPlatform().GetLocalTime(&event.time);
      event.text.assign(text.data(), text.size());
      pending_.push_back(std::move(event));
    }
    return;
  }
  if (!active()) return;
  LocalTime now;
  CurrentPlatform().GetLocalTime(&now);
  shared_->Add(FormatLogLine(now, CurrentPlatform().GetCurrentProcessId(), section_, text));
}

}  // namespace tolvaren
