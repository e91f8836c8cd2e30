// The compiled resources, read back from this test program, which links them
// as the application does.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "resource_ids.h"

namespace {

// The raw bytes of one resource of this program; empty when it is missing.
std::string ResourceBytes(LPCSTR name, LPCSTR type) {
  HRSRC found = FindResourceA(nullptr, name, type);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return {};
  return std::string(static_cast<const char*>(bytes), SizeofResource(nullptr, found));
}

TEST(WindowsResourcesTest, AboutItemTextIsString101) {
  char text[64] = {};
  const int length = LoadStringA(GetModuleHandleA(nullptr), IDS_WZK_ABOUTBOX, text, sizeof text);
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), "&About.");
}

#pragma pack(push, 2)
struct IconGroupHeader {  // GRPICONDIR without its entries
  WORD reserved, type, count;
};
struct IconGroupEntry {  // GRPICONDIRENTRY
  BYTE width, height, colourCount, reserved;
  WORD planes, bitCount;
  DWORD bytesInResource;
  WORD id;
};
#pragma pack(pop)

TEST(WindowsResourcesTest, IconIsOneImageOf48By48In256Colours) {
  const std::string group = ResourceBytes(MAKEINTRESOURCEA(IDI_WZK_APP), RT_GROUP_ICON);
  ASSERT_EQ(group.size(), sizeof(IconGroupHeader) + sizeof(IconGroupEntry));
  IconGroupHeader header{};
  IconGroupEntry entry{};
  group.copy(reinterpret_cast<char*>(&header), sizeof header);
  group.copy(reinterpret_cast<char*>(&entry), sizeof entry, sizeof header);
  EXPECT_EQ(header.type, 1);
  EXPECT_EQ(header.count, 1);
  EXPECT_EQ(entry.width, 48);
  EXPECT_EQ(entry.height, 48);
  EXPECT_EQ(entry.bitCount, 8);

  HICON icon = static_cast<HICON>(
      LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_WZK_APP), IMAGE_ICON, 48, 48, 0));
  ASSERT_NE(icon, nullptr) << GetLastError();
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP colours{};
  ASSERT_NE(GetObjectA(info.hbmColor, sizeof colours, &colours), 0);
  EXPECT_EQ(colours.bmWidth, 48);
  EXPECT_EQ(colours.bmHeight, 48);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);
}

// The fixed and the text versions, and the manifest's identity, are the
// project's version, whatever it is now.
TEST(WindowsResourcesTest, FileProductAndManifestVersionsAreTheProjectVersion) {
  char path[MAX_PATH] = {};
  ASSERT_NE(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  ASSERT_NE(size, 0u) << GetLastError();
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, block.data()));
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const DWORD high = MAKELONG(WZK_PROJECT_VERSION_MINOR, WZK_PROJECT_VERSION_MAJOR);  // major in the high word
  const DWORD low = MAKELONG(WZK_PROJECT_VERSION_TWEAK, WZK_PROJECT_VERSION_PATCH);
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);

  for (const char* name : {"FileVersion", "ProductVersion"}) {
    char* text = nullptr;
    UINT chars = 0;
    const std::string key = std::string("\\StringFileInfo\\040904b0\\") + name;
    ASSERT_TRUE(VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&text), &chars)) << name;
    EXPECT_STREQ(text, WZK_PROJECT_VERSION) << name;
  }

  const std::string manifest = ResourceBytes(MAKEINTRESOURCEA(1), RT_MANIFEST);
  EXPECT_NE(manifest.find("name=\"wzk6804.update\" version=\"" WZK_PROJECT_VERSION "\""), std::string::npos)
      << manifest.substr(0, 300);
}

// Themed controls (common controls 6), per-monitor DPI awareness (v2) with
// the older systems' dpiAware kept, and no elevation.
TEST(WindowsResourcesTest, ManifestAsksForThemedControlsPerMonitorDpiAndNoElevation) {
  const std::string manifest = ResourceBytes(MAKEINTRESOURCEA(1), RT_MANIFEST);
  ASSERT_FALSE(manifest.empty());
  for (const char* wanted : {"level=\"asInvoker\"", "uiAccess=\"false\"", "<dpiAware>true</dpiAware>",
                             ">PerMonitorV2</dpiAwareness>", "name=\"Microsoft.Windows.Common-Controls\"",
                             "version=\"6.0.0.0\"", "publicKeyToken=\"6595b64144ccf1df\""}) {
    EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted;
  }
}

// What the loader made of the manifest this test program carries, as the
// executables do: its activation context sends comctl32.dll to the side-by-side
// version 6, and holds both DPI settings in their own namespaces.
TEST(WindowsResourcesTest, LoaderTakesCommonControls6AndBothDpiSettingsFromTheManifest) {
  ACTCTX_SECTION_KEYED_DATA redirection{};
  redirection.cbSize = sizeof redirection;
  EXPECT_TRUE(FindActCtxSectionStringA(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, "comctl32.dll",
                                       &redirection))
      << "comctl32.dll is not redirected: " << GetLastError();

  const struct {
    const wchar_t* space;
    const wchar_t* name;
    const wchar_t* value;
  } SETTINGS[] = {
      {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness", L"PerMonitorV2"},
      {L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware", L"true"},
  };
  for (const auto& setting : SETTINGS) {
    wchar_t value[64] = {};
    SIZE_T written = 0;
    EXPECT_TRUE(QueryActCtxSettingsW(0, nullptr, setting.space, setting.name, value, 64, &written))
        << "no setting " << setting.name << ": " << GetLastError();
    EXPECT_EQ(std::wstring(value), setting.value);
  }
}

}  // namespace
