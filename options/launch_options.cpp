/*
 * Turns the command line and a parameter file into one LaunchOptions, and works out the paths of
 * the files named there. ParseLaunchOptions cuts off the section, finds the parameter file's name,
 * applies that file and then the command line's words, so that a word overrides a line of the
 * file. Both sources go through ApplyOption, which reports what it rejects. DescribeOptions turns
 * the result back into text with the same path helpers.
 */
#include "options/launch_options.h"

#include <array>
#include <vector>

#include "options/watch_identity.h"
#include "platform/constants.h"
#include "platform/platform.h"
#include "text/messages.h"
#include "text/text_file.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

constexpr std::u16string_view kSectionMarker = u"-section=";
constexpr std::u16string_view kParamFilePrefix = u"-paramfile=";
constexpr std::u16string_view kExecModePrefix = u"-execmode=";
constexpr std::u16string_view kShowTaskPrefix = u"-showtask=";
constexpr std::u16string_view kShowIconPrefix = u"-showicon=";
constexpr std::u16string_view kDebugPrefix = u"-debug=";
constexpr std::u16string_view kNotifyPrefix = u"-notify=";
constexpr std::u16string_view kIniFilePrefix = u"-inifile=";
constexpr std::u16string_view kLogPrefix = u"-log=";
constexpr std::u16string_view kCommandLineDelimiters = u" \t";

// Used both ways: ApplyOption looks up the mode by its word, ExecModeWord the word by its mode.
// kOpenReset stands twice, so two spellings give one mode. The count must grow with the rows.
constexpr std::array<Word<ExecMode>, 12> kExecModeWords = {{
    {u"TOGGLE", ExecMode::kToggle},
    {u"OPEN", ExecMode::kOpen},
    {u"CLOSE", ExecMode::kClose},
    {u"CLOSEALL", ExecMode::kCloseAll},
    {u"CLOSEPREFIX", ExecMode::kClosePrefix},
    {u"CLOSEINFIX", ExecMode::kCloseInfix},
    {u"CLOSEPOSTFIX", ExecMode::kClosePostfix},
    {u"RESET", ExecMode::kReset},
    {u"OPENRESET", ExecMode::kOpenReset},
    {u"RESETOPEN", ExecMode::kOpenReset},
    {u"CHECK", ExecMode::kCheck},
    {u"LIST", ExecMode::kList},
}};

// Any other word, the empty one included, gives false and leaves *flag as it was, so the value set
// earlier stays in force.
bool ParseFlag(std::u16string_view value, bool* flag) {
  if (EqualsNoCase(value, u"TRUE")) {
    *flag = true;
  } else if (EqualsNoCase(value, u"FALSE")) {
    *flag = false;
  } else {
    return false;
  }
  return true;
}

std::u16string_view FlagWord(bool flag) { return flag ? u"TRUE" : u"FALSE"; }

// Only "-log=": read from the words after a rejected one, so that the
// rejection reaches the log that the command line names.
void ApplyLogOption(LaunchOptions* options, std::u16string_view token) {
  if (StartsWithNoCase(token, kLogPrefix)) {
    options->logFile = StripQuotes(token.substr(kLogPrefix.size()));
  }
}

}  // namespace

// With these modes ParseLaunchOptions accepts an empty section. The closes by prefix, infix and
// postfix are not among them and still need one.
bool NeedsNoSection(ExecMode mode) {
  return mode == ExecMode::kCloseAll || mode == ExecMode::kList;
}

// Each prefix includes its "=", so a bare "-log" matches none and is rejected, while a word
// without a leading "-", such as "foo", is accepted and ignored. When an option comes twice, the
// later value replaces the earlier one.
bool ApplyOption(LaunchOptions* options, const std::u16string& token,
                 const MessageReporter& reporter) {
  const std::u16string_view view(token);
  bool accepted = true;
  if (StartsWithNoCase(view, kExecModePrefix)) {
    accepted = FindWord(kExecModeWords, view.substr(kExecModePrefix.size()), &options->execMode);
  } else if (StartsWithNoCase(view, kShowTaskPrefix)) {
    accepted = ParseFlag(view.substr(kShowTaskPrefix.size()), &options->showTask);
  } else if (StartsWithNoCase(view, kShowIconPrefix)) {
    accepted = ParseFlag(view.substr(kShowIconPrefix.size()), &options->showIcon);
  } else if (StartsWithNoCase(view, kDebugPrefix)) {
    accepted = ParseFlag(view.substr(kDebugPrefix.size()), &options->debug);
  } else if (StartsWithNoCase(view, kNotifyPrefix)) {
    accepted = ParseFlag(view.substr(kNotifyPrefix.size()), &options->notify);
  } else if (StartsWithNoCase(view, kIniFilePrefix)) {
    options->iniFile = StripQuotes(view.substr(kIniFilePrefix.size()));
  } else if (StartsWithNoCase(view, kLogPrefix)) {
    options->logFile = StripQuotes(view.substr(kLogPrefix.size()));
  } else if (StartsWithNoCase(view, kParamFilePrefix)) {
    // Read from the command line before the file; no effect here.
  } else {
    // A word written as an option that names none is a mistyped option:
    // going on without it would run in a mode nobody asked for.
    accepted = view.empty() || view.front() != u'-';
  }
  if (!accepted) ReportParameterError(token, reporter);
  return accepted;
}

void ReportParameterError(const std::u16string& token, const MessageReporter& reporter) {
  std::u16string text(messages::kBadParameter);
  text += token;
  reporter.ShowAlways(text, std::u16string(kProgramName), win::kMbOk);
}

