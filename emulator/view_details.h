// What a folder's details view shows, read as a host renders it: the columns through the
// view's IColumnManager, each item's texts through platform::IShellViewDetails; and for stat,
// every column of the folder with an item's typed value and text, asked as the shell's
// property system asks (IShellFolder2).
#pragma once

#include <string>
#include <vector>

#include "emulator/listing_options.h"
#include "emulator/namespace_session.h"
#include "platform/shell_folder.h"
#include "platform/shell_view.h"

namespace emulator {

// Reads the columns of `view` (whose window is open) into `listing.columns`: the shown ones in
// the view's order, then, with `options.all_columns`, the others. Sorts the view first when
// `options.sort_column` names a column (by its title, in any case); a title the view does not
// have fails, naming the columns it has. A view without columns leaves none.
Failure ReadViewColumns(IShellView& view, const std::u16string& where,
                        const ListingOptions& options, Listing& listing);

// The texts item `index` of `view` shows in each of `columns`.
Failure ReadItemValues(IShellView& view, UINT index, const std::vector<ListingColumn>& columns,
                       std::vector<std::u16string>& values);

// Every column of `folder` (GetDetailsOf until it refuses one) with the typed value
// (GetDetailsEx) and the text (GetDetailsOf) of its child `id`. None for a folder without
// IShellFolder2.
std::vector<ColumnValue> DescribeColumns(IShellFolder* folder, PCUITEMID_CHILD id);

}  // namespace emulator
