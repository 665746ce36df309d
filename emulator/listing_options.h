// How ls asks for a folder's listing: the view's order or a column's, and which columns.
#pragma once

#include <optional>
#include <string>

namespace emulator {

struct ListingOptions {
  // --sort: the title of the column to sort by, as a click on its header sorts (any case);
  // none keeps the view's own order.
  std::optional<std::u16string> sort_column;
  bool descending = false;     // --descending
  bool all_columns = false;    // --all-columns: also the columns the view hides by default
  bool parsing_names = false;  // --parsing-names: ask each item's parsing name too
  bool icons = false;          // --icons: ask how each item looks (its icon and thumbnail)
};

}  // namespace emulator
