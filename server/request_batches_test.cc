#include "server/request_batches.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/item_id.h"

namespace RuvuvOdorazazavOD::Server {
namespace {

// A one-ID list of `payload` bytes in all but its header and end mark.
std::unique_ptr<ITEMIDLIST> IdOf(std::size_t payload) {
  return WrapItemPayload(std::vector<BYTE>(payload, 0x41));
}

std::vector<std::size_t> BatchSizes(const std::vector<std::size_t>& payloads) {
  std::vector<std::unique_ptr<ITEMIDLIST>> lists;
  for (std::size_t payload : payloads) lists.push_back(IdOf(payload));
  std::vector<std::size_t> sizes;
  for (const auto& batch : SplitIntoBatches(std::span(lists))) sizes.push_back(batch.size());
  return sizes;
}

TEST(RequestBatches, ListsGoTogetherUntilTheNextWouldPassTheLimit) {
  // 64 lists of about 64 KB each make 4 MiB with their overhead: one too many for a batch.
  constexpr std::size_t kLarge = kMaxItemPayloadSize;
  const struct {
    const char* name;
    std::vector<std::size_t> payloads;
    std::vector<std::size_t> batches;
  } rows[] = {
      {"no lists: one empty batch", {}, {0}},
      {"a folder's worth of small lists: one batch", std::vector<std::size_t>(10'000, 150), {10'000}},
      {"large lists: as many as fit, then the rest",
       std::vector<std::size_t>(64, kLarge), {62, 2}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(BatchSizes(row.payloads), row.batches);
  }
}

}  // namespace
}  // namespace RuvuvOdorazazavOD::Server
