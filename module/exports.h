// The functions the module exports, by which hosts and other processes reach it. Nothing
// else of the module's own code leaves it (it builds with hidden visibility); the system's
// classes that other modules may use are exported with their own headers.
//
// A host loads the module (<namespace GUID>.so) with dlopen and finds these with dlsym:
// the COM entry points and ParseDisplayName by their plain names, the two lifetime functions
// by their decorated names. Every export may be called from any thread.
#pragma once

#include "platform/export.h"
#include "platform/guid.h"
#include "platform/idlist.h"
#include "platform/shell_folder.h"
#include "platform/shell_types.h"
#include "platform/types.h"

extern "C" {

// The class factory of `rclsid` queried for riid into *ppv (cleared on entry). Starts the
// module first (the application object's InitInstance, on the first call only): E_UNEXPECTED
// when it did not start; CLASS_E_CLASSNOTAVAILABLE for a class id the module does not serve.
// The module serves the class id its file name spells (GUID_NULL for any other name).
TARN_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

// S_OK when no object of the module is alive and no lock is held, else S_FALSE.
TARN_EXPORT HRESULT DllCanUnloadNow();

// The installing component writes the module's registration; the module itself writes and
// removes nothing, and both answer SELFREG_E_CLASS.
TARN_EXPORT HRESULT DllRegisterServer();
TARN_EXPORT HRESULT DllUnregisterServer();

// SHParseDisplayName of the host process with these arguments, unchanged.
TARN_EXPORT HRESULT ParseDisplayName(PCWSTR pszName, IBindCtx* pbc, PIDLIST_ABSOLUTE* ppidl,
                                     SFGAOF sfgaoIn, SFGAOF* psfgaoOut);

// Makes the existing, empty folder `junction` lead to the folder `target` (a mount point):
// `target` as it is when in NT form ("\??\Z:\dir"), else its full path against the current
// folder, which must exist. Removes the mount point of `junction`, leaving the empty folder.
// Both answer only true or false, and keep no state (junction_point.h).
TARN_EXPORT bool CreateJunctionPoint(PCWSTR junction, PCWSTR target);
TARN_EXPORT bool DeleteJunctionPoint(PCWSTR junction);

// A fresh thumbnail cache id in *id: the one the property system gives a new, empty temporary
// file, which is removed before the answer. False, and *id unchanged, for a null id and on any
// failure; no file is left behind either way.
TARN_EXPORT bool CreateThumbnailCacheId(ULONGLONG* id);

}  // extern "C"

// The lifetime, in seconds, of the column value cache's entries: 600 at load.
TARN_EXPORT void SetGetDetailsExMapEntryLifetime(double seconds);
TARN_EXPORT double GetGetDetailsExMapEntryLifetime();
