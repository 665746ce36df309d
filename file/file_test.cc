#include "file/file.h"

#include <gtest/gtest.h>

#include <optional>

#include "folder/folder.h"
#include "folder/testing/namespace_fixture.h"
#include "platform/errors.h"

namespace RuvuvOdorazazavOD {
namespace {

using testing::FileRecord;
using testing::FolderRecord;

using FileTest = testing::NamespaceTest;

CString ParsingName(COrvikTarnEZMFCFile& file) {
  CString name;
  file.GetDisplayNameEx(name, SHGDN_FORPARSING);
  return name;
}

TEST_F(FileTest, AttributesOfFilesAndFoldersDependOnTheHostUnlessOverridden) {
  // The service's capability bits (0x37) pass, its others do not; a folder adds its own.
  constexpr DWORD kServiceBits = SFGAO_HIDDEN | SFGAO_STREAM | 0x3F;
  struct Row {
    const char* name;
    const char16_t* host;
    std::optional<bool> file_system;
    bool deleted;
    SFGAOF file;
    SFGAOF folder;
  };
  const Row rows[] = {
      {"file manager", testing::kExplorerHost, std::nullopt, false, 0x37, 0xB000013F},
      {"emulator", testing::kEmulatorHost, std::nullopt, false, 0x37, 0xB000013F},
      {"application dialog", testing::kApplicationHost, std::nullopt, false, 0x40000037,
       0xF000013F},
      {"deleted in the file manager", testing::kExplorerHost, std::nullopt, true, 0x100037,
       0xB010013F},
      {"overridden on", testing::kExplorerHost, true, false, 0x40000037, 0xF000013F},
      {"overridden off", testing::kApplicationHost, false, false, 0x37, 0xB000013F},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunAs(row.host);
    ITEMDATA file_record = FileRecord(u"a.txt", kServiceBits);
    file_record.Deleted = row.deleted;
    ITEMDATA folder_record = FolderRecord(u"docs", kServiceBits);
    folder_record.Deleted = row.deleted;
    const std::unique_ptr<COrvikTarnEZMFCFile> file(
        row.file_system ? new COrvikTarnEZMFCFile(file_record, *row.file_system)
                        : new COrvikTarnEZMFCFile(file_record));
    const std::unique_ptr<COrvikTarnEZMFCFolder> folder(
        row.file_system ? new COrvikTarnEZMFCFolder(folder_record, *row.file_system)
                        : new COrvikTarnEZMFCFolder(folder_record));
    for (const SFGAOF requested : {SFGAOF{0}, ~SFGAOF{0}}) {  // the mask is not consulted
      EXPECT_EQ(file->GetAttributes(requested), row.file);
      EXPECT_EQ(folder->GetAttributes(requested), row.folder);
    }
  }
}

TEST_F(FileTest, UnreadableHostAddsNothing) {
  platform::SetHostExecutableError(ERROR_ACCESS_DENIED);
  testing::ResetHostNameCache();
  const std::unique_ptr<COrvikTarnEZMFCFile> file(new COrvikTarnEZMFCFile(FileRecord(u"a.txt")));
  EXPECT_EQ(file->GetAttributes(0), 0x37u);
}

TEST_F(FileTest, ValidFilesCarryAllIdsAndAreNoFolders) {
  ITEMDATA no_id = FileRecord(u"a.txt");
  no_id.Id.clear();
  ITEMDATA no_tarn_id = FileRecord(u"a.txt");
  no_tarn_id.TarnId.clear();
  ITEMDATA deleted = FileRecord(u"a.txt");
  deleted.Deleted = true;
  struct Row {
    const char* name;
    ITEMDATA record;
    BOOL valid;
  };
  const Row rows[] = {
      {"file", FileRecord(u"a.txt"), TRUE},
      {"with the folder bit", FileRecord(u"a.txt", SFGAO_FOLDER), FALSE},
      {"empty Id", no_id, FALSE},
      {"empty TarnId", no_tarn_id, FALSE},
      {"empty Name", FileRecord(u""), FALSE},
      {"deleted", deleted, FALSE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::unique_ptr<COrvikTarnEZMFCFile> file(new COrvikTarnEZMFCFile(row.record));
    EXPECT_EQ(file->IsValid(), row.valid);
  }
  const std::unique_ptr<COrvikTarnEZMFCFile> placeholder(new COrvikTarnEZMFCFile());
  EXPECT_FALSE(placeholder->IsValid());
}

TEST_F(FileTest, ParsingNameIsThePathBelowTheWorkspace) {
  const auto root = MakeRoot();
  const auto a = MakeFolder(*root, FolderRecord(u"a"));
  const auto file = MakeFile(*a, FileRecord(u"b.txt"));
  EXPECT_EQ(ParsingName(*file).Str(), workspace_ + u"\\a\\b.txt");
  CString name;
  file->GetDisplayNameEx(name, SHGDN_FORPARSING | SHGDN_INFOLDER);
  EXPECT_EQ(name.Str(), u"b.txt");
  file->GetDisplayNameEx(name, SHGDN_NORMAL);
  EXPECT_EQ(name.Str(), u"b.txt");

  const auto top = MakeFile(*root, FileRecord(u"top.txt"));
  EXPECT_EQ(ParsingName(*top).Str(), workspace_ + u"\\top.txt");
}

TEST_F(FileTest, PathIsKeptOnceKnownAndAskedAgainUntilThen) {
  const auto root = MakeRoot();
  const auto a = MakeFolder(*root, FolderRecord(u"a"));
  const auto file = MakeFile(*a, FileRecord(u"b.txt"));
  server_->Fail("GetWorkspaceLocation", E_FAIL);
  EXPECT_TRUE(ParsingName(*file).IsEmpty()) << "not the rooted \\a\\b.txt";
  server_->Fail("GetWorkspaceLocation", S_OK);
  EXPECT_EQ(ParsingName(*file).Str(), workspace_ + u"\\a\\b.txt");
  server_->answers().workspace_location = u"Z:\\elsewhere";
  EXPECT_EQ(ParsingName(*file).Str(), workspace_ + u"\\a\\b.txt");
  EXPECT_EQ(server_->CallsTo("GetWorkspaceLocation").size(), 2u);
}

TEST_F(FileTest, NoPathWithoutAParentOrBelowAForeignFolder) {
  const std::unique_ptr<COrvikTarnEZMFCFile> orphan(new COrvikTarnEZMFCFile(FileRecord(u"b.txt")));
  EXPECT_TRUE(ParsingName(*orphan).IsEmpty());
  EXPECT_TRUE(server_->CallsTo("GetWorkspaceLocation").empty()) << "no data-source id to ask with";

  const std::unique_ptr<CNSEFolder> foreign(new CNSEFolder());
  const auto file = MakeFile(*foreign, FileRecord(u"b.txt"));
  EXPECT_TRUE(ParsingName(*file).IsEmpty());
}

TEST_F(FileTest, NamesThatWouldLeaveTheWorkspaceGiveNoPath) {
  const auto root = MakeRoot();
  for (const char16_t* name : {u"..", u"..\\..\\etc\\passwd", u"C:\\Windows\\win.ini"}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(name));
    const auto file = MakeFile(*root, FileRecord(name));
    EXPECT_TRUE(ParsingName(*file).IsEmpty());
  }
}

TEST_F(FileTest, InfoTipIsTheServicesTextWhenItHasOne) {
  const auto root = MakeRoot();
  const auto file = MakeFile(*root, FileRecord(u"a.txt"));
  CString tip = u"default";
  file->GetInfoTip(tip);
  EXPECT_EQ(tip.Str(), u"default") << "an empty answer";
  server_->answers().tool_tip = u"Size: 3 bytes\r\n100% done";
  file->GetInfoTip(tip);
  EXPECT_EQ(tip.Str(), u"Size: 3 bytes\r\n100% done");
  const auto asked = server_->CallsTo("GetToolTip").back();
  EXPECT_EQ(asked.arguments[1], testing::FormatIDList(file->GetAbsoluteIDList().get()));

  server_->Fail("GetToolTip", E_FAIL);
  tip = u"default";
  file->GetInfoTip(tip);
  EXPECT_EQ(tip.Str(), u"default");
  const std::unique_ptr<COrvikTarnEZMFCFile> orphan(new COrvikTarnEZMFCFile(FileRecord(u"b")));
  server_->Fail("GetToolTip", S_OK);
  orphan->GetInfoTip(tip);
  EXPECT_EQ(tip.Str(), u"default") << "no data-source id";
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
