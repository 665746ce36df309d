#include "platform/icon_files.h"

#include <string_view>

#include "platform/errors.h"
#include "platform/icon_theme.h"
#include "platform/icons.h"
#include "platform/path.h"
#include "platform/text.h"

namespace {

// The theme's name of shell32.dll's icon at `index`; empty where it has none.
std::string_view Shell32Icon(int index) {
  switch (index) {
    case 0:
      return "application-x-generic";
    case 3:
    case 4:
      return "folder";
    default:
      return {};
  }
}

}  // namespace

HRESULT SHDefExtractIconW(LPCWSTR pszIconFile, int iIndex, UINT, HICON* phiconLarge,
                          HICON* phiconSmall, UINT nIconSize) {
  if (phiconLarge != nullptr) *phiconLarge = nullptr;
  if (phiconSmall != nullptr) *phiconSmall = nullptr;
  if (pszIconFile == nullptr) return E_INVALIDARG;
  if (platform::ToUpperString(PathFindFileNameW(pszIconFile)) != u"SHELL32.DLL") return E_FAIL;
  const std::string_view name = Shell32Icon(iIndex);
  if (name.empty()) return S_FALSE;
  const UINT large_size = nIconSize & 0xFFFF, small_size = nIconSize >> 16;
  HICON large = nullptr, small = nullptr;
  if (phiconLarge != nullptr && (large = platform::LoadThemeIcon(name, large_size)) == nullptr)
    return E_FAIL;
  if (phiconSmall != nullptr && (small = platform::LoadThemeIcon(name, small_size)) == nullptr) {
    if (large != nullptr) DestroyIcon(large);
    return E_FAIL;
  }
  if (phiconLarge != nullptr) *phiconLarge = large;
  if (phiconSmall != nullptr) *phiconSmall = small;
  return S_OK;
}
