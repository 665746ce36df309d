/*
 * Checks which columns a folder reports to the shell, in what order, and where their values come
 * from. Answers go into the recording server first; the tests then read columns straight from a
 * root or through an opened view, and count the service calls where caching matters. The column
 * list, the value cache and the item type texts outlive a folder, so answers must be in place
 * before the first column is read, and the fixture's destructor empties all three for the next
 * test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columns/property_values.h"
#include "columns/value_cache.h"
#include "folder/folder.h"
#include "folder/testing/namespace_fixture.h"
#include "framework/shell_folder_object.h"
#include "platform/com_memory.h"
#include "platform/property_keys.h"
#include "platform/shell_view.h"

namespace RuvuvOdorazazavOD {
namespace {

using testing::FileRecord;
using testing::FolderRecord;
using testing::PropertiesOf;
using Column = IServer::GetShellColumnsResult;
using PropertyValue = IServer::GetPropertiesResult::PropertyValue;

// The defaults describe a numeric, right-aligned column: the first test sees data type 1 come back
// as kNumeric and Fmt 2 as LVCFMT_RIGHT.
Column ServiceColumn(const PROPERTYKEY& key, std::u16string name, int data_type = 1,
                     DWORD state = SHCOLSTATE_TYPE_INT | SHCOLSTATE_ONBYDEFAULT) {
  Column column;
  column.DefaultVisible = true;
  column.Fmt = 2;
  column.Fmtid = key.fmtid;
  column.Pid = key.pid;
  column.Name = std::move(name);
  column.DataType = data_type;
  column.Width = 12;
  column.State = state;
  return column;
}

// The service's list: element 0 stands for the name column and is never shown.
std::vector<Column> SizeAndTitleColumns() {
  // Position in this list is the column's index in the folder, so Size is column 1 and Title
  // column 2.
  return {ServiceColumn(PKEY_ItemNameDisplay, u"Name", 2), ServiceColumn(PKEY_Size, u"Size"),
          ServiceColumn(PKEY_Title, u"Title", 2, SHCOLSTATE_TYPE_STR)};
}

// Carries the number and the text side by side, so a sort by text can be told from one by number:
// 9216 is less than 10240, while "9 KB" comes after "10 KB".
PropertyValue Size(ULONGLONG bytes, const char16_t* text) {
  PropertyValue value;
  value.Key = PKEY_Size;
  value.Value.vt = VT_UI8;
  value.Value.ullVal = bytes;
  value.DisplayValue = std::make_shared<const std::u16string>(text);
  return value;
}

class FolderColumnsTest : public testing::NamespaceTest {
 protected:
  FolderColumnsTest() {
    server_->answers().localized_strings = {{0, u"Name"}};
    server_->answers().columns = SizeAndTitleColumns();
  }
  ~FolderColumnsTest() override {
    testing::ResetColumns();
    Server::Cache::testing::ResetValueCache();
    RuvuvOdorazazavOD::testing::ResetItemTypeTexts();
  }

  // Reads from index 0 until GetColumn first says no. A refused column in the middle would end the
  // walk too, so the out-of-range test asks for its columns by index instead.
  static std::vector<std::u16string> Titles(COrvikTarnEZMFCFolder& folder) {
    std::vector<std::u16string> titles;
    CShellColumn column;
    for (int index = 0; folder.GetColumn(column, index); ++index) titles.push_back(column.Title.Str());
    return titles;
  }

  static CShellColumn ColumnAt(COrvikTarnEZMFCFolder& folder, int index) {
    CShellColumn column;
    EXPECT_TRUE(folder.GetColumn(column, index));
    return column;
  }

  // A view of `folder` with its window open, as the shell opens one: initialised, so that its
  // shown columns are prefetched, and listed once.
  static ComPtr<IShellView> OpenView(COrvikTarnEZMFCFolder& folder) {
    ComPtr<IShellFolder> shell_folder;
    EXPECT_EQ(CreateShellFolderObject(&folder, IID_PPV_ARGS(shell_folder.ReleaseAndGetAddressOf())),
              S_OK);
    ComPtr<IShellView> view;
    EXPECT_EQ(shell_folder->CreateViewObject(nullptr, IID_PPV_ARGS(view.ReleaseAndGetAddressOf())),
              S_OK);
    const FOLDERSETTINGS settings{FVM_DETAILS, 0};
    // The handle is not kept: the window is closed through the view, so a caller ends with
    // DestroyViewWindow.
    HWND window = nullptr;
    EXPECT_EQ(view->CreateViewWindow(nullptr, &settings, nullptr, nullptr, &window), S_OK);
    return view;
  }

  // The names of `folder`'s children in the order the folder sorts them under `index`.
  std::vector<std::u16string> SortedNames(COrvikTarnEZMFCFolder& folder, int index) {
    std::vector<std::unique_ptr<CNSEItem>> children;
    CGetChildrenEventArgs args;
    EXPECT_TRUE(folder.GetChildren(args));
    for (void* child : args.Children) {
      // GetChildren hands out untyped pointers; the unique_ptr takes each one over and holds it
      // until this function returns.
      children.emplace_back(static_cast<CNSEItem*>(child));
      children.back()->SetParent(&folder);
    }
    CShellColumn column = ColumnAt(folder, index);
    // CompareTo gives a negative number when a goes before b. With a stable sort, children that
    // compare equal keep the order of the listing.
    std::stable_sort(children.begin(), children.end(), [&](const auto& a, const auto& b) {
      return a->CompareTo(b.get(), column) < 0;
    });
    std::vector<std::u16string> names;
    for (const auto& child : children) {
      CString name;
      child->GetDisplayName(name);
      names.push_back(name.Str());
    }
    return names;
  }
};

// The service's list decides whether NamespaceCLSID appears, and the host whether ThumbnailCacheId
// does: three service columns give four titles in Explorer and five in an application's dialog,
// while an empty list gives one and two.
TEST_F(FolderColumnsTest, TheNameColumnLeadsTheServicesColumnsAndTheHiddenOnesFollow) {
  struct Row {
    const char* name;
    const char16_t* host;
    std::vector<Column> service;
    std::vector<std::u16string> titles;
  };
  const Row rows[] = {
      {"no service columns", testing::kExplorerHost, {}, {u"Name"}},
      {"no service columns in a dialog", testing::kApplicationHost, {},
       {u"Name", u"ThumbnailCacheId"}},
      {"three", testing::kExplorerHost, SizeAndTitleColumns(),
       {u"Name", u"Size", u"Title", u"NamespaceCLSID"}},
      {"three in a dialog", testing::kApplicationHost, SizeAndTitleColumns(),
       {u"Name", u"Size", u"Title", u"NamespaceCLSID", u"ThumbnailCacheId"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The list is kept for the process, so without this the second row would read the columns of
    // the first.
    testing::ResetColumns();
    RunAs(row.host);
    server_->answers().columns = row.service;
    const auto root = MakeRoot();
    EXPECT_EQ(Titles(*root), row.titles);
  }
  const auto root = MakeRoot();
  const CShellColumn size = ColumnAt(*root, 1);
  EXPECT_EQ(size.Key, PKEY_Size);
  EXPECT_EQ(size.Alignment, LVCFMT_RIGHT);
  EXPECT_EQ(size.Type, CShellColumn::kNumeric);
  EXPECT_EQ(size.Index, 1);
}

// Index 0 is answered without the service, and index 1 is the first that has to ask it. A failed
// answer is remembered too, so reading further columns does not repeat a failing call each time.
TEST_F(FolderColumnsTest, TheNameColumnNeedsNoServiceAndAFailedListIsAskedAgainAfterTwoSeconds) {
  server_->Fail("GetShellColumns", InvokeResult(E_FAIL, u"no columns today"));
  const auto root = MakeRoot();
  const CShellColumn name = ColumnAt(*root, 0);
  EXPECT_EQ(name.Key, PKEY_ItemNameDisplay);
  EXPECT_EQ(name.State, SHCOLSTATE_TYPE_STR | SHCOLSTATE_ONBYDEFAULT);
  EXPECT_TRUE(server_->CallsTo("GetShellColumns").empty());
  EXPECT_EQ(Titles(*root), std::vector<std::u16string>{u"Name"});
  // The failure stands for the service's answer for two seconds.
  UINT indices[8];
  EXPECT_EQ(root->GetContentViewColumnIndices(indices), 1);
  EXPECT_EQ(server_->CallsTo("GetShellColumns").size(), 1u);

  // Setting S_OK takes the failure away, but the remembered one still has to run out; exactly two
  // seconds are enough for that.
  server_->Fail("GetShellColumns", S_OK);
  clock_.Advance(std::chrono::seconds(2));
  EXPECT_EQ(Titles(*root).size(), 4u);
  const auto docs = MakeFolder(*root, FolderRecord(u"docs"));
  EXPECT_EQ(Titles(*docs).size(), 4u);  // from the process's list
  EXPECT_EQ(server_->CallsTo("GetShellColumns").size(), 2u);
}

TEST_F(FolderColumnsTest, AColumnOutOfRangeIsRefusedAndTheOthersStay) {
  std::vector<Column> columns = SizeAndTitleColumns();
  columns[1].Fmt = 3;
  columns[2].DataType = -1;
  server_->answers().columns = columns;
  const auto root = MakeRoot();
  CShellColumn column;
  EXPECT_FALSE(root->GetColumn(column, 1));
  EXPECT_FALSE(root->GetColumn(column, 2));
  // Refused columns keep their places, so NamespaceCLSID stays at index 3 and does not move down
  // to 1.
  EXPECT_TRUE(root->GetColumn(column, 3));
  EXPECT_FALSE(root->GetColumn(column, -1));
}

TEST_F(FolderColumnsTest, AViewListHoldsAtMostEightColumns) {
  std::vector<Column> columns;
  // Twelve service columns, the first of which gives way to the name column, leave eleven marked
  // for tiles at indices 1 to 11. The pids differ so that no two columns share a key.
  for (DWORD pid = 100; pid < 112; ++pid) {
    Column column = ServiceColumn({PKEY_Size.fmtid, pid}, u"c");
    column.TileViewColumn = true;
    columns.push_back(column);
  }
  server_->answers().columns = columns;
  const auto root = MakeRoot();
  UINT indices[8];
  // The caller's array holds eight, so the folder has to stop there although three more columns
  // qualify.
  ASSERT_EQ(root->GetTileViewColumnIndices(indices), 8);
  EXPECT_EQ(std::vector<UINT>(indices, indices + 8), (std::vector<UINT>{1, 2, 3, 4, 5, 6, 7, 8}));
  const auto file = MakeFile(*root, FileRecord(u"a.txt"));
  EXPECT_EQ(file->GetTileViewColumnIndices(indices), 8);  // its folder's
}

TEST_F(FolderColumnsTest, ItemsSortAsTheDetailsViewSortsThem) {
  // Listed out of order, and with no size for none and zeta, so neither expected order can come
  // from the listing itself.
  server_->answers().children = {FileRecord(u"file10"), FileRecord(u"file9"),
                                 FolderRecord(u"zeta"), FileRecord(u"none"),
                                 FileRecord(u"big")};
  server_->answers().column_values = {PropertiesOf(u"file10", {Size(10240, u"10 KB")}),
                                      PropertiesOf(u"file9", {Size(9216, u"9 KB")}),
                                      PropertiesOf(u"big", {Size(1 << 20, u"1 MB")})};
  const auto root = MakeRoot();
  const ComPtr<IShellView> view = OpenView(*root);
  // By name: folders first, numbers by their value.
  EXPECT_EQ(SortedNames(*root, 0),
            (std::vector<std::u16string>{u"zeta", u"big", u"file9", u"file10", u"none"}));
  // By size: by the number, not the text, and an item without one after those with one. The
  // texts were asked first, as the view fills them before it sorts.
  const auto file9 = MakeFile(*root, FileRecord(u"file9"));
  // The variant goes in typed as VT_BSTR with no string, and the display text is expected back,
  // not the number 9216.
  VARIANT text;
  text.vt = VT_BSTR;
  text.bstrVal = nullptr;
  CShellColumn size = ColumnAt(*root, 1);
  ASSERT_TRUE(file9->GetColumnValueEx(&text, size));
  EXPECT_EQ(std::u16string(text.bstrVal), u"9 KB");
  VariantClear(&text);
  // zeta has no size either but leads as a folder. The files follow as 9216, 10240 and 1048576; by
  // text they would run big, file10, file9, since "1 MB" sorts before "10 KB".
  EXPECT_EQ(SortedNames(*root, 1),
            (std::vector<std::u16string>{u"zeta", u"file9", u"file10", u"big", u"none"}));
  view->DestroyViewWindow();
}

TEST_F(FolderColumnsTest, AFolderHasNoThumbnailCacheId) {
  RunAs(testing::kApplicationHost);
  const auto root = MakeRoot();
  const auto docs = MakeFolder(*root, FolderRecord(u"docs"));
  // In a dialog the order is Name, Size, Title, NamespaceCLSID, ThumbnailCacheId, which puts the
  // last at index 4. A folder turns it down without a service call.
  CShellColumn column = ColumnAt(*root, 4);
  ASSERT_EQ(column.Key, PKEY_ThumbnailCacheId);
  VARIANT value;
  VariantInit(&value);
  EXPECT_FALSE(docs->GetColumnValueEx(&value, column));
  EXPECT_TRUE(server_->CallsTo("GetColumnValues").empty());
}

TEST_F(FolderColumnsTest, AViewInitialisedBeforeTheFirstListingPrefetchesItsColumns) {
  FILETIME modified{0x12345678, 0x01D9ABCD};
  ITEMDATA a = FileRecord(u"a.txt");
  a.LastModified = modified;
  server_->answers().children = {a, FileRecord(u"b.txt")};
  server_->answers().column_values = {PropertiesOf(u"a.txt", {Size(1, u"1 byte")}),
                                      PropertiesOf(u"b.txt", {Size(2, u"2 bytes")})};
  const auto root = MakeRoot();
  const ComPtr<IShellView> view = OpenView(*root);

  // One prefetch of the shown columns, Name and Size, for both children; every text from it.
  ASSERT_EQ(server_->CallsTo("GetColumnValues").size(), 1u);
  // Argument 3 holds the requested keys. Title is missing from them, as its state lacks
  // SHCOLSTATE_ONBYDEFAULT.
  EXPECT_EQ(server_->CallsTo("GetColumnValues")[0].arguments[3],
            RuvuvOdorazazavOD::testing::FormatKeys({{PKEY_ItemNameDisplay, u"Name"}, {PKEY_Size, u"Size"}}));
  ComPtr<platform::IShellViewDetails> details;
  ASSERT_EQ(view.As(&details), S_OK);
  LPWSTR text = nullptr;
  ASSERT_EQ(details->GetItemText(1, PKEY_Size, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"2 bytes");
  CoTaskMemFree(text);

  // The modification date is the listing's own, asked of no one.
  ComPtr<IShellFolder2> folder2;
  ASSERT_EQ(CreateShellFolderObject(root.get(), IID_PPV_ARGS(folder2.ReleaseAndGetAddressOf())),
            S_OK);
  PITEMID_CHILD id = nullptr;
  ComPtr<platform::IShellViewContents> contents;
  ASSERT_EQ(view.As(&contents), S_OK);
  // The ID belongs to the caller and is freed only after the last GetDetailsEx that uses it.
  ASSERT_EQ(contents->GetItem(0, &id, nullptr, nullptr), S_OK);
  VARIANT date;
  EXPECT_EQ(folder2->GetDetailsEx(id, &PKEY_DateModified, &date), S_OK);
  EXPECT_EQ(date.vt, VT_DATE);
  // The property lists name the keys of the columns each view shows.
  VARIANT content;
  ASSERT_EQ(folder2->GetDetailsEx(id, &PKEY_PropList_ContentViewModeForBrowse, &content), S_OK);
  EXPECT_EQ(std::u16string(content.bstrVal), u"prop:System.ItemNameDisplay");
  VariantClear(&content);
  VARIANT tiles;
  ASSERT_EQ(folder2->GetDetailsEx(id, &PKEY_PropList_PreviewDetails, &tiles), S_OK);
  // None of the service's columns sets TileViewColumn, which leaves the bare prefix.
  EXPECT_EQ(std::u16string(tiles.bstrVal), u"prop:");
  VariantClear(&tiles);
  CoTaskMemFree(id);
  // The count has not moved: item text, date and both property lists came without another request
  // for column values.
  EXPECT_EQ(server_->CallsTo("GetColumnValues").size(), 1u);
  view->DestroyViewWindow();
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
