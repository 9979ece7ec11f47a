#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/platform_win32.h"
#include "platform/win32.h"
#include "resources/resource_ids.h"
#include "tests/win32_harness.h"

namespace tolvaren {
namespace {

#pragma pack(push, 2)
struct IconGroupHeader {
  WORD reserved;
  WORD type;
  WORD count;
};
struct IconGroupEntry {
  BYTE width;
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = ::LoadLibraryExW(win32::Wide(harness::ProgramPath()), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    if (module_ != nullptr) ::FreeLibrary(module_);
  }
  // The bytes of one resource, or empty when it is missing.
  std::string Load(LPCWSTR name, LPCWSTR type) {
    HRSRC found = ::FindResourceW(module_, name, type);
    if (found == nullptr) return std::string();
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
    EXPECT_EQ(bitmap.biWidth, entry.width);
    EXPECT_EQ(bitmap.biBitCount, 24);
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 32, 48}));
}

TEST_F(ProgramResources, NotifyIconLoadsAtTheSmallIconSize) {
  Win32Platform platform;
  const IconHandle icon =
      platform.LoadImageW(win32::FromNative<InstanceHandle>(module_), IDI_TOLVAREN);
  ASSERT_NE(icon, IconHandle{});
  ICONINFO info{};
  ASSERT_TRUE(::GetIconInfo(win32::ToNative<HICON>(icon), &info));
  BITMAP bitmap{};
  ::GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
  EXPECT_EQ(bitmap.bmWidth, ::GetSystemMetrics(SM_CXSMICON));
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  ::DestroyIcon(win32::ToNative<HICON>(icon));
}

TEST_F(ProgramResources, HighResolutionMarkerIsTheValueOne) {
  const std::string marker = Load(L"HI_RES_AWARE", L"CEUX");
  ASSERT_EQ(marker.size(), 2u);
  WORD value = 0;
  std::memcpy(&value, marker.data(), 2);
  EXPECT_EQ(value, 1);
}

}  // namespace
}  // namespace tolvaren
