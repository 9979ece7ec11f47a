#include "text/message_reporter.h"

#include <utility>

namespace tolvaren {

bool MessageReporter::SetEnabled(bool enabled) { return std::exchange(enabled_, enabled); }

std::u16string MessageReporter::SetCaption(std::u16string caption) {
  return std::exchange(caption_, std::move(caption));
}

void MessageReporter::ShowMessage(const std::u16string& text, const std::u16string& caption,
                                  std::uint32_t style) const {
  if (enabled_) ShowAlways(text, caption, style, BoxOwner::kForeground);
}

void MessageReporter::Report(const std::u16string& text, std::uint32_t style) const {
  ShowMessage(text, caption_, style);
}

std::int32_t MessageReporter::ShowAlways(const std::u16string& text, const std::u16string& caption,
                                         std::uint32_t style, BoxOwner owner) const {
  Platform& platform = CurrentPlatform();
  const WindowHandle ownerWindow =
      owner == BoxOwner::kForeground ? platform.GetForegroundWindow() : kNoWindow;
  return platform.MessageBoxW(ownerWindow, text, caption, style);
}

}  // namespace tolvaren
