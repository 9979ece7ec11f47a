// Command texts and a shortcut's target through the runner's steps and the
// launcher's splitting, against the recording platform.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "exec/command_runner.h"
#include "fuzz/fuzz_input.h"
#include "platform/constants.h"
#include "tests/fake_platform.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

// Every name ending in ".lnk" is a shortcut to the same target.
class ShortcutPlatform : public tolvaren::FakePlatform {
 public:
  std::u16string target;
  bool resolves = true;

  bool SHGetShortcutTarget(const std::u16string& shortcut, std::u16string* out,
                           std::int32_t maxChars) override {
    calls.push_back("SHGetShortcutTarget");
    shortcuts.push_back(shortcut);
    out->clear();
    if (!resolves || target.size() >= static_cast<std::size_t>(maxChars)) return false;
    *out = target;
    return true;
  }
  std::vector<std::u16string> shortcuts;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvaren;
  fuzz::Input input(data, size);
  const std::uint8_t flags = input.Byte();
  const std::u16string commands = input.Text();
  const std::u16string clipboard = input.Text();
  const std::u16string folder = input.Text();

  ShortcutPlatform platform;
  platform.target = input.RestAsText();
  platform.resolves = (flags & 0x01) == 0;
  platform.launchSucceeds = (flags & 0x02) == 0;
  platform.launchGivesNoProcess = (flags & 0x04) != 0;
  platform.clipboardOpenFails = (flags & 0x08) != 0;
  if ((flags & 0x10) == 0) platform.clipboardText = clipboard;
  platform.SetFolder(folder);
  const MessageReporter reporter((flags & 0x20) != 0);
  CommandList exec;

  std::size_t start = 0;
  while (start <= commands.size()) {
    const std::size_t end = std::min(commands.find(u'\n', start), commands.size());
    exec.push_back(commands.substr(start, end - start));
    start = end + 1;
  }

  Check(RunCommandList(exec, reporter));
  // The clipboard is opened once per command and always closed again.
  Check(platform.clipboardOpens == platform.clipboardCloses);
  Check(platform.launches.size() + platform.sleeps.size() <= exec.size());
  // Every process handle a launch returned is closed exactly once, and only
  // a launch that asked for one got one.
  std::size_t handles = 0;
  for (const ShellExecuteInfo& launch : platform.launches) {
    Check(!launch.file.empty());
    if (launch.process != kNoHandle) {
      ++handles;
      Check((launch.mask & win::kSeeMaskNoCloseProcess) != 0);
      Check(std::count(platform.closedHandles.begin(), platform.closedHandles.end(),
                       launch.process) == 1);
      Check(std::count_if(platform.waits.begin(), platform.waits.end(),
                          [&](const auto& wait) { return wait.first == launch.process; }) == 1);
    }
  }
  Check(platform.closedHandles.size() == handles);
  return 0;
}
