// WcfServer: the service's context menus and the commands chosen from them.
#include "server/conversions.h"
#include "server/wcf_server.h"
#include "server/wcf_server_calls.h"

namespace RuvuvOdorazazavOD {

// The flags, index and item limit are passed to the service as given; nothing here enforces the
// limit on the entries that come back.
InvokeResult WcfServer::GetMenuItems(const GUID& data_source, const OwnedIDList& folder,
                                     const OwnedIDLists& children, UINT flags, int index,
                                     int max_menu_items, GetMenuItemsResult& result) const {
  const HRESULT hr = RequireIdLists(folder, children);
  if (FAILED(hr)) return hr;
  return CallService(
      contract::kGetMenuItems,
      [&] {
        return contract::GetMenuItemsRequest{.dataSourceId = data_source,
                                             .folder = AbsoluteIdList(folder.get()),
                                             .children = ChildIdLists(children),
                                             .flags = flags,
                                             .index = index,
                                             .maxMenuItemsAvailable = max_menu_items};
      },
      [&](std::optional<contract::ShellGetMenuItemsResultWcf>& reply) {
        // No menu at all is an empty menu. Entries are not appended to those of an earlier
        // answer.
        result.Menu.clear();
        result.Context.clear();
        if (!reply) return S_OK;
        if (reply->Menu) {
          for (const std::optional<contract::ShellGetMenuItemsMenuWcf>& entry : *reply->Menu) {
            // The entry is created in the result and then filled in place. Nil entries are left
            // out, so the menu can be shorter than the service's list, but the order of the rest
            // is kept.
            if (entry) FromWcf(*entry, &result.Menu.emplace_back());
          }
        }
        // The bytes are moved, which is why the reply is not const. Without a context the cleared,
        // empty one stays. The caller hands these bytes back through OnExecuteMenuItem.
        if (reply->Context) result.Context = std::move(*reply->Context);
        return S_OK;
      });
}

// Takes an entry and the context that GetMenuItems delivered and returns them to the service with
// the folder and children they were asked for. The entry is converted back to its wire form.
InvokeResult WcfServer::OnExecuteMenuItem(const GUID& data_source, const OwnedIDList& folder,
                                          const GetMenuItemsMenu& item,
                                          const OwnedIDLists& children, HWND owner,
                                          const std::vector<BYTE>& context,
                                          OnExecuteMenuItemResult& result) const {
  const HRESULT hr = RequireIdLists(folder, children);
  if (FAILED(hr)) return hr;
  return CallService(
      contract::kOnExecuteMenuItem,
      [&] {
        return contract::OnExecuteMenuItemRequest{.dataSourceId = data_source,
                                                  .folder = AbsoluteIdList(folder.get()),
                                                  .menuItem = ToWcf(item),
                                                  .children = ChildIdLists(children),
                                                  .hWnd = ToWcf(owner),
                                                  .context = context};
      },
      [&](const std::optional<contract::ShellCommandResultWcf>& reply) {
        // a command that reports no result is an unusable answer
        if (!reply) return E_FAIL;
        // Nothing is cleared beforehand, because the conversion itself replaces the result's item
        // lists: lists that are nil in the reply end up empty, even if the caller passed filled
        // ones.
        return FromWcf(*reply, &result);
      });
}

}  // namespace RuvuvOdorazazavOD
