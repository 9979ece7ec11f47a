// Every text the program shows in a message box. "%s" and "%d" are filled by
// FillPlaceholders; texts that end in "\n" are followed by a path, a section
// or a command in the box.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tolvaren::messages {

// Reported (shown only with "-debug=TRUE").
inline constexpr std::u16string_view kIniFile = u"INIファイル(%s)";
inline constexpr std::u16string_view kFileOpenFailed = u"ファイルオープン失敗:\n";
inline constexpr std::u16string_view kSectionNotFound = u"処理対象セクションが見つからない:\n";
inline constexpr std::u16string_view kBadKeyValue = u"キー値不正";
inline constexpr std::u16string_view kBadKeyName = u"キー名称不正";
// Why an entry is refused, as the log and "-execmode=CHECK" give it after
// the entry; any of them makes the section invalid.
inline constexpr std::u16string_view kReasonUnknownWord = u"不明な語";
inline constexpr std::u16string_view kReasonUnknownType = u"不明な型";
inline constexpr std::u16string_view kReasonNotValuePath = u"レジストリの値のパスではない";
inline constexpr std::u16string_view kReasonNoType = u"型の指定がない値";
inline constexpr std::u16string_view kReasonNotDword = u"DWORDの値ではない";
inline constexpr std::u16string_view kReasonNotQword = u"QWORDの値ではない";
inline constexpr std::u16string_view kReasonNotBinary = u"BINARYの値ではない";
inline constexpr std::u16string_view kReasonNotMultiString =
    u"MULTI_STRINGの値ではない (区切り文字とコロンがない)";
inline constexpr std::u16string_view kReasonTextTooLong = u"1023文字より長い";
inline constexpr std::u16string_view kReasonCompareNotForType = u"この型では使えない比較";
inline constexpr std::u16string_view kReasonMaskNotForType =
    u"DWORDとQWORDのほかでは使えないマスク";
inline constexpr std::u16string_view kReasonNoTypeOrValue = u"型と値の指定がない比較またはマスク";
inline constexpr std::u16string_view kReasonNotOneString = u"containsの値が1つの文字列ではない";
inline constexpr std::u16string_view kReasonNotDuration = u"単位付きの数ではない";
inline constexpr std::u16string_view kReasonOutOfRange = u"1～2147483647ミリ秒の範囲外";
// Why an accepted entry is passed over (a warning: the section stays valid).
inline constexpr std::u16string_view kReasonUnknownKey = u"不明なキー (無視)";
inline constexpr std::u16string_view kReasonRepeated = u"後の行で上書き (無視)";
inline constexpr std::u16string_view kReasonWithNotExists = u"not_existsでは使わない (無視)";
inline constexpr std::u16string_view kReasonNoPrecondName =
    u"precondKeyNameがないため使わない (無視)";
inline constexpr std::u16string_view kPrecondStateMissing =
    u"precondKeyNameが指定されていてprecondKeyStateが未指定です";
inline constexpr std::u16string_view kTriggerNameMissing = u"triggerKeyNameが未指定です";
inline constexpr std::u16string_view kTriggerStateMissing = u"triggerKeyStateが未指定です";
inline constexpr std::u16string_view kCloseAll = u"起動中の全インスタンスを終了する";
inline constexpr std::u16string_view kClosePrefix = u"指定プレフィックスの全インスタンスを終了する";
inline constexpr std::u16string_view kCloseInfix = u"指定インフィックスの全インスタンスを終了する";
inline constexpr std::u16string_view kClosePostfix =
    u"指定ポストフィックスの全インスタンスを終了する";
inline constexpr std::u16string_view kReset = u"起動中インスタンスをリセットする";
inline constexpr std::u16string_view kAlreadyRunning = u"すでに起動しているため何もしない";
inline constexpr std::u16string_view kNotRunning = u"起動していないため何もしない";
inline constexpr std::u16string_view kLockNotTaken =
    u"セクションのロックを得られないため監視を開始しない";
inline constexpr std::u16string_view kCommandList = u"実行コマンド:";
inline constexpr std::u16string_view kCreateThreadFailed =
    u"CreateThread() failed: GetLastError()=%d(0x%08x)";

// Always shown.
inline constexpr std::u16string_view kBadParameter = u" パラメータ不正\n";
inline constexpr std::u16string_view kSectionUndefined = u"sectionが未定義";
inline constexpr std::u16string_view kIniLoadFailed =
    u"INIファイル読み込み失敗\nファイル(%s)\nセクション(%s)";
inline constexpr std::u16string_view kExitQuestion = u"%s\n終了しますか？";
inline constexpr std::u16string_view kExitQuestionCaption = u"%s 終了確認";

