// The shell's knowledge of file types, from the system's file-type registry (the shared
// MIME-info database, mime_database.h): type names, perceived types and the icon names of a
// type.
#pragma once

#include <optional>
#include <string>

#include "platform/types.h"

struct SHFILEINFOW {
  HICON hIcon;
  int iIcon;
  DWORD dwAttributes;
  WCHAR szDisplayName[MAX_PATH];
  WCHAR szTypeName[80];
};

// SHGetFileInfoW's flags.
inline constexpr UINT SHGFI_LARGEICON = 0x0;
inline constexpr UINT SHGFI_SMALLICON = 0x1;
inline constexpr UINT SHGFI_OPENICON = 0x2;
inline constexpr UINT SHGFI_SHELLICONSIZE = 0x4;
inline constexpr UINT SHGFI_PIDL = 0x8;
inline constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x10;
inline constexpr UINT SHGFI_ADDOVERLAYS = 0x20;
inline constexpr UINT SHGFI_OVERLAYINDEX = 0x40;
inline constexpr UINT SHGFI_ICON = 0x100;
inline constexpr UINT SHGFI_DISPLAYNAME = 0x200;
inline constexpr UINT SHGFI_TYPENAME = 0x400;
inline constexpr UINT SHGFI_ATTRIBUTES = 0x800;
inline constexpr UINT SHGFI_ICONLOCATION = 0x1000;
inline constexpr UINT SHGFI_EXETYPE = 0x2000;
inline constexpr UINT SHGFI_SYSICONINDEX = 0x4000;
inline constexpr UINT SHGFI_LINKOVERLAY = 0x8000;
inline constexpr UINT SHGFI_SELECTED = 0x10000;
inline constexpr UINT SHGFI_ATTR_SPECIFIED = 0x20000;

// Information on a file of the type that pszPath names. With SHGFI_USEFILEATTRIBUTES the file
// need not exist: its type follows from its name's extension (pszPath may be the extension
// alone, ".txt") and from dwFileAttributes (FILE_ATTRIBUTE_DIRECTORY for a folder); without it
// the file's own attributes count. This platform answers
//   SHGFI_TYPENAME  szTypeName: the type's description with its first letter in capitals
//                   ("Plain text document", "Folder"); for an extension the database does not
//                   know, the extension in capitals and " File" ("XYZ File"), and "File" for a
//                   name without one
//   SHGFI_SYSICONINDEX  iIcon: the system image list's index of the type's icon (image_list.h),
//                   the icon theme's icon of the type's own name, else of its generic name;
//                   -1, and the answer 0, for a type the database or the theme does not know
//   SHGFI_ICON      hIcon: a new icon of that index (and iIcon), which the caller destroys
//                   (DestroyIcon): 32 pixels, 16 with SHGFI_SMALLICON (SHGFI_LARGEICON is 0;
//                   the shell's icon sizes, SHGFI_SHELLICONSIZE, are these)
// Nonzero on success; 0 when psfi is null or cbFileInfo too small, for a file that cannot be
// examined, a type without an icon, and for any other flag.
DWORD_PTR SHGetFileInfoW(LPCWSTR pszPath, DWORD dwFileAttributes, SHFILEINFOW* psfi,
                         UINT cbFileInfo, UINT uFlags);

enum PERCEIVED : int {
  PERCEIVED_TYPE_CUSTOM = -3,
  PERCEIVED_TYPE_UNSPECIFIED = -2,
  PERCEIVED_TYPE_FOLDER = -1,
  PERCEIVED_TYPE_UNKNOWN = 0,
  PERCEIVED_TYPE_TEXT = 1,
  PERCEIVED_TYPE_IMAGE = 2,
  PERCEIVED_TYPE_AUDIO = 3,
  PERCEIVED_TYPE_VIDEO = 4,
  PERCEIVED_TYPE_COMPRESSED = 5,
  PERCEIVED_TYPE_DOCUMENT = 6,
  PERCEIVED_TYPE_SYSTEM = 7,
  PERCEIVED_TYPE_APPLICATION = 8,
  PERCEIVED_TYPE_GAMEMEDIA = 9,
  PERCEIVED_TYPE_CONTACTS = 10,
};

using PERCEIVEDFLAG = DWORD;
inline constexpr PERCEIVEDFLAG PERCEIVEDFLAG_UNDEFINED = 0x0;
inline constexpr PERCEIVEDFLAG PERCEIVEDFLAG_SOFTCODED = 0x1;
inline constexpr PERCEIVEDFLAG PERCEIVEDFLAG_HARDCODED = 0x2;
inline constexpr PERCEIVEDFLAG PERCEIVEDFLAG_NATIVESUPPORT = 0x4;

// The perceived type of an extension (".png", in any case), from the kind of its type in the
// database: its media type (text, image, audio, video), a type that is plain text underneath
// (text), an archive (compressed), an office document (document) or a program (application);
// PERCEIVED_TYPE_UNSPECIFIED for a type of none of these. *pflag becomes
// PERCEIVEDFLAG_SOFTCODED (it comes from the registry of types); *ppszType, unless the caller
// passes null, the perceived type's name ("image") from CoTaskMemAlloc, or null where the type
// has none. HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION) for an extension the database does not
// know and E_INVALIDARG for one without its dot; the outputs are then cleared.
HRESULT AssocGetPerceivedType(PCWSTR pszExt, PERCEIVED* ptype, PERCEIVEDFLAG* pflag,
                              PWSTR* ppszType);

namespace platform {

// The names, in the desktop's icon theme, of the icons of a file type: the type's own
// ("image-png") and its generic one ("image-x-generic").
struct FileTypeIconNames {
  std::string icon;
  std::string generic_icon;
};

// The icon names of the type of a file named `path` (an extension alone will do) with the
// attributes given: a folder's ("inode-directory", "folder") for FILE_ATTRIBUTE_DIRECTORY,
// else those of its extension's type; nullopt for an extension the database does not know.
std::optional<FileTypeIconNames> FileTypeIcons(LPCWSTR path, DWORD attributes);

}  // namespace platform
