#include "framework/nse_item.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/exceptions.h"
#include "framework/nse_folder.h"
#include "platform/errors.h"
#include "platform/testing/bytes.h"

namespace {

using platform::testing::AsIdList;
using platform::testing::IdListBytes;
using ::testing::ElementsAreArray;

// An item that stores its name and reports its destruction.
class NamedItem : public CNSEItem {
  DECLARE_DYNCREATE(NamedItem)

 public:
  NamedItem() = default;
  NamedItem(CString name, bool* destroyed) : name_(std::move(name)), destroyed_(destroyed) {}

  void Serialize(CArchive& ar) override { ar << name_; }
  void GetDisplayName(CString& name) override { name = name_; }

 private:
  ~NamedItem() override {
    if (destroyed_) *destroyed_ = true;
  }

  CString name_;
  bool* destroyed_ = nullptr;
};
IMPLEMENT_DYNCREATE(NamedItem, CNSEItem)

}  // namespace

template <>
struct std::default_delete<NamedItem> : ReleaseReference<NamedItem> {};

namespace {

// A folder whose children are NamedItems, and which is named like them.
class NamedFolder : public CNSEFolder {
  DECLARE_DYNCREATE(NamedFolder)

 public:
  NamedFolder() = default;
  NamedFolder(CString name, bool* destroyed) : name_(std::move(name)), destroyed_(destroyed) {}

  void Serialize(CArchive& ar) override { ar << name_; }
  CNSEItem* DeserializeChild(CArchive& ar) override {
    CString name;
    ar >> name;
    return name == u"foreign" ? nullptr : new NamedItem(name, nullptr);
  }

 private:
  ~NamedFolder() override {
    if (destroyed_) *destroyed_ = true;
  }

  CString name_;
  bool* destroyed_ = nullptr;
};
IMPLEMENT_DYNCREATE(NamedFolder, CNSEFolder)

}  // namespace

template <>
struct std::default_delete<NamedFolder> : ReleaseReference<NamedFolder> {};

