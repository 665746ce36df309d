/*
 * Checks the ID list decoders against lists built by the testing helpers, some of them then
 * damaged by editing their bytes. The edits rely on the layout: a little-endian size before each
 * ID, a two-byte terminator at the end, and a 20-byte junction ID in front of an absolute list's
 * items. No workspace store is involved; only decoding is exercised.
 */
#include "service/operations/id_lists.h"

#include <gtest/gtest.h>

#include "service/testing/service_client.h"

namespace service {
namespace {

using testing::AbsoluteList;
using testing::ChildList;
namespace contract = RuvuvOdorazazavOD::contract;

contract::ShellItemWcf Folder(std::u16string id, std::u16string name) {
  contract::ShellItemWcf item;
  item.Attributes = 0x20000000;  // SFGAO_FOLDER
  item.Id = std::move(id);
  item.TarnId = u"TRN-000001";
  item.Name = std::move(name);
  return item;
}

// Built from Folder so that both records differ only in the attribute from which Decode takes its
// folder flag.
contract::ShellItemWcf File(std::u16string id, std::u16string name) {
  contract::ShellItemWcf item = Folder(std::move(id), std::move(name));
  item.Attributes = 0;
  return item;
}

TEST(IdLists, AnAbsoluteListNamesOurItemsBelowTheJunction) {
  const soap::Bytes list =
      *AbsoluteList({Folder(u"f-1", u"Projects"), File(u"d-2", u"Roadmap.md")}).Value;
  Result<std::vector<ItemReference>> references = DecodeAbsoluteList(list);
  ASSERT_TRUE(references.ok()) << references.status().message();
  ASSERT_EQ(references->size(), 2u);
  EXPECT_EQ((*references)[0].id, u"f-1");
  EXPECT_TRUE((*references)[0].folder);
  EXPECT_EQ((*references)[1].name, u"Roadmap.md");
  EXPECT_FALSE((*references)[1].folder);

  // The junction alone (the namespace root) and the desktop hold none of ours.
  EXPECT_TRUE(DecodeAbsoluteList(*AbsoluteList({}).Value)->empty());
  EXPECT_TRUE(DecodeAbsoluteList(soap::Bytes{0, 0})->empty());
}

TEST(IdLists, DamagedListsAreRefused) {
  const soap::Bytes good = *AbsoluteList({Folder(u"f-1", u"Projects")}).Value;
  soap::Bytes foreign_after_ours = good;
  // Goes in just before the two terminator bytes, as a well-formed four-byte ID, so that the list
  // fails for its owner and not for its sizes.
  foreign_after_ours.insert(foreign_after_ours.end() - 2, {4, 0, 0x1F, 0});
  soap::Bytes past_the_end = good;
  past_the_end[20] = 0xFF;  // our ID's size, after the junction's 20 bytes
  soap::Bytes size_one = good;
  size_one[20] = 1;
  // The high byte is cleared as well, so that the size is exactly 1.
  size_one[21] = 0;
  const struct {
    const char* name;
    soap::Bytes list;
  } rows[] = {
      {"empty", {}},
      {"no terminator", soap::Bytes(good.begin(), good.end() - 2)},
      {"half a terminator", soap::Bytes(good.begin(), good.end() - 1)},
      {"bytes after the terminator",
       [&] {
         soap::Bytes list = good;
         list.push_back(0);
         return list;
       }()},
      {"a size past the end", past_the_end},
      {"a size below its own field", size_one},
      {"a foreign ID after ours", foreign_after_ours},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Result<std::vector<ItemReference>> references = DecodeAbsoluteList(row.list);
    ASSERT_FALSE(references.ok());
    EXPECT_EQ(references.status().code(), StatusCode::kInvalidArgument);
  }
}

TEST(IdLists, EveryTruncationOfAnItemIdIsRefusedOrReadsTheSameItem) {
  const soap::Bytes child = *ChildList(File(u"d-2", u"Roadmap.md")).Value;
  ASSERT_TRUE(DecodeChildList(child).ok());
  int refused = 0;
  // The ID is child.size() - 2 bytes long, so each size tried is shorter than the whole ID; size 0
  // leaves a bare terminator.
  for (std::size_t size = 0; size + 2 < child.size(); ++size) {
    soap::Bytes cut(child.begin(), child.begin() + size);
    cut.insert(cut.end(), {0, 0});
    // From two bytes on, the size field is set to the cut length; otherwise SplitList would refuse
    // the list and the item decoder would never see the cut.
    if (size >= 2) {
      cut[0] = static_cast<std::uint8_t>(size);
      cut[1] = static_cast<std::uint8_t>(size >> 8);
    }
    // Only the ID's padding may go without changing what it says.
    Result<ItemReference> reference = DecodeChildList(cut);
    if (reference.ok()) {
      EXPECT_EQ(reference->id, u"d-2") << "size " << size;
      EXPECT_EQ(reference->name, u"Roadmap.md") << "size " << size;
    } else {
      ++refused;
    }
  }
  // There are child.size() - 2 cuts, so this lets at most three of them still decode.
  EXPECT_GE(refused, static_cast<int>(child.size()) - 2 - 3);
}

TEST(IdLists, AChildListHoldsExactlyOneOfOurIds) {
  soap::Bytes two = *ChildList(File(u"d-2", u"a.txt")).Value;
  const soap::Bytes second = *ChildList(File(u"d-3", u"b.txt")).Value;
  // Puts the second ID, without its terminator, before the first list's terminator, giving one
  // well-formed list of two IDs.
  two.insert(two.end() - 2, second.begin(), second.end() - 2);
  EXPECT_FALSE(DecodeChildList(two).ok());
  EXPECT_FALSE(DecodeChildList(soap::Bytes{0, 0}).ok());
  EXPECT_EQ(DecodeChildList(*ChildList(File(u"d-2", u"a.txt")).Value)->id, u"d-2");
}

}  // namespace
}  // namespace service
