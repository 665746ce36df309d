// WcfServer: whether the service draws thumbnails, and the thumbnails it draws.
#include "server/conversions.h"
#include "server/wcf_server.h"
#include "server/wcf_server_calls.h"

namespace RuvuvOdorazazavOD {

InvokeResult WcfServer::HasThumbnailProvider(const GUID& data_source, bool& has) const {
  return CallForValue(
      contract::kHasThumbnailProvider,
      [&] { return contract::DataSourceRequest{.dataSourceId = data_source}; }, has);
}

InvokeResult WcfServer::GetThumbnail(const GUID& data_source, const OwnedIDList& item, UINT cx,
                                     GetThumbnailResult& result) const {
  const HRESULT hr = RequireIdLists(item);
  if (FAILED(hr)) return hr;
  return CallService(
      contract::kGetThumbnail,
      [&] {
        return contract::GetThumbnailRequest{
            .dataSourceId = data_source, .item = AbsoluteIdList(item.get()), .cx = cx};
      },
      [&](std::optional<contract::ShellGetThumbnailResultWcf>& reply) {
        // no result, or one without an image, is no thumbnail
        result.Image.clear();
        if (reply && reply->Image) result.Image = std::move(*reply->Image);
        return S_OK;
      });
}

}  // namespace RuvuvOdorazazavOD
