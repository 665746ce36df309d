#include "framework/enum_id_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/item_id.h"

namespace {

// An enumerator over the one-byte payloads 1, 2 and 3.
ComPtr<IEnumIDList> Enumerator() {
  std::vector<std::unique_ptr<ITEMIDLIST>> ids;
  for (BYTE value : {1, 2, 3}) ids.push_back(WrapItemPayload(std::vector<BYTE>{value}));
  ComPtr<IEnumIDList> enumerator;
  EXPECT_EQ(CreateEnumIDList(std::move(ids), enumerator.ReleaseAndGetAddressOf()), S_OK);
  return enumerator;
}

// The payload bytes of the IDs Next hands out for `count`, freeing them.
std::vector<BYTE> Next(IEnumIDList* enumerator, ULONG count, HRESULT expected) {
  std::vector<PITEMID_CHILD> ids(count, reinterpret_cast<PITEMID_CHILD>(0x1));
  ULONG fetched = 99;
  EXPECT_EQ(enumerator->Next(count, ids.data(), &fetched), expected);
  std::vector<BYTE> payloads;
  for (ULONG i = 0; i < count; ++i) {
    if (i >= fetched) {
      EXPECT_EQ(ids[i], nullptr) << "slot " << i;
      continue;
    }
    payloads.push_back(ids[i]->mkid.abID[2]);
    ILFree(ids[i]);
  }
  return payloads;
}

TEST(EnumIDListTest, NextHandsOutCopiesUntilTheEndAndThenSFalse) {
  ComPtr<IEnumIDList> enumerator = Enumerator();
  EXPECT_EQ(Next(enumerator.Get(), 2, S_OK), (std::vector<BYTE>{1, 2}));
  EXPECT_EQ(Next(enumerator.Get(), 2, S_FALSE), (std::vector<BYTE>{3}));
  EXPECT_EQ(Next(enumerator.Get(), 1, S_FALSE), (std::vector<BYTE>{}));
}

TEST(EnumIDListTest, WithoutACountOnlyOneIdAtATimeMayBeAskedFor) {
  ComPtr<IEnumIDList> enumerator = Enumerator();
  PITEMID_CHILD ids[2] = {};
  EXPECT_EQ(enumerator->Next(2, ids, nullptr), E_INVALIDARG);
  ASSERT_EQ(enumerator->Next(1, ids, nullptr), S_OK);
  EXPECT_EQ(ids[0]->mkid.abID[2], 1);
  ILFree(ids[0]);
  EXPECT_EQ(enumerator->Next(1, nullptr, nullptr), E_POINTER);
}

TEST(EnumIDListTest, SkipResetAndCloneMoveEachEnumeratorAlone) {
  ComPtr<IEnumIDList> enumerator = Enumerator();
  EXPECT_EQ(enumerator->Skip(1), S_OK);
  ComPtr<IEnumIDList> clone;
  ASSERT_EQ(enumerator->Clone(clone.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(Next(clone.Get(), 1, S_OK), (std::vector<BYTE>{2}));
  EXPECT_EQ(Next(enumerator.Get(), 1, S_OK), (std::vector<BYTE>{2}));
  EXPECT_EQ(enumerator->Skip(5), S_FALSE);
  EXPECT_EQ(Next(enumerator.Get(), 1, S_FALSE), (std::vector<BYTE>{}));
  EXPECT_EQ(enumerator->Reset(), S_OK);
  EXPECT_EQ(Next(enumerator.Get(), 1, S_OK), (std::vector<BYTE>{1}));
  EXPECT_EQ(Next(clone.Get(), 2, S_FALSE), (std::vector<BYTE>{3}));
}

}  // namespace
