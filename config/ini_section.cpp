/*
 * Turns one named section of an INI file into watch settings. The load builds the file's path from
 * the program's own path and the launch options, then reads the file line by line and collects the
 * section's key and value pairs with their line numbers. Nothing is applied until the whole file
 * has been read and closed; the pairs then go on together, in file order. A failure at any step
 * comes back as false, and the load answers it with one message box.
 */
#include "config/ini_section.h"

#include <cstdint>
#include <utility>

#include "config/section_entries.h"
#include "options/launch_options.h"
#include "platform/constants.h"
#include "platform/platform.h"
#include "text/message_reporter.h"
#include "text/messages.h"
#include "text/text_file.h"
#include "text/text_ops.h"

namespace tolvaren {

std::u16string BuildIniPath(std::u16string_view modulePath, std::u16string_view iniFile) {
  const SplitPathResult executable = SplitPath(modulePath);
  return ProgramFilePath(executable.folder, executable.fileName, iniFile, kIniFileSuffix);
}

// A bare "[]" passes as a header with an empty name. The size test comes first because front() and
// back() need a non-empty view.
bool IsSectionHeader(std::u16string_view line) {
  return line.size() >= 2 && line.front() == u'[' && line.back() == u']';
}

// Splits at the first "=" and trims nothing: "exec=a=b" gives the key "exec" and the value "a=b".
// An empty value is accepted, an empty key is not; on false both outputs keep their old contents.
bool SplitKeyValue(std::u16string_view line, std::u16string* key, std::u16string* value) {
  const std::size_t equals = line.find(u'=');
  if (equals == std::u16string_view::npos || equals == 0) return false;
  key->assign(line.substr(0, equals));
  value->assign(line.substr(equals + 1));
  return true;
}

bool ReadIniSection(WatchSettings* settings, const std::u16string& iniPath,
                    std::u16string_view section, const MessageReporter& reporter,
                    SectionNotes* notes) {
  TextFile file;
  if (!OpenTextFile(iniPath, &file)) {
    reporter.Report(std::u16string(messages::kFileOpenFailed) + iniPath, win::kMbOk);
    return false;
  }
  if (reporter.logging()) {
    reporter.Log(messages::FillPlaceholders(messages::kLogIniRead,
                                            {iniPath, EncodingName(file.encoding())}));
  }
  std::u16string header = u"[";
  header += section;
  header += u']';

  SectionEntries entries;
  bool inSection = false;
  std::u16string line;
  std::int32_t lineNumber = 0;
  while (ReadLine(&file, &line)) {
    // Counted before any line is skipped, so that blank lines, comments and other sections still
    // advance the number an entry carries.
    ++lineNumber;
    if (IsBlankOrComment(line)) continue;
    if (IsSectionHeader(line)) {
      // Reading goes on after the section ends, so a second header with the same text adds its
      // entries to the same list.
      inSection = EqualsExact(line, header);
      continue;
    }
    SectionEntry entry;
    if (inSection && SplitKeyValue(line, &entry.key, &entry.value)) {
      entry.line = lineNumber;
      entries.push_back(std::move(entry));
    }
  }
  CloseTextFile(&file);

  // A section whose header is there but which holds no key and value pair ends here too.
  if (entries.empty()) {
    std::u16string text(messages::kSectionNotFound);
    text += section;
    reporter.Report(text, win::kMbOk);
    return false;
  }
  if (reporter.logging()) {
    reporter.Log(messages::FillPlaceholders(
        messages::kLogSectionFound,
        {header, messages::FormatDecimal(static_cast<std::int32_t>(entries.size()))}));
  }
  return ApplySectionEntries(settings, entries, reporter, notes);
}

bool LoadWatchSettings(WatchSettings* settings, std::u16string_view modulePath,
                       const LaunchOptions& options, const MessageReporter& reporter,
                       SectionNotes* notes) {
  const std::u16string iniPath = BuildIniPath(modulePath, options.iniFile);
  reporter.Report(messages::FillPlaceholders(messages::kIniFile, {iniPath}), win::kMbOk);
  // Stays empty when the file does not open or the section has no entries, so the dry run's loops
  // below then add nothing to the box.
  SectionNotes found;
  if (ReadIniSection(settings, iniPath, options.section, reporter, &found)) {
    settings->section = options.section;
    if (reporter.logging()) reporter.Log(DescribeSettings(*settings));
    if (notes != nullptr) *notes = std::move(found);
    return true;
  }

  // Shown whatever "-debug=" says, with the whole path and section; a dry
  // run adds every refused entry and every missing one, so that the one box
  // says why.
  std::u16string text =
      messages::FillPlaceholders(messages::kIniLoadFailed, {iniPath, options.section});
  if (options.execMode == ExecMode::kCheck) {
    for (const EntryNote& problem : found.problems) {
      text += u'\n';
      text += ProblemLine(problem);
    }
    for (std::u16string_view missing : found.missing) {
      text += u'\n';
      text += missing;
    }
  }
  reporter.ShowAlways(text, reporter.GetCaption(), win::kMbOk);
  if (notes != nullptr) *notes = std::move(found);
  return false;
}

}  // namespace tolvaren
