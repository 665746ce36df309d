/*
 * Walks a fixed table that pairs a class id with its creator, and hands riid and ppv to the first
 * match.
 */
#include "platform/class_table.h"

#include "platform/errors.h"
#include "platform/file_dialog.h"
#include "platform/imaging.h"

namespace platform {
namespace {

struct PlatformClass {
  const CLSID* clsid;
  HRESULT (*create)(REFIID riid, void** ppv);
};

constexpr PlatformClass kClasses[] = {
    {&CLSID_WICImagingFactory, CreateImagingFactory},
    {&CLSID_FileOpenDialog, CreateFileOpenDialog},
    {&CLSID_FileSaveDialog, CreateFileSaveDialog},
};

}  // namespace

HRESULT CreatePlatformObject(REFCLSID clsid, REFIID riid, void** ppv) {
  for (const PlatformClass& entry : kClasses) {
    if (*entry.clsid == clsid) return entry.create(riid, ppv);
  }
  // No entry matched; *ppv is left as the caller passed it.
  return REGDB_E_CLASSNOTREG;
}

}  // namespace platform
