// Command texts and a shortcut's target through the runner's steps, the
// pasting of the placeholders and the launcher's splitting, against the
// recording platform; a registry value of any type and data as %%VALUE%%.
//
// Layout: flags, commands (split at line feeds), clipboard, folder, value
// type, value data, section, then the shortcut's target.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "exec/command_runner.h"
#include "fuzz/fuzz_input.h"
#include "platform/constants.h"
#include "registry/value_text.h"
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

// The pasting as a reader of the reference does it: from the front, a
// placeholder where one begins, else the character.
std::u16string PasteByHand(const std::u16string& text, const std::u16string_view (&words)[4],
                           const std::u16string_view (&with)[4]) {
  std::u16string pasted;
  std::size_t i = 0;
  while (i < text.size()) {
    bool found = false;
    for (std::size_t w = 0; w < 4 && !found; ++w) {
      if (text.compare(i, words[w].size(), words[w]) == 0) {
        pasted += with[w];
        i += words[w].size();
        found = true;
      }
    }
    if (!found) pasted += text[i++];
  }
  return pasted;
}

bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); }

// What %%VALUE%% gives for each type, by its form.
void CheckValueText(std::uint32_t type, const std::string& data) {
  using namespace tolvaren;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  const std::u16string text = PastedValueText(type, bytes, data.size());
  const bool number =
      (type == win::kRegDword && data.size() == 4) || (type == win::kRegQword && data.size() == 8);
  if (number) {
    Check(!text.empty() && text.size() <= 20 && (text == u"0" || text[0] != u'0'));
    for (const char16_t c : text) Check(c >= u'0' && c <= u'9');
  } else if (type == win::kRegSz || type == win::kRegExpandSz || type == win::kRegMultiSz) {
    Check(text.size() <= data.size() / 2);
    Check(text.find(u'\0') == std::u16string::npos);
  } else {
    Check(text.size() == 2 * data.size());
    for (const char16_t c : text) Check(IsHex(c));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvaren;
  fuzz::Input input(data, size);
  const std::uint8_t flags = input.Byte();
  const std::u16string commands = input.Text();
  const std::u16string clipboard = input.Text();
  const std::u16string folder = input.Text();
  const std::uint32_t valueType = input.Byte();
  const std::u16string valueUnits = input.Text();
  const std::u16string section = input.Text();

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

  // The value's data: the units' bytes, an odd count when flagged.
  std::string valueData;
  for (const char16_t unit : valueUnits) {
    valueData += static_cast<char>(unit & 0xFF);
    valueData += static_cast<char>(unit >> 8);
  }
  if ((flags & 0x80) != 0 && !valueData.empty()) valueData.pop_back();
  CheckValueText(valueType, valueData);
  ValueSnapshot value;
  value.exists = valueData.size() <= kSnapshotCapacity;
  value.type = valueType;
  value.size = value.exists ? static_cast<std::uint32_t>(valueData.size()) : 0;
  std::copy(valueData.begin(), valueData.begin() + value.size, value.data);
  static constexpr std::u16string_view kLists[] = {u"exec", u"onUnmatch", u"onTimeout"};
  const ListContext context{section, kLists[valueType % 3], (flags & 0x40) != 0 ? nullptr : &value};

  // Each command pasted in one pass, as by hand; nothing pasted searched again.
  const std::u16string valueText =
      context.value != nullptr ? PastedValueText(*context.value) : std::u16string();
  const std::u16string_view words[4] = {kClipboardPlaceholder, kValuePlaceholder,
                                        kSectionPlaceholder, kListPlaceholder};
  const std::u16string_view with[4] = {clipboard, valueText, section, context.list};
  for (const std::u16string& command : exec) {
    Check(PastePlaceholders(command, clipboard, valueText, context) ==
          PasteByHand(command, words, with));
  }

  Check(RunCommandList(exec, reporter, context));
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