// Always shown as well: the dry run's lines ("-execmode=CHECK"), after the
// INI file's line, and the running watches ("-execmode=LIST").
inline constexpr std::u16string_view kCheckSettings = u"checkType=%s timeout=%s polling=%s";
// After the polling period in the settings lines, for a watch that repeats.
inline constexpr std::u16string_view kRepeatShown = u" repeat=TRUE";
inline constexpr std::u16string_view kCheckPrecondition = u"precond: %s";
inline constexpr std::u16string_view kCheckNoPrecondition = u"precond: なし";
inline constexpr std::u16string_view kCheckTrigger = u"trigger: %s";
inline constexpr std::u16string_view kCheckRunning = u"起動中のインスタンス: あり";
inline constexpr std::u16string_view kCheckNotRunning = u"起動中のインスタンス: なし";
inline constexpr std::u16string_view kCheckVerdict = u"判定: %s";
inline constexpr std::u16string_view kCheckWait = u"待機";
inline constexpr std::u16string_view kCheckLists = u"exec: %s件 onTimeout: %s件 onUnmatch: %s件";
// An entry refused (after the failure box's lines) or passed over (after the
// dry run's lines): its line number, the line as written, the reason.
inline constexpr std::u16string_view kCheckProblem = u"行%s: %s: %s";
inline constexpr std::u16string_view kCheckWarning = u"警告 行%s: %s: %s";
inline constexpr std::u16string_view kListCount = u"起動中のインスタンス: %s";
inline constexpr std::u16string_view kListNone = u"起動中のインスタンスはありません";

// The log's own lines, besides the text of every box.
inline constexpr std::u16string_view kLogStart = u"開始 %s 版%s コマンドライン: %s";
inline constexpr std::u16string_view kLogParamFileRead = u"パラメータファイル(%s) 読み込み";
inline constexpr std::u16string_view kLogParamFileNone = u"パラメータファイル(%s) なし";
inline constexpr std::u16string_view kLogOptions =
    u"オプション execmode=%s section=%s showtask=%s showicon=%s debug=%s notify=%s "
    u"paramfile=%s inifile=%s log=%s";
// Instance control: each message sent (its name, the window's title), then
// the mode, how many were sent, and whether the run goes on.
inline constexpr std::u16string_view kLogControlSent = u"送信 %s %s";
inline constexpr std::u16string_view kLogControlUnanswered = u"送信 %s %s 応答なし";
inline constexpr std::u16string_view kLogInstanceControl = u"インスタンス制御 %s: 送信%s件 %s";
inline constexpr std::u16string_view kLogGoesOn = u"続行";
inline constexpr std::u16string_view kLogRunEnds = u"終了";
// The section's lock, when this run could not take it: its name, then how
// long the run waited or the system's error code.
inline constexpr std::u16string_view kLogLockTimedOut =
    u"セクションのロック %s を%sミリ秒待っても得られない";
inline constexpr std::u16string_view kLogLockFailed =
    u"セクションのロック %s を作成できない: エラー %s";
// The INI load and the settings.
inline constexpr std::u16string_view kLogIniRead = u"INIファイル読み込み %s 文字コード %s";
inline constexpr std::u16string_view kLogSectionFound = u"セクション %s: %s項目";
inline constexpr std::u16string_view kLogSettings =
    u"設定 checkType=%s timeout=%s polling=%s precond=%s trigger=%s exec=%s件 onTimeout=%s件 "
    u"onUnmatch=%s件";
inline constexpr std::u16string_view kLogNone = u"なし";
// Condition tests, each with the value read and the verdict.
inline constexpr std::u16string_view kLogPrecondition = u"precond: %s";
inline constexpr std::u16string_view kLogTrigger = u"trigger: %s";
inline constexpr std::u16string_view kLogTriggerReread = u"trigger(待機開始): %s";
inline constexpr std::u16string_view kLogTriggerChanged = u"trigger(変化): %s";
inline constexpr std::u16string_view kLogTriggerLast = u"trigger(最後の読み取り): %s";
// The wait.
inline constexpr std::u16string_view kLogWaitStart = u"待機開始 polling=%s timeout=%s 通知=%s";
inline constexpr std::u16string_view kLogNotifyInUse = u"あり";
inline constexpr std::u16string_view kLogNotifyOff = u"なし (-notify=FALSE)";
inline constexpr std::u16string_view kLogNotifyUnavailable = u"なし (使えない)";
// A key of the trigger's path that exists but does not allow KEY_NOTIFY: the
// wait polls only, from the start or from then on.
inline constexpr std::u16string_view kLogNotifyRefused = u"なし (%s)";
inline constexpr std::u16string_view kLogNotifyStopped = u"通知停止 (%s): 以後ポーリングのみ";
inline constexpr std::u16string_view kLogNotifyRefusedKey =
    u"通知を受け付けないキー %s: エラー %s (%s)";
