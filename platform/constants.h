// Numbers of the window system, the shell and the registry that portable code
// uses. They are the same on the device and on desktop Windows; they are named
// with a k prefix so that they never meet the macros of the system headers.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace tolvaren::win {

// Window messages.
inline constexpr std::uint32_t kWmCreate = 0x0001;
inline constexpr std::uint32_t kWmDestroy = 0x0002;
inline constexpr std::uint32_t kWmActivate = 0x0006;
inline constexpr std::uint32_t kWmClose = 0x0010;
inline constexpr std::uint32_t kWmSettingChange = 0x001A;
inline constexpr std::uint32_t kWmCommand = 0x0111;
inline constexpr std::uint32_t kWmTimer = 0x0113;
inline constexpr std::uint32_t kWmLButtonUp = 0x0202;
inline constexpr std::uint32_t kWmApp = 0x8000;
inline constexpr std::uint32_t kWaInactive = 0;
// ChangeWindowMessageFilterEx: let the message through.
inline constexpr std::uint32_t kMsgfltAllow = 1;

// Window styles, positions and show commands.
inline constexpr std::uint32_t kWsPopup = 0x80000000u;
inline constexpr std::int32_t kCwUseDefault = static_cast<std::int32_t>(0x80000000u);
inline constexpr std::int32_t kSwShowNormal = 1;
inline constexpr std::int32_t kSwShowMaximized = 3;
inline constexpr std::int32_t kSwShowNoActivate = 4;
inline constexpr std::int32_t kSwShowMinNoActive = 7;
inline constexpr WindowHandle kHwndBottom{1};
inline constexpr std::uint32_t kSwpNoMove = 0x0002;
inline constexpr std::uint32_t kSwpNoActivate = 0x0010;
inline constexpr std::uint32_t kSwpShowWindow = 0x0040;
inline constexpr std::uint32_t kSwpHideWindow = 0x0080;

// Message boxes.
inline constexpr std::uint32_t kMbOk = 0x00000000;
inline constexpr std::uint32_t kMbOkCancel = 0x00000001;
inline constexpr std::uint32_t kMbTypeMask = 0x0000000F;  // the buttons
inline constexpr std::uint32_t kMbIconError = 0x00000010;
inline constexpr std::uint32_t kMbIconQuestion = 0x00000020;
inline constexpr std::uint32_t kMbSetForeground = 0x00010000;
inline constexpr std::uint32_t kMbTopmost = 0x00040000;
inline constexpr std::int32_t kIdOk = 1;
inline constexpr std::int32_t kIdCancel = 2;

// Notify icon.
inline constexpr std::uint32_t kNimAdd = 0;
inline constexpr std::uint32_t kNimDelete = 2;
inline constexpr std::uint32_t kNifMessage = 1;
inline constexpr std::uint32_t kNifIcon = 2;
inline constexpr std::uint32_t kNifTip = 4;

// Shell execution.
inline constexpr std::uint32_t kSeeMaskNoCloseProcess = 0x00000040;
inline constexpr std::uint32_t kSeeMaskNoAsync = 0x00000100;

// Waiting and timers.
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr std::uint32_t kWaitObject0 = 0;
inline constexpr std::uint32_t kWaitTimeout = 258;
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;
inline constexpr std::uint32_t kTimeOneShot = 0;
inline constexpr std::uint32_t kWaitAbandoned = 0x80;

// Sending with a time limit.
inline constexpr std::uint32_t kSmtoAbortIfHung = 0x0002;

// Clipboard.
inline constexpr std::uint32_t kCfUnicodeText = 13;

// Files.
inline constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
// Longest path the system takes, terminator included.
inline constexpr std::size_t kMaxPath = 260;

// Registry value types and results.
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;
inline constexpr long kErrorSuccess = 0;
inline constexpr long kErrorFileNotFound = 2;
inline constexpr long kErrorAccessDenied = 5;
inline constexpr long kErrorSharingViolation = 32;  // another handle's sharing forbids the open
inline constexpr long kErrorMoreData = 234;
inline constexpr long kErrorKeyDeleted = 1018;
// What a change notification watches for, in the key itself.
inline constexpr std::uint32_t kRegNotifyChangeName = 0x1;     // subkeys added or deleted
inline constexpr std::uint32_t kRegNotifyChangeLastSet = 0x4;  // values set or deleted

}  // namespace tolvaren::win
