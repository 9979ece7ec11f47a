// The dry run ("-execmode=CHECK"): the section's settings, its precondition
// and trigger tested once against the registry as it is now, whether a watch
// of the section runs now, and what a run started now would do, in one
// always-shown box. It runs no command and sends nothing to any window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/watch_settings.h"
#include "text/message_reporter.h"

namespace tolvaren {

// The box, captioned like the run's other boxes, holds these lines, LF
// between them:
//   INIファイル(<path>)
//   checkType=<current|change|both> timeout=<n|infinite> polling=<n>
//   precond: なし                  (or the precondition's test, DescribeTest)
//   trigger: <the trigger's test>
//   起動中のインスタンス: あり|なし
//   判定: exec|onUnmatch|待機
//   exec: <n>件 onTimeout: <n>件 onUnmatch: <n>件
//   警告 行<n>: <line>: <reason>   (one for each warning, in file order)
// A precondition that fails decides onUnmatch; the trigger is tested and
// shown all the same.
void ShowDryRun(const WatchSettings& settings, std::u16string_view iniPath,
                const std::u16string& windowTitle, const MessageReporter& reporter,
                const std::vector<EntryNote>& warnings = {});

}  // namespace tolvaren
