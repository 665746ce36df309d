#include "emulator/item_icons.h"

#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/com.h"
#include "platform/errors.h"
#include "platform/icon_files.h"
#include "platform/icons.h"
#include "platform/image_list.h"
#include "platform/item_images.h"
#include "platform/message_table.h"
#include "platform/text.h"

namespace emulator {
namespace {

ComPtr<IExtractIconW> IconExtractor(IShellFolder* folder, PCUITEMID_CHILD child, HWND owner) {
  ComPtr<IExtractIconW> extractor;
  folder->GetUIObjectOf(owner, 1, &child, IID_IExtractIconW, nullptr,
                        reinterpret_cast<void**>(extractor.ReleaseAndGetAddressOf()));
  return extractor;
}

// Where the extractor says the icon is: a file, "*" and a system image index, or a text that
// names no file.
ItemIcon LocationOf(IExtractIconW* extractor) {
  ItemIcon icon;
  if (extractor == nullptr) return icon;
  WCHAR file[MAX_PATH] = {};
  int index = 0;
  UINT flags = 0;
  if (extractor->GetIconLocation(GIL_FORSHELL, file, MAX_PATH, &index, &flags) != S_OK) return icon;
  icon.file = file;
  icon.index = index;
  if (!(flags & GIL_NOTFILENAME)) {
    icon.kind = ItemIcon::Kind::kFile;
  } else if (icon.file == u"*") {
    icon.kind = ItemIcon::Kind::kSystemImage;
    icon.file.clear();
  } else {
    icon.kind = ItemIcon::Kind::kOwn;
  }
  return icon;
}

// The system image list whose icons are `size` pixels, or the next larger.
int SystemListOfSize(UINT size) {
  return size <= 16   ? SHIL_SMALL
         : size <= 32 ? SHIL_LARGE
         : size <= 48 ? SHIL_EXTRALARGE
                      : SHIL_JUMBO;
}

// The icon at `location` as the shell makes it; null where it makes none.
HICON IconAt(IExtractIconW* extractor, const ItemIcon& location, UINT size) {
  HICON icon = nullptr;
  switch (location.kind) {
    case ItemIcon::Kind::kOwn:
      if (extractor->Extract(location.file.c_str(), static_cast<UINT>(location.index), &icon,
                             nullptr, size) != S_OK) {
        icon = nullptr;
      }
      break;
    case ItemIcon::Kind::kFile:
      SHDefExtractIconW(location.file.c_str(), location.index, 0, &icon, nullptr, size);
      break;
    case ItemIcon::Kind::kSystemImage: {
      ComPtr<IImageList> list;
      if (SUCCEEDED(SHGetImageList(SystemListOfSize(size),
                                   IID_PPV_ARGS(list.ReleaseAndGetAddressOf())))) {
        list->GetIcon(location.index, ILD_NORMAL, &icon);
      }
      break;
    }
    case ItemIcon::Kind::kDefault:
      break;
  }
  return icon;
}

}  // namespace

ItemLook ReadItemLook(IShellFolder* folder, PCUITEMID_CHILD child, HWND owner) {
  ItemLook look;
  look.icon = LocationOf(IconExtractor(folder, child, owner).Get());
  ThumbnailShown thumbnail;
  if (Failure failure = ExtractThumbnail(folder, child, owner, kListingThumbnailSize, thumbnail)) {
    look.no_thumbnail = failure.what() + u": " + platform::FailureText(failure.hr());
  } else {
    look.thumbnail_width = thumbnail.width;
    look.thumbnail_height = thumbnail.height;
  }
  return look;
}

void AddItemLook(IShellFolder* folder, PCUITEMID_CHILD child, HWND owner, ItemSummary& item) {
  auto look = std::make_shared<const ItemLook>(ReadItemLook(folder, child, owner));
  item.values.push_back(IconText(look->icon));
  item.look = std::move(look);
}

Failure DrawItemIcon(IShellFolder* folder, PCUITEMID_CHILD child, HWND owner, bool folder_item,
                     UINT size, ThumbnailShown& shown) {
  const ComPtr<IExtractIconW> extractor = IconExtractor(folder, child, owner);
  HICON icon = IconAt(extractor.Get(), LocationOf(extractor.Get()), size);
  // Where the item's location gives none, the shell's default: shell32.dll's folder or file.
  if (icon == nullptr)
    SHDefExtractIconW(u"shell32.dll", folder_item ? 3 : 0, 0, &icon, nullptr, size);
  if (icon == nullptr) return Failure(E_FAIL, u"the shell has no icon for the item");
  ICONINFO info{};
  const BOOL read = GetIconInfo(icon, &info);
  DestroyIcon(icon);
  if (!read) return Failure(HRESULT_FROM_WIN32(GetLastError()), u"the icon cannot be read");
  Failure failure = ReadBitmap(info.hbmColor, shown);
  DeleteObject(info.hbmColor);
  return failure;
}

ListingColumn IconColumn() {
  return ListingColumn{u"Icon", PROPERTYKEY{}, LVCFMT_LEFT, true, SHCOLSTATE_TYPE_STR};
}

std::u16string IconText(const ItemIcon& icon) {
  const std::u16string index = platform::Utf8ToUtf16(std::to_string(icon.index));
  switch (icon.kind) {
    case ItemIcon::Kind::kFile:
      return icon.file + u"," + index;
    case ItemIcon::Kind::kSystemImage:
      return u"system image " + index;
    case ItemIcon::Kind::kOwn:
      return u"own";
    case ItemIcon::Kind::kDefault:
      break;
  }
  return u"default";
}

std::vector<Fact> LookFacts(const ItemLook& look) {
  static constexpr const char16_t* kKinds[] = {u"default", u"file", u"systemImage", u"own"};
  Value icon = Value::Record({
      {"kind", "", Value::Text(kKinds[static_cast<int>(look.icon.kind)])},
      {"file", "", Value::Text(look.icon.file)},
      {"index", "", Value::Number(look.icon.index)},
  });
  std::vector<Fact> thumbnail;
  if (look.no_thumbnail.empty()) {
    thumbnail.push_back({"width", "", Value::Number(look.thumbnail_width)});
    thumbnail.push_back({"height", "", Value::Number(look.thumbnail_height)});
  } else {
    thumbnail.push_back({"none", "", Value::Text(look.no_thumbnail)});
  }
  std::vector<Fact> facts;
  facts.push_back({"icon", "", std::move(icon)});
  facts.push_back({"thumbnail", "", Value::Record(std::move(thumbnail))});
  return facts;
}

}  // namespace emulator
