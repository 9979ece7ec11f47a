// Reading the run's section of the INI file into its watch settings.
#pragma once

#include <string>
#include <string_view>

#include "config/watch_settings.h"
#include "options/launch_options.h"
#include "text/message_reporter.h"

namespace tolvaren {

// `iniFile` when it is given (FileBesideProgram: in the executable's folder
// unless it is a whole path), else the executable's name with ".ini" for its
// extension in its folder.
std::u16string BuildIniPath(std::u16string_view modulePath, std::u16string_view iniFile);

// Reads the run's section of the INI file beside `modulePath` (or named by
// the options) into `settings`. True when the settings were read and are
// valid; otherwise the always-shown failure box has been shown and closed.
// With "-execmode=CHECK", that box also lists each refused entry by its line
// and each missing one. `notes`, when given, receives the findings.
bool LoadWatchSettings(WatchSettings* settings, std::u16string_view modulePath,
                       const LaunchOptions& options, const MessageReporter& reporter,
                       SectionNotes* notes = nullptr);

// Collects the entries under every header "[" + section + "]" and applies
// them. False when the file cannot be opened, the section yields no entry,
// or the settings are not valid; each reported through `reporter`.
// Each entry carries its line number, counted from 1 over every line.
bool ReadIniSection(WatchSettings* settings, const std::u16string& iniPath,
                    std::u16string_view section, const MessageReporter& reporter,
                    SectionNotes* notes = nullptr);

// At least two characters, "[" first and "]" last; nothing trimmed.
bool IsSectionHeader(std::u16string_view line);

// Splits at the first "="; false when there is none or it comes first.
bool SplitKeyValue(std::u16string_view line, std::u16string* key, std::u16string* value);

}  // namespace tolvaren
