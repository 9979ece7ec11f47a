// The run's log ("-log="): each event of the run one line, appended to a file
// that other runs may be writing at the same moment. A line is one write on
// a handle opened for it alone and opened to append only, so the lines of
// concurrent runs never mix, and no handle is held between events. A log
// that cannot be written changes nothing in the run.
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
// Events of a run before its options say where its log goes.
inline constexpr std::size_t kLogPendingLimit = 256;

// "2026-12-24T05:01:02.123+09:00 4711 [section] text" and CR LF, in UTF-8
// (a lone surrogate as U+FFFD). Inside the text, LF is written as "↵" and
// NUL as "␀", so that one event stays one line.
std::string FormatLogLine(const LocalTime& time, std::uint32_t processId,
                          std::u16string_view section, std::u16string_view text);

// UTF-16 as UTF-8, a lone surrogate as U+FFFD.
std::string ToUtf8(std::u16string_view text);

class RunLog {
 public:
  RunLog() = default;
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
};

}  // namespace tolvaren
