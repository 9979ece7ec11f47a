/*
 * Feeds lists of INI entries to ApplySectionEntries and checks the three things that come back:
 * the fields of the settings, the returned verdict and the message boxes, which the fake platform
 * records instead of showing. The fixture's Apply resets settings and boxes before a call, and
 * Shown then gives the box texts of that call alone. Many cases are rows of a table and pass
 * through WithTrigger, which supplies the trigger that validation demands, so that the verdict
 * depends on the row's own entries. The last test calls ApplySectionEntries directly because it
 * also needs the notes, with line numbers and reasons.
 */
#include "config/watch_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/constants.h"
#include "tests/fake_platform.h"

namespace tolvaren {
namespace {

using Reports = std::vector<std::u16string>;

// The fixture hands this caption to the reporter. Apply works on fresh settings whose section name
// is empty, so a box with this caption shows that the text came from the reporter and not from the
// settings.
constexpr std::u16string_view kCaption = u"Tolvaren [wlan]";

// A trigger that passes validation, for cases about other keys.
const SectionEntries kTrigger = {
    {u"triggerKeyName", u"HKEY_CURRENT_USER\\Software\\Tolvaren\\Ready"},
    {u"triggerKeyState", u"exists"},
};

// Puts the trigger's two entries in front, so the case's entries come later in file order and win
// where a key is repeated. The work is done on a copy, which leaves kTrigger unchanged for the
// next case; an empty list gives just the valid trigger.
SectionEntries WithTrigger(const SectionEntries& entries) {
  SectionEntries all = kTrigger;
  all.insert(all.end(), entries.begin(), entries.end());
  return all;
}

// GoogleTest builds a new fixture for each TEST_F, but the rows of a table loop share one.
// Whatever a row must not inherit therefore has to be reset inside the loop, which Apply does for
// the settings and the boxes.
class WatchSettingsTest : public testing::Test {
 protected:
  WatchSettingsTest() { reporter.SetCaption(std::u16string(kCaption)); }

  // Applies to fresh settings; the texts of the boxes shown, in order.
  bool Apply(const SectionEntries& entries) {
    // A refused entry leaves its field as it was, so without this reset a value accepted in one
    // row would show up as the result of the next. The reporter is not reset: its caption and a
    // SetEnabled(false) last until the test ends.
    settings = WatchSettings{};
    platform.boxes.clear();
    return ApplySectionEntries(&settings, entries, reporter);
  }

  // Keeps only the texts, in the order shown, so that a whole run compares with one list and an
  // extra, absent or misplaced box fails. Caption, owner and style are dropped here and have a
  // test of their own.
  Reports Shown() const {
    Reports texts;
    for (const FakePlatform::ShownBox& box : platform.boxes) texts.push_back(box.text);
    return texts;
  }

