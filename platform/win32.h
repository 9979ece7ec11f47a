// The one header that includes the system's headers, with the conversions
// between the portable types and Win32's.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

// clang-format off
#include <windows.h>
#include <mmsystem.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tolvaren::native {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 text is UTF-16");

inline const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}
inline std::u16string FromWide(const wchar_t* text, std::size_t length) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}
inline std::u16string FromWide(const wchar_t* text) {
  return text == nullptr ? std::u16string() : FromWide(text, wcslen(text));
}

// A text that Win32 would cut at an embedded NUL cannot name a file, key or
// value as it stands.
inline bool HasNul(const std::u16string& text) { return text.find(u'\0') != std::u16string::npos; }

template <typename Native, typename Portable>
Native ToNative(Portable handle) {
  return reinterpret_cast<Native>(static_cast<std::uintptr_t>(handle));
}
template <typename Portable, typename Native>
Portable FromNative(Native handle) {
  return static_cast<Portable>(reinterpret_cast<std::uintptr_t>(handle));
}

inline HWND ToHwnd(WindowHandle window) { return ToNative<HWND>(window); }
inline WindowHandle FromHwnd(HWND window) { return FromNative<WindowHandle>(window); }

// Owns one kernel handle and closes it once.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~ScopedHandle() { Reset(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  bool IsValid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  void Reset(HANDLE handle = nullptr) {
    if (IsValid()) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

// Releases one COM interface once.
template <typename Interface>
class ScopedComPtr {
 public:
  ScopedComPtr() = default;
  ~ScopedComPtr() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  ScopedComPtr(const ScopedComPtr&) = delete;
  ScopedComPtr& operator=(const ScopedComPtr&) = delete;

  Interface* operator->() const { return pointer_; }
  Interface* Get() const { return pointer_; }
  Interface** Receive() { return &pointer_; }
  void** ReceiveVoid() { return reinterpret_cast<void**>(&pointer_); }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace tolvaren::native
