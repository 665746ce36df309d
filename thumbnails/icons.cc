// The items' icons: where the shell finds one, and the shell's own icons of an item's file type
// for an item that draws its own.
#include "platform/file_attributes.h"
#include "platform/file_types.h"
#include "platform/image_list.h"
#include "platform/path.h"
#include "thumbnails/item_record.h"
#include "thumbnails/thumbnails.h"

namespace RuvuvOdorazazavOD::Thumbnails {
namespace {

constexpr UINT kShellIcon = SHGFI_USEFILEATTRIBUTES | SHGFI_SHELLICONSIZE;

// The extension of the item's name when it starts with "."; null otherwise.
LPCWSTR DottedExtension(const ITEMDATA& data) {
  LPCWSTR extension = PathFindExtensionW(data.Name.c_str());
  return extension != nullptr && extension[0] == u'.' ? extension : nullptr;
}

// The shell's icon of `extension` at `size` pixels: its own small or large icon up to 32, else
// the system image list's of the size above. E_FAIL when the shell knows no icon for it.
HRESULT ExtensionIcon(LPCWSTR extension, UINT size, HICON* icon) {
  *icon = nullptr;
  SHFILEINFOW info{};
  if (size <= 32) {
    const UINT flags = SHGFI_ICON | kShellIcon | (size <= 16 ? SHGFI_SMALLICON : SHGFI_LARGEICON);
    if (SHGetFileInfoW(extension, FILE_ATTRIBUTE_NORMAL, &info, sizeof info, flags) == 0)
      return E_FAIL;
    *icon = info.hIcon;
    return S_OK;
  }
  if (SHGetFileInfoW(extension, FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                     SHGFI_SYSICONINDEX | kShellIcon) == 0) {
    return E_FAIL;
  }
  ComPtr<IImageList> list;
  const HRESULT hr = SHGetImageList(size < 256 ? SHIL_EXTRALARGE : SHIL_JUMBO,
                                    IID_PPV_ARGS(list.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return hr;
  return list->GetIcon(info.iIcon, ILD_IMAGE, icon);
}

}  // namespace

void GetIconFileAndIndex(CNSEItem& item, CGetIconFileAndIndexEventArgs& args) {
  args.Kind = CGetIconFileAndIndexEventArgs::kNoLocation;
  const ITEMDATA* data = ItemDataOf(item);
  if (data == nullptr) return;
  if (!data->IconPath.empty()) {
    args.Kind = CGetIconFileAndIndexEventArgs::kFileAndIndex;
    args.IconFile = data->IconPath;
    args.IconIndex = data->IconIndex;
    return;
  }
  if (data->Attributes & SFGAO_FOLDER) {
    args.Kind = CGetIconFileAndIndexEventArgs::kFileAndIndex;
    args.IconFile = u"shell32.dll";
    args.IconIndex = 4;
    return;
  }
  const LPCWSTR extension = DottedExtension(*data);
  if (extension == nullptr) return;
  SHFILEINFOW info{};
  info.iIcon = -1;  // a failed call leaves no index
  SHGetFileInfoW(extension, FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                 SHGFI_SYSICONINDEX | kShellIcon | SHGFI_SMALLICON);
  args.IconIndex = info.iIcon;
  args.Kind = info.iIcon >= 0 ? CGetIconFileAndIndexEventArgs::kSystemImageList
                              : CGetIconFileAndIndexEventArgs::kOwnIcons;
}

void GetIcons(CNSEItem& item, CGetIconsEventArgs& args) {
  const ITEMDATA* data = ItemDataOf(item);
  const LPCWSTR extension = data != nullptr ? DottedExtension(*data) : nullptr;
  if (extension == nullptr) return;
  HICON large = nullptr;
  if (FAILED(ExtensionIcon(extension, args.LargeIconSize, &large))) return;
  args.LargeIcon = large;
  HICON small = nullptr;
  if (SUCCEEDED(ExtensionIcon(extension, args.SmallIconSize, &small))) args.SmallIcon = small;
}

}  // namespace RuvuvOdorazazavOD::Thumbnails
