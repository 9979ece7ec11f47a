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
inline constexpr std::u16string_view kCheckPrecondition = u"precond: %s";
inline constexpr std::u16string_view kCheckNoPrecondition = u"precond: なし";
inline constexpr std::u16string_view kCheckTrigger = u"trigger: %s";
inline constexpr std::u16string_view kCheckRunning = u"起動中のインスタンス: あり";
inline constexpr std::u16string_view kCheckNotRunning = u"起動中のインスタンス: なし";
inline constexpr std::u16string_view kCheckVerdict = u"判定: %s";
inline constexpr std::u16string_view kCheckWait = u"待機";
inline constexpr std::u16string_view kCheckLists = u"exec: %s件 onTimeout: %s件 onUnmatch: %s件";
inline constexpr std::u16string_view kListCount = u"起動中のインスタンス: %s";
inline constexpr std::u16string_view kListNone = u"起動中のインスタンスはありません";

// The log's own lines, besides the text of every box.
inline constexpr std::u16string_view kLogStart = u"開始 %s 版%s コマンドライン: %s";
inline constexpr std::u16string_view kLogExitCode = u"終了コード %s";

// Replaces the placeholders "%s", "%d" and "%08x" of `format`, in order, by
// the given texts (numbers are formatted by the caller). Extra placeholders
// stay as they are; the texts are inserted whole, whatever their length.
std::u16string FillPlaceholders(std::u16string_view format,
                                std::initializer_list<std::u16string_view> values);

// Decimal, as "%d" formats a 32-bit signed number.
std::u16string FormatDecimal(std::int32_t value);
// Eight hexadecimal digits in small letters, as "%08x" formats it.
std::u16string FormatHex8(std::uint32_t value);

}  // namespace tolvaren::messages
