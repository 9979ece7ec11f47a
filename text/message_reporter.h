// The program's only voice: diagnostic message boxes that appear only while
// the reporter is enabled ("-debug=TRUE").
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tolvaren {

class MessageReporter {
 public:
  MessageReporter(WindowHandle owner, bool enabled) : owner_(owner), enabled_(enabled) {}

  // Returns the value it replaces.
  bool SetEnabled(bool enabled);
  std::u16string SetCaption(std::u16string caption);
  std::u16string GetCaption() const { return caption_; }

  // A modal box when enabled; owned by `owner`, or by the window in the
  // foreground at that moment when there is none.
  void ShowMessage(const std::u16string& text, const std::u16string& caption,
                   std::uint32_t style) const;
  void Report(const std::u16string& text, std::uint32_t style) const;

  WindowHandle owner() const { return owner_; }
  bool enabled() const { return enabled_; }

 private:
  WindowHandle owner_;
  bool enabled_;
  std::u16string caption_;
};

}  // namespace tolvaren
