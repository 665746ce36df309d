#include "platform/file_types.h"

#include <algorithm>
#include <cstring>

#include "platform/com_memory.h"
#include "platform/errors.h"
#include "platform/file_attributes.h"
#include "platform/icons.h"
#include "platform/image_list.h"
#include "platform/mime_database.h"
#include "platform/path.h"
#include "platform/text.h"

namespace {

using platform::MimeDatabase;

// The extension of a path without its dot, empty when it has none.
std::u16string_view ExtensionOf(LPCWSTR path) {
  LPCWSTR dot = PathFindExtensionW(path);
  if (dot == nullptr || *dot != u'.') return {};
  return dot + 1;
}

// The type of a file with these attributes and name in the database; nullopt when it knows none.
std::optional<std::string> TypeOf(LPCWSTR path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::string(MimeDatabase::kFolderType);
  const std::u16string_view extension = ExtensionOf(path);
  if (extension.empty()) return std::nullopt;
  auto type = MimeDatabase::Installed().TypeOfExtension(platform::Utf16ToUtf8(extension));
  if (!type) return std::nullopt;
  return std::string(*type);
}

// The shell's name of the type: the database's description, as a title starts, or the names
// the shell gives types it does not know.
std::u16string TypeName(LPCWSTR path, DWORD attributes) {
  if (std::optional<std::string> type = TypeOf(path, attributes)) {
    std::u16string comment = platform::Utf8ToUtf16(MimeDatabase::Installed().Comment(*type));
    if (!comment.empty()) {
      comment[0] = platform::ToUpper(comment[0]);
      return comment;
    }
  }
  const std::u16string_view extension = ExtensionOf(path);
  if (extension.empty()) return u"File";
  return platform::ToUpperString(extension) + u" File";
}

// The system image list's index of the type's icon: the theme's icon of the type's own name,
// else of its generic one; -1 when the theme has neither or the database knows no type.
int TypeIconIndex(LPCWSTR path, DWORD attributes) {
  const std::optional<platform::FileTypeIconNames> names = platform::FileTypeIcons(path, attributes);
  if (!names) return -1;
  for (const std::string* name : {&names->icon, &names->generic_icon}) {
    if (name->empty()) continue;
    if (const int index = platform::SystemImageIndex(*name); index >= 0) return index;
  }
  return -1;
}

// The icon of the system image list's entry `index` at the shell's small or large size.
HICON SystemIcon(int index, bool small) {
  ComPtr<IImageList> list;
  if (FAILED(SHGetImageList(small ? SHIL_SMALL : SHIL_LARGE,
                            IID_PPV_ARGS(list.ReleaseAndGetAddressOf())))) {
    return nullptr;
  }
  HICON icon = nullptr;
  list->GetIcon(index, ILD_NORMAL, &icon);
  return icon;
}

void CopyTruncated(std::u16string_view text, WCHAR* buffer, size_t capacity) {
  const size_t length = std::min(text.size(), capacity - 1);
  std::copy_n(text.data(), length, buffer);
  buffer[length] = 0;
}

// The perceived type that the generic icon of a type stands for, among the desktop's standard
// generic icon names.
PERCEIVED PerceivedTypeOfIcon(std::string_view generic_icon) {
  static constexpr std::pair<std::string_view, PERCEIVED> kGenericIcons[] = {
      {"text-", PERCEIVED_TYPE_TEXT},
      {"image-x-generic", PERCEIVED_TYPE_IMAGE},
      {"audio-x-generic", PERCEIVED_TYPE_AUDIO},
      {"video-x-generic", PERCEIVED_TYPE_VIDEO},
      {"package-x-generic", PERCEIVED_TYPE_COMPRESSED},
      {"x-office-", PERCEIVED_TYPE_DOCUMENT},
      {"application-x-executable", PERCEIVED_TYPE_APPLICATION},
  };
  for (const auto& [prefix, perceived] : kGenericIcons) {
    if (generic_icon.substr(0, prefix.size()) == prefix) return perceived;
  }
  return PERCEIVED_TYPE_UNSPECIFIED;
}

const char16_t* PerceivedTypeName(PERCEIVED perceived) {
  switch (perceived) {
    case PERCEIVED_TYPE_TEXT:
      return u"text";
    case PERCEIVED_TYPE_IMAGE:
      return u"image";
    case PERCEIVED_TYPE_AUDIO:
      return u"audio";
    case PERCEIVED_TYPE_VIDEO:
      return u"video";
    case PERCEIVED_TYPE_COMPRESSED:
      return u"compressed";
    case PERCEIVED_TYPE_DOCUMENT:
      return u"document";
    case PERCEIVED_TYPE_APPLICATION:
      return u"application";
    default:
      return nullptr;
  }
}

}  // namespace

