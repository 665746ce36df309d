/*
 * Serves thumbnails by reading a picture's whole file into memory and shrinking it; an item that
 * cannot be found or read is an error.
 */
#include "service/operations/thumbnail_operations.h"

#include "service/images/thumbnail.h"
#include "service/operations/id_lists.h"

namespace service {

Result<bool> HasThumbnailProvider(Call&, const contract::DataSourceRequest&) {
  return true;
}

Result<std::optional<contract::ShellGetThumbnailResultWcf>> GetThumbnail(
    Call& call, const contract::GetThumbnailRequest& request) {
  if (request.cx == 0) {
    return Status(StatusCode::kInvalidArgument, "A thumbnail of size 0 was asked for.");
  }
  TARN_ASSIGN_OR_RETURN(Item item, FindItem(call.store, request.item));
  contract::ShellGetThumbnailResultWcf thumbnail;
  // Tested before the read, so a larger file is never loaded; one of exactly 64 MiB still is.
  if (item.is_folder() || item.size > kMaxPictureBytes) return std::optional(thumbnail);
  TARN_ASSIGN_OR_RETURN(std::vector<std::uint8_t> file, call.store.ReadFile(item.id));
  Result<std::vector<std::uint8_t>> png = MakeThumbnail(file, request.cx);
  // A failure to draw is not passed on: the answer then has no image.
  if (png.ok()) thumbnail.Image = std::move(png).value();
  return std::optional(std::move(thumbnail));
}

}  // namespace service
