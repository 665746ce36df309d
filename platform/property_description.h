// The property system's descriptions of the keys it knows (property_keys.h): each key's
// canonical name and how its values are written for display.
#pragma once

#include "platform/propsys.h"

using PROPDESC_FORMAT_FLAGS = DWORD;
inline constexpr PROPDESC_FORMAT_FLAGS PDFF_DEFAULT = 0x0;
// Leave out the marks that would fix the reading order of the text; this platform writes none.
inline constexpr PROPDESC_FORMAT_FLAGS PDFF_NOAUTOREADINGORDER = 0x2000;

// The canonical name of a known key ("System.Size") in a string from CoTaskMemAlloc for the
// caller to free; TYPE_E_ELEMENTNOTFOUND for a key the property system does not know, and
// *ppszCanonicalName null.
HRESULT PSGetNameFromPropertyKey(REFPROPERTYKEY propkey, PWSTR* ppszCanonicalName);

// The display text of a value of a known key, in a string from CoTaskMemAlloc for the caller
// to free, as the user's locale writes it:
//   System.Size           as the shell writes sizes, three digits cut, not rounded ("532 bytes",
//                         "1.30 KB", "22.9 KB", "0.97 MB")
//   dates                 a VT_FILETIME or VT_DATE is UTC, shown in local time ("3/7/2024
//                         9:05 PM")
//   System.FileAttributes a letter per attribute ("RHSDA…")
//   System.Kind           the kind's title ("Folder", "Document")
//   any other             text as it is, a list of texts with "; " between, numbers with ","
//                         between thousands, VT_BOOL "Yes" or "No", a GUID in braces
// VT_EMPTY is "". TYPE_E_ELEMENTNOTFOUND for an unknown key, E_INVALIDARG for a flag other
// than PDFF_NOAUTOREADINGORDER, the conversion's failure for a value that cannot be written;
// *ppszDisplay is then null.
HRESULT PSFormatForDisplayAlloc(REFPROPERTYKEY key, REFPROPVARIANT propvar,
                                PROPDESC_FORMAT_FLAGS pdff, PWSTR* ppszDisplay);
