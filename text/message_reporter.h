// The program's only voice: every message box goes through here. Diagnostic
// boxes appear only while the reporter is enabled ("-debug=TRUE"); the few
// boxes a user must always see are shown whatever it says.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tolvaren {

// Who owns an always-shown box.
enum class BoxOwner {
  kNone,        // no owner
  kForeground,  // the window in the foreground at that moment
};

class MessageReporter {
 public:
  explicit MessageReporter(bool enabled = false) : enabled_(enabled) {}

  // Returns the value it replaces.
  bool SetEnabled(bool enabled);
  std::u16string SetCaption(std::u16string caption);
  std::u16string GetCaption() const { return caption_; }

  // A modal box when enabled, owned by the window in the foreground at that
  // moment.
  void ShowMessage(const std::u16string& text, const std::u16string& caption,
                   std::uint32_t style) const;
  void Report(const std::u16string& text, std::uint32_t style) const;
  // A modal box whether enabled or not; the button the user chose.
  std::int32_t ShowAlways(const std::u16string& text, const std::u16string& caption,
                          std::uint32_t style, BoxOwner owner) const;

  bool enabled() const { return enabled_; }

 private:
  bool enabled_;
  std::u16string caption_;
};

}  // namespace tolvaren
