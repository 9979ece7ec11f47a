// The run's log ("-log="): each event of the run one line, appended to a file
// that other runs may be writing at the same moment. A line is one write on
// a handle opened for it alone and opened to append only, and the runs
// logging to one file take turns at it, so the lines of concurrent runs never
// mix (also where appends are not atomic), and no file is held open between
// events. A log that cannot be written changes nothing in the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tolvaren {

// A file larger than this at an open is first renamed to FILE.old.
inline constexpr std::uint64_t kLogRolloverBytes = 1024 * 1024;
// How long a line waits for its turn at the file before it is written
// without one.
inline constexpr std::uint32_t kLogTurnPatience = 500;
// Events of a run before its options say where its log goes.
inline constexpr std::size_t kLogPendingLimit = 256;

// "2026-12-24T05:01:02.123+09:00 4711 [section] text" and CR LF, in UTF-8
// (a lone surrogate as U+FFFD). Inside the text, LF is written as "↵" and
// NUL as "␀", so that one event stays one line.
std::string FormatLogLine(const LocalTime& time, std::uint32_t processId,
                          std::u16string_view section, std::u16string_view text);

// UTF-16 as UTF-8, a lone surrogate as U+FFFD.
std::string ToUtf8(std::u16string_view text);

// "Local\Tolvaren.log." and the hash of the path, its letters A to Z in
// either case alike, in 16 hex digits (FNV-1a, 64 bits, over the UTF-16
// code units): the mutex by which the runs logging to one file take turns.
std::u16string LogTurnName(std::u16string_view path);

// A handle of that mutex: each copy opens one of its own, and closes it once.
// Waiting for the turn and giving it back are safe from any thread.
class LogTurn {
 public:
  LogTurn() = default;
  explicit LogTurn(std::u16string name);
  LogTurn(const LogTurn& other);
  LogTurn& operator=(const LogTurn& other);
  LogTurn(LogTurn&& other) noexcept;
  LogTurn& operator=(LogTurn&& other) noexcept;
  ~LogTurn();

  // True when the calling thread has the turn (Give it back then); false
  // when there is no mutex or it did not come in time.
  bool Take() const;
  void Give() const;

 private:
  void Open();
  void Close();

  std::u16string name_;
  Handle mutex_{};
};

class RunLog {
 public:
  RunLog() = default;
  RunLog(const RunLog&) = default;  // a watcher thread keeps a copy of its own
  RunLog& operator=(const RunLog&) = default;
  RunLog(RunLog&&) = default;
  RunLog& operator=(RunLog&&) = default;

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

 private:
  struct Pending {
    LocalTime time;
    std::u16string text;
  };
  void Append(const LocalTime& time, std::u16string_view text) const;

  std::u16string section_;
  std::u16string path_;
  bool settled_ = false;  // SetFile was called
  mutable std::vector<Pending> pending_;
  LogTurn turn_;  // of the file, once it is set
};

}  // namespace tolvaren