  // Nothing passes this object to the reporter, yet the reporter's boxes arrive in it. It is
  // declared first so that it is constructed before the reporter and destroyed after it.
  FakePlatform platform;
  MessageReporter reporter{true};
  WatchSettings settings;
};

TEST_F(WatchSettingsTest, ConstructionGivesTheDefaults) {
  const WatchSettings fresh;
  EXPECT_EQ(fresh.checkType, CheckType::kCurrent);
  EXPECT_EQ(fresh.timeout, -1);
  EXPECT_EQ(fresh.polling, 50);
  // Both conditions share one type and must start out alike. Each "Set" flag is separate from its
  // value, since the flag records that an accepted entry was given and the value alone could not
  // tell that.
  for (const KeyCondition* condition : {&fresh.precondition, &fresh.trigger}) {
    EXPECT_FALSE(condition->negate);
    EXPECT_FALSE(condition->keyNameSet);
    EXPECT_EQ(condition->keyName.text(), u"");
    EXPECT_FALSE(condition->keyName.parsed());
    EXPECT_FALSE(condition->keyStateSet);
    EXPECT_EQ(condition->keyState, KeyState::kNone);
    EXPECT_FALSE(condition->keyTypeSet);
    EXPECT_EQ(condition->keyType, KeyType::kNone);
    // An entry with an empty value also leaves the text empty but sets this flag, so only the flag
    // tells "no value given" from "the empty value given".
    EXPECT_FALSE(condition->keyValueSet);
    EXPECT_EQ(condition->keyValue.text(), u"");
  }
  EXPECT_TRUE(fresh.exec.empty() && fresh.onTimeout.empty() && fresh.onUnmatch.empty());
  // The numbers are the ones written to and compared with the registry.
  EXPECT_EQ(static_cast<int>(KeyType::kString), 1);
  // The numbers equal the Win32 registry type constants, REG_BINARY being 3 and REG_QWORD 11. They
  // have gaps, so a new type needs its explicit number and cannot simply take the next one.
  EXPECT_EQ(static_cast<int>(KeyType::kBinary), 3);
  EXPECT_EQ(static_cast<int>(KeyType::kDword), 4);
  EXPECT_EQ(static_cast<int>(KeyType::kMultiString), 7);
  EXPECT_EQ(static_cast<int>(KeyType::kExpandString), 2);
  EXPECT_EQ(static_cast<int>(KeyType::kQword), 11);
}

// Reports go through the settings' own reporter: its caption, no owner, an
// OK button only.
TEST_F(WatchSettingsTest, EntryErrorShowsMessageKeyAndValueAsWritten) {
  // The blank after "Pollen" and the one before "fast" must both survive, which gives "Pollen =
  // fast" in the box. The call fails because of the refused state word alone; an unknown key is
  // reported without failing the section. No precondKeyName is given, so the state is not reported
  // as missing on top of that.
  EXPECT_FALSE(Apply(WithTrigger({{u"Pollen ", u" fast"}, {u"precondKeyState", u"exist"}})));
  EXPECT_EQ(Shown(),
            (Reports{u"キー名称不正\nPollen = fast", u"キー値不正\nprecondKeyState=exist"}));
  for (const FakePlatform::ShownBox& box : platform.boxes) {
    EXPECT_EQ(box.caption, kCaption);
    EXPECT_EQ(box.owner, kNoWindow);
    // The whole style is compared and not just tested for these bits, so an added icon flag or a
    // second button would fail here.
    EXPECT_EQ(box.style, win::kMbOk | win::kMbSetForeground);
  }
}

TEST_F(WatchSettingsTest, DisabledReporterShowsNothingAndChangesNothingElse) {
  reporter.SetEnabled(false);
  // The section stays valid although "interval" is unknown, and the entries after it still take
  // effect: 5s is stored as 5000 ms. With the reporter disabled the return value is all a caller
  // has to go by, so it must be the same as with boxes.
  EXPECT_TRUE(Apply(WithTrigger({{u"interval", u"100"}, {u"timeout", u"5s"}, {u"polling", u"9"}})));
  EXPECT_EQ(settings.polling, 9);
  EXPECT_EQ(settings.timeout, 5000);
  // Fails without any box to say so: "x" is no path of a registry value and the trigger's state is
  // missing as well.
  EXPECT_FALSE(Apply({{u"triggerKeyName", u"x"}}));
  EXPECT_FALSE(Apply(WithTrigger({{u"timeout", u"0"}})));
  EXPECT_TRUE(platform.boxes.empty());
}

TEST_F(WatchSettingsTest, CheckTypeAndNegateTakeTheirWordsOrRefuseTheSection) {
  // Letter case is ignored, but a word must match in full: "changed" and "both " with its trailing
  // blank are refused. A repeated key takes the last accepted word, while a refused one changes
  // nothing. So "change" followed by "both " keeps kChange, and the section fails all the same.
  struct Case {
    SectionEntries entries;
    CheckType checkType;
    bool precondNegate;
    bool triggerNegate;
    Reports shown;  // an unaccepted word is refused, and fails the section
  } cases[] = {
      {{{u"checkType", u"change"}}, CheckType::kChange, false, false, {}},
      {{{u"CHECKTYPE", u"Both"}}, CheckType::kBoth, false, false, {}},
      {{{u"checktype", u"both"}, {u"checkType", u"current"}},
       CheckType::kCurrent,
       false,
       false,
       {}},
      {{{u"checkType", u"always"}},
       CheckType::kCurrent,
       false,
       false,
       {u"キー値不正\ncheckType=always"}},
      {{{u"checkType", u"change"}, {u"checkType", u"both "}},
       CheckType::kChange,
       false,
       false,
       {u"キー値不正\ncheckType=both "}},
      {{{u"checkType", u"changed"}},
       CheckType::kCurrent,
       false,
       false,
       {u"キー値不正\ncheckType=changed"}},
      {{{u"precondNegate", u"TRUE"}}, CheckType::kCurrent, true, false, {}},
      {{{u"triggerNegate", u"true"}}, CheckType::kCurrent, false, true, {}},
      {{{u"triggerNegate", u"TRUE"}, {u"triggerNegate", u"yes"}},
       CheckType::kCurrent,
       false,
       true,
       {u"キー値不正\ntriggerNegate=yes"}},
      {{{u"triggerNegate", u"TRUE"}, {u"triggerNegate", u"False"}},
       CheckType::kCurrent,
       false,
       false,
       {}},
      {{{u"triggerNegate", u"1"}},
       CheckType::kCurrent,
       false,
       false,
       {u"キー値不正\ntriggerNegate=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.entries.back().key + u"=" + c.entries.back().value));
    // The expected verdict is derived from the reports. This holds because each report in this
    // table is a refusal; a row with an unknown key would be reported and still be valid, so it
    // would need a verdict of its own.
    EXPECT_EQ(Apply(WithTrigger(c.entries)), c.shown.empty());
    EXPECT_EQ(settings.checkType, c.checkType);
    // Both flags are checked in each row, so a key that reached the wrong condition would be
    // noticed. For triggerNegate=TRUE followed by "yes" the flag stays true although the section
    // fails.
    EXPECT_EQ(settings.precondition.negate, c.precondNegate);
    EXPECT_EQ(settings.trigger.negate, c.triggerNegate);
    EXPECT_EQ(Shown(), c.shown);
  }
}

// repeat takes TRUE or FALSE in any letter case; any other word refuses the
// section, as the flag words of a condition do.
TEST_F(WatchSettingsTest, RepeatTakesItsWordsOrRefusesTheSection) {
  struct Case {
    SectionEntries entries;
    bool repeat;
    Reports shown;
  } cases[] = {
      {{}, false, {}},
      {{{u"repeat", u"TRUE"}}, true, {}},
      {{{u"REPEAT", u"true"}}, true, {}},
      {{{u"repeat", u"TRUE"}, {u"repeat", u"False"}}, false, {}},
      {{{u"repeat", u"yes"}}, false, {u"キー値不正\nrepeat=yes"}},
      {{{u"repeat", u"1"}}, false, {u"キー値不正\nrepeat=1"}},
      {{{u"repeat", u""}}, false, {u"キー値不正\nrepeat="}},
  };
  for (const Case& c : cases) {
    // The first row has no entries, and back() on an empty vector is undefined, so the trace falls
    // back to an empty text.
    SCOPED_TRACE(
        testing::PrintToString(c.entries.empty() ? std::u16string() : c.entries.back().value));
    settings = WatchSettings{};
    EXPECT_EQ(Apply(WithTrigger(c.entries)), c.shown.empty());
    EXPECT_EQ(settings.repeat, c.repeat);
    EXPECT_EQ(Shown(), c.shown);
  }
}

// The same rules for both conditions, each key reaching its own condition.
TEST_F(WatchSettingsTest, ConditionKeysFillTheirOwnCondition) {
  struct Case {
    SectionEntries entries;  // keys without their "precond"/"trigger" prefix
    bool stateSet;
    KeyState state;
    bool typeSet;
    KeyType type;
    Reports reports;  // prefix + key=value
  } cases[] = {
      {{{u"KeyState", u"exists"}}, true, KeyState::kExists, false, KeyType::kNone, {}},
      {{{u"KeyState", u"NOT_EXISTS"}}, true, KeyState::kNotExists, false, KeyType::kNone, {}},
      {{{u"KeyType", u"BINARY"}}, false, KeyState::kNone, true, KeyType::kBinary, {}},
      {{{u"KeyType", u"dword"}}, false, KeyState::kNone, true, KeyType::kDword, {}},
      {{{u"KeyType", u"String"}}, false, KeyState::kNone, true, KeyType::kString, {}},
      {{{u"KeyType", u"MULTI_STRING"}}, false, KeyState::kNone, true, KeyType::kMultiString, {}},
      {{{u"KeyType", u"EXPAND_STRING"}}, false, KeyState::kNone, true, KeyType::kExpandString, {}},
      {{{u"KeyType", u"qword"}}, false, KeyState::kNone, true, KeyType::kQword, {}},
      {{{u"KeyType", u"REG_SZ"}}, false, KeyState::kNone, true, KeyType::kString, {}},
      {{{u"KeyType", u"reg_dword"}}, false, KeyState::kNone, true, KeyType::kDword, {}},
      {{{u"KeyType", u"Reg_Binary"}}, false, KeyState::kNone, true, KeyType::kBinary, {}},
      {{{u"KeyType", u"REG_MULTI_SZ"}}, false, KeyState::kNone, true, KeyType::kMultiString, {}},
      {{{u"KeyType", u"reg_expand_sz"}}, false, KeyState::kNone, true, KeyType::kExpandString, {}},
      {{{u"KeyType", u"REG_QWORD"}}, false, KeyState::kNone, true, KeyType::kQword, {}},
      {{{u"KeyState", u"exist"}},
       false,
       KeyState::kNone,
       false,
       KeyType::kNone,
       {u"KeyState=exist"}},
      {{{u"KeyType", u"REG_NONE"}},
       false,
       KeyState::kNone,
       false,
       KeyType::kNone,
       {u"KeyType=REG_NONE"}},
      {{{u"KeyType", u"SZ"}}, false, KeyState::kNone, false, KeyType::kNone, {u"KeyType=SZ"}},
      // A later unaccepted value clears the flag; the number stays as it was.
      {{{u"KeyState", u"not_exists"}, {u"KeyState", u""}},
       false,
       KeyState::kNotExists,
       false,
       KeyType::kNone,
       {u"KeyState="}},
      {{{u"KeyType", u"DWORD"}, {u"KeyType", u"DWORD "}},
       false,
       KeyState::kNone,
       false,
       KeyType::kDword,
       {u"KeyType=DWORD "}},
      {{{u"KeyState", u"exist"}, {u"KeyState", u"exists"}},
       true,
       KeyState::kExists,
       false,
       KeyType::kNone,
       {u"KeyState=exist"}},
  };
  // The elements are plain literals; naming std::u16string as the loop type turns each into a
  // string, which lets the + below join it to a key.
  for (const std::u16string prefix : {u"precond", u"trigger"}) {
    for (const Case& c : cases) {
      // Every row gets a name that reads as a registry value, the value x directly under the root.
      // The name itself is thus never reported, and the state becomes an entry the condition
      // needs.
      SectionEntries entries = {{prefix + u"KeyName", u"HKEY_USERS\\x"}};
      for (const SectionEntry& entry : c.entries) {
        entries.push_back({prefix + entry.key, entry.value});
      }
      // A trigger row must not go through WithTrigger: its accepted "exists" would already be in
      // place, and a row expecting kNone would find kExists. A precondition row does need it, or
      // the missing trigger could add a report of its own.
      const SectionEntries applied = prefix == u"trigger" ? entries : WithTrigger(entries);
      SCOPED_TRACE(testing::PrintToString(applied.back().key + u"=" + applied.back().value));
      Apply(applied);
      const KeyCondition& own = prefix == u"trigger" ? settings.trigger : settings.precondition;
      const KeyCondition& other = prefix == u"trigger" ? settings.precondition : settings.trigger;
      EXPECT_EQ(own.keyStateSet, c.stateSet);
      EXPECT_EQ(own.keyState, c.state);
      EXPECT_EQ(own.keyTypeSet, c.typeSet);
      EXPECT_EQ(own.keyType, c.type);
      if (prefix == u"precond") {
        // Here the other condition is the trigger that WithTrigger supplied, so it must hold
        // exactly that state and no type. In the opposite case the precondition got no entries and
        // must be untouched.
        EXPECT_EQ(other.keyState, KeyState::kExists);
        EXPECT_FALSE(other.keyTypeSet);
      } else {
        EXPECT_FALSE(other.keyNameSet || other.keyStateSet || other.keyTypeSet);
      }
      Reports expected;
      for (const std::u16string& report : c.reports) {
        // Refusals are shown while the entries are gone through, so they come before the missing
        // entry. For "KeyType=SZ" under the trigger this gives first the refusal of
        // triggerKeyType=SZ, then the text for the missing triggerKeyState.
        expected.push_back(u"キー値不正\n" + prefix + report);
      }
      // Each case names its key, so without an accepted state it fails
      // validation too.
      if (!c.stateSet) {
        // The two texts differ because the rules do: a trigger always needs its state, a
        // precondition only once its name is given.
        expected.push_back(prefix == u"trigger"
                               ? u"triggerKeyStateが未指定です"
                               : u"precondKeyNameが指定されていてprecondKeyStateが未指定です");
      }
      EXPECT_EQ(Shown(), expected);
    }
  }
}

// A name that names no value, and a value without a type, are refused and
// make the settings invalid.
TEST_F(WatchSettingsTest, NamesAndValuesTakeAnyTextAndTheLastWins) {
  // Three entries are refused: "first" and the empty name, which are no paths of a registry value,
  // and the trigger's value, which has no type. The precondition's values have no type either but
  // pass, because its state is not_exists and a value is not used with that state.
  EXPECT_FALSE(Apply({
      {u"triggerKeyName", u"first"},
      {u"triggerKeyState", u"exists"},
      {u"TRIGGERKEYNAME", u""},
      {u"triggerKeyValue", u" a=b "},
      {u"precondKeyValue", u"x"},
      {u"precondkeyvalue", u""},
      {u"precondKeyName", u"HKEY_LOCAL_MACHINE\\Software\\A\\B\r"},
      {u"precondKeyState", u"not_exists"},
  }));
  // A refused name is still stored and still counts as given, unlike a refused state, which clears
  // its flag. That is why no report says that the trigger's name is missing.
  EXPECT_TRUE(settings.trigger.keyNameSet);
  EXPECT_EQ(settings.trigger.keyName.text(), u"");
  EXPECT_TRUE(settings.trigger.keyValueSet);
  EXPECT_EQ(settings.trigger.keyValue.text(), u" a=b ");
  EXPECT_TRUE(settings.precondition.keyValueSet);
  EXPECT_EQ(settings.precondition.keyValue.text(), u"");
  EXPECT_TRUE(settings.precondition.keyNameSet);
  EXPECT_EQ(settings.precondition.keyName.text(), u"HKEY_LOCAL_MACHINE\\Software\\A\\B\r");
  // The part after the last backslash is the value's name and is kept exactly, here even with the
  // carriage return at its end.
  EXPECT_EQ(settings.precondition.keyName.location().valueName, u"B\r");
  // The value can only be judged once all entries are in, since a type might still follow it, yet
  // its report keeps its place in file order. The second key is quoted in capitals, as written.
  EXPECT_EQ(Shown(), (Reports{u"キー値不正\ntriggerKeyName=first", u"キー値不正\nTRIGGERKEYNAME=",
                              u"キー値不正\ntriggerKeyValue= a=b "}));
}

// Paths and values are read as they are applied, whatever the order of the
// entries: the poll only compares.
TEST_F(WatchSettingsTest, ConditionsCarryTheReadingsOfTheirLastTexts) {
  // The trigger's value comes before its type and each path is given twice, so a reading tied to
  // the order of entries or left over from an earlier text would show. "0x1F" must read as 31, and
  // "Comm\Old" must leave no trace in the location.
  EXPECT_TRUE(Apply({
      {u"triggerKeyValue", u"0x1F"},
      {u"triggerKeyName", u"HKEY_LOCAL_MACHINE\\Comm\\Old"},
      {u"triggerKeyType", u"DWORD"},
      {u"triggerKeyState", u"exists"},
      {u"triggerKeyName", u"hkey_current_user\\Software\\T\\Ready"},
      {u"precondKeyValue", u";:a;b"},
      {u"precondKeyValue", u"01 02"},
      {u"precondKeyName", u"HKEY_CURRENT_USER\\Software\\T\\Pre"},
      {u"precondKeyName", u"HKLM\\Software\\T\\Pre"},
      {u"precondKeyState", u"not_exists"},
  }));
  const RegistryLocation& precondition = settings.precondition.keyName.location();
  const RegistryLocation& trigger = settings.trigger.keyName.location();
  EXPECT_TRUE(settings.trigger.keyName.parsed());
  EXPECT_EQ(trigger.root, RegistryRoot::kCurrentUser);
  EXPECT_EQ(trigger.subKey, u"Software\\T");
  EXPECT_EQ(trigger.valueName, u"Ready");
  EXPECT_TRUE(settings.trigger.keyValue.hasNumber());
  EXPECT_EQ(settings.trigger.keyValue.number(), 0x1Fu);
  // The short root name reads like the long one.
  EXPECT_TRUE(settings.precondition.keyName.parsed());
  EXPECT_EQ(precondition.root, RegistryRoot::kLocalMachine);
  EXPECT_EQ(precondition.subKey, u"Software\\T");
  EXPECT_EQ(precondition.valueName, u"Pre");
  EXPECT_TRUE(settings.precondition.keyValue.bytesComplete());
  EXPECT_EQ(settings.precondition.keyValue.bytes().count, 2u);
  // The first text of this value, ";:a;b", reads as a list of strings. Once "01 02" replaces it
  // only its two bytes may remain, so an empty list shows that the old reading was cleared.
  EXPECT_TRUE(settings.precondition.keyValue.strings().empty());
  EXPECT_EQ(Shown(), Reports{});
}

TEST_F(WatchSettingsTest, CommandListsAppendInFileOrder) {
  // List keys add up where the other keys let the last entry win, and their letter case is ignored
  // too. An empty exec still takes a place in its list, so the three exec entries give three
  // commands. Commands are stored as written, quotes and "sync" included.
  EXPECT_TRUE(Apply(WithTrigger({
      {u"exec", u"\\Windows\\a.exe"},
      {u"onTimeout", u"sleep 100"},
      {u"EXEC", u""},
      {u"onUnmatch", u"\"\\Program Files\\b.exe\" -x"},
      {u"ontimeout", u"nothing"},
      {u"exec", u"sync c.exe"},
  })));
  EXPECT_EQ(settings.exec, (CommandList{u"\\Windows\\a.exe", u"", u"sync c.exe"}));
  EXPECT_EQ(settings.onTimeout, (CommandList{u"sleep 100", u"nothing"}));
  EXPECT_EQ(settings.onUnmatch, (CommandList{u"\"\\Program Files\\b.exe\" -x"}));
}

// Blanks, an optional "+", digits, blanks, a unit and blanks, 1 ms to
// 2147483647 ms; nothing else, so that no text means a delay it does not say.
TEST_F(WatchSettingsTest, TimeoutAndPollingReadNumbersWithUnits) {
  // The limit applies to the product of number and unit: 596h is 2145600000 ms and fits, 597h
  // would be 2149200000 and is refused. Reduced to 32 bits, 4294967297 would become 1 and
  // 4294967346 would become 50. The latter equals the default for polling, so only the verdict and
  // the report can reveal it. Leading zeros do not count against the limit.
  struct Case {
    std::u16string key;
    std::u16string value;
    bool accepted;
    // A refused value leaves the default, -1 for timeout and 50 for polling. An expected -1
    // therefore also appears in refused rows, and only `accepted` tells them from "infinite". The
    // word and -1 are accepted for timeout but not for polling.
    std::int32_t expected;  // the field afterwards
  } cases[] = {
      {u"timeout", u"infinite", true, -1},
      {u"timeout", u"INFINITE", true, -1},
      {u"timeout", u"infinite ", true, -1},
      {u"timeout", u"-1", true, -1},
      {u"timeout", u" -1 ", true, -1},
      {u"timeout", u"60000", true, 60000},
      {u"timeout", u"500ms", true, 500},
      {u"timeout", u"500 MS", true, 500},
      {u"timeout", u"5s", true, 5000},
      {u"timeout", u"5 Sec ", true, 5000},
      {u"timeout", u"2m", true, 120000},
      {u"timeout", u"1min", true, 60000},
      {u"timeout", u"1H", true, 3600000},
      {u"timeout", u"596h", true, 2145600000},
      {u"timeout", u"+20", true, 20},
      {u"timeout", u" \t7", true, 7},
      {u"timeout", u"\u300012\u3000", true, 12},
      {u"timeout", u"2147483647", true, 2147483647},
      {u"timeout", u"000000000000000000000000001", true, 1},
      {u"timeout", u"0", false, -1},
      {u"timeout", u"0s", false, -1},
      {u"timeout", u"-5", false, -1},
      {u"timeout", u"-1x", false, -1},
      {u"timeout", u"-1ms", false, -1},
      {u"timeout", u"", false, -1},
      {u"timeout", u"   ", false, -1},
      {u"timeout", u"ms", false, -1},
      {u"timeout", u"0x10", false, -1},
      {u"timeout", u"5x", false, -1},
      {u"timeout", u"1.5s", false, -1},
      {u"timeout", u"5 s s", false, -1},
      {u"timeout", u"5 seconds", false, -1},
      {u"timeout", u"- 5", false, -1},
      {u"timeout", u"１０", false, -1},     // full-width digits are no digits
      {u"timeout", u"5\u00A0", false, -1},  // a no-break space is no blank
      // Beyond 32 bits: refused rather than wrapped into some other delay.
      {u"timeout", u"2147483648", false, -1},
      {u"timeout", u"597h", false, -1},
      {u"timeout", u"4294967297", false, -1},
      {u"timeout", u"-2147483649", false, -1},
      {u"timeout", u"99999999999999999999999", false, -1},
      {u"timeout", u"99999999999999999999999h", false, -1},
      {u"polling", u"200ms", true, 200},
      {u"polling", u"1", true, 1},
      {u"Polling", u"+3", true, 3},
      {u"polling", u"2s", true, 2000},
      {u"polling", u"0", false, 50},
      {u"polling", u"-1", false, 50},
      {u"polling", u"infinite", false, 50},
      {u"polling", u"fast", false, 50},
      {u"polling", u"4294967346", false, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.key + u"=" + c.value));
    EXPECT_EQ(Apply(WithTrigger({{c.key, c.value}})), c.accepted);
    // This comparison minds letter case, unlike the settings. "Polling" still lands on the right
    // field because whatever is not exactly "timeout" counts as polling; a row with "Timeout"
    // would be checked against the wrong one.
    const bool isTimeout = c.key == u"timeout";
    EXPECT_EQ(isTimeout ? settings.timeout : settings.polling, c.expected);
    // The field the row does not name must keep its default, which catches a value stored under
    // the wrong key.
    EXPECT_EQ(isTimeout ? settings.polling : settings.timeout, isTimeout ? 50 : -1);
    EXPECT_EQ(Shown(), c.accepted ? Reports{} : Reports{u"キー値不正\n" + c.key + u"=" + c.value});
  }
}

// A rejected value no longer hides behind an earlier good one.
TEST_F(WatchSettingsTest, ALaterUnacceptedNumberFailsTheSection) {
  // A refusal is final: polling=250 is accepted and stored after polling=-1, but it does not take
  // back the failure. timeout keeps 3000, the last accepted number, and both refusals are reported
  // in file order.
  EXPECT_FALSE(Apply(WithTrigger({{u"timeout", u"3000"},
                                  {u"timeout", u"0"},
                                  {u"polling", u"100"},
                                  {u"polling", u"-1"},
                                  {u"polling", u"250"}})));
  EXPECT_EQ(settings.timeout, 3000);
  EXPECT_EQ(settings.polling, 250);
  EXPECT_EQ(Shown(), (Reports{u"キー値不正\ntimeout=0", u"キー値不正\npolling=-1"}));
}

TEST_F(WatchSettingsTest, UnknownKeysAreReportedAndTheRestStillApplies) {
  // A leading ";" does not make an entry a comment at this stage; it is part of the key, which is
  // then unknown. None of the three unknown keys fails the section, and polling, which comes after
  // them, still applies.
  EXPECT_TRUE(Apply(WithTrigger({{u"interval", u"100"},
                                 {u"timeout ", u" 5"},
                                 {u";exec", u"x"},
                                 {u"ｅxec", u"y"},  // a full-width letter is another key
                                 {u"polling", u"75"}})));
  EXPECT_EQ(settings.polling, 75);
  // Blanks before "=" are no part of the key.
  EXPECT_EQ(settings.timeout, 5);
  EXPECT_TRUE(settings.exec.empty());
  EXPECT_EQ(Shown(), (Reports{u"キー名称不正\ninterval=100", u"キー名称不正\n;exec=x",
                              u"キー名称不正\nｅxec=y"}));
}

TEST_F(WatchSettingsTest, ValidationReportsOnlyTheFirstFailure) {
  // These texts stand in the order in which missing entries are checked, and only the first that
  // applies is shown. A section with nothing but precondKeyName lacks all three entries and still
  // gets the precondition's text alone.
  const std::u16string precond = u"precondKeyNameが指定されていてprecondKeyStateが未指定です";
  const std::u16string triggerName = u"triggerKeyNameが未指定です";
  const std::u16string triggerState = u"triggerKeyStateが未指定です";
  const std::u16string name = u"HKEY_USERS\\x";
  // Refusals and the missing entry are reported independently. A bad trigger name without a state
  // gives two boxes, the refusal and then the missing state. A good name after a bad one does not
  // save the section, and a precondition's state without a name is accepted.
  struct Case {
    const char* name;
    SectionEntries entries;
    bool valid;
    Reports reports;
  } cases[] = {
      {"trigger complete", kTrigger, true, {}},
      {"only a trigger name", {{u"triggerKeyName", name}}, false, {triggerState}},
      {"only a trigger state", {{u"triggerKeyState", u"exists"}}, false, {triggerName}},
      {"an empty name names no value",
       {{u"triggerKeyName", u""}, {u"triggerKeyState", u"not_exists"}},
       false,
       {u"キー値不正\ntriggerKeyName="}},
      {"a trigger name with an unknown root",
       {{u"triggerKeyName", u"HKEY_LOCAL_MACHIN\\Software\\x"},
        {u"triggerKeyState", u"not_exists"}},
       false,
       {u"キー値不正\ntriggerKeyName=HKEY_LOCAL_MACHIN\\Software\\x"}},
      {"a precondition name without a value name",
       WithTrigger({{u"precondKeyName", u"HKCU\\Software\\"}, {u"precondKeyState", u"exists"}}),
       false,
       {u"キー値不正\nprecondKeyName=HKCU\\Software\\"}},
      {"a bad name then a good one",
       WithTrigger(
           {{u"precondKeyName", u"x"}, {u"precondKeyName", name}, {u"precondKeyState", u"exists"}}),
       false,
       {u"キー値不正\nprecondKeyName=x"}},
      {"a bad name and a missing state",
       {{u"triggerKeyName", u"x"}},
       false,
       {u"キー値不正\ntriggerKeyName=x", triggerState}},
      {"nothing usable", {{u"checkType", u"both"}}, false, {triggerName}},
      {"precondition without a state", WithTrigger({{u"precondKeyName", name}}), false, {precond}},
      {"precondition and trigger name missing", {{u"precondKeyName", name}}, false, {precond}},
      {"precondition with a rejected state",
       WithTrigger({{u"precondKeyName", name}, {u"precondKeyState", u"exist"}}),
       false,
       {u"キー値不正\nprecondKeyState=exist", precond}},
      {"precondition state without a name",
       WithTrigger({{u"precondKeyState", u"exists"}}),
       true,
       {}},
      {"trigger state accepted then rejected",
       {{u"triggerKeyName", name}, {u"triggerKeyState", u"exists"}, {u"triggerKeyState", u"exist"}},
       false,
       {u"キー値不正\ntriggerKeyState=exist", triggerState}},
      {"a refused entry alone fails; an unknown key does not",
       WithTrigger({{u"timeout", u"0"}, {u"x", u"y"}}),
       false,
       {u"キー値不正\ntimeout=0", u"キー名称不正\nx=y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Apply(c.entries), c.valid);
    EXPECT_EQ(Shown(), c.reports);
  }
}

// The settings in the log's one line: both conditions as written.
TEST_F(WatchSettingsTest, DescribedInOneLine) {
  struct Case {
    SectionEntries entries;
    std::u16string line;
  };
  // Optional parts appear only when they say something: "negate" and "repeat=TRUE" are left out
  // when false, and a precondition without a name reads なし. Timeouts print as milliseconds or
  // "infinite", paths keep the root as written, so HKLM stays short, and lists give only their
  // number of commands.
  const Case cases[] = {
      {{},
       u"設定 checkType=current timeout=infinite polling=50 precond=なし "
       u"trigger=HKEY_CURRENT_USER\\Software\\Tolvaren\\Ready exists exec=0件 onTimeout=0件 "
       u"onUnmatch=0件"},
      {{{u"CHECKTYPE", u"Both"},
        {u"timeout", u"60000"},
        {u"polling", u"250"},
        {u"precondKeyName", u"HKLM\\Comm\\Up"},
        {u"precondKeyState", u"not_exists"},
        {u"precondNegate", u"TRUE"},
        {u"triggerKeyType", u"MULTI_STRING"},
        {u"triggerKeyValue", u";:a;b"},
        {u"exec", u"a.exe"},
        {u"exec", u"sync b.exe"},
        {u"onTimeout", u"nothing"}},
       u"設定 checkType=both timeout=60000 polling=250 precond=HKLM\\Comm\\Up not_exists negate "
       u"trigger=HKEY_CURRENT_USER\\Software\\Tolvaren\\Ready exists MULTI_STRING \";:a;b\" "
       u"exec=2件 onTimeout=1件 onUnmatch=0件"},
      {{{u"checkType", u"change"}, {u"timeout", u"-1"}},
       u"設定 checkType=change timeout=infinite polling=50 precond=なし "
       u"trigger=HKEY_CURRENT_USER\\Software\\Tolvaren\\Ready exists exec=0件 onTimeout=0件 "
       u"onUnmatch=0件"},
      {{{u"repeat", u"FALSE"}},
       u"設定 checkType=current timeout=infinite polling=50 precond=なし "
       u"trigger=HKEY_CURRENT_USER\\Software\\Tolvaren\\Ready exists exec=0件 onTimeout=0件 "
       u"onUnmatch=0件"},
      {{{u"checkType", u"both"}, {u"repeat", u"true"}, {u"exec", u"a.exe"}},
       u"設定 checkType=both timeout=infinite polling=50 repeat=TRUE precond=なし "
       u"trigger=HKEY_CURRENT_USER\\Software\\Tolvaren\\Ready exists exec=1件 onTimeout=0件 "
       u"onUnmatch=0件"},
  };
  for (const Case& c : cases) {
    // ASSERT rather than EXPECT, since the description of a refused section would prove nothing.
    // It ends the whole test, so the rows after a failing one do not run.
    ASSERT_TRUE(Apply(WithTrigger(c.entries)));
    EXPECT_EQ(DescribeSettings(settings), c.line);
  }
}

// What the entries came to, by line: every refusal with its reason in file
// order (also those found once every entry is in), then what is missing;
// warnings only for a valid section.
TEST_F(WatchSettingsTest, NotesGiveEachEntryItsLineAndReason) {
  using Lines = std::vector<std::u16string>;
  // Takes the entries by value because the table is const and the numbers go into the copy.
  const auto numbered = [](SectionEntries entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      entries[i].line = static_cast<std::int32_t>(2 * i + 3);
    }
    return entries;
  };
  struct Case {
    const char* name;
    SectionEntries entries;  // on the lines 3, 5, 7, ...
    Lines problems;
    Lines warnings;
    // Unlike the boxes, which stop at the first missing entry, the notes list all of them in the
    // order they are checked.
    std::vector<std::u16string_view> missing;
  } cases[] = {
      {"valid, nothing to say", kTrigger, {}, {}, {}},
      {"three problems, in file order",
       {{u"triggerKeyValue", u"1O"},
        {u"checkType", u"changed"},
        {u"triggerKeyType", u"DWORD"},
        {u"timeout", u"5x"},
        {u"triggerKeyName", u"HKCU\\x"},
        {u"triggerKeyState", u"exists"}},
       {u"行3: triggerKeyValue=1O: DWORDの値ではない", u"行5: checkType=changed: 不明な語",
        u"行9: timeout=5x: 単位付きの数ではない"},
       {},
       {}},
      {"a refused state, then the missing one",
       {{u"triggerKeyName", u"HKCU\\x"}, {u"triggerKeyState", u"exist"}},
       {u"行5: triggerKeyState=exist: 不明な語"},
       {},
       {u"triggerKeyStateが未指定です"}},
      {"everything missing is listed",
       {{u"precondKeyName", u"HKCU\\x"}},
       {},
       {},
       {u"precondKeyNameが指定されていてprecondKeyStateが未指定です", u"triggerKeyNameが未指定です",
        u"triggerKeyStateが未指定です"}},
      {"a path that names no value, and a value without a type",
       {{u"triggerKeyName", u"HKCU"}, {u"triggerKeyState", u"exists"}, {u"triggerKeyValue", u"1"}},
       {u"行3: triggerKeyName=HKCU: レジストリの値のパスではない",
        u"行7: triggerKeyValue=1: 型の指定がない値"},
       {},
       {}},
      {"a refused type leaves its value unreported",
       {{u"triggerKeyName", u"HKCU\\x"},
        {u"triggerKeyState", u"exists"},
        {u"triggerKeyType", u"REG_WORD"},
        {u"triggerKeyValue", u"1"}},
       {u"行7: triggerKeyType=REG_WORD: 不明な型"},
       {},
       {}},
      {"warnings of a valid section",
       {{u"note", u"x"},
        {u"triggerKeyName", u"HKCU\\x"},
        {u"Polling ", u"100"},
        {u"triggerKeyState", u"not_exists"},
        {u"triggerKeyValue", u"three"},
        {u"polling", u"200"},
        {u"precondKeyType", u"DWORD"},
        {u"exec", u"a"},
        {u"exec", u"b"}},
       {},
       {u"警告 行3: note=x: 不明なキー (無視)", u"警告 行7: Polling =100: 後の行で上書き (無視)",
        u"警告 行11: triggerKeyValue=three: not_existsでは使わない (無視)",
        u"警告 行15: precondKeyType=DWORD: precondKeyNameがないため使わない (無視)"},
       {}},
      {"compares and masks that do not fit their type, or have no value",
       {{u"triggerKeyName", u"HKCU\\x"},
        {u"triggerKeyState", u"exists"},
        {u"triggerKeyType", u"DWORD"},
        {u"triggerKeyCompare", u"contains"},
        {u"triggerKeyMask", u"0x1G"},
        {u"triggerKeyValue", u"20"},
        {u"precondKeyName", u"HKCU\\y"},
        {u"precondKeyState", u"exists"},
        {u"precondKeyCompare", u"LESS"},
        {u"precondKeyMask", u"4"},
        {u"precondKeyCompare", u"below"}},
       {u"行9: triggerKeyCompare=contains: この型では使えない比較",
        u"行11: triggerKeyMask=0x1G: DWORDの値ではない",
        u"行21: precondKeyMask=4: 型と値の指定がない比較またはマスク",
        u"行23: precondKeyCompare=below: 不明な語"},
       {},
       {}},
      {"a mask on a text, and a list's contains with two strings",
       {{u"triggerKeyName", u"HKCU\\x"},
        {u"triggerKeyState", u"exists"},
        {u"triggerKeyType", u"STRING"},
        {u"triggerKeyMask", u"1"},
        {u"triggerKeyValue", u"a"},
        {u"precondKeyName", u"HKCU\\y"},
        {u"precondKeyState", u"exists"},
        {u"precondKeyType", u"MULTI_STRING"},
        {u"precondKeyCompare", u"contains"},
        {u"precondKeyValue", u";:a;b"},
        {u"triggerKeyCompare", u"ends_with"}},
       {u"行9: triggerKeyMask=1: DWORDとQWORDのほかでは使えないマスク",
        u"行21: precondKeyValue=;:a;b: containsの値が1つの文字列ではない"},
       {},
       {}},
      {"compares and masks passed over with not_exists or without a precondition",
       {{u"triggerKeyName", u"HKCU\\x"},
        {u"triggerKeyState", u"not_exists"},
        {u"triggerKeyCompare", u"less"},
        {u"triggerKeyMask", u"0x4"},
        {u"precondKeyCompare", u"greater"},
        {u"precondKeyMask", u"1"}},
       {},
       {u"警告 行7: triggerKeyCompare=less: not_existsでは使わない (無視)",
        u"警告 行9: triggerKeyMask=0x4: not_existsでは使わない (無視)",
        u"警告 行11: precondKeyCompare=greater: precondKeyNameがないため使わない (無視)",
        u"警告 行13: precondKeyMask=1: precondKeyNameがないため使わない (無視)"},
       {}},
      {"no warnings for an invalid section",
       {{u"note", u"x"}, {u"triggerKeyName", u"HKCU\\x"}},
       {},
       {},
       {u"triggerKeyStateが未指定です"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings = WatchSettings{};
    // New for each row, so that notes of an earlier row cannot mix with those of this one.
    SectionNotes notes;
    // A section is valid exactly when nothing was refused and nothing is missing. Warnings have no
    // part in the verdict.
    EXPECT_EQ(ApplySectionEntries(&settings, numbered(c.entries), reporter, &notes),
              c.problems.empty() && c.missing.empty());
    Lines problems;
    // Comparing the finished lines checks the number, the entry as written and the reason at once,
    // together with the format of ProblemLine.
    for (const EntryNote& note : notes.problems) problems.push_back(ProblemLine(note));
    Lines warnings;
    for (const EntryNote& note : notes.warnings) warnings.push_back(WarningLine(note));
    EXPECT_EQ(problems, c.problems);
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(notes.missing, c.missing);
  }
}

}  // namespace
}  // namespace tolvaren
