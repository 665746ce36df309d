#include "emulator/item_decoder.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "items/fv_item_id.h"
#include "items/item_test_data.h"

namespace emulator {
namespace {

// The decoder as the module's export table offers it: this test program links the items in
// and exports its symbols, as the module does.
ItemDecoder ExportedDecoder() {
  return ItemDecoder::FromExports([](const char* name) { return dlsym(RTLD_DEFAULT, name); });
}

TEST(ItemDecoder, DecoratedNamesAreTheModulesDecoder) {
  EXPECT_EQ(dlsym(RTLD_DEFAULT, ItemDecoder::kDecodeExport),
            reinterpret_cast<void*>(&RuvuvOdorazazavOD::FvItemId::GetItemFromShell));
  EXPECT_EQ(dlsym(RTLD_DEFAULT, ItemDecoder::kDefaultRecordExport),
            reinterpret_cast<void*>(&RuvuvOdorazazavOD::DefaultItemData));
}

TEST(ItemDecoder, DecodesTheNamespacesIdsOnly) {
  const std::vector<BYTE> id = RuvuvOdorazazavOD::testing::ExampleIdList();
  auto record = ExportedDecoder().Decode(reinterpret_cast<PCUIDLIST_RELATIVE>(id.data()));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->name, u"abc");
  EXPECT_EQ(record->id, u"1");
  EXPECT_EQ(record->attributes, 0x37u);
  EXPECT_EQ(record->icon_index, -1);
  EXPECT_FALSE(record->deleted);

  // The desktop's regitem for a namespace junction is no item of the namespace.
  std::vector<BYTE> regitem(22, 0x00);
  regitem[0] = 0x14;
  regitem[2] = 0x1F;
  EXPECT_FALSE(ExportedDecoder().Decode(reinterpret_cast<PCUIDLIST_RELATIVE>(regitem.data())));

  ItemDecoder without = ItemDecoder::FromExports([](const char*) -> void* { return nullptr; });
  EXPECT_FALSE(without.Decode(reinterpret_cast<PCUIDLIST_RELATIVE>(id.data())));
}

}  // namespace
}  // namespace emulator
