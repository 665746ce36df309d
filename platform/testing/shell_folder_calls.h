// Test helpers that call a shell folder as the shell does: the IDs of its children, and the
// display name of one of them.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/shell_folder.h"
#include "platform/testing/bytes.h"

namespace platform::testing {

// The children's IDs that EnumObjects hands out for `flags`, one at a time, each as its bytes;
// a failed EnumObjects fails the test and gives none.
inline std::vector<std::vector<BYTE>> EnumeratedIds(IShellFolder* folder,
                                                    SHCONTF flags = SHCONTF_FOLDERS |
                                                                    SHCONTF_NONFOLDERS) {
  ComPtr<IEnumIDList> items;
  EXPECT_EQ(folder->EnumObjects(nullptr, flags, items.ReleaseAndGetAddressOf()), S_OK);
  std::vector<std::vector<BYTE>> ids;
  PITEMID_CHILD id = nullptr;
  while (items && items->Next(1, &id, nullptr) == S_OK) {
    ids.push_back(IdListBytes(id));
    ILFree(id);
  }
  return ids;
}

// The name GetDisplayNameOf gives the child ID `id` for `flags`, which must come as a string
// for the caller to free; "<failed>" when the call fails.
inline std::u16string DisplayNameOf(IShellFolder* folder, std::span<const BYTE> id,
                                    SHGDNF flags = SHGDN_INFOLDER) {
  STRRET name;
  if (folder->GetDisplayNameOf(AsIdList(id), flags, &name) != S_OK) return u"<failed>";
  EXPECT_EQ(name.uType, STRRET_WSTR);
  std::u16string text(name.pOleStr);
  CoTaskMemFree(name.pOleStr);
  return text;
}

}  // namespace platform::testing
