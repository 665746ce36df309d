#include "framework/item_id.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/bytes.h"

namespace {

using platform::testing::IdListBytes;
using ::testing::ElementsAreArray;

TEST(ItemId, PayloadIsPaddedToAMultipleOfFour) {
  const std::vector<BYTE> payload{0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  // cb 12: header, five payload bytes, three of padding, then the terminator
  EXPECT_THAT(IdListBytes(WrapItemPayload(payload).get()),
              ElementsAreArray<BYTE>({0x0C, 0x00, 0x7C, 0x3A, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x00,
                                      0x00, 0x00, 0x00, 0x00}));
  for (std::size_t size = 0; size <= 8; ++size) {
    const std::vector<BYTE> each(size, 0x55);
    const std::unique_ptr<ITEMIDLIST> id = WrapItemPayload(each);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->mkid.cb % 4, 0);
    EXPECT_EQ(id->mkid.cb, 4 + (size + 3) / 4 * 4);
  }
}

TEST(ItemId, PayloadTooLargeForCbIsRefused) {
  EXPECT_TRUE(WrapItemPayload(std::vector<BYTE>(kMaxItemPayloadSize)));
  EXPECT_FALSE(WrapItemPayload(std::vector<BYTE>(kMaxItemPayloadSize + 1)));
}

TEST(ItemId, UnwrapChecksCbAndSignature) {
  struct Row {
    const char* name;
    std::vector<BYTE> id;
    std::optional<std::vector<BYTE>> payload;
  };
  const Row rows[] = {
      {"payload of cb - 4 bytes", {0x08, 0x00, 0x7C, 0x3A, 1, 2, 3, 4, 0, 0}, {{1, 2, 3, 4}}},
      {"header only", {0x04, 0x00, 0x7C, 0x3A}, {{}}},
      {"foreign signature", {0x08, 0x00, 0x7C, 0x3B, 1, 2, 3, 4}, std::nullopt},
      {"cb beyond the bytes", {0x0C, 0x00, 0x7C, 0x3A, 1, 2, 3, 4}, std::nullopt},
      {"cb below the header", {0x02, 0x00, 0x7C, 0x3A}, std::nullopt},
      {"too short for a header", {0x04, 0x00, 0x7C}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<std::span<const BYTE>> payload = UnwrapItemPayload(row.id);
    ASSERT_EQ(payload.has_value(), row.payload.has_value());
    if (payload) {
      EXPECT_THAT(*payload, ElementsAreArray(*row.payload));
    }
  }
}

}  // namespace