bool IsWholePath(std::u16string_view name) {
  if (name.substr(0, 2) == u"\\\\") return true;
  // The length is tested first, as the next tests read the second and third characters. "C:/a"
  // passes; "C:a" and "\a" do not, and are taken as names in the program's folder.
  if (name.size() < 3 || name[1] != u':' || (name[2] != u'\\' && name[2] != u'/')) return false;
  const char16_t drive = name[0];
  return (drive >= u'A' && drive <= u'Z') || (drive >= u'a' && drive <= u'z');
}

// The backslash is added unconditionally, so the folder comes without one at its end: "D:\t" and
// "a.log" give "D:\t\a.log". An empty name would give the bare folder, which is why the callers
// test for it first.
std::u16string FileBesideProgram(std::u16string_view folder, std::u16string_view name) {
  if (IsWholePath(name)) return std::u16string(name);
  std::u16string path(folder);
  path += u'\\';
  path += name;
  return path;
}

// A given name is used as it is, without the suffix. Only an empty one falls back on the program's
// own name: "D:\t", "run.exe" and ".ini" give "D:\t\run.ini".
std::u16string ProgramFilePath(std::u16string_view folder, std::u16string_view fileName,
                               std::u16string_view name, std::u16string_view suffix) {
  if (!name.empty()) return FileBesideProgram(folder, name);
  std::u16string path(folder);
  path += u'\\';
  path += RemoveExtension(fileName);
  path += suffix;
  return path;
}

std::u16string_view ExecModeWord(ExecMode mode) { return WordFor(kExecModeWords, mode); }

std::u16string DescribeOptions(const LaunchOptions& options, std::u16string_view modulePath) {
  const SplitPathResult executable = SplitPath(modulePath);
  const std::u16string log = options.logFile.empty()
                                 ? std::u16string(messages::kLogNone)
                                 : FileBesideProgram(executable.folder, options.logFile);
  // The values are listed in the order of the message's placeholders; a change to one needs the
  // same change to the other.
  return messages::FillPlaceholders(
      messages::kLogOptions,
      {ExecModeWord(options.execMode), options.section, FlagWord(options.showTask),
       FlagWord(options.showIcon), FlagWord(options.debug), FlagWord(options.notify),
       ProgramFilePath(executable.folder, executable.fileName, options.paramFile, kParamFileSuffix),
       ProgramFilePath(executable.folder, executable.fileName, options.iniFile, kIniFileSuffix),
       log});
}

// False means only that the file could not be opened. A whole line is one option, so its value may
// hold blanks.
bool ReadParameterFile(LaunchOptions* options, const std::u16string& path,
                       const MessageReporter& reporter) {
  TextFile file;
  if (!OpenTextFile(path, &file)) return false;
  std::u16string line;
  while (ReadLine(&file, &line)) {
    // The section comes from the command line alone: a section line here,
    // in any letter case, has no effect.
    if (IsBlankOrComment(line) || StartsWithNoCase(line, kSectionMarker)) continue;
    // The result is dropped on purpose of the loop: a bad line is reported and the next one is
    // read, whereas a bad word on the command line ends the parse.
    ApplyOption(options, line, reporter);
  }
  CloseTextFile(&file);
  return true;
}

bool ParseLaunchOptions(LaunchOptions* options, std::u16string_view modulePath,
                        std::u16string_view commandLine, const MessageReporter& reporter) {
  const SplitPathResult executable = SplitPath(modulePath);

  // This search heeds letter case, unlike the other options: "-Section=a" is not found here and is
  // later rejected as unknown. All that follows the first marker belongs to the section, so
  // "-section=a b -log=x" names the section "a b -log=x" and sets no log.
  const std::size_t marker = commandLine.find(kSectionMarker);
  if (marker != std::u16string_view::npos) {
    const std::size_t end = marker + kSectionMarker.size();
    options->section = std::u16string(commandLine.substr(end));
    commandLine = commandLine.substr(0, end);
  }

  const std::vector<std::u16string> tokens = Tokenize(commandLine, kCommandLineDelimiters);
  // The file's name is needed before any option is applied, hence this pass of its own. It stops
  // at the first match, so of two "-paramfile=" words the first counts.
  for (const std::u16string& token : tokens) {
    const std::u16string unquoted = StripQuotes(token);
    if (StartsWithNoCase(unquoted, kParamFilePrefix)) {
      options->paramFile =
          StripQuotes(std::u16string_view(unquoted).substr(kParamFilePrefix.size()));
      break;
    }
  }
  const std::u16string paramPath =
      ProgramFilePath(executable.folder, executable.fileName, options->paramFile, kParamFileSuffix);
  const bool paramRead = ReadParameterFile(options, paramPath, reporter);
  if (reporter.logging()) {
    reporter.Log(messages::FillPlaceholders(
        paramRead ? messages::kLogParamFileRead : messages::kLogParamFileNone, {paramPath}));
  }

  // Counted by index so that the inner loop can go on behind a rejected word: if the third of five
  // is rejected, the fourth and fifth are still searched for "-log=".
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::u16string token = StripQuotes(tokens[i]);
    if (token == kSectionMarker) continue;  // the marker the section was cut after
    if (!ApplyOption(options, token, reporter)) {
      // The run ends as it always has; only the log's name is still read.
      while (++i < tokens.size()) ApplyLogOption(options, StripQuotes(tokens[i]));
      return false;
    }
  }

  // Tested only now, since either source may have set the mode. "-section=" with nothing after it
  // counts as no section. windowTitle is set on this path alone, so it is not to be used after a
  // false result.
  if (!options->section.empty() || NeedsNoSection(options->execMode)) {
    options->windowTitle = WatchTitle(options->section);
    return true;
  }
  reporter.ShowAlways(std::u16string(messages::kSectionUndefined), std::u16string(kProgramName),
                      win::kMbOk);
  return false;
}

}  // namespace tolvaren
