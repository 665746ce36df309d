/*
 * Tests the session against an in-memory namespace whose nodes a test can alter while the session
 * is open. The nodes count their enumerations, which lets the tests check how often a folder was
 * read as well as what was returned. Listing, tree walking and describing go through the session's
 * public calls, and failures are compared by code and, in most cases, by wording. The junction ID
 * list is checked byte by byte without a session.
 */
#include "emulator/shell_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <vector>

#include "emulator/testdata/fake_namespace.h"
#include "platform/errors.h"
#include "platform/shell_view.h"
#include "platform/text.h"

namespace emulator {
namespace {

using fake::File;
using fake::Folder;
using fake::Node;

// root_ must stay declared before session_: members are constructed in that order, and the
// session's root folder is made from it. Changes that tests make to the nodes later are seen by
// the open session.
class ShellSessionTest : public testing::Test {
 protected:
  // Tests reach nodes by their position here, not by listing order: children[0] is "read me.txt"
  // and children[1] is "docs", whose own children[1] is "b.txt". The decoder is given no exports,
  // so item IDs stay undecoded.
  ShellSessionTest()
      : root_(Folder(u"<root>",
                     {File(u"read me.txt"), Folder(u"docs", {Folder(u"sub", {File(u"deep.txt")}),
                                                             File(u"b.txt"), File(u"a.txt")})})),
        session_(fake::MakeFolder(root_, u"Z:\\ws"),
                 ItemDecoder::FromExports([](const char*) -> void* { return nullptr; })) {}

  static std::vector<std::u16string> Names(const Listing& listing) {
    std::vector<std::u16string> names;
    for (const ItemSummary& item : listing.items) names.push_back(item.name);
    return names;
  }

