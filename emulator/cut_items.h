// Which items of a folder are cut: the file manager shows the items of a cut ghosted until the
// cut is pasted (a paste of a cut empties the clipboard) or the clipboard holds something else.
// The clipboard's object is a cut when its "Preferred DropEffect" is DROPEFFECT_MOVE; its items
// are those of its "Shell IDList Array", each the folder's absolute ID list and a child's ID.
#pragma once

#include <vector>

#include "platform/idlist.h"
#include "platform/shell_folder.h"
#include "platform/types.h"

namespace emulator {

class CutItems {
 public:
  // The children of `folder` (known by the absolute ID list its IPersistFolder2 gives) that the
  // clipboard holds as cut now; none when it holds no cut, or an ID-list array that is not whole
  // within its block.
  static CutItems OfFolder(IUnknown* folder);

  // Whether `child`, an ID relative to the folder, is one of them.
  bool Holds(PCUITEMID_CHILD child) const;

 private:
  std::vector<std::vector<BYTE>> children_;  // each ID list's bytes, terminator included
};

}  // namespace emulator
