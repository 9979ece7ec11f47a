#include "text/message_reporter.h"

#include <utility>

namespace tolvaren {

bool MessageReporter::SetEnabled(bool enabled) { return std::exchange(enabled_, enabled); }

std::u16string MessageReporter::SetCaption(std::u16string caption) {
  return std::exchange(caption_, std::move(caption));
}

void MessageReporter::ShowMessage(const std::u16string& text, const std::u16string& caption,
                                  std::uint32_t style) const {
  if (!enabled_) return;
  Platform& platform = CurrentPlatform();
  const WindowHandle owner = owner_ != kNoWindow ? owner_ : platform.GetForegroundWindow();
  platform.MessageBoxW(owner, text, caption, style);
}

void MessageReporter::Report(const std::u16string& text, std::uint32_t style) const {
  ShowMessage(text, caption_, style);
}

}  // namespace tolvaren
