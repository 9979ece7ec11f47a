// The run's log ("-log="): each event of the run one line, appended to a file
// that other runs may be writing at the same moment. The runs logging to one
// file take turns at it (a named mutex, the turn), and each writes on a
// handle opened for it alone, to append only, that no other writer may share:
// the lines of concurrent runs never mix, also where appends are not atomic,
// and no file is held open between events. A log that cannot be written
// changes nothing in the run.
//
// A line never waits where a launch may follow it: a line whose turn is not
// free at once is kept, and a thread of the log's own waits for the turn and
// writes it, the run's later lines after it, in order. Between the end of a
// wait and the launches it leads to, the log is held: its lines are kept,
// each with its own time, and written once the run would wait anyway, so
// that no file is touched before a launch is handed over. A run waits for the
// turn at most kLogTurnPatience in all; once a wait timed out, its lines are
// written without the turn, still one writer at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tolvaren {

// A file larger than this is renamed to FILE.old first; a run tries the
// rename once.
inline constexpr std::uint64_t kLogRolloverBytes = 1024 * 1024;
// A log that could not roll over takes lines until it passes this size; the
// line that takes it past is followed by one saying so, and then nothing.
inline constexpr std::uint64_t kLogFullBytes = 2 * kLogRolloverBytes;
// How long a run waits for its turn at the file, in all.
inline constexpr std::uint32_t kLogTurnPatience = 500;
// How long a run waits, in all, for a file that another writer has open,
// and how long between its tries.
inline constexpr std::uint32_t kLogBusyPatience = 500;
inline constexpr std::uint32_t kLogBusyRetry = 2;
// The end of a run waits at most this long for the lines a thread still
// writes.
inline constexpr std::uint32_t kLogFlushPatience = kLogTurnPatience + kLogBusyPatience + 1000;
// Events of a run before its options say where its log goes.
inline constexpr std::size_t kLogPendingLimit = 256;
// A line holds at most this many characters (UTF-16 code units, as written,
// its line end not counted).
inline constexpr std::size_t kLogLineLimit = 8192;

// "2026-12-24T05:01:02.123+09:00 4711 [section] text" and CR LF, in UTF-8
// (a lone surrogate as U+FFFD). Inside the section and the text, nothing can
// end the line or steer a terminal: LF is written as "↵", every other C0
// control but TAB as U+2400 plus its code ("␀", "␍", "␛"), DEL as "␡", and
// U+0085, U+2028 and U+2029 as "<U+0085>", "<U+2028>", "<U+2029>". A line
// longer than kLogLineLimit is cut, never inside a surrogate pair, and ends
// with "…(n)", n the characters cut, within the limit.
std::string FormatLogLine(const LocalTime& time, std::uint32_t processId,
                          std::u16string_view section, std::u16string_view text);

// UTF-16 as UTF-8, a lone surrogate as U+FFFD.
std::string ToUtf8(std::u16string_view text);

// "Local\Tolvaren.log." and the hash of the path, its letters A to Z in
// either case alike, in 16 hex digits (FNV-1a, 64 bits, over the UTF-16
// code units): the mutex by which the runs logging to one file take turns.
std::u16string LogTurnName(std::u16string_view path);

// A handle of that mutex, closed once.
class LogTurn {
 public:
  LogTurn() = default;
  explicit LogTurn(std::u16string name);
  LogTurn(const LogTurn&) = delete;
  LogTurn& operator=(const LogTurn&) = delete;
  ~LogTurn();

  bool exists() const { return mutex_ != kNoHandle; }
  // The wait's result (win::kWait*); the calling thread has the turn after
  // kWaitObject0 or kWaitAbandoned, and gives it back then.
  std::uint32_t Take(std::uint32_t milliseconds) const;
  void Give() const;

 private:
  Handle mutex_{};
};

class RunLog {
 public:
  RunLog() = default;
  // Copies write to the same file in the same order: a watcher thread keeps
  // one of its own.
  RunLog(const RunLog&) = default;
  RunLog& operator=(const RunLog&) = default;
  RunLog(RunLog&&) = default;
  RunLog& operator=(RunLog&&) = default;
  // Waits, at most kLogFlushPatience, until the lines kept are written.
  ~RunLog();

  // The section each line names, as the watch's title writes it ("[wlan]").
  void SetSection(std::u16string section);
  // From now on the lines go to `path` (a whole path); the events written
  // before it are written first, with their own times. An empty path: the
  // run has no log, and those events are dropped.
  void SetFile(std::u16string path);
  bool active() const { return !path_.empty(); }
  // Whether a line written now goes anywhere (kept for the file, or written):
  // callers skip making costly texts otherwise.
  bool accepting() const { return !settled_ || active(); }

  // Safe from any thread once the file is set (nothing changes then).
  void Write(std::u16string_view text) const;
  // From Hold until Release, lines are kept in order and not written; Flush
  // and the end of the run release them too. Both safe from any thread.
  void Hold() const;
  void Release() const;
  // Waits, at most kLogFlushPatience, until every line written so far is in
  // the file (or cannot be).
  void Flush() const;

  // The log's writer thread; `parameter` is a std::shared_ptr<Shared>* of
  // its own, which it deletes.
  static std::uint32_t WriterMain(void* parameter);

  struct Shared;

 private:
  struct Pending {
    LocalTime time;
    std::u16string text;
  };

  std::u16string section_;
  std::u16string path_;
  bool settled_ = false;  // SetFile was called
  mutable std::vector<Pending> pending_;
  std::shared_ptr<Shared> shared_;  // of the file, once it is set
};

}  // namespace tolvaren
