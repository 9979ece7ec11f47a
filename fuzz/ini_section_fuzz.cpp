// INI file bytes through the file reader and the section reader into the
// watch settings.
#include <cstdint>
#include <cstdlib>

#include "config/ini_section.h"
#include "fuzz/fuzz_input.h"
#include "tests/fake_platform.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvaren;
  fuzz::Input input(data, size);
  const bool debug = (input.Byte() & 1) != 0;
  const std::u16string section = input.Text();
  const std::u16string path = u"C:\\P\\tolvaren.ini";

  FakePlatform platform;
  platform.SetFile(path, std::string(input.RestAsBytes()));

  WatchSettings settings;
  const bool read = ReadIniSection(&settings, path, section, MessageReporter(debug));
  if (read) {
    Check(settings.trigger.keyNameSet && settings.trigger.keyStateSet);
    Check(!settings.precondition.keyNameSet || settings.precondition.keyStateSet);
  } else if (debug) {
    Check(!platform.boxes.empty());
  }
  if (!debug) Check(platform.boxes.empty());
  Check(settings.polling > 0);
  Check(settings.timeout == kNoTimeout || settings.timeout > 0);
  return 0;
}
