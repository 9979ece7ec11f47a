/*
 * Checks what the built program file carries in its resources: the icon, the high-resolution
 * marker and the version block. The fixture maps the file as data for each of its tests, Load
 * copies a resource's bytes out, and the tests decode those copies; the icon is also loaded
 * through Win32Platform. The version test reads the file by its path and needs no fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/platform_win32.h"
#include "platform/win32.h"
#include "resources/resource_ids.h"
#include "tests/win32_harness.h"
#include "version.h"

namespace tolvaren {
namespace {

#pragma pack(push, 2)
struct IconGroupHeader {
  WORD reserved;
  WORD type;
  WORD count;
};
// The 2-byte packing matches the resource's layout: an entry takes 14 bytes, where default
// alignment would pad it to 16 and misplace the entries after the first.
struct IconGroupEntry {
  BYTE width;
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytes;
  // Names the RT_ICON resource that holds the image; the group itself has no pixels.
  WORD id;
};
#pragma pack(pop)

class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mapped as data, the program does not run and its imports are not loaded, but the resource
    // functions accept the handle.
    module_ = ::LoadLibraryExW(native::Wide(harness::ProgramPath()), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when SetUp's assertion failed, hence the null check.
    if (module_ != nullptr) ::FreeLibrary(module_);
  }
  // The bytes of one resource, or empty when it is missing.
  std::string Load(LPCWSTR name, LPCWSTR type) {
    HRSRC found = ::FindResourceW(module_, name, type);
    if (found == nullptr) return std::string();
    // The pointer belongs to the module, so the bytes are returned as a copy.
    const void* data = ::LockResource(::LoadResource(module_, found));
    return std::string(static_cast<const char*>(data), ::SizeofResource(module_, found));
  }

  HMODULE module_ = nullptr;
};

TEST_F(ProgramResources, IconGroupHoldsThreeSizesAtTwentyFourBits) {
  const std::string group = Load(MAKEINTRESOURCEW(IDI_TOLVAREN), RT_GROUP_ICON);
  ASSERT_GE(group.size(), sizeof(IconGroupHeader));
  IconGroupHeader header;
  std::memcpy(&header, group.data(), sizeof(header));
  EXPECT_EQ(header.type, 1);
  ASSERT_EQ(header.count, 3);
  // 6 + 3 * 14 = 48 bytes, which keeps the loop's reads inside the group: the last entry starts at
  // 34.
  ASSERT_EQ(group.size(), sizeof(header) + 3 * sizeof(IconGroupEntry));
  std::set<int> sizes;
  for (int i = 0; i < header.count; ++i) {
    IconGroupEntry entry;
    std::memcpy(&entry, group.data() + sizeof(header) + i * sizeof(entry), sizeof(entry));
    sizes.insert(entry.width);
    EXPECT_EQ(entry.width, entry.height);
    EXPECT_EQ(entry.bitCount, 24);
    // The image itself is there, a bitmap of that size and depth.
    const std::string image = Load(MAKEINTRESOURCEW(entry.id), RT_ICON);
    ASSERT_EQ(image.size(), entry.bytes);
    BITMAPINFOHEADER bitmap;
    ASSERT_GE(image.size(), sizeof(bitmap));
    std::memcpy(&bitmap, image.data(), sizeof(bitmap));
    // The height is not compared: an icon's biHeight counts colour and mask rows together, 32 for
    // a 16-pixel icon.
    EXPECT_EQ(bitmap.biWidth, entry.width);
    EXPECT_EQ(bitmap.biBitCount, 24);
  }
  // A size that came twice would leave fewer than three in the set.
  EXPECT_EQ(sizes, (std::set<int>{16, 32, 48}));
}

TEST_F(ProgramResources, NotifyIconLoadsAtTheSmallIconSize) {
  Win32Platform platform;
  const IconHandle icon =
      platform.LoadImageW(native::FromNative<InstanceHandle>(module_), IDI_TOLVAREN);
  ASSERT_NE(icon, IconHandle{});
  ICONINFO info{};
  // GetIconInfo makes new bitmaps that the caller owns, so both are deleted below along with the
  // icon.
  ASSERT_TRUE(::GetIconInfo(native::ToNative<HICON>(icon), &info));
  BITMAP bitmap{};
  ::GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
  // The small icon size depends on the system's settings, so it is asked for and not written as
  // 16.
  EXPECT_EQ(bitmap.bmWidth, ::GetSystemMetrics(SM_CXSMICON));
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  ::DestroyIcon(native::ToNative<HICON>(icon));
}

TEST_F(ProgramResources, HighResolutionMarkerIsTheValueOne) {
  const std::string marker = Load(L"HI_RES_AWARE", L"CEUX");
  // A missing resource gives 0 bytes and stops the test before the copy.
  ASSERT_EQ(marker.size(), 2u);
  WORD value = 0;
  std::memcpy(&value, marker.data(), 2);
  EXPECT_EQ(value, 1);
}

// What the file's properties show, read the way Windows' shell reads it.
TEST(ProgramVersionInfo, NamesTheProductAndItsVersion) {
  const std::wstring path = native::Wide(harness::ProgramPath());
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  // VerQueryValueW hands out pointers into this block, so it must outlive fixed and translation.
  std::string block(size, '\0');
  ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // MAKELONG takes the low word first: a version 1.2.3 gives high 0x00010002 and low 0x00030000.
  const DWORD high = MAKELONG(TOLVAREN_VERSION_MINOR, TOLVAREN_VERSION_MAJOR);
  const DWORD low = MAKELONG(0, TOLVAREN_VERSION_PATCH);
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  // The strings of the block that the translation table names.
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_GE(length, 4u);
  const auto* translation = static_cast<const WORD*>(value);
  std::wstring prefix = L"\\StringFileInfo\\";
  // Each word becomes four hex digits, highest first: 0x0409 and 0x04B0 would give 040904b0, the
  // string table's name.
  for (const WORD word : {translation[0], translation[1]}) {
    for (int shift = 12; shift >= 0; shift -= 4)
      prefix += L"0123456789abcdef"[(word >> shift) & 15];
  }
  prefix += L"\\";
  const auto text = [&](const wchar_t* name) -> std::u16string {
    void* found = nullptr;
    UINT chars = 0;
    const std::wstring query = prefix + name;
    // A missing string becomes a text that no check expects, so the failure shows it plainly.
    if (!::VerQueryValueW(block.data(), query.c_str(), &found, &chars) || chars == 0) {
      return u"(missing)";
    }
    return native::FromWide(static_cast<const wchar_t*>(found));
  };
  const std::u16string version = harness::Utf16(TOLVAREN_VERSION_TEXT);
  EXPECT_EQ(text(L"ProductName"), u"Tolvaren");
  EXPECT_EQ(text(L"ProductVersion"), version);
  EXPECT_EQ(text(L"FileVersion"), version);
  EXPECT_EQ(text(L"FileDescription"), u"Tolvaren: watches registry values and launches commands");
  EXPECT_EQ(text(L"OriginalFilename"), u"tolvaren.exe");
  EXPECT_EQ(text(L"LegalCopyright"), u"Copyright (c) 2026 The Tolvaren developers");
}

}  // namespace
}  // namespace tolvaren
