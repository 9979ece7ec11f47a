// The options of one run: words of the form name=value on the command line
// and, one per line, in the parameter file beside the executable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/message_reporter.h"

namespace tolvaren {

enum class ExecMode : std::int32_t {
  kToggle = 0,
  kOpen = 1,
  kClose = 2,
  kCloseAll = 3,
  kClosePrefix = 4,
  kCloseInfix = 5,
  kClosePostfix = 6,
  kReset = 7,
  kOpenReset = 8,
  kCheck = 9,  // a dry run: the section tested once, nothing run or touched
  kList = 10,  // the running watches, listed
};

// CLOSEALL and LIST act on every watch, whatever its section.
bool NeedsNoSection(ExecMode mode);

struct LaunchOptions {
  std::u16string windowTitle;  // set when parsing succeeds: "[" section "]"
  ExecMode execMode = ExecMode::kToggle;
  bool showTask = false;
  bool showIcon = true;
  bool debug = false;
  bool notify = true;        // registry change notifications wake a watch at once
  std::u16string iniFile;    // see FileBesideProgram; empty: default
  std::u16string logFile;    // see FileBesideProgram; empty: no log
  std::u16string section;    // command line only
  std::u16string paramFile;  // command line only
};

// Fills `options` from the parameter file and then the command line (which
// overrides it). False, after its always-shown box, when the run must end.
bool ParseLaunchOptions(LaunchOptions* options, std::u16string_view modulePath,
                        std::u16string_view commandLine, const MessageReporter& reporter);

// Applies one option word; false when it names an option whose value is not
// accepted, or starts with "-" and names no option (its message box has then
// been shown). Other words change nothing.
bool ApplyOption(LaunchOptions* options, const std::u16string& token,
                 const MessageReporter& reporter);

// Applies every line of the file but "-section=" lines; a missing file is
// normal and ignored. True when the file was read.
bool ReadParameterFile(LaunchOptions* options, const std::u16string& path,
                       const MessageReporter& reporter);

// A name that starts with a drive letter, ":" and "\\" or "/", or with "\\\\",
// is a whole path. Any other name, one with a single leading "\\" included
// (the device's files write their paths so), lies in the program's folder.
bool IsWholePath(std::u16string_view name);

// `name` as given when it is a whole path; else `folder`, "\\", `name`.
std::u16string FileBesideProgram(std::u16string_view folder, std::u16string_view name);

// The program's own files when no name is given: its name with these for its
// extension, in its folder.
inline constexpr std::u16string_view kParamFileSuffix = u"Param.txt";
inline constexpr std::u16string_view kIniFileSuffix = u".ini";

// The named file (see FileBesideProgram), or without a name the program's
// name with `suffix` for its extension in its folder.
std::u16string ProgramFilePath(std::u16string_view folder, std::u16string_view fileName,
                               std::u16string_view name, std::u16string_view suffix);

// The word that names the mode ("OPENRESET" for the mode of two names).
std::u16string_view ExecModeWord(ExecMode mode);

// The options in one line of the log, every file as a whole path.
std::u16string DescribeOptions(const LaunchOptions& options, std::u16string_view modulePath);

// The always-shown box for a rejected option word.
void ReportParameterError(const std::u16string& token, const MessageReporter& reporter);

}  // namespace tolvaren
