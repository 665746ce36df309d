#include "emulator/item_decoder.h"

#include <gtest/gtest.h>

#include "emulator/module_loader.h"
#include "items/item_test_data.h"

namespace emulator {
namespace {

#ifdef TARN_NAMESPACE_MODULE

// The decoder as a host finds it: by the names the emulator looks for, in the export table of
// the namespace's module, loaded as the emulator loads it.
ItemDecoder ExportedDecoder() {
  static const std::unique_ptr<LoadedModule> module = [] {
    std::unique_ptr<LoadedModule> loaded;
    EXPECT_FALSE(LoadedModule::Load({u"", TARN_NAMESPACE_MODULE}, loaded));
    return loaded;
  }();
  if (module == nullptr) return ItemDecoder::FromExports([](const char*) { return nullptr; });
  return ItemDecoder::FromExports([](const char* name) { return module->Export(name); });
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

#endif  // TARN_NAMESPACE_MODULE

}  // namespace
}  // namespace emulator
