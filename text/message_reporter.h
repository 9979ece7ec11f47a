// The program's only voice: every message box goes through here. Diagnostic
// boxes appear only while the reporter is enabled ("-debug=TRUE"); the few
// boxes a user must always see are shown whatever it says.
//
// A box has no owner: a modal box disables its owner, and the window in the
// foreground is mostly another program's, which would stop taking input
// until the box is answered. Every box comes to the foreground; the
// always-shown ones also stay above other windows. On a window station
// nobody sees (a service, a task run whether the user is logged on or not)
// no box is shown at all, since none could ever be answered: the run goes on
// as if OK had been pressed. Every box's text also goes to the run's log,
// whether the box is shown, cannot be, or is switched off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "text/run_log.h"

namespace tolvaren {

class MessageReporter {
 public:
  explicit MessageReporter(bool enabled = false) : enabled_(enabled) {}

  // Returns the value it replaces.
  bool SetEnabled(bool enabled);
  std::u16string SetCaption(std::u16string caption);
  std::u16string GetCaption() const { return caption_; }
  // The log the reporter writes to; none by default. Must outlive it.
  void SetLog(const RunLog* log) { log_ = log; }

  // A line in the log only.
  void Log(std::u16string_view text) const;
  bool logging() const { return log_ != nullptr && log_->accepting(); }
  // The log's lines are kept from HoldLog until ReleaseLog (RunLog::Hold);
  // a box releases them before it waits for a person.
  void HoldLog() const;
  void ReleaseLog() const;

  // A modal box when enabled.
  void ShowMessage(const std::u16string& text, const std::u16string& caption,
                   std::uint32_t style) const;
  void Report(const std::u16string& text, std::uint32_t style) const;
  // A modal box whether enabled or not; the button the user chose, or 0 when
  // no box could be shown (so a question counts as not agreed to).
  std::int32_t ShowAlways(const std::u16string& text, const std::u16string& caption,
                          std::uint32_t style) const;

  bool enabled() const { return enabled_; }

  // While boxes are held, a box that only tells (OK alone) is written to the
  // log at once but shown only by ShowHeldBoxes, in order: a run holding
  // something others wait for (the section's lock) must not wait for a
  // person meanwhile. A question is never held.
  void HoldBoxes() { holding_ = true; }
  // Stops holding and shows the held boxes.
  void ShowHeldBoxes();

 private:
  struct HeldBox {
    std::u16string text;
    std::u16string caption;
    std::uint32_t style = 0;
  };
  // True when the box is held rather than shown now.
  bool Held(const std::u16string& text, const std::u16string& caption, std::uint32_t style) const;

  bool enabled_;
  std::u16string caption_;
  const RunLog* log_ = nullptr;
  bool holding_ = false;
  // What the reporter owes the screen, not how it is set up: filled by the
  // showing calls, which change nothing else.
  mutable std::vector<HeldBox> held_;
};

}  // namespace tolvaren
