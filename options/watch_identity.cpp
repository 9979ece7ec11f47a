/*
 * Wraps a section in brackets to make a window title, cuts it out again, and builds box captions
 * around the program's name.
 */
#include "options/watch_identity.h"

#include "text/messages.h"

namespace tolvaren {

std::u16string WatchTitle(std::u16string_view section) {
  std::u16string title = u"[";
  title += section;
  title += u']';
  return title;
}

std::u16string_view SectionPartOf(std::u16string_view title) {
  // On an empty title, substr(1) would throw.
  if (title.size() < 2) return std::u16string_view();
  // The result points into the caller's text, which must outlive it.
  return title.substr(1, title.size() - 2);
}

std::u16string ReporterCaption(std::u16string_view title) {
  std::u16string caption(kProgramName);
  caption += u' ';
  caption += title;
  return caption;
}

std::u16string ExitQuestionCaption() {
  return messages::FillPlaceholders(messages::kExitQuestionCaption, {kProgramName});
}

}  // namespace tolvaren