inline constexpr std::u16string_view kLogReset = u"リセット受信 timeout=%s";
inline constexpr std::u16string_view kLogExitDeclined = u"終了確認: 続行";
inline constexpr std::u16string_view kLogWaitEnd = u"待機終了: %s";
inline constexpr std::u16string_view kLogEndTrigger = u"トリガー成立";
inline constexpr std::u16string_view kLogEndTimeout = u"タイムアウト";
inline constexpr std::u16string_view kLogEndTimerMessage = u"タイムアウト (WM_TIMER)";
inline constexpr std::u16string_view kLogEndExitQuestion = u"停止 (通知アイコンの終了確認)";
inline constexpr std::u16string_view kLogEndSentClose =
    u"停止 (別のプロセスから送られた WM_CLOSE: 別の実行の CLOSE、TOGGLE など)";
inline constexpr std::u16string_view kLogEndOtherClose = u"停止 (ほかからの WM_CLOSE)";
inline constexpr std::u16string_view kLogEndCloseCommand = u"停止 (WM_COMMAND 40000)";
inline constexpr std::u16string_view kLogEndWindowFailed = u"停止 (監視ウィンドウを作成できない)";
inline constexpr std::u16string_view kLogEndStopped = u"停止";
inline constexpr std::u16string_view kLogEndDuplicate =
    u"停止 (同じセクションの先に起動した監視に譲った)";
// Another watch of this section, seen once this watch's window exists (or
// when it asks this one to look again): its process id.
inline constexpr std::u16string_view kLogDuplicateYields =
    u"同じセクションの監視がプロセス %s にもある: こちらが後に起動したため終了する";
inline constexpr std::u16string_view kLogDuplicateAsked =
    u"同じセクションの監視がプロセス %s にもある: あちらが後に起動したため確認を求めた";
inline constexpr std::u16string_view kLogDuplicateUnknown =
    u"同じセクションの監視がプロセス %s にもある: どちらが先に起動したか分からないため続ける";
// The list that runs, and each of its commands as written.
// A watch that repeats: each fire, by its number, and each re-arm, with the
// reading that found the trigger no longer holding.
inline constexpr std::u16string_view kLogRepeatFire = u"発火 %s回目";
inline constexpr std::u16string_view kLogRepeatRearm = u"再監視: %s";
inline constexpr std::u16string_view kLogList = u"実行リスト %s %s件";
inline constexpr std::u16string_view kLogNoList = u"実行リストなし";
inline constexpr std::u16string_view kLogNothing = u"何もしない %s";
inline constexpr std::u16string_view kLogSleep = u"休止 %s: %sミリ秒";
// A command that uses the clipboard: what it became and what it did would
// tell of the clipboard's text.
inline constexpr std::u16string_view kLogClipboardCommand =
    u"クリップボードを使うコマンド %s: 内容と結果は記録しない";
inline constexpr std::u16string_view kLogLaunched = u"起動 %s: プロセス %s";
inline constexpr std::u16string_view kLogLaunchedNoProcess =
    u"起動 %s: プロセスなし (シェルが動いているプログラムに渡したか、ショートカットを起動した)";
inline constexpr std::u16string_view kLogLaunchFailed = u"起動失敗 %s: エラー %s (%s)";
inline constexpr std::u16string_view kLogLaunchRefused = u"起動失敗 %s: %s";
inline constexpr std::u16string_view kLogRefusedName =
    u"シェルに渡せない名前 (長すぎるか、環境変数を展開できない)";
inline constexpr std::u16string_view kLogRefusedLinks =
    u"ショートカットが壊れているか、リンクが多すぎる";
inline constexpr std::u16string_view kLogRefusedFolder = u"作業フォルダーの環境変数を展開できない";
inline constexpr std::u16string_view kLogLaunchNothing = u"起動なし %s: 起動するファイルがない";
inline constexpr std::u16string_view kLogSyncEnded = u"終了 %s: プロセス %s 終了コード %s";
inline constexpr std::u16string_view kLogUnknown = u"不明";
inline constexpr std::u16string_view kLogExitCode = u"終了コード %s";
// The last line of a log that is full and cannot be renamed to .old.
inline constexpr std::u16string_view kLogFull =
    u"ログファイルが満杯 (2MB): .old に切り替えられないため、これ以上書き込まない";

// Replaces the placeholders "%s", "%d" and "%08x" of `format`, in order, by
// the given texts (numbers are formatted by the caller). Extra placeholders
// stay as they are; the texts are inserted whole, whatever their length.
std::u16string FillPlaceholders(std::u16string_view format,
                                std::initializer_list<std::u16string_view> values);

// Decimal, as "%d" formats a 32-bit signed number.
std::u16string FormatDecimal(std::int32_t value);
// Decimal, as "%u" formats a 32-bit unsigned number.
std::u16string FormatUnsigned(std::uint32_t value);
// Eight hexadecimal digits in small letters, as "%08x" formats it.
std::u16string FormatHex8(std::uint32_t value);

}  // namespace tolvaren::messages
