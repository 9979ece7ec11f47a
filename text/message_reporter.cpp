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

void MessageReporter::HoldLog() const {
  if (log_ != nullptr) log_->Hold();
}

void MessageReporter::ReleaseLog() const {
  if (log_ != nullptr) log_->Release();
}

void MessageReporter::ShowMessage(const std::u16string& text, const std::u16string& caption,
                                  std::uint32_t style) const {
  Log(text);
  if (!enabled_) return;
  ReleaseLog();
  ShowBox(text, caption, style);
}

void MessageReporter::Report(const std::u16string& text, std::uint32_t style) const {
  ShowMessage(text, caption_, style);
}

std::int32_t MessageReporter::ShowAlways(const std::u16string& text, const std::u16string& caption,
                                         std::uint32_t style) const {
  Log(text);
  ReleaseLog();
  return ShowBox(text, caption, style | win::kMbTopmost);
}

}  // namespace tolvaren
