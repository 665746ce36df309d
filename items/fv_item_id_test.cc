#include "items/fv_item_id.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "framework/item_id.h"
#include "items/item_payload.h"
#include "items/item_test_data.h"
#include "platform/errors.h"
#include "platform/testing/failing_allocation.h"

namespace RuvuvOdorazazavOD {
namespace {

using testing::ExampleFile;
using testing::ExampleIdList;

std::unique_ptr<ITEMIDLIST> IdOf(const ITEMDATA& item) {
  std::vector<BYTE> payload;
  CArchive storing(&payload);
  WriteItemPayload(storing, kItemKindFile, item);
  return WrapItemPayload(payload);
}

// A record that no decode writes over, so a failed decode shows it left everything alone.
ITEMDATA Untouched() {
  ITEMDATA item(false, 0x1234, u"id", u"name", u"tarn", 5, 6);
  item.IconPath = u"icon";
  item.IconIndex = 9;
  item.IconDontCache = true;
  return item;
}

void ExpectUntouched(const ITEMDATA& item) {
  const ITEMDATA expected = Untouched();
  EXPECT_EQ(item.Attributes, expected.Attributes);
  EXPECT_EQ(item.Id, expected.Id);
  EXPECT_EQ(item.Name, expected.Name);
  EXPECT_EQ(item.TarnId, expected.TarnId);
  EXPECT_EQ(item.IconPath, expected.IconPath);
  EXPECT_EQ(item.IconIndex, expected.IconIndex);
  EXPECT_TRUE(item.IconDontCache);
  EXPECT_FALSE(item.Deleted);
}

TEST(GetItemFromShell, DecodesTheExampleAndKeepsTheTimes) {
  const std::vector<BYTE> id = ExampleIdList();
  ITEMDATA item = Untouched();
  item.LastModifiedText = std::make_shared<std::u16string>(u"kept");
  ASSERT_EQ(FvItemId::GetItemFromShell(reinterpret_cast<const ITEMIDLIST*>(id.data()), item), S_OK);
  EXPECT_FALSE(item.Deleted);
  EXPECT_EQ(item.Attributes, 0x37u);
  EXPECT_EQ(item.Id, u"1");
  EXPECT_EQ(item.Name, u"abc");
  EXPECT_EQ(item.IconPath, u"");
  EXPECT_EQ(item.IconIndex, -1);
  EXPECT_FALSE(item.IconDontCache);
  EXPECT_EQ(item.TarnId, u"");
  EXPECT_EQ(item.LastModified.dwLowDateTime, 5u);
  EXPECT_EQ(*item.LastModifiedText, u"kept");
}

TEST(GetItemFromShell, StringsPassThroughA255CharacterBuffer) {
  struct Row {
    std::size_t length;
    std::size_t kept;
  };
  const Row rows[] = {{254, 254}, {255, 254}, {256, 0}, {300, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.length);
    ITEMDATA stored = ExampleFile();
    stored.Name.assign(row.length, u'n');
    stored.TarnId = u"after";
    ITEMDATA item = Untouched();
    ASSERT_EQ(FvItemId::GetItemFromShell(IdOf(stored).get(), item), S_OK);
    EXPECT_EQ(item.Name, std::u16string(row.kept, u'n'));
    EXPECT_EQ(item.TarnId, u"after");  // the read moved past the whole string
  }
}

// Keys that tell items apart by name need every name whole: two long names cut to "" by the
// 255-unit buffer would be one key.
TEST(ReadItemName, KeepsNamesOfAnyLengthWhole) {
  for (const std::size_t length : {0, 254, 255, 256, 300, 4000}) {
    SCOPED_TRACE(length);
    ITEMDATA stored = ExampleFile();
    stored.Name.assign(length, u'n');
    std::u16string name = u"untouched";
    ASSERT_EQ(ReadItemName(IdOf(stored).get(), name), S_OK);
    EXPECT_EQ(name, stored.Name);
  }
  std::u16string name = u"untouched";
  ITEMDATA cut = ExampleFile();
  cut.Name = u"whole";
  std::unique_ptr<ITEMIDLIST> id = IdOf(cut);
  reinterpret_cast<BYTE*>(id.get())[4] ^= 0xFF;  // the format GUID
  EXPECT_EQ(ReadItemName(id.get(), name), E_FAIL);
  EXPECT_EQ(name, u"untouched");
}

TEST(GetItemFromShell, EmbeddedNulCutsTheField) {
  ITEMDATA stored = ExampleFile();
  stored.Name = std::u16string(u"ab\0cd", 5);
  ITEMDATA item = Untouched();
  ASSERT_EQ(FvItemId::GetItemFromShell(IdOf(stored).get(), item), S_OK);
  EXPECT_EQ(item.Name, u"ab");
}

TEST(GetItemFromShell, ForeignIdsFailAndLeaveTheRecord) {
  struct Row {
    const char* name;
    std::size_t offset;
    BYTE value;
  };
  const Row rows[] = {
      {"other format GUID", 4, 0xAA},
      {"version 6", 20, 6},
      {"kind 4", 21, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<BYTE> id = ExampleIdList();
    id[row.offset] = row.value;
    ITEMDATA item = Untouched();
    EXPECT_EQ(FvItemId::GetItemFromShell(reinterpret_cast<const ITEMIDLIST*>(id.data()), item),
              E_FAIL);
    ExpectUntouched(item);
  }
  ITEMDATA item = Untouched();
  EXPECT_EQ(FvItemId::GetItemFromShell(nullptr, item), E_INVALIDARG);
}

TEST(GetItemFromShell, IdCutShortAnywhereFailsWithinItsBytes) {
  const std::vector<BYTE> whole = ExampleIdList();
  for (std::size_t cb = 2; cb < whole.size() - 2; ++cb) {
    SCOPED_TRACE(cb);
    // Exactly cb bytes on the heap, so a read past them is caught by the sanitizer.
    const auto id = std::make_unique<BYTE[]>(cb);
    std::memcpy(id.get(), whole.data(), cb);
    id[0] = static_cast<BYTE>(cb);
    ITEMDATA item = Untouched();
    EXPECT_EQ(FvItemId::GetItemFromShell(reinterpret_cast<const ITEMIDLIST*>(id.get()), item),
              E_FAIL);
    ExpectUntouched(item);
  }
}

TEST(GetItemFromShell, StringRunningPastCbFails) {
  std::vector<BYTE> id = ExampleIdList();
  id[30] = 0x40;  // Id claims 64 units in a 56-byte ID
  ITEMDATA item = Untouched();
  EXPECT_EQ(FvItemId::GetItemFromShell(reinterpret_cast<const ITEMIDLIST*>(id.data()), item),
            E_FAIL);
  ExpectUntouched(item);
}

TEST(GetItemFromShell, AFailedAllocationIsOutOfMemoryAndLeavesTheRecord) {
  ITEMDATA stored = ExampleFile();
  stored.Name = std::u16string(40, u'n');  // strings long enough to be allocated
  stored.TarnId = std::u16string(40, u't');
  const std::unique_ptr<ITEMIDLIST> id = IdOf(stored);
  std::size_t failures = 0;
  for (std::size_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    ITEMDATA item = Untouched();
    HRESULT hr = S_OK;
    bool failed = false;
    {
      platform::testing::FailingAllocation failing(n);
      hr = FvItemId::GetItemFromShell(id.get(), item);
      failed = failing.failed();
    }
    if (!failed) {
      EXPECT_EQ(hr, S_OK);
      break;
    }
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    ExpectUntouched(item);
    ++failures;
  }
  EXPECT_GT(failures, 0u) << "the decode allocated nothing";
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
