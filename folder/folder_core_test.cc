/*
 * Pins down what makes a folder itself: the item IDs it writes and reads back, its class ID,
 * localised texts, validity and names. The ID tests send records through GetItemID and
 * ChildFromItemID, with a known example list as the fixed point for the bytes. Class ID and
 * localised texts are static and shared by the whole process, so a test that changes them puts
 * them back or empties them before it ends. The later tests build items with the namespace
 * fixture, which supplies parents and a workspace path.
 */
#include "folder/folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "file/file.h"
#include "folder/testing/namespace_fixture.h"
#include "items/item_test_data.h"
#include "platform/errors.h"
#include "platform/module.h"
#include "platform/testing/bytes.h"

namespace RuvuvOdorazazavOD {
namespace {

using platform::testing::IdListBytes;
using ::testing::ElementsAreArray;
using testing::ExampleFile;
using testing::ExampleIdList;
using testing::FileRecord;
using testing::FolderRecord;
using testing::NamespaceTest;

// Compares byte for byte, so a change in the written layout shows here even if writing and reading
// still agree with each other.
TEST(FolderIds, ExampleFileHasItsKnownId) {
  const std::unique_ptr<COrvikTarnEZMFCFile> file(new COrvikTarnEZMFCFile(ExampleFile()));
  EXPECT_THAT(IdListBytes(file->GetItemID().get()), ElementsAreArray(ExampleIdList()));
}

TEST(FolderIds, ChildrenComeBackAsTheirOwnKind) {
  const std::unique_ptr<COrvikTarnEZMFCFolder> root(new COrvikTarnEZMFCFolder());
  ITEMDATA folder_data(false, 0x20000037, u"7", u"docs", u"t7", 0, 0);
  // The icon fields are not constructor arguments but have to survive the trip through the ID as
  // well.
  folder_data.IconPath = u"Z:\\icons\\docs.ico";
  folder_data.IconIndex = 3;
  folder_data.IconDontCache = true;
  const std::unique_ptr<COrvikTarnEZMFCFolder> folder(new COrvikTarnEZMFCFolder(folder_data, true));

  const std::unique_ptr<CNSEItem> read_folder =
      root->ChildFromItemID(IdListBytes(folder->GetItemID().get()));
  // The kind stored in the ID picks the class: the same call gives a folder here and a file for
  // the example list below.
  ASSERT_TRUE(read_folder && read_folder->IsKindOf(RUNTIME_CLASS(COrvikTarnEZMFCFolder)));
  const ITEMDATA& read = static_cast<COrvikTarnEZMFCFolder&>(*read_folder).GetItemData();
  EXPECT_EQ(read.Name, u"docs");
  EXPECT_EQ(read.TarnId, u"t7");
  EXPECT_EQ(read.IconPath, folder_data.IconPath);
  EXPECT_EQ(read.IconIndex, 3);
  EXPECT_TRUE(read.IconDontCache);
  EXPECT_EQ(read_folder->GetParent().get(), root.get());

  const std::unique_ptr<CNSEItem> read_file = root->ChildFromItemID(ExampleIdList());
  ASSERT_TRUE(read_file && read_file->IsKindOf(RUNTIME_CLASS(COrvikTarnEZMFCFile)));
  EXPECT_EQ(static_cast<COrvikTarnEZMFCFile&>(*read_file).GetItemData().Name, u"abc");
}

TEST(FolderIds, OtherVersionsAndKindsAreForeign) {
  const std::unique_ptr<COrvikTarnEZMFCFolder> root(new COrvikTarnEZMFCFolder());
  struct Row {
    const char* name;
    std::size_t offset;
    BYTE value;
  };
  // Offset 19 lies in the GUID, 20 is the version and 21 the kind. Each row alters one byte of a
  // fresh copy, and the folder must answer with a null item.
  const Row rows[] = {{"version 6", 20, 6}, {"kind 4", 21, 4}, {"other GUID", 19, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<BYTE> id = ExampleIdList();
    id[row.offset] = row.value;
    EXPECT_FALSE(root->ChildFromItemID(id));
  }
}

TEST(FolderIds, RootRecordAndPlaceholderNames) {
  const std::unique_ptr<COrvikTarnEZMFCFolder> root(new COrvikTarnEZMFCFolder());
  EXPECT_EQ(root->GetItemData().Name, u"<COrvikTarnEZMFCFolder>");
  // SFGAO_HASSUBFOLDER, 0x80000000, plus SFGAO_FOLDER, 0x20000000.
  EXPECT_EQ(root->GetItemData().Attributes, 0xA0000000u);
  EXPECT_FALSE(root->GetItemData().Deleted);
  const std::unique_ptr<COrvikTarnEZMFCFile> file(new COrvikTarnEZMFCFile());
  EXPECT_EQ(file->GetItemData().Name, u"<COrvikTarnEZMFCFile>");
  EXPECT_EQ(file->GetItemData().Attributes, 0u);
}

TEST(FolderIdentity, NamespaceGuidIsSpelledByTheModulesFileName) {
  // The tests are linked into the executable, so the host's path is this module's path.
  constexpr GUID kSpelled{
      0x0F9ED8B2, 0xEC5D, 0x488E, {0x82, 0x93, 0x63, 0x7B, 0x2C, 0x6D, 0x66, 0xBE}};
  // Directory and extension must not count: only the part between the last backslash and .so is
  // the GUID.
  platform::SetHostExecutablePath(u"Z:\\opt\\tarn\\0f9ed8b2-ec5d-488e-8293-637b2c6d66be.so");
  EXPECT_EQ(COrvikTarnEZMFCFolder::GetNamespaceGUID(), kSpelled);
  platform::SetHostExecutablePath(u"Z:\\opt\\tarn\\namespace.so");
  EXPECT_EQ(COrvikTarnEZMFCFolder::GetNamespaceGUID(), GUID_NULL);
  platform::SetHostExecutablePath(u"");

  // guid is static, so the new value reaches every folder; later tests need the old one back.
  const GUID saved = COrvikTarnEZMFCFolder::guid;
  COrvikTarnEZMFCFolder::SetCLSID(kSpelled);
  const std::unique_ptr<COrvikTarnEZMFCFolder> root(new COrvikTarnEZMFCFolder());
  GUID clsid = GUID_NULL;
  root->GetCLSID(&clsid);
  EXPECT_EQ(clsid, kSpelled);
  EXPECT_EQ(root->GetClassID(nullptr), E_POINTER);
  COrvikTarnEZMFCFolder::SetCLSID(saved);
}

// Each text is asked for until that text has arrived; the arrival of the first does not stop the
// request for the second. Calls 0 and 1 fail, and calls 2 and 3 fetch the same two texts again.
TEST(FolderRoot, AsksForTheLocalizedStringsUntilTheFirstArrives) {
  const auto make_root = [] {
    const std::unique_ptr<COrvikTarnEZMFCFolder> root(new COrvikTarnEZMFCFolder());
  };
  testing::ScopedRecordingServer server;
  // An earlier test may have loaded the texts, and then no call would be made at all.
  testing::ResetLocalizedStrings();
  server->Fail("GetLocalizedNSEString", E_FAIL);
  make_root();
  EXPECT_EQ(server->CallsTo("GetLocalizedNSEString").size(), 2u);

  server->Fail("GetLocalizedNSEString", S_OK);
  server->answers().localized_strings = {{0, u"Name"}, {1, u"This folder is empty."}};
  make_root();
  make_root();
  const std::unique_ptr<COrvikTarnEZMFCFolder> child(new COrvikTarnEZMFCFolder(ExampleFile()));
  const std::vector<testing::RecordingServer::Call> calls =
      server->CallsTo("GetLocalizedNSEString");
  ASSERT_EQ(calls.size(), 4u);  // the second root and the child asked nothing
  EXPECT_EQ(calls[2].arguments[0], "0");
  EXPECT_EQ(calls[3].arguments[0], "1");
  EXPECT_EQ(COrvikTarnEZMFCFolder::GetLocalizedString(0), u"Name");
  EXPECT_EQ(COrvikTarnEZMFCFolder::GetLocalizedString(1), u"This folder is empty.");
  testing::ResetLocalizedStrings();
}

using FolderTest = NamespaceTest;

TEST_F(FolderTest, ValidFoldersAreNamedIdentifiedFoldersOrTheRoot) {
  // The altered copies each spoil one field of a valid record, so a single failed condition is
  // seen to be enough for IsValid to refuse.
  ITEMDATA root = COrvikTarnEZMFCFolder::RootItemData();
  ITEMDATA deleted_root = root;
  deleted_root.Deleted = true;
  ITEMDATA root_without_folder_bit = root;
  root_without_folder_bit.Attributes = SFGAO_HASSUBFOLDER;
  ITEMDATA no_id = FolderRecord(u"docs");
  no_id.Id.clear();
  ITEMDATA no_tarn_id = FolderRecord(u"docs");
  no_tarn_id.TarnId.clear();
  ITEMDATA no_name = FolderRecord(u"");
  ITEMDATA deleted = FolderRecord(u"docs");
  deleted.Deleted = true;
  struct Row {
    const char* name;
    ITEMDATA record;
    BOOL valid;
  };
  const Row rows[] = {
      {"root", root, TRUE},
      {"folder with both ids", FolderRecord(u"docs"), TRUE},
      {"deleted root", deleted_root, FALSE},
      {"root without the folder bit", root_without_folder_bit, FALSE},
      {"empty Id", no_id, FALSE},
      {"empty TarnId", no_tarn_id, FALSE},
      {"empty Name", no_name, FALSE},
      {"deleted", deleted, FALSE},
      {"a file's record", FileRecord(u"a.txt"), FALSE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::unique_ptr<COrvikTarnEZMFCFolder> folder(new COrvikTarnEZMFCFolder(row.record));
    EXPECT_EQ(folder->IsValid(), row.valid);
  }
}

TEST_F(FolderTest, DisplayNamesForEditingAndParsing) {
  const auto root = MakeRoot();
  const auto docs = MakeFolder(*root, FolderRecord(u"docs"));
  struct Row {
    const char* name;
    DisplayNameFlags flags;
    std::u16string expected;
  };
  // The parsing name is a full path only without SHGDN_INFOLDER. With SHGDN_FOREDITING set as
  // well, the bare name has to win, since the user edits a name and not a path.
  const Row rows[] = {
      {"normal", SHGDN_NORMAL, u"docs"},
      {"in folder", SHGDN_INFOLDER, u"docs"},
      {"for parsing", SHGDN_FORPARSING, workspace_ + u"\\docs"},
      {"for parsing in folder", SHGDN_FORPARSING | SHGDN_INFOLDER, u"docs"},
      {"for editing wins over parsing", SHGDN_FOREDITING | SHGDN_FORPARSING, u"docs"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CString name;
    docs->GetDisplayNameEx(name, row.flags);
    EXPECT_EQ(name.Str(), row.expected);
  }
}

TEST_F(FolderTest, DataSourceIdIsTheParentsClassIdOrTheRootsOwn) {
  const GUID saved = COrvikTarnEZMFCFolder::guid;
  constexpr GUID kOther{0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
  COrvikTarnEZMFCFolder::SetCLSID(kOther);
  const auto root = MakeRoot();
  const auto docs = MakeFolder(*root, FolderRecord(u"docs"));
  const auto file = MakeFile(*docs, FileRecord(u"a.txt"));
  const std::unique_ptr<COrvikTarnEZMFCFile> orphan(new COrvikTarnEZMFCFile(FileRecord(u"b")));
  // The root has no parent and answers with its own class ID; docs and the file answer with their
  // parent's. All three agree because the class ID is shared by all folders.
  for (const CNSEItem* item :
       {static_cast<CNSEItem*>(root.get()), static_cast<CNSEItem*>(docs.get()),
        static_cast<CNSEItem*>(file.get())}) {
    GUID id = GUID_NULL;
    EXPECT_EQ(COrvikTarnEZMFCFolder::GetDataSourceId(*item, id), S_OK);
    EXPECT_EQ(id, kOther);
  }
  // Starts with a value other than kOther, so an unwanted write on failure would show.
  GUID untouched = saved;
  EXPECT_EQ(COrvikTarnEZMFCFolder::GetDataSourceId(*orphan, untouched), E_POINTER);
  EXPECT_EQ(untouched, saved);
  COrvikTarnEZMFCFolder::SetCLSID(saved);
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
