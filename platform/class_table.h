// The COM classes the platform itself serves, which CoCreateInstance finds here: the imaging
// factory and the common file dialogs. Internal to the platform.
#pragma once

#include "platform/guid.h"
#include "platform/types.h"

namespace platform {

// A new object of the platform's class `clsid`, queried for riid into *ppv;
// REGDB_E_CLASSNOTREG for a class the platform does not serve.
HRESULT CreatePlatformObject(REFCLSID clsid, REFIID riid, void** ppv);

// The classes' creators, each in its component's file.
HRESULT CreateImagingFactory(REFIID riid, void** ppv);
HRESULT CreateFileOpenDialog(REFIID riid, void** ppv);
HRESULT CreateFileSaveDialog(REFIID riid, void** ppv);

}  // namespace platform
