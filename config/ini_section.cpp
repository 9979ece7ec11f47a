#include "config/ini_section.h"

#include <utility>

#include "app/app_state.h"
#include "config/section_entries.h"
#include "options/launch_options.h"
#include "platform/constants.h"
#include "platform/platform.h"
#include "text/messages.h"
#include "text/text_file.h"
#include "text/text_ops.h"

namespace tolvaren {

std::u16string BuildIniPath(std::u16string_view modulePath, std::u16string_view iniFile) {
  const SplitPathResult executable = SplitPath(modulePath);
  std::u16string path = executable.folder + u'\\';
  if (!iniFile.empty()) {
    path += iniFile;
  } else {
    path += RemoveExtension(executable.fileName);
    path += u".ini";
  }
  return path;
}

bool IsSectionHeader(std::u16string_view line) {
  return line.size() >= 2 && line.front() == u'[' && line.back() == u']';
}

bool SplitKeyValue(std::u16string_view line, std::u16string* key, std::u16string* value) {
  const std::size_t equals = line.find(u'=');
  if (equals == std::u16string_view::npos || equals == 0) return false;
  key->assign(line.substr(0, equals));
  value->assign(line.substr(equals + 1));
  return true;
}

bool ReadIniSection(WatchSettings* settings, const std::u16string& iniPath,
                    std::u16string_view section) {
  TextFile file;
  if (!OpenTextFile(iniPath, &file)) {
    settings->reporter.Report(std::u16string(messages::kFileOpenFailed) + iniPath, win::kMbOk);
    return false;
  }
  std::u16string header = u"[";
  header += section;
  header += u']';

  SectionEntries entries;
  bool inSection = false;
  std::u16string line;
  while (ReadLine(&file, &line)) {
    if (IsBlankOrComment(line)) continue;
    if (IsSectionHeader(line)) {
      inSection = EqualsExact(line, header);
      continue;
    }
    SectionEntry entry;
    if (inSection && SplitKeyValue(line, &entry.key, &entry.value)) {
      entries.push_back(std::move(entry));
    }
  }
  CloseTextFile(&file);

  if (entries.empty()) {
    std::u16string text(messages::kSectionNotFound);
    text += section;
    settings->reporter.Report(text, win::kMbOk);
    return false;
  }
  return ApplySectionEntries(settings, entries);
}

bool LoadWatchSettings() {
  AppState& app = App();
  const std::u16string iniPath = BuildIniPath(app.moduleFileName, app.options.iniFile);
  app.reporter.Report(messages::FillPlaceholders(messages::kIniFile, {iniPath}), win::kMbOk);
  if (ReadIniSection(&app.settings, iniPath, app.options.section)) return true;

  // Shown whatever "-debug=" says, with the whole path and section.
  Platform& platform = CurrentPlatform();
  platform.MessageBoxW(
      platform.GetForegroundWindow(),
      messages::FillPlaceholders(messages::kIniLoadFailed, {iniPath, app.options.section}),
      app.reporter.GetCaption(), win::kMbOk);
  return false;
}

}  // namespace tolvaren