namespace {

// The ID the shell gives a junction on the desktop: cb 0x14, a regitem with a class id.
const std::vector<BYTE> kJunctionID{0x14, 0x00, 0x1F, 0x50, 1,  2,  3,  4,  5,  6, 7,
                                    8,    9,    10,   11,   12, 13, 14, 15, 16, 0, 0};

TEST(RuntimeClass, CreatesObjectsAndKnowsTheirBases) {
  const std::unique_ptr<NamedFolder> owned(
      dynamic_cast<NamedFolder*>(RUNTIME_CLASS(NamedFolder)->CreateObject()));
  ASSERT_TRUE(owned);

  EXPECT_STREQ(owned->GetRuntimeClass()->m_lpszClassName, "NamedFolder");
  EXPECT_TRUE(owned->IsKindOf(RUNTIME_CLASS(CNSEFolder)));
  EXPECT_TRUE(owned->IsKindOf(RUNTIME_CLASS(CCmdTarget)));
  EXPECT_FALSE(owned->IsKindOf(RUNTIME_CLASS(NamedItem)));
  EXPECT_EQ(RUNTIME_CLASS(CNSEItem)->CreateObject(), nullptr);  // not dynamically creatable
}

TEST(NSEItem, ParentLivesWhileAChildHoldsIt) {
  bool folder_destroyed = false, item_destroyed = false;
  auto* folder = new NamedFolder(u"f", &folder_destroyed);
  auto* item = new NamedItem(u"i", &item_destroyed);
  item->SetParent(folder);
  folder->InternalRelease();  // the creator's reference
  EXPECT_FALSE(folder_destroyed);
  EXPECT_EQ(item->GetParent().get(), folder);

  item->InternalRelease();
  EXPECT_TRUE(item_destroyed);
  EXPECT_TRUE(folder_destroyed);
}

TEST(NSEItem, RootIsTheTopmostMarkedFolder) {
  const std::unique_ptr<NamedFolder> top(new NamedFolder(u"top", nullptr));
  const std::unique_ptr<NamedFolder> middle(new NamedFolder(u"middle", nullptr));
  const std::unique_ptr<NamedItem> item(new NamedItem(u"item", nullptr));
  middle->SetParent(top.get());
  item->SetParent(middle.get());
  EXPECT_FALSE(item->GetRoot());

  ASSERT_EQ(middle->InitializeRoot(AsIdList(kJunctionID)), S_OK);
  EXPECT_EQ(item->GetRoot().get(), middle.get());
  ASSERT_EQ(top->InitializeRoot(AsIdList(kJunctionID)), S_OK);
  EXPECT_EQ(item->GetRoot().get(), top.get());
  EXPECT_EQ(top->GetRoot().get(), top.get());
  EXPECT_EQ(top->InitializeRoot(nullptr), E_INVALIDARG);
}

TEST(NSEItem, AbsoluteListIsTheRootsListAndEachIdBelowIt) {
  const std::unique_ptr<NamedFolder> root(new NamedFolder(u"root", nullptr));
  const std::unique_ptr<NamedFolder> folder(new NamedFolder(u"a", nullptr));
  const std::unique_ptr<NamedItem> item(new NamedItem(u"bc", nullptr));
  folder->SetParent(root.get());
  item->SetParent(folder.get());
  ASSERT_EQ(root->InitializeRoot(AsIdList(kJunctionID)), S_OK);

  std::vector<BYTE> expected(kJunctionID.begin(), kJunctionID.end() - 2);
  // "a": FF FE FF 01 61 00, padded to cb 12
  expected.insert(expected.end(),
                  {0x0C, 0x00, 0x7C, 0x3A, 0xFF, 0xFE, 0xFF, 0x01, 0x61, 0x00, 0x00, 0x00});
  // "bc": FF FE FF 02 62 00 63 00, cb 12 without padding
  expected.insert(expected.end(), {0x0C, 0x00, 0x7C, 0x3A, 0xFF, 0xFE, 0xFF, 0x02, 0x62, 0x00, 0x63,
                                   0x00, 0x00, 0x00});
  EXPECT_THAT(IdListBytes(item->GetAbsoluteIDList().get()), ElementsAreArray(expected));
  EXPECT_THAT(IdListBytes(root->GetAbsoluteIDList().get()), ElementsAreArray(kJunctionID));
}

TEST(NSEItem, ItemWithoutParentAnswersItsOwnId) {
  const std::unique_ptr<NamedItem> item(new NamedItem(u"bc", nullptr));
  EXPECT_THAT(IdListBytes(item->GetAbsoluteIDList().get()),
              ElementsAreArray(IdListBytes(item->GetItemID().get())));
}

TEST(NSEFolder, ReadsItsOwnIdBack) {
  const std::unique_ptr<NamedFolder> folder(new NamedFolder(u"f", nullptr));
  const std::unique_ptr<NamedItem> item(new NamedItem(u"child", nullptr));
  const std::vector<BYTE> id = IdListBytes(item->GetItemID().get());

  const std::unique_ptr<CNSEItem> read = folder->ChildFromItemID(id);
  ASSERT_TRUE(read);
  CString name;
  read->GetDisplayName(name);
  EXPECT_EQ(name, u"child");
  EXPECT_EQ(read->GetParent().get(), folder.get());
}

TEST(NSEFolder, ForeignOrDamagedIdsAnswerNull) {
  const std::unique_ptr<NamedFolder> folder(new NamedFolder(u"f", nullptr));
  const std::unique_ptr<NamedItem> foreign(new NamedItem(u"foreign", nullptr));
  EXPECT_FALSE(folder->ChildFromItemID(IdListBytes(foreign->GetItemID().get())));
  EXPECT_FALSE(folder->ChildFromItemID(kJunctionID));

  // The string's length claims more units than cb leaves: end of file, caught.
  const std::vector<BYTE> overlong{0x0C, 0x00, 0x7C, 0x3A, 0xFF, 0xFE, 0xFF,
                                   0x09, 0x62, 0x00, 0x63, 0x00, 0x00, 0x00};
  EXPECT_FALSE(folder->ChildFromItemID(overlong));

  // Every shorter payload under a matching cb: the archive runs out, and that is caught.
  const std::unique_ptr<NamedItem> item(new NamedItem(u"child", nullptr));
  const std::vector<BYTE> id = IdListBytes(item->GetItemID().get());
  const std::size_t string_size = 4 + 2 * 5;  // mark, length, five units; padding follows
  for (std::size_t cut = 0; cut < string_size; ++cut) {
    SCOPED_TRACE(cut);
    std::vector<BYTE> short_id(id.begin(), id.begin() + 4 + cut);
    short_id[0] = static_cast<BYTE>(short_id.size());
    EXPECT_FALSE(folder->ChildFromItemID(short_id));
    EXPECT_FALSE(folder->ChildFromItemID(std::span(id).first(4 + cut)));  // cb beyond the bytes
  }
}

}  // namespace
