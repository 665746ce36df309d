// The columns of the default shell view (shell_view.h): what the folder's IShellFolder2 says
// of each, as the shell's view asks it, and which of them the view shows in which order. The
// view answers IColumnManager through this.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/column_manager.h"
#include "platform/shell_folder.h"

namespace platform {

class ViewColumns {
 public:
  struct Column {
    UINT index = 0;  // the folder's column index
    PROPERTYKEY key{};
    std::u16string title;
    int format = LVCFMT_LEFT;  // LVCFMT_
    int width = 0;             // in average characters
    SHCOLSTATEF state = 0;
  };

  // Asks `folder` for its columns until GetDetailsOf refuses one: each one's title, alignment
  // and width (GetDetailsOf without an item), state (GetDefaultColumnState) and key
  // (MapColumnToSCID; a column without one is left out). Those on by default are shown, in
  // index order. Replaces what was held; a null folder has no columns.
  void Load(IShellFolder2* folder);

  const std::vector<Column>& all() const { return columns_; }
  // Positions in all(), in the order the view shows them.
  const std::vector<size_t>& shown() const { return shown_; }
  // The position in all() of the column of `key`.
  std::optional<size_t> Find(REFPROPERTYKEY key) const;

  // IColumnManager's answers, E_INVALIDARG for a key the view does not have.
  HRESULT GetColumnCount(CM_ENUM_FLAGS flags, UINT* count) const;
  HRESULT GetColumns(CM_ENUM_FLAGS flags, PROPERTYKEY* keys, UINT count) const;
  HRESULT GetColumnInfo(REFPROPERTYKEY key, CM_COLUMNINFO* info) const;
  // Changes the width and whether the column is shown (a column shown anew goes last).
  HRESULT SetColumnInfo(REFPROPERTYKEY key, const CM_COLUMNINFO* info);
  HRESULT SetColumns(const PROPERTYKEY* keys, UINT count);

 private:
  bool IsShown(size_t position) const;

  std::vector<Column> columns_;
  std::vector<size_t> shown_;
};

}  // namespace platform
