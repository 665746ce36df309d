#include "platform/idlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/testing/bytes.h"

namespace {

using platform::testing::AsIdList;
using platform::testing::IdListBytes;

// Two IDs, "ab" (cb 4) and "xyz" (cb 5), then the terminator.
const BYTE kTwoIds[] = {0x04, 0x00, 'a', 'b', 0x05, 0x00, 'x', 'y', 'z', 0x00, 0x00};
const BYTE kEmpty[] = {0x00, 0x00};

TEST(IdList, WalksTheByteLayout) {
  PCUIDLIST_RELATIVE list = AsIdList(kTwoIds);
  EXPECT_EQ(ILGetSize(list), sizeof kTwoIds);
  EXPECT_FALSE(ILIsEmpty(list));
  PCUIDLIST_RELATIVE second = ILNext(list);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(second), kTwoIds + 4);
  EXPECT_EQ(ILFindLastID(list), second);
  EXPECT_TRUE(ILIsEmpty(ILNext(second)));  // the terminator
}

TEST(IdList, EmptyListAndNullAnswerAsWindowsDoes) {
  PCUIDLIST_RELATIVE empty = AsIdList(kEmpty);
  EXPECT_EQ(ILGetSize(empty), 2u);
  EXPECT_TRUE(ILIsEmpty(empty));
  EXPECT_EQ(ILNext(empty), nullptr);
  EXPECT_EQ(ILFindLastID(empty), empty);
  EXPECT_FALSE(ILRemoveLastID(const_cast<PUIDLIST_RELATIVE>(empty)));

  EXPECT_EQ(ILGetSize(nullptr), 0u);
  EXPECT_TRUE(ILIsEmpty(nullptr));
  EXPECT_EQ(ILNext(nullptr), nullptr);
  EXPECT_EQ(ILClone(nullptr), nullptr);
  EXPECT_EQ(ILCloneFirst(nullptr), nullptr);
  EXPECT_EQ(ILCombine(nullptr, nullptr), nullptr);
  EXPECT_EQ(ILFindLastID(nullptr), nullptr);
  EXPECT_FALSE(ILRemoveLastID(nullptr));
  EXPECT_FALSE(ILIsEqual(nullptr, nullptr));

  std::unique_ptr<ITEMIDLIST> first(ILCloneFirst(empty));
  EXPECT_EQ(IdListBytes(first.get()), std::vector<BYTE>(kEmpty, kEmpty + 2));
}

TEST(IdList, CopiesAreOwnedAndEqual) {
  std::unique_ptr<ITEMIDLIST> clone(ILClone(AsIdList(kTwoIds)));
  EXPECT_EQ(IdListBytes(clone.get()), std::vector<BYTE>(std::begin(kTwoIds), std::end(kTwoIds)));
  EXPECT_TRUE(ILIsEqual(clone.get(), AsIdList(kTwoIds)));

  std::unique_ptr<ITEMIDLIST> first(ILCloneFirst(AsIdList(kTwoIds)));
  EXPECT_EQ(IdListBytes(first.get()), (std::vector<BYTE>{0x04, 0x00, 'a', 'b', 0x00, 0x00}));
  EXPECT_FALSE(ILIsEqual(first.get(), clone.get()));
}

TEST(IdList, CombineTakesNullAsEmpty) {
  std::unique_ptr<ITEMIDLIST> first(ILCloneFirst(AsIdList(kTwoIds)));
  std::unique_ptr<ITEMIDLIST> combined(ILCombine(first.get(), ILNext(AsIdList(kTwoIds))));
  EXPECT_TRUE(ILIsEqual(combined.get(), AsIdList(kTwoIds)));

  std::unique_ptr<ITEMIDLIST> left_only(ILCombine(first.get(), nullptr));
  EXPECT_TRUE(ILIsEqual(left_only.get(), first.get()));
  EXPECT_NE(left_only.get(), first.get());
  std::unique_ptr<ITEMIDLIST> right_only(ILCombine(nullptr, first.get()));
  EXPECT_TRUE(ILIsEqual(right_only.get(), first.get()));
  std::unique_ptr<ITEMIDLIST> with_empty(ILCombine(AsIdList(kEmpty), first.get()));
  EXPECT_TRUE(ILIsEqual(with_empty.get(), first.get()));
}

TEST(IdList, AppendIdAtEitherEnd) {
  const auto* second = reinterpret_cast<LPCSHITEMID>(kTwoIds + 4);
  const auto* first = reinterpret_cast<LPCSHITEMID>(kTwoIds);
  std::unique_ptr<ITEMIDLIST> list(ILAppendID(nullptr, second, TRUE));
  ASSERT_NE(list, nullptr);
  list.reset(ILAppendID(list.release(), first, FALSE));
  EXPECT_TRUE(ILIsEqual(list.get(), AsIdList(kTwoIds)));

  std::unique_ptr<ITEMIDLIST> appended(ILCloneFirst(AsIdList(kTwoIds)));
  appended.reset(ILAppendID(appended.release(), second, TRUE));
  EXPECT_TRUE(ILIsEqual(appended.get(), AsIdList(kTwoIds)));
}

TEST(IdList, RemoveLastIdCutsInPlace) {
  std::unique_ptr<ITEMIDLIST> list(ILClone(AsIdList(kTwoIds)));
  EXPECT_TRUE(ILRemoveLastID(list.get()));
  EXPECT_EQ(ILGetSize(list.get()), 6u);
  EXPECT_TRUE(ILRemoveLastID(list.get()));
  EXPECT_TRUE(ILIsEmpty(list.get()));
  EXPECT_FALSE(ILRemoveLastID(list.get()));
}

TEST(IdList, ConstOwnedListFreesThroughTheTaskAllocator) {
  // The sanitizer build reports a mismatched delete if default_delete is not specialised.
  std::unique_ptr<const ITEMIDLIST> list(ILClone(AsIdList(kTwoIds)));
  EXPECT_EQ(ILGetSize(list.get()), sizeof kTwoIds);
}

TEST(IdList, SizeOfUntrustedBytes) {
  struct Row {
    const char* name;
    std::vector<BYTE> bytes;
    std::optional<size_t> size;
  } rows[] = {
      {"two ids", {std::begin(kTwoIds), std::end(kTwoIds)}, sizeof kTwoIds},
      {"empty list", {0x00, 0x00}, 2},
      {"trailing bytes after the terminator", {0x00, 0x00, 0x33}, 2},
      {"no bytes", {}, std::nullopt},
      {"half a cb", {0x00}, std::nullopt},
      {"cb past the end", {0x06, 0x00, 'a', 'b', 0x00, 0x00}, std::nullopt},
      {"cb of one", {0x01, 0x00, 0x00, 0x00}, std::nullopt},
      {"no terminator", {0x04, 0x00, 'a', 'b'}, std::nullopt},
      {"terminator cut in half", {0x04, 0x00, 'a', 'b', 0x00}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A copy of exactly the row's bytes, so the sanitizer sees any read beyond them.
    auto copy = std::make_unique<BYTE[]>(row.bytes.size());
    std::copy(row.bytes.begin(), row.bytes.end(), copy.get());
    EXPECT_EQ(platform::IdListSize(copy.get(), row.bytes.size()), row.size);
  }
}

}  // namespace
