// Shell items of the file system: an IShellItem for a file or folder named by its path, as
// SHCreateItemFromParsingName makes one, with the file's property store behind
// BindToHandler(BHID_PropertyStore). The store holds the file's thumbnail cache id
// (PKEY_ThumbnailCacheId, VT_UI8): the same for the same file as long as it exists, another for
// any other file, also for a new file that takes the name (and the place on disk) of a removed
// one where the file system records when a file was made.
#pragma once

#include "platform/com.h"
#include "platform/shell_item.h"

// {0384E1A4-1523-439C-A4C8-AB911052F586}
inline constexpr GUID BHID_PropertyStore{
    0x0384E1A4, 0x1523, 0x439C, {0xA4, 0xC8, 0xAB, 0x91, 0x10, 0x52, 0xF5, 0x86}};

// The item of the existing file or folder at the Windows path pszPath, queried for riid into
// *ppv (cleared on entry); the bind context is not used. Its names are the path
// (SIGDN_FILESYSPATH, SIGDN_DESKTOPABSOLUTEPARSING) and its last component (the others); its
// attributes SFGAO_FILESYSTEM and, for a folder, SFGAO_FOLDER, else SFGAO_STREAM; two items
// compare equal for the same path. BindToHandler answers BHID_PropertyStore for
// IID_IPropertyStore, a read-only store of the file as it is at that moment, and E_NOTIMPL for
// other handlers; GetParent is E_NOTIMPL. E_INVALIDARG for a null path, the last error of
// GetFileAttributesW as an HRESULT for a path that names nothing, E_OUTOFMEMORY.
// Looking at the file, here and when binding its store, is a step of the file fault layer
// (fault_injection.h).
HRESULT SHCreateItemFromParsingName(PCWSTR pszPath, IBindCtx* pbc, REFIID riid, void** ppv);
