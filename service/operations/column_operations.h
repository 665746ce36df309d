// The details view: the columns, the values of items under them, the names of property keys,
// and the order of two items under a column.
#pragma once

#include "server/contract/operations.h"
#include "service/operations/call.h"
#include "service/store/status.h"

namespace service {

namespace contract = RuvuvOdorazazavOD::contract;

// Columns() (properties.h).
Result<std::optional<contract::List<contract::ShellColumnWcf>>> GetShellColumns(
    Call& call, const contract::DataSourceRequest& request);

// For each child of the folder, the item and its values for the keys this service knows, in
// the order asked; keys it does not know are left out. When it knows none of them the answer
// is a fault naming the first ("... is not supported").
Result<std::optional<contract::List<contract::ShellItemPropertyValues>>> GetColumnValues(
    Call& call, const contract::GetColumnValuesRequest& request);

// The canonical name of a key ("System.Size"); a fault for one the service does not know.
Result<contract::String> GetNameFromPropertyKey(
    Call& call, const contract::GetNameFromPropertyKeyRequest& request);

// The order of the two items under the column `columnIndex` (0 the name), then by name:
// -1, 0 or 1. A fault for a column that does not exist.
Result<INT> CompareTo(Call& call, const contract::CompareToRequest& request);

}  // namespace service
