#include "text/run_log.h"

#include <utility>

#include "platform/constants.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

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

void AppendUtf8(std::u16string_view text, bool oneLine, std::string* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    } else if (oneLine && c == u'\n') {
      c = 0x21B5;  // ↵
    } else if (oneLine && c == 0) {
      c = 0x2400;  // ␀
    }
    AppendUtf8(c, out);
  }
}

void AppendNumber(unsigned value, int digits, std::string* out) {
  char buffer[10];
  for (int i = digits - 1; i >= 0; --i) {
    buffer[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out->append(buffer, static_cast<std::size_t>(digits));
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

// Given back however the line ends.
class TurnTaken {
 public:
  explicit TurnTaken(const LogTurn& turn) : turn_(turn), taken_(turn.Take()) {}
  ~TurnTaken() {
    if (taken_) turn_.Give();
  }
  TurnTaken(const TurnTaken&) = delete;
  TurnTaken& operator=(const TurnTaken&) = delete;

 private:
  const LogTurn& turn_;
  bool taken_;
};

constexpr std::u16string_view kTurnPrefix = u"Local\\Tolvaren.log.";

}  // namespace

std::u16string LogTurnName(std::u16string_view path) {
  // Windows paths name one file in any letter case.
  std::u16string folded(path);
  for (char16_t& unit : folded) {
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
  }
  return HashedName(kTurnPrefix, folded);
}

LogTurn::LogTurn(std::u16string name) : name_(std::move(name)) { Open(); }

LogTurn::LogTurn(const LogTurn& other) : name_(other.name_) { Open(); }

LogTurn& LogTurn::operator=(const LogTurn& other) {
  if (this != &other) {
    Close();
    name_ = other.name_;
    Open();
  }
  return *this;
}

LogTurn::LogTurn(LogTurn&& other) noexcept
    : name_(std::move(other.name_)), mutex_(std::exchange(other.mutex_, kNoHandle)) {}

LogTurn& LogTurn::operator=(LogTurn&& other) noexcept {
  if (this != &other) {
    Close();
    name_ = std::move(other.name_);
    mutex_ = std::exchange(other.mutex_, kNoHandle);
  }
  return *this;
}

LogTurn::~LogTurn() { Close(); }

void LogTurn::Open() {
  if (!name_.empty()) mutex_ = CurrentPlatform().CreateMutexW(name_);
}

void LogTurn::Close() {
  if (mutex_ != kNoHandle) CurrentPlatform().CloseHandle(mutex_);
  mutex_ = kNoHandle;
}

bool LogTurn::Take() const {
  if (mutex_ == kNoHandle) return false;
  const std::uint32_t waited = CurrentPlatform().WaitForSingleObject(mutex_, kLogTurnPatience);
  // A run that ended in its turn leaves the mutex abandoned: the turn is ours.
  return waited == win::kWaitObject0 || waited == win::kWaitAbandoned;
}

void LogTurn::Give() const { CurrentPlatform().ReleaseMutex(mutex_); }

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendUtf8(text, false, &out);
  return out;
}

std::string FormatLogLine(const LocalTime& time, std::uint32_t processId,
                          std::u16string_view section, std::u16string_view text) {
  std::string line;
  line.reserve(48 + section.size() + text.size() * 3);
  AppendNumber(time.year, 4, &line);
  line += '-';
  AppendNumber(time.month, 2, &line);
  line += '-';
  AppendNumber(time.day, 2, &line);
  line += 'T';
  AppendNumber(time.hour, 2, &line);
  line += ':';
  AppendNumber(time.minute, 2, &line);
  line += ':';
  AppendNumber(time.second, 2, &line);
  line += '.';
  AppendNumber(time.milliseconds, 3, &line);
  const std::int32_t offset = time.offsetMinutes;
  line += offset < 0 ? '-' : '+';
  const unsigned magnitude = static_cast<unsigned>(offset < 0 ? -offset : offset);
  AppendNumber(magnitude / 60 % 100, 2, &line);
  line += ':';
  AppendNumber(magnitude % 60, 2, &line);
  line += ' ';
  line += std::to_string(processId);
  line += ' ';
  AppendUtf8(section, true, &line);
  line += ' ';
  AppendUtf8(text, true, &line);
  line += "\r\n";
  return line;
}

void RunLog::SetSection(std::u16string section) { section_ = std::move(section); }

void RunLog::SetFile(std::u16string path) {
  path_ = std::move(path);
  settled_ = true;
  turn_ = active() ? LogTurn(LogTurnName(path_)) : LogTurn();
  std::vector<Pending> pending;
  pending.swap(pending_);
  if (!active()) return;
  for (const Pending& event : pending) Append(event.time, event.text);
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
  Append(now, text);
}

void RunLog::Append(const LocalTime& time, std::u16string_view text) const {
  Platform& platform = CurrentPlatform();
  const std::string line = FormatLogLine(time, platform.GetCurrentProcessId(), section_, text);
  // One write on a handle that appends only is one line on the desktop's
  // disks, but Wine's appends are not atomic between processes (lines of 20
  // runs at once were seen cut by others), nor need a network share's be:
  // the runs logging to one file take turns, from the size check to the
  // write. A line that cannot have its turn in time is written all the same.
  const TurnTaken turn(turn_);
  OwnedFile file(platform.OpenFileForAppend(path_));
  if (file.get() == kNoHandle) return;
  std::uint64_t size = 0;
  if (platform.GetFileSize(file.get(), &size) && size > kLogRolloverBytes) {
    // Another run may rename it first: then this one's rename fails or moves
    // the new file, and either way the line goes to a file that exists.
    file.Reset(kNoHandle);
    platform.MoveFileExW(path_, path_ + u".old");
    file.Reset(platform.OpenFileForAppend(path_));
    if (file.get() == kNoHandle) return;
  }
  platform.WriteFile(file.get(), line);
}

}  // namespace tolvaren
