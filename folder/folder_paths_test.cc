#include <gtest/gtest.h>

#include "folder/folder.h"
#include "folder/testing/namespace_fixture.h"
#include "platform/errors.h"

namespace RuvuvOdorazazavOD {
namespace {

using testing::FileRecord;
using testing::FolderInternals;
using testing::FolderRecord;

class FolderPathTest : public testing::NamespaceTest {
 protected:
  static CString PathOf(const COrvikTarnEZMFCFolder& folder, const CString& child = CString()) {
    CString path;
    FolderInternals::GetPath(folder, path, child);
    return path;
  }
};

TEST_F(FolderPathTest, PathIsTheWorkspaceAndTheNamesBelowTheRoot) {
  const auto root = MakeRoot();
  const auto a = MakeFolder(*root, FolderRecord(u"a"));
  const auto b = MakeFolder(*a, FolderRecord(u"b"));
  EXPECT_EQ(PathOf(*root).Str(), workspace_);
  EXPECT_EQ(PathOf(*b).Str(), workspace_ + u"\\a\\b");

  // Every folder asks with the data-source id and the root's ID list, never its own.
  const auto calls = server_->CallsTo("GetWorkspaceLocation");
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) {
    EXPECT_EQ(call.arguments[0], testing::FormatGuid(COrvikTarnEZMFCFolder::guid));
    EXPECT_EQ(call.arguments[1], testing::FormatIDList(root->RootIDList()));
  }
}

TEST_F(FolderPathTest, KnownPathIsKeptButANewChildAsksAgain) {
  const auto root = MakeRoot();
  const auto a = MakeFolder(*root, FolderRecord(u"a"));
  EXPECT_EQ(PathOf(*a, u"x.txt").Str(), workspace_ + u"\\a\\x.txt");
  EXPECT_EQ(PathOf(*a).Str(), workspace_ + u"\\a");
  EXPECT_EQ(PathOf(*a).Str(), workspace_ + u"\\a");
  EXPECT_EQ(PathOf(*a, u"y.txt").Str(), workspace_ + u"\\a\\y.txt");
  EXPECT_EQ(server_->CallsTo("GetWorkspaceLocation").size(), 2u)
      << "the path with a child is not kept; the folder's own is";
}

TEST_F(FolderPathTest, NoWorkspaceMeansNoPathAndNothingKept) {
  const auto root = MakeRoot();
  const auto a = MakeFolder(*root, FolderRecord(u"a"));
  server_->Fail("GetWorkspaceLocation", E_FAIL);
  EXPECT_TRUE(PathOf(*root).IsEmpty());
  EXPECT_TRUE(PathOf(*a).IsEmpty()) << "not a rooted path of the names alone";
  server_->Fail("GetWorkspaceLocation", S_OK);
  EXPECT_EQ(PathOf(*a).Str(), workspace_ + u"\\a");
}

TEST_F(FolderPathTest, KnownPathIsCombinedWithinTheLimitUnknownOneIsJoined) {
  const auto root = MakeRoot();
  const auto a = MakeFolder(*root, FolderRecord(u"a"));
  const std::u16string long_name(250, u'n');
  // Before the folder's path is known, the child is appended as it is, however long.
  EXPECT_EQ(PathOf(*a, long_name).Str(), workspace_ + u"\\a\\" + long_name);
  PathOf(*a);
  // Once known, PathCombineW joins them, within MAX_PATH.
  EXPECT_EQ(PathOf(*a, u"x.txt").Str(), workspace_ + u"\\a\\x.txt");
  EXPECT_TRUE(PathOf(*a, long_name).IsEmpty());
}

TEST_F(FolderPathTest, ChildNamesThatWouldLeaveTheFolderGiveNoPath) {
  const auto root = MakeRoot();
  const auto a = MakeFolder(*root, FolderRecord(u"a"));
  const char16_t* names[] = {u"..", u"..\\..\\x", u"C:\\Windows\\x", u"x/../../y", u"."};
  for (bool known : {false, true}) {
    if (known) PathOf(*a);
    for (const char16_t* name : names) {
      SCOPED_TRACE(platform::Utf16ToUtf8(name));
      EXPECT_TRUE(PathOf(*a, name).IsEmpty()) << (known ? "known path" : "unknown path");
    }
  }
}

TEST_F(FolderPathTest, FolderNamesThatAreNotOneSegmentGiveNoPath) {
  const auto root = MakeRoot();
  const auto up = MakeFolder(*root, FolderRecord(u".."));
  const auto below = MakeFolder(*up, FolderRecord(u"x"));
  EXPECT_TRUE(PathOf(*up).IsEmpty());
  EXPECT_TRUE(PathOf(*below).IsEmpty()) << "an ancestor's name counts too";
}

TEST(PathSegment, PlainSegmentsAreSingleNames) {
  struct Row {
    const char16_t* name;
    bool plain;
  };
  const Row rows[] = {
      {u"a.txt", true}, {u".profile", true},  {u"a..b", true},  {u"caf\u00e9", true},
      {u"", false},     {u".", false},        {u"..", false},   {u"...", false},
      {u".. ", false},  {u" ", false},        {u"a\\b", false}, {u"a/b", false},
      {u"C:x", false},  {u"a:stream", false}, {u"a\tb", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.name));
    EXPECT_EQ(COrvikTarnEZMFCFile::IsPlainPathSegment(row.name), row.plain);
  }
}

TEST_F(FolderPathTest, PathCombineResolvesDotsWithinMaxPath) {
  EXPECT_EQ(COrvikTarnEZMFCFolder::PathCombineNSE(u"Z:\\ws\\a", u"..\\b").Str(), u"Z:\\ws\\b");
  EXPECT_EQ(COrvikTarnEZMFCFolder::PathCombineNSE(u"Z:\\ws", u".\\b").Str(), u"Z:\\ws\\b");
  const std::u16string long_name(MAX_PATH, u'n');
  EXPECT_TRUE(COrvikTarnEZMFCFolder::PathCombineNSE(u"Z:\\ws", long_name.c_str()).IsEmpty());
}

TEST_F(FolderPathTest, WithoutARootTheFolderAsksWithItsOwnList) {
  // A folder the framework never placed below the desktop: its own ID stands for the root's.
  const std::unique_ptr<COrvikTarnEZMFCFolder> lone(new COrvikTarnEZMFCFolder(FolderRecord(u"a")));
  EXPECT_EQ(lone->GetWorkspaceLocation().Str(), workspace_);
  const auto calls = server_->CallsTo("GetWorkspaceLocation");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].arguments[1], testing::FormatIDList(lone->GetItemID().get()));
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