DWORD_PTR SHGetFileInfoW(LPCWSTR pszPath, DWORD dwFileAttributes, SHFILEINFOW* psfi,
                         UINT cbFileInfo, UINT uFlags) {
  constexpr UINT kAnswered = SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX |
                             SHGFI_ICON | SHGFI_SMALLICON | SHGFI_SHELLICONSIZE;
  if (pszPath == nullptr || psfi == nullptr || cbFileInfo < sizeof(SHFILEINFOW) ||
      (uFlags & ~kAnswered) != 0)
    return 0;
  DWORD attributes = dwFileAttributes;
  if (!(uFlags & SHGFI_USEFILEATTRIBUTES)) {
    attributes = GetFileAttributesW(pszPath);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  }
  if (uFlags & SHGFI_TYPENAME)
    CopyTruncated(TypeName(pszPath, attributes), psfi->szTypeName, std::size(psfi->szTypeName));
  if (uFlags & (SHGFI_SYSICONINDEX | SHGFI_ICON)) {
    psfi->hIcon = nullptr;
    psfi->iIcon = TypeIconIndex(pszPath, attributes);
    if (psfi->iIcon < 0) return 0;
    if (uFlags & SHGFI_ICON) {
      psfi->hIcon = SystemIcon(psfi->iIcon, (uFlags & SHGFI_SMALLICON) != 0);
      if (psfi->hIcon == nullptr) return 0;
    }
  }
  return 1;
}

HRESULT AssocGetPerceivedType(PCWSTR pszExt, PERCEIVED* ptype, PERCEIVEDFLAG* pflag,
                              PWSTR* ppszType) {
  if (ptype == nullptr || pflag == nullptr) return E_INVALIDARG;
  *ptype = PERCEIVED_TYPE_UNSPECIFIED;
  *pflag = PERCEIVEDFLAG_UNDEFINED;
  if (ppszType != nullptr) *ppszType = nullptr;
  if (pszExt == nullptr || pszExt[0] != u'.') return E_INVALIDARG;
  const std::u16string_view extension(pszExt + 1);
  const MimeDatabase& database = MimeDatabase::Installed();
  std::optional<std::string_view> type =
      extension.empty() ? std::nullopt : database.TypeOfExtension(platform::Utf16ToUtf8(extension));
  if (!type) return HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION);

  PERCEIVED perceived = PerceivedTypeOfIcon(database.GenericIconName(*type));
  if (perceived == PERCEIVED_TYPE_UNSPECIFIED && database.IsA(*type, "text/plain"))
    perceived = PERCEIVED_TYPE_TEXT;
  const char16_t* name = PerceivedTypeName(perceived);
  if (name != nullptr && ppszType != nullptr) {
    const size_t bytes = (std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t);
    *ppszType = static_cast<PWSTR>(CoTaskMemAlloc(bytes));
    if (*ppszType == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*ppszType, name, bytes);
  }
  *ptype = perceived;
  *pflag = PERCEIVEDFLAG_SOFTCODED;
  return S_OK;
}

namespace platform {

std::optional<FileTypeIconNames> FileTypeIcons(LPCWSTR path, DWORD attributes) {
  std::optional<std::string> type = TypeOf(path, attributes);
  if (!type) return std::nullopt;
  const MimeDatabase& database = MimeDatabase::Installed();
  return FileTypeIconNames{database.IconName(*type), database.GenericIconName(*type)};
}

}  // namespace platform
