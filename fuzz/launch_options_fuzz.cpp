// The command line and the parameter file's lines into the run's options.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "options/launch_options.h"
#include "tests/fake_platform.h"

namespace tolvaren {
namespace {

// Feeds ParseLaunchOptions an arbitrary command line, with the remaining input as the parameter
// file's bytes in a fake platform. An accepted line must give the matching title, and a refused
// one must have shown a message box.
constexpr std::u16string_view kModule = u"C:\\P\\tolvaren.exe";

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace
}  // namespace tolvaren

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvaren;
  fuzz::Input input(data, size);
  const std::u16string commandLine = input.Text();
  const std::string_view paramBytes = input.RestAsBytes();

  FakePlatform platform;
  platform.moduleFileName = std::u16string(kModule);
  // The default parameter file and one named "p.txt" hold the same bytes.
  platform.SetFile(u"C:\\P\\tolvarenParam.txt", std::string(paramBytes));
  platform.SetFile(u"C:\\P\\p.txt", std::string(paramBytes));

  LaunchOptions options;
  const bool parsed = ParseLaunchOptions(&options, kModule, commandLine, MessageReporter());
  const std::size_t marker = commandLine.find(u"-section=");
  // The 9 skips "-section=", and everything after it belongs to the section: "-section=a -debug"
  // gives "a -debug". This must hold even when parsing fails.
  const std::u16string section =
      marker == std::u16string::npos ? std::u16string() : commandLine.substr(marker + 9);
  Check(options.section == section);
  if (parsed) {
    Check(options.windowTitle == u"[" + section + u"]");
    // Only closing all and listing may go without a section.
    Check(!section.empty() || options.execMode == ExecMode::kCloseAll ||
          options.execMode == ExecMode::kList);
  } else {
    Check(!platform.boxes.empty());
  }
  Check(static_cast<int>(options.execMode) >= 0 && static_cast<int>(options.execMode) <= 10);
  return 0;
}