  Node root_;
  ShellSession session_;
};

TEST_F(ShellSessionTest, ListsAFolderThroughItsView) {
  Listing listing;
  ASSERT_FALSE(session_.List({u"docs"}, listing));
  // The nodes were declared as sub, b.txt, a.txt, so this also checks that the view's order is
  // kept. Below, items[0] is therefore a file and items[2] the folder.
  EXPECT_EQ(Names(listing), (std::vector<std::u16string>{u"a.txt", u"b.txt", u"sub"}));
  EXPECT_FALSE(listing.items[0].folder);
  EXPECT_EQ(listing.items[0].attributes, SFGAO_CANCOPY | SFGAO_CANRENAME);
  EXPECT_EQ(listing.items[0].parsing_name, std::nullopt);  // a view shows none
  session_.listing_options.parsing_names = true;
  ASSERT_FALSE(session_.List({u"docs"}, listing));
  EXPECT_EQ(listing.items[0].parsing_name, u"Z:\\ws\\docs\\a.txt");
  EXPECT_TRUE(listing.items[2].folder);
  EXPECT_EQ(listing.empty_text, u"This folder is empty.");
  EXPECT_EQ(listing.view_mode, FVM_ICON);  // this folder's view has no callback to answer
}

TEST_F(ShellSessionTest, APathThatNamesNothingSaysWhichPart) {
  struct Row {
    ItemPath path;
    HRESULT hr;
    std::u16string what;
  };
  // In the first row the walk stops at "nope", so "deep.txt" is not looked for and the message
  // names /docs as the place searched. In the second the name is found, but a listing needs the
  // last name to be a folder too.
  const Row rows[] = {
      {{u"docs", u"nope", u"deep.txt"},
       HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
       u"no item \"nope\" in /docs"},
      {{u"read me.txt"}, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), u"/read me.txt is not a folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.what));
    Listing listing;
    Failure failure = session_.List(row.path, listing);
    EXPECT_EQ(failure.hr(), row.hr);
    EXPECT_EQ(failure.what(), row.what);
  }
}

// Needs a tree of its own, with two files in one folder whose names differ only in case.
TEST(ShellSessionCaseTest, ATypedNameMatchesExactlyElseTheOneItemInAnotherCase) {
  Node root = Folder(u"<root>",
                     {Folder(u"Docs", {File(u"case.txt"), File(u"Case.txt")}), File(u"Notes.TXT")});
  ShellSession session(fake::MakeFolder(root, u"Z:\\ws"),
                       ItemDecoder::FromExports([](const char*) -> void* { return nullptr; }));
  struct Row {
    ItemPath path;
    std::u16string found;  // the parsing name, or the failure's words
  };
  // "docs" and "DOCS" both reach "Docs", the only item spelled that way in another case. Inside it
  // an exact spelling picks one of the twins, while "CASE.TXT" fits both equally and finds
  // neither. The message says /docs because it repeats the path as typed.
  const Row rows[] = {
      {{u"docs", u"case.txt"}, u"Z:\\ws\\Docs\\case.txt"},
      {{u"DOCS", u"Case.txt"}, u"Z:\\ws\\Docs\\Case.txt"},
      {{u"notes.txt"}, u"Z:\\ws\\Notes.TXT"},
      {{u"docs", u"CASE.TXT"},
       u"no item \"CASE.TXT\" in /docs: the names \"case.txt\" \"Case.txt\" differ from it only "
       u"in case"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.found));
    ItemDetails details;
    // Describe is used because the parsing name shows which of the twins was found. A wrong
    // outcome fails either way, since `found` holds a path for the rows that succeed and a message
    // for the one that does not.
    Failure failure = session.Describe(row.path, details);
    if (failure) {
      EXPECT_EQ(failure.hr(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
      EXPECT_EQ(failure.what(), row.found);
    } else {
      EXPECT_EQ(details.summary.parsing_name, row.found);
    }
  }
}

TEST_F(ShellSessionTest, AFailedListingShowsTheFailureAsTheEmptyText) {
  // A reference into the fixture's tree, so the changes below reach the folder that the session
  // lists.
  Node& docs = root_.children[1];
  docs.failure = u"The data source is not reachable.";
  Listing listing;
  ASSERT_FALSE(session_.List({u"docs"}, listing));
  EXPECT_TRUE(listing.items.empty());
  EXPECT_EQ(listing.empty_text, u"The data source is not reachable.");
  EXPECT_EQ(docs.enumerations, 2);  // the second view, as after a refresh

  // The count goes from 2 to 3 and not to 4: the first view now shows three items, so ListFolder
  // has no reason to open a second one.
  docs.failure.reset();
  docs.remembered_failure.clear();
  ASSERT_FALSE(session_.List({u"docs"}, listing));
  EXPECT_EQ(docs.enumerations, 3);  // a folder with items is opened once
}

TEST_F(ShellSessionTest, TreeDescendsWithoutWalkingFromTheRootAgain) {
  FolderTree tree;
  ASSERT_FALSE(ListTree(session_, {}, 10, nullptr, tree));
  ASSERT_EQ(Names(tree.listing), (std::vector<std::u16string>{u"docs", u"read me.txt"}));
  // Subtrees follow the listing's order, so docs is number 0 here although it is children[1] among
  // the nodes. In the same way subtrees[2] of docs is "sub".
  const FolderTree& docs = tree.subtrees[0];
  ASSERT_TRUE(docs.opened);
  EXPECT_FALSE(tree.subtrees[1].opened);
  EXPECT_EQ(Names(docs.listing), (std::vector<std::u16string>{u"a.txt", u"b.txt", u"sub"}));
  EXPECT_EQ(Names(docs.subtrees[2].listing), std::vector<std::u16string>{u"deep.txt"});
  // The start path is empty, so no name has to be looked up in the root. docs is then bound by the
  // ID from the root's listing; finding it by name would have enumerated the root a second time.
  EXPECT_EQ(root_.enumerations, 1);  // each folder's view, and nothing more
  EXPECT_EQ(root_.children[1].enumerations, 1);

  // One level covers docs alone, so "sub" is listed but not opened.
  ASSERT_FALSE(ListTree(session_, {u"docs"}, 1, nullptr, tree));
  EXPECT_FALSE(tree.subtrees[2].opened);
  // Set before the walk starts, so the first check in TreeBelow ends it before a view is opened.
  std::atomic<bool> interrupted = true;
  EXPECT_EQ(ListTree(session_, {u"docs"}, 2, &interrupted, tree).hr(),
            HRESULT_FROM_WIN32(ERROR_CANCELLED));
}

TEST_F(ShellSessionTest, DescribesAnItemInEveryForm) {
  ItemDetails details;
  ASSERT_FALSE(session_.Describe({u"docs", u"sub", u"deep.txt"}, details));
  EXPECT_EQ(details.summary.name, u"deep.txt");
  EXPECT_FALSE(details.summary.folder);
  EXPECT_EQ(details.summary.parsing_name, u"Z:\\ws\\docs\\sub\\deep.txt");
  EXPECT_EQ(details.display_names.normal, u"deep.txt");
  EXPECT_EQ(details.display_names.for_editing, u"deep.txt");
  // The one form here whose text is neither the plain name nor a path, so a mix-up of flags and
  // fields would show.
  EXPECT_EQ(details.display_names.for_address_bar, u"Tarn \u203A deep.txt");
  EXPECT_EQ(details.display_names.in_folder_for_parsing, u"deep.txt");
  EXPECT_TRUE(details.valid);
  // The size 3 in two bytes, then one byte of content. The terminator that follows the item in its
  // list is not part of it.
  EXPECT_EQ(details.item_id, (std::vector<BYTE>{3, 0, 0}));
  EXPECT_FALSE(details.record);  // not an ID of the namespace's own format
  EXPECT_FALSE(details.info_tip);

  // An item that fails validation is still described: the call succeeds and only the flag changes.
  root_.children[0].valid = false;
  ASSERT_FALSE(session_.Describe({u"read me.txt"}, details));
  EXPECT_FALSE(details.valid);

  EXPECT_EQ(session_.Describe({u"docs", u"gone"}, details).what(), u"no item \"gone\" in /docs");
  EXPECT_EQ(session_.Describe({}, details).hr(), E_INVALIDARG);
}

TEST_F(ShellSessionTest, TheInfoTipIsTheOneTheFolderGivesThroughIQueryInfo) {
  struct Row {
    std::optional<std::u16string> offered;
    std::optional<std::u16string> shown;
  };
  const Row rows[] = {
      {u"Size: 3 bytes\nKind: text", u"Size: 3 bytes\nKind: text"},
      {u"", std::nullopt},           // an empty tip is no tip
      {std::nullopt, std::nullopt},  // no IQueryInfo for the item
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.offered.value_or(u"<no object>")));
    // This is b.txt, by its position among the declared nodes.
    root_.children[1].children[1].tip = row.offered;
    ItemDetails details;
    ASSERT_FALSE(session_.Describe({u"docs", u"b.txt"}, details));
    EXPECT_EQ(details.info_tip, row.shown);
  }
}

TEST(JunctionIdList, IsTheDesktopsRegItemForTheClass) {
  const GUID clsid{0x0F9ED8B2, 0xEC5D, 0x488E, {0x82, 0x93, 0x63, 0x7B, 0x2C, 0x6D, 0x66, 0xBE}};
  std::unique_ptr<ITEMIDLIST> list = JunctionIdList(clsid);
  ASSERT_TRUE(list);
  // Asserted before the bytes are read, since the comparison below reads 22 of them: the 20-byte
  // item and the two-byte terminator.
  ASSERT_EQ(ILGetSize(list.get()), 22u);
  const BYTE* bytes = reinterpret_cast<const BYTE*>(list.get());
  // cb 0x14, regitem type 0x1F, the sort byte, then the class id in memory order
  const std::vector<BYTE> expected = {0x14, 0x00, 0x1F, 0x48, 0xB2, 0xD8, 0x9E, 0x0F,
                                      0x5D, 0xEC, 0x8E, 0x48, 0x82, 0x93, 0x63, 0x7B,
                                      0x2C, 0x6D, 0x66, 0xBE, 0x00, 0x00};
  EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 22), expected);
}

}  // namespace
}  // namespace emulator
