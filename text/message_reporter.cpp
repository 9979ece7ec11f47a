/*
 * Takes a message through fixed steps: the log first, then the holding check, then the screen.
 * ShowMessage also asks the switch before holding, so a box switched off is not held either;
 * ShowAlways skips the switch and returns an answer. The log is released before a box goes to the
 * screen, once for the whole batch in ShowHeldBoxes.
 */
#include "text/message_reporter.h"

#include <utility>

#include "platform/constants.h"

namespace tolvaren {

bool MessageReporter::SetEnabled(bool enabled) { return std::exchange(enabled_, enabled); }

std::u16string MessageReporter::SetCaption(std::u16string caption) {
  return std::exchange(caption_, std::move(caption));
}

namespace {

std::int32_t ShowBox(const std::u16string& text, const std::u16string& caption,
                     std::uint32_t style) {
  Platform& platform = CurrentPlatform();
  if (!platform.WindowStationVisible()) return 0;
  return platform.MessageBoxW(kNoWindow, text, caption, style | win::kMbSetForeground);
}

}  // namespace

void MessageReporter::Log(std::u16string_view text) const {
  if (log_ != nullptr) log_->Write(text);
}

bool MessageReporter::Held(const std::u16string& text, const std::u16string& caption,
                           std::uint32_t style) const {
  // The type bits alone decide, so an OK box with an error icon is held as well, while OK/Cancel
  // is not.
  if (!holding_ || (style & win::kMbTypeMask) != win::kMbOk) return false;
  held_.push_back(HeldBox{text, caption, style});
  return true;
}

void MessageReporter::ShowHeldBoxes() {
  // Holding ends before the first box appears, so a message reported from now on is shown
  // directly.
  holding_ = false;
  std::vector<HeldBox> boxes = std::move(held_);
  // A moved-from vector has no guaranteed content; clearing it makes sure no box is shown twice.
  held_.clear();
  if (!boxes.empty()) ReleaseLog();  // a box waits for a person
  for (const HeldBox& box : boxes) ShowBox(box.text, box.caption, box.style);
}

void MessageReporter::HoldLog() const {
  if (log_ != nullptr) log_->Hold();
}

void MessageReporter::ReleaseLog() const {
  if (log_ != nullptr) log_->Release();
}

void MessageReporter::ShowMessage(const std::u16string& text, const std::u16string& caption,
                                  std::uint32_t style) const {
  Log(text);
  if (!enabled_ || Held(text, caption, style)) return;
  ReleaseLog();
  ShowBox(text, caption, style);
}

void MessageReporter::Report(const std::u16string& text, std::uint32_t style) const {
  ShowMessage(text, caption_, style);
}

std::int32_t MessageReporter::ShowAlways(const std::u16string& text, const std::u16string& caption,
                                         std::uint32_t style) const {
  Log(text);
  // A held box counts as answered: only boxes with OK alone are held.
  if (Held(text, caption, style | win::kMbTopmost)) return win::kIdOk;
  ReleaseLog();
  return ShowBox(text, caption, style | win::kMbTopmost);
}

}  // namespace tolvaren
