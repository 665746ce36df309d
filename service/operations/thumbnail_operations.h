// Thumbnails: pictures (PNG, JPEG, GIF, BMP, TIFF, ICO, WebP) are shown shrunk to the size
// asked; other items have none.
#pragma once

#include "server/contract/operations.h"
#include "service/operations/call.h"
#include "service/store/status.h"

namespace service {

namespace contract = RuvuvOdorazazavOD::contract;

// Pictures larger than this are not read for a thumbnail.
inline constexpr std::uint64_t kMaxPictureBytes = 64 * 1024 * 1024;

// True: the service draws thumbnails.
Result<bool> HasThumbnailProvider(Call& call, const contract::DataSourceRequest& request);

// The item as a PNG within `cx` x `cx` pixels; no image for a folder, a file that is no picture
// this service reads, or one over kMaxPictureBytes. A fault for a size of 0.
Result<std::optional<contract::ShellGetThumbnailResultWcf>> GetThumbnail(
    Call& call, const contract::GetThumbnailRequest& request);

}  // namespace service
