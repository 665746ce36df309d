/*
 * Checks the display texts for sizes and types, the sort order of typed values, and that column
 * keys lead back to a property. Items are built in memory with only the fields a case needs, so no
 * store is involved.
 */
#include "service/operations/properties.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "service/operations/item_records.h"

namespace service {
namespace {

// Leaves the kind at its default, which the type cases rely on being a file; folders set it
// themselves.
Item File(std::u16string name, std::uint64_t size = 0) {
  Item item;
  item.name = std::move(name);
  item.size = size;
  return item;
}

TEST(Properties, SizesAsTheDetailsViewShowsThem) {
  // Sizes round up to whole KB: 1025 bytes are just over one and show as 2. The 999 and 1000 rows
  // sit on either side of the first thousands separator.
  const struct {
    std::uint64_t bytes;
    std::u16string text;
  } rows[] = {{0, u"0 KB"},
              {1, u"1 KB"},
              {1024, u"1 KB"},
              {1025, u"2 KB"},
              {999 * 1024, u"999 KB"},
              {1000 * 1024, u"1,000 KB"},
              {1234567ull * 1024, u"1,234,567 KB"}};
  for (const auto& row : rows) {
    EXPECT_EQ(SizeText(row.bytes), row.text) << row.bytes;
  }
}

TEST(Properties, TypesByExtension) {
  Item folder = File(u"Reports");
  folder.kind = ItemKind::kFolder;
  // ".notes.md" and ".profile" differ in having a second dot: a leading one alone starts no
  // extension.
  const struct {
    Item item;
    std::u16string type;
  } rows[] = {
      {folder, u"File folder"},
      {File(u"notes.TXT"), u"Text document"},
      {File(u".notes.md"), u"Markdown document"},
      {File(u"archive.xyz"), u"XYZ file"},
      {File(u"Makefile"), u"File"},
      {File(u".profile"), u"File"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(TypeText(row.item), row.type) << platform::Utf16ToUtf8(row.item.name);
  }
}

TEST(Properties, ValuesOrderEmptyFirstThenByValue) {
  // Plain character order would put "File10.txt" first, by its capital and by its digit 1; the
  // expected order ignores case and reads 9 as less than 10.
  Item small = File(u"file9.txt", 10);
  Item large = File(u"File10.txt", 5000);
  Item folder = File(u"a");
  folder.kind = ItemKind::kFolder;
  EXPECT_LT(CompareValues(ValueOf(Property::kSize, small), ValueOf(Property::kSize, large)), 0);
  EXPECT_LT(CompareValues(ValueOf(Property::kSize, folder), ValueOf(Property::kSize, small)), 0);
  EXPECT_LT(CompareValues(ValueOf(Property::kName, small), ValueOf(Property::kName, large)), 0);
  large.modified = small.modified + std::chrono::hours(1);
  EXPECT_GT(CompareValues(ValueOf(Property::kDateModified, large),
                          ValueOf(Property::kDateModified, small)),
            0);
  // Every column's key is one the service answers for.
  for (const auto& column : Columns()) {
    EXPECT_TRUE(PropertyOfKey(column->Fmtid, column->Pid).has_value())
        << platform::Utf16ToUtf8(column->Name.value_or(u""));
  }
}

}  // namespace
}  // namespace service
