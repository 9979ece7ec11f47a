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
  SectionNotes notes;
  const bool read = ReadIniSection(&settings, path, section, MessageReporter(debug), &notes);
  // Problems and warnings come in file order, each by a line of the file
  // with a reason; a section is read exactly when nothing was refused or
  // is missing, and only a valid section has warnings.
  for (const std::vector<EntryNote>* list : {&notes.problems, &notes.warnings}) {
    std::int32_t last = 1;
    for (const EntryNote& note : *list) {
      Check(note.line >= last && !note.reason.empty() &&
            note.entry.find(u'=') != std::u16string::npos);
      last = note.line;
    }
  }
  if (!notes.problems.empty() || !notes.missing.empty()) Check(!read);
  if (read) Check(notes.problems.empty() && notes.missing.empty());
  if (!read) Check(notes.warnings.empty());
  if (read) {
    Check(settings.trigger.keyNameSet && settings.trigger.keyStateSet);
    Check(!settings.precondition.keyNameSet || settings.precondition.keyStateSet);
    // Every value of a condition that counts is one of its type.
    for (const KeyCondition* condition : {&settings.precondition, &settings.trigger}) {
      if (!condition->keyNameSet || condition->keyState == KeyState::kNotExists) continue;
      // A compare or mask that counts has a type and a value, and fits the
      // type; a list's contains looks for one string.
      if (condition->keyCompareSet || condition->keyMaskSet) {
        Check(condition->keyTypeSet && condition->keyValueSet);
      }
      if (condition->keyCompareSet) {
        Check(CompareFitsType(condition->keyCompare, condition->keyType));
        if (condition->keyType == KeyType::kMultiString &&
            condition->keyCompare == KeyCompare::kContains) {
          Check(condition->keyValue.strings().size() == 1);
        }
      }
      if (condition->keyMaskSet) {
        Check(condition->keyType == KeyType::kDword ? condition->keyMask.hasDword()
                                                    : condition->keyType == KeyType::kQword &&
                                                          condition->keyMask.hasQword());
      }
      if (!condition->keyValueSet) continue;
      Check(condition->keyTypeSet && ValueRefusal(condition->keyType, condition->keyValue).empty());
    }
  } else if (debug) {
    Check(!platform.boxes.empty());
  }
  if (!debug) Check(platform.boxes.empty());
  Check(settings.polling > 0);
  Check(settings.timeout == kNoTimeout || settings.timeout > 0);
  return 0;
}
