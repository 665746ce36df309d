// WcfServer: the details view's columns and the items' property values.
#include "server/conversions.h"
#include "server/wcf_server.h"
#include "server/wcf_server_calls.h"

namespace RuvuvOdorazazavOD {

// A failed call or a missing list returns before the caller's vector is touched. Past that point
// the old columns are gone, and a conversion that fails part of the way can leave the new ones
// incomplete, so the columns count only on success.
InvokeResult WcfServer::GetShellColumns(const GUID& data_source,
                                        std::vector<GetShellColumnsResult>& columns) const {
  return CallService(
      contract::kGetShellColumns,
      [&] { return contract::DataSourceRequest{.dataSourceId = data_source}; },
      [&](const std::optional<soap::List<contract::ShellColumnWcf>>& reply) -> InvokeResult {
        // a reply lacking its list is reported as a missing pointer
        if (!reply) return E_POINTER;
        columns.clear();
        return AppendFromWcf(*reply, GetShellColumnsResult{}, &columns);
      });
}

InvokeResult WcfServer::GetColumnValues(
    const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
    const std::vector<PCUITEMID_CHILD>& children,
    const std::vector<std::pair<PROPERTYKEY, std::u16string>>& keys,
    std::vector<GetPropertiesResult>& values) const {
  // The ID lists are checked outside CallService, so a bad one is answered with the check's own
  // failure before a request is built or sent.
  const HRESULT hr = RequireIdLists(folder, children);
  if (FAILED(hr)) return hr;
  return CallService(
      contract::kGetColumnValues,
      [&] {
        // The wire list keeps the order of the keys, each with its column name beside it.
        soap::List<contract::ShellPropertyKeyWcf> wire_keys;
        wire_keys.reserve(keys.size());
        for (const auto& [key, column_name] : keys) wire_keys.emplace_back(ToWcf(key, column_name));
        return contract::GetColumnValuesRequest{.dataSourceId = data_source,
                                                .folder = AbsoluteIdList(folder),
                                                .children = ChildIdLists(children),
                                                .keys = std::move(wire_keys)};
      },
      [&](const std::optional<soap::List<contract::ShellItemPropertyValues>>& reply)
          -> InvokeResult {
        // a reply lacking its list is reported as a missing pointer
        if (!reply) return E_POINTER;
        // Unlike GetShellColumns, nothing is cleared here: the results go after those already in
        // the vector, so one old entry and three new ones make four.
        return AppendFromWcf(*reply, GetPropertiesResult{}, &values);
      });
}

// No ID list is involved, so there is nothing to check first. The key goes out without a column
// name, and the output keeps its old text unless the reply holds a string.
InvokeResult WcfServer::GetNameFromPropertyKey(const GUID& data_source, const PROPERTYKEY& key,
                                               std::u16string& name) const {
  return CallForString(
      contract::kGetNameFromPropertyKey,
      [&] {
        return contract::GetNameFromPropertyKeyRequest{.dataSourceId = data_source,
                                                       .key = ToWcf(key, std::nullopt)};
      },
      name);
}

}  // namespace RuvuvOdorazazavOD
