#include "framework/shell_folder_object.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/exceptions.h"
#include "framework/module_state.h"
#include "framework/testing/tree_namespace.h"
#include "platform/query_info.h"
#include "platform/shell_view.h"
#include "platform/testing/bytes.h"
#include "platform/testing/failing_allocation.h"
#include "platform/testing/shell_folder_calls.h"
#include "platform/text.h"

namespace {

using platform::testing::AsIdList;
using platform::testing::DisplayNameOf;
using platform::testing::EnumeratedIds;
using platform::testing::IdListBytes;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using tree_namespace::JunctionIdList;
using tree_namespace::LiveItems;
using tree_namespace::TreeFolder;
using tree_namespace::TreeIdList;

using Bytes = std::vector<BYTE>;

// The IDs of `first` and `second` as one relative list.
Bytes Concatenate(Bytes first, const Bytes& second) {
  first.resize(first.size() - sizeof(USHORT));
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

Bytes WithByte(Bytes id, std::size_t offset, BYTE value) {
  id[offset] = value;
  return id;
}

// The first `cb` bytes of the ID, as an ID of that size.
Bytes CutTo(Bytes id, USHORT cb) {
  id.resize(cb);
  id[0] = static_cast<BYTE>(cb);
  id.insert(id.end(), {0x00, 0x00});
  return id;
}

Bytes Folder(const char16_t* path) {
  return TreeIdList(path, true);
}
Bytes File(const char16_t* path) {
  return TreeIdList(path, false);
}

class ShellFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    live_items_ = LiveItems();
    auto* root = new TreeFolder();
    ASSERT_EQ(CreateShellFolderObject(root, IID_PPV_ARGS(root_.ReleaseAndGetAddressOf())), S_OK);
    root->InternalRelease();
    const Bytes junction = JunctionIdList();
    ComPtr<IPersistFolder> persist;
    ASSERT_EQ(root_.As(&persist), S_OK);
    ASSERT_EQ(persist->Initialize(AsIdList(junction)), S_OK);
  }

  void TearDown() override {
    TreeFolder::OnGetChildren() = nullptr;
    TreeFolder::ChildrenAnswer() = TRUE;
    root_.Reset();
    EXPECT_EQ(LiveItems(), live_items_) << "an item reference was not dropped";
  }

  static std::vector<std::u16string> Names(IShellFolder* folder, SHCONTF flags) {
    std::vector<std::u16string> names;
    for (const Bytes& id : EnumeratedIds(folder, flags)) names.push_back(DisplayNameOf(folder, id));
    return names;
  }

  static ComPtr<IShellFolder> Bind(IShellFolder* folder, const Bytes& id) {
    ComPtr<IShellFolder> child;
    EXPECT_EQ(
        folder->BindToObject(AsIdList(id), nullptr, IID_PPV_ARGS(child.ReleaseAndGetAddressOf())),
        S_OK);
    return child;
  }

  // The tip of the child `id` through the folder's IQueryInfo; "<failed>" when there is none.
  static std::u16string InfoTip(IShellFolder* folder, const Bytes& id, DWORD flags) {
    PCUITEMID_CHILD items[] = {AsIdList(id)};
    ComPtr<IQueryInfo> info;
    if (folder->GetUIObjectOf(nullptr, 1, items, IID_IQueryInfo, nullptr,
                              reinterpret_cast<void**>(info.ReleaseAndGetAddressOf())) != S_OK) {
      return u"<failed>";
    }
    PWSTR tip = nullptr;
    if (info->GetInfoTip(flags, &tip) != S_OK || tip == nullptr) return u"<failed>";
    std::u16string text(tip);
    CoTaskMemFree(tip);
    return text;
  }

  static short Order(IShellFolder* folder, const Bytes& id1, const Bytes& id2) {
    const HRESULT hr = folder->CompareIDs(0, AsIdList(id1), AsIdList(id2));
    EXPECT_TRUE(SUCCEEDED(hr));
    return static_cast<short>(hr & 0xFFFF);
  }

  ComPtr<IShellFolder2> root_;
  int live_items_ = 0;
};

TEST_F(ShellFolderTest, EnumerationListsTheChildrensOwnIds) {
  EXPECT_THAT(EnumeratedIds(root_.Get(), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS),
              ElementsAre(Folder(u"docs"), File(u"a.txt"), Folder(u"empty")));
}

TEST_F(ShellFolderTest, EnumerationKeepsTheKindsTheFlagsAskFor) {
  struct Row {
    const char* name;
    SHCONTF flags;
    std::vector<std::u16string> expected;
  };
  const Row rows[] = {
      {"folders", SHCONTF_FOLDERS, {u"F:docs:1", u"F:empty:1"}},
      {"files", SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, {u"f:a.txt:1"}},
      {"neither", SHCONTF_INCLUDEHIDDEN, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Names(root_.Get(), row.flags), row.expected);
  }
}

TEST_F(ShellFolderTest, EnumerationHandsTheShellsWindowAndFlagsToTheFolder) {
  CGetChildrenEventArgs seen;
  TreeFolder::OnGetChildren() = [&](CGetChildrenEventArgs& args) {
    seen.Owner = args.Owner;
    seen.Flags = args.Flags;
  };
  const auto window = reinterpret_cast<HWND>(0x1234);
  ComPtr<IEnumIDList> items;
  ASSERT_EQ(root_->EnumObjects(window, 0xFFFF, items.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(seen.Owner, window);
  EXPECT_EQ(seen.Flags, 0xFFFFu);
}

TEST_F(ShellFolderTest, FailedEnumerationAnswersAnHresultAndDropsTheListedChildren) {
  struct Row {
    const char* name;
    std::function<void(CGetChildrenEventArgs&)> hook;
    BOOL answer;
    HRESULT expected;
  };
  const Row rows[] = {
      {"folder refuses", nullptr, FALSE, E_FAIL},
      {"out of memory",
       [](CGetChildrenEventArgs& args) {
         args.Children.AddTail(new tree_namespace::TreeFile(u"listed"));
         throw std::bad_alloc();
       },
       TRUE, E_OUTOFMEMORY},
      {"unreadable archive",
       [](CGetChildrenEventArgs&) { AfxThrowArchiveException(CArchiveException::endOfFile); }, TRUE,
       E_FAIL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TreeFolder::OnGetChildren() = row.hook;
    TreeFolder::ChildrenAnswer() = row.answer;
    IEnumIDList* items = reinterpret_cast<IEnumIDList*>(0x1);
    EXPECT_EQ(root_->EnumObjects(nullptr, SHCONTF_FOLDERS, &items), row.expected);
    EXPECT_EQ(items, nullptr);
    EXPECT_EQ(LiveItems(), live_items_ + 1);  // the root alone
  }
}

TEST_F(ShellFolderTest, DisplayNamesComeFromTheItemWithTheShellsFlags) {
  EXPECT_EQ(DisplayNameOf(root_.Get(), File(u"a.txt"), SHGDN_FORPARSING), u"f:a.txt:8000");
  EXPECT_EQ(DisplayNameOf(root_.Get(), Folder(u"docs"), SHGDN_FOREDITING | SHGDN_INFOLDER),
            u"F:docs:1001");
}

TEST_F(ShellFolderTest, AttributesAreTheRequestedOnesEveryItemHas) {
  const Bytes docs = Folder(u"docs");
  const Bytes file = File(u"a.txt");
  struct Row {
    const char* name;
    std::vector<PCUITEMID_CHILD> items;
    SFGAOF requested;
    HRESULT expected_hr;
    SFGAOF expected;
  };
  const Bytes stale = File(u"stale.txt");
  const Row rows[] = {
      {"folder and file", {AsIdList(docs), AsIdList(file)}, 0xFFFFFFFF, S_OK, SFGAO_CANCOPY},
      {"only what was asked", {AsIdList(docs)}, SFGAO_FOLDER | SFGAO_CANRENAME, S_OK, SFGAO_FOLDER},
      {"the folder itself", {}, SFGAO_FOLDER | SFGAO_CANCOPY, S_OK, SFGAO_FOLDER | SFGAO_CANCOPY},
      {"valid item", {AsIdList(file)}, SFGAO_VALIDATE | SFGAO_CANCOPY, S_OK, SFGAO_CANCOPY},
      {"invalid item",
       {AsIdList(stale)},
       SFGAO_VALIDATE | SFGAO_CANCOPY,
       E_FAIL,
       SFGAO_VALIDATE | SFGAO_CANCOPY},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SFGAOF attributes = row.requested;
    EXPECT_EQ(
        root_->GetAttributesOf(static_cast<UINT>(row.items.size()), row.items.data(), &attributes),
        row.expected_hr);
    EXPECT_EQ(attributes, row.expected);
  }
}

TEST_F(ShellFolderTest, IdsTheFolderCannotReadFailCleanly) {
  const Bytes good = File(u"a.txt");
  struct Row {
    const char* name;
    Bytes id;
    bool only_as_child;  // a valid relative list, but not one child ID
  };
  const Row rows[] = {
      {"empty list", {0x00, 0x00}, false},
      {"cb below the cb's own size", {0x01, 0x00, 0x00, 0x00}, false},
      {"cb shorter than the header", {0x03, 0x00, 0x7C, 0x00, 0x00}, false},
      {"other signature", WithByte(good, 3, 0x3B), false},
      {"other kind", WithByte(good, 4, 'x'), false},
      {"payload cut short", CutTo(good, 8), false},
      {"desktop junction", JunctionIdList(), false},
      {"two levels", Concatenate(Folder(u"docs"), File(u"docs\\b.txt")), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    STRRET name;
    EXPECT_EQ(root_->GetDisplayNameOf(AsIdList(row.id), SHGDN_NORMAL, &name), E_INVALIDARG);
    EXPECT_EQ(name.pOleStr, nullptr);
    PCUITEMID_CHILD items[] = {AsIdList(good), AsIdList(row.id)};
    SFGAOF attributes = SFGAO_CANCOPY;
    EXPECT_EQ(root_->GetAttributesOf(2, items, &attributes), E_INVALIDARG);
    EXPECT_EQ(attributes, SFGAO_CANCOPY);
    void* tip = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(root_->GetUIObjectOf(nullptr, 1, &items[1], IID_IQueryInfo, nullptr, &tip),
              E_INVALIDARG);
    EXPECT_EQ(tip, nullptr);
    if (row.only_as_child) continue;
    void* bound = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(root_->BindToObject(AsIdList(row.id), nullptr, IID_IShellFolder, &bound),
              E_INVALIDARG);
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(root_->CompareIDs(0, AsIdList(good), AsIdList(row.id)), E_INVALIDARG);
  }
  void* bound = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(root_->BindToObject(nullptr, nullptr, IID_IShellFolder, &bound), E_INVALIDARG);
  EXPECT_EQ(bound, nullptr);
}

TEST_F(ShellFolderTest, TheInfoTipIsTheItemsOwn) {
  ComPtr<IShellFolder> docs = Bind(root_.Get(), Folder(u"docs"));
  struct Row {
    IShellFolder* folder;
    Bytes id;
    std::u16string tip;
  };
  const Row rows[] = {
      {root_.Get(), File(u"a.txt"), u"File a.txt"},
      {root_.Get(), Folder(u"docs"), u"Folder docs"},
      {root_.Get(), Folder(u"empty"), u""},  // offers none
      {docs.Get(), File(u"docs\\b.txt"), u"File docs\\b.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.tip));
    // Whatever the flags: the shell asks with more than the default.
    for (DWORD flags : {QITIPF_DEFAULT, QITIPF_USENAME | QITIPF_SINGLELINE}) {
      EXPECT_EQ(InfoTip(row.folder, row.id, flags), row.tip);
    }
  }
}

TEST_F(ShellFolderTest, TheInfoTipOutlivesTheFolderThatGaveIt) {
  ComPtr<IShellFolder> docs = Bind(root_.Get(), Folder(u"docs"));
  const Bytes id = Folder(u"docs\\old");
  PCUITEMID_CHILD items[] = {AsIdList(id)};
  ComPtr<IQueryInfo> info;
  ASSERT_EQ(docs->GetUIObjectOf(nullptr, 1, items, IID_IQueryInfo, nullptr,
                                reinterpret_cast<void**>(info.ReleaseAndGetAddressOf())),
            S_OK);
  docs.Reset();
  root_.Reset();
  EXPECT_FALSE(AfxOleCanExitApp());
  PWSTR tip = nullptr;
  ASSERT_EQ(info->GetInfoTip(QITIPF_DEFAULT, &tip), S_OK);
  EXPECT_EQ(std::u16string(tip), u"Folder docs\\old");
  CoTaskMemFree(tip);
  DWORD flags = 0xFFFF;
  info->GetInfoFlags(&flags);
  EXPECT_EQ(flags, 0u);
  info.Reset();
  EXPECT_TRUE(AfxOleCanExitApp());
}

TEST_F(ShellFolderTest, TheInfoTipIsAskedOfOneItemOnly) {
  const Bytes a = File(u"a.txt");
  PCUITEMID_CHILD items[] = {AsIdList(a), AsIdList(a)};
  struct Row {
    const char* name;
    UINT count;
    PCUITEMID_CHILD_ARRAY ids;
    HRESULT hr;
  };
  const Row rows[] = {
      {"no item", 0, items, E_INVALIDARG},
      {"two items", 2, items, E_INVALIDARG},
      {"no array", 1, nullptr, E_INVALIDARG},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(root_->GetUIObjectOf(nullptr, row.count, row.ids, IID_IQueryInfo, nullptr, &object),
              row.hr);
    EXPECT_EQ(object, nullptr);
  }
  void* object = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(root_->GetUIObjectOf(nullptr, 1, items, IID_IShellFolder, nullptr, &object),
            E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(root_->GetUIObjectOf(nullptr, 1, items, IID_IQueryInfo, nullptr, nullptr), E_POINTER);
}

TEST_F(ShellFolderTest, ATipThatRaisesAnswersAnHresult) {
  const Bytes id = File(u"broken.txt");
  PCUITEMID_CHILD items[] = {AsIdList(id)};
  ComPtr<IQueryInfo> info;
  ASSERT_EQ(root_->GetUIObjectOf(nullptr, 1, items, IID_IQueryInfo, nullptr,
                                 reinterpret_cast<void**>(info.ReleaseAndGetAddressOf())),
            S_OK);
  PWSTR tip = reinterpret_cast<PWSTR>(0x1);
  EXPECT_EQ(info->GetInfoTip(QITIPF_DEFAULT, &tip), E_OUTOFMEMORY);
  EXPECT_EQ(tip, nullptr);
  EXPECT_EQ(info->GetInfoTip(QITIPF_DEFAULT, nullptr), E_POINTER);
}

TEST_F(ShellFolderTest, BindingReachesChildFoldersAtAnyDepth) {
  ComPtr<IShellFolder> docs = Bind(root_.Get(), Folder(u"docs"));
  ASSERT_TRUE(docs);
  EXPECT_THAT(Names(docs.Get(), SHCONTF_NONFOLDERS), ElementsAre(u"f:docs\\b.txt:1"));

  const Bytes docs_old = Concatenate(Folder(u"docs"), Folder(u"docs\\old"));
  ComPtr<IShellFolder> old = Bind(root_.Get(), docs_old);
  ASSERT_TRUE(old);
  EXPECT_THAT(Names(old.Get(), SHCONTF_NONFOLDERS), ElementsAre(u"f:docs\\old\\c.txt:1"));

  ComPtr<IPersistFolder2> placed;
  ASSERT_EQ(old.As(&placed), S_OK);
  PIDLIST_ABSOLUTE absolute = nullptr;
  ASSERT_EQ(placed->GetCurFolder(&absolute), S_OK);
  EXPECT_EQ(IdListBytes(absolute), Concatenate(JunctionIdList(), docs_old));
  ILFree(absolute);
}

TEST_F(ShellFolderTest, BindingToAFileOrToAnotherInterfaceFindsNoInterface) {
  struct Row {
    const char* name;
    Bytes id;
    IID iid;
  };
  const Row rows[] = {
      {"file", File(u"a.txt"), IID_IShellFolder},
      {"file below a folder", Concatenate(Folder(u"docs"), File(u"docs\\b.txt")), IID_IShellFolder},
      {"folder as an enumerator", Folder(u"docs"), IID_IEnumIDList},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    void* bound = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(root_->BindToObject(AsIdList(row.id), nullptr, row.iid, &bound), E_NOINTERFACE);
    EXPECT_EQ(bound, nullptr);
  }
}

TEST_F(ShellFolderTest, ParsingResolvesEachLevelThroughItsFolder) {
  struct Row {
    const char16_t* name;
    HRESULT expected_hr;
    Bytes expected_id;  // empty: none
    SFGAOF expected_attributes;
  };
  const Row rows[] = {
      {u"a.txt", S_OK, File(u"a.txt"), SFGAO_CANRENAME},
      {u"docs\\old", S_OK, Concatenate(Folder(u"docs"), Folder(u"docs\\old")), SFGAO_FOLDER},
      {u"docs\\", S_OK, Folder(u"docs"), SFGAO_FOLDER},
      {u"missing", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), {}, SFGAO_FOLDER | SFGAO_CANRENAME},
      {u"a.txt\\below a file",
       HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
       {},
       SFGAO_FOLDER | SFGAO_CANRENAME},
      {u"docs\\missing",
       HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
       {},
       SFGAO_FOLDER | SFGAO_CANRENAME},
      {u"", E_INVALIDARG, {}, SFGAO_FOLDER | SFGAO_CANRENAME},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.name));
    std::u16string name(row.name);
    ULONG eaten = 99;
    PIDLIST_RELATIVE id = reinterpret_cast<PIDLIST_RELATIVE>(0x1);
    SFGAOF attributes = SFGAO_FOLDER | SFGAO_CANRENAME;
    EXPECT_EQ(root_->ParseDisplayName(nullptr, nullptr, name.data(), &eaten, &id, &attributes),
              row.expected_hr);
    EXPECT_EQ(attributes, row.expected_attributes);
    if (row.expected_id.empty()) {
      EXPECT_EQ(id, nullptr);
      EXPECT_EQ(eaten, 0u);
      continue;
    }
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(IdListBytes(id), row.expected_id);
    EXPECT_EQ(eaten, name.size());
    ILFree(id);
  }
}

TEST_F(ShellFolderTest, ComparisonOrdersByTheItemsThenByTheirDepth) {
  const Bytes docs = Folder(u"docs");
  EXPECT_GT(Order(root_.Get(), docs, File(u"a.txt")), 0);
  EXPECT_LT(Order(root_.Get(), File(u"a.txt"), docs), 0);
  EXPECT_EQ(Order(root_.Get(), docs, docs), 0);
  const Bytes docs_old = Concatenate(docs, Folder(u"docs\\old"));
  const Bytes docs_b = Concatenate(docs, File(u"docs\\b.txt"));
  EXPECT_LT(Order(root_.Get(), docs, docs_old), 0);
  EXPECT_GT(Order(root_.Get(), docs_old, docs), 0);
  EXPECT_LT(Order(root_.Get(), docs_b, docs_old), 0);
  EXPECT_EQ(Order(root_.Get(), docs_old, docs_old), 0);
}

// The folder keeps the items it read for comparisons by where their IDs lie; memory that holds
// another ID later is read again.
TEST_F(ShellFolderTest, ComparisonReadsAnIdAgainWhenItsMemoryHoldsAnother) {
  const Bytes middle = File(u"m.txt");
  Bytes id = File(u"a.txt");
  EXPECT_LT(Order(root_.Get(), id, middle), 0);
  const Bytes later = File(u"z.txt");
  ASSERT_EQ(later.size(), id.size());
  std::ranges::copy(later, id.begin());
  EXPECT_GT(Order(root_.Get(), id, middle), 0);
}

TEST_F(ShellFolderTest, TheRootTakesItsPlaceFromTheHost) {
  ComPtr<IPersistFolder2> root;
  ASSERT_EQ(CreateShellFolderObject(std::unique_ptr<TreeFolder>(new TreeFolder()).get(),
                                    IID_PPV_ARGS(root.ReleaseAndGetAddressOf())),
            S_OK);
  PIDLIST_ABSOLUTE absolute = reinterpret_cast<PIDLIST_ABSOLUTE>(0x1);
  EXPECT_EQ(root->GetCurFolder(&absolute), S_FALSE);
  EXPECT_EQ(absolute, nullptr);
  EXPECT_EQ(root->Initialize(nullptr), E_INVALIDARG);

  const Bytes junction = JunctionIdList();
  ASSERT_EQ(root->Initialize(AsIdList(junction)), S_OK);
  ASSERT_EQ(root->GetCurFolder(&absolute), S_OK);
  EXPECT_EQ(IdListBytes(absolute), junction);
  ILFree(absolute);
  CLSID clsid{};
  EXPECT_EQ(root->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, tree_namespace::kTreeClassId);
}

TEST_F(ShellFolderTest, TheViewIsThePlatformsViewWithTheFoldersModeAndText) {
  ComPtr<IPersistFolder2> persist;
  ASSERT_EQ(root_.As(&persist), S_OK);
  void* unsupported = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(root_->CreateViewObject(nullptr, IID_IEnumIDList, &unsupported), E_NOINTERFACE);
  EXPECT_EQ(unsupported, nullptr);

  // The folder's text, as the folder's view set-up leaves it before the view is made.
  auto* folder = new TreeFolder();
  folder->SetViewEmptyText(u"Nothing here yet");
  ComPtr<IShellFolder> shell_folder;
  ASSERT_EQ(CreateShellFolderObject(folder, IID_PPV_ARGS(shell_folder.ReleaseAndGetAddressOf())),
            S_OK);
  folder->InternalRelease();
  ComPtr<IShellView> view;
  ASSERT_EQ(shell_folder->CreateViewObject(nullptr, IID_PPV_ARGS(view.ReleaseAndGetAddressOf())),
            S_OK);
  const FOLDERSETTINGS settings{FVM_ICON, 0};
  HWND window = nullptr;
  ASSERT_EQ(view->CreateViewWindow(nullptr, &settings, nullptr, nullptr, &window), S_OK);

  ComPtr<platform::IShellViewContents> contents;
  ASSERT_EQ(view.As(&contents), S_OK);
  int mode = 0;
  ASSERT_EQ(contents->GetViewMode(&mode), S_OK);
  EXPECT_EQ(mode, FVM_DETAILS);
  UINT count = 0;
  ASSERT_EQ(contents->GetItemCount(&count), S_OK);
  EXPECT_EQ(count, 3u);
  LPWSTR text = nullptr;
  ASSERT_EQ(contents->GetEmptyText(&text), S_OK);
  EXPECT_EQ(std::u16string(text), u"Nothing here yet");
  CoTaskMemFree(text);
  EXPECT_EQ(view->DestroyViewWindow(), S_OK);
}

TEST_F(ShellFolderTest, EveryObjectHandedOutKeepsTheModuleInUse) {
  ComPtr<IEnumIDList> items;
  ASSERT_EQ(root_->EnumObjects(nullptr, SHCONTF_FOLDERS, items.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IShellFolder> docs = Bind(root_.Get(), Folder(u"docs"));
  root_.Reset();
  docs.Reset();
  EXPECT_FALSE(AfxOleCanExitApp());  // the enumerator
  items.Reset();
  EXPECT_TRUE(AfxOleCanExitApp());
}

// Each allocation of a shell call failed in turn, as a host short of memory would see it: the
// call answers E_OUTOFMEMORY, never a wrong answer or a smaller list, and keeps no item alive.
// (CreateViewObject answers E_NOINTERFACE for any failure, as GetViewObject gives no reason.)
TEST_F(ShellFolderTest, AFailedAllocationInAShellCallIsOutOfMemory) {
  const Bytes docs = Folder(u"docs");
  const Bytes file = File(u"a.txt");
  PCUITEMID_CHILD items[] = {AsIdList(file)};
  std::u16string path = u"docs\\b.txt";
  const struct Row {
    const char* name;
    std::function<HRESULT()> call;
  } rows[] = {
      {"EnumObjects",
       [&] {
         ComPtr<IEnumIDList> listed;
         return root_->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS,
                                   listed.ReleaseAndGetAddressOf());
       }},
      {"ParseDisplayName",
       [&] {
         PIDLIST_RELATIVE id = nullptr;
         const HRESULT hr =
             root_->ParseDisplayName(nullptr, nullptr, path.data(), nullptr, &id, nullptr);
         ILFree(id);
         return hr;
       }},
      {"BindToObject",
       [&] {
         ComPtr<IShellFolder> bound;
         return root_->BindToObject(AsIdList(docs), nullptr,
                                    IID_PPV_ARGS(bound.ReleaseAndGetAddressOf()));
       }},
      {"CompareIDs", [&] { return root_->CompareIDs(0, AsIdList(docs), AsIdList(file)); }},
      {"GetAttributesOf",
       [&] {
         SFGAOF attributes = SFGAO_CANCOPY;
         return root_->GetAttributesOf(1, items, &attributes);
       }},
      {"GetDisplayNameOf",
       [&] {
         STRRET name;
         const HRESULT hr = root_->GetDisplayNameOf(items[0], SHGDN_FORPARSING, &name);
         if (SUCCEEDED(hr)) CoTaskMemFree(name.pOleStr);
         return hr;
       }},
      {"GetInfoTip",
       [&] {
         ComPtr<IQueryInfo> info;
         HRESULT hr = root_->GetUIObjectOf(nullptr, 1, items, IID_IQueryInfo, nullptr,
                                           reinterpret_cast<void**>(info.ReleaseAndGetAddressOf()));
         if (FAILED(hr)) return hr;
         PWSTR tip = nullptr;
         hr = info->GetInfoTip(QITIPF_DEFAULT, &tip);
         CoTaskMemFree(tip);
         return hr;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(SUCCEEDED(row.call()));
    // The root, and the items its folder keeps decoded for comparisons and details.
    const int kept = LiveItems();
    for (std::size_t n = 1;; ++n) {
      SCOPED_TRACE(n);
      platform::testing::FailingAllocation failing(n);
      const HRESULT hr = row.call();
      if (!failing.failed()) break;  // every allocation of the call has been failed once
      EXPECT_EQ(hr, E_OUTOFMEMORY);
      EXPECT_EQ(LiveItems(), kept) << "an item outlived the call";
    }
  }
}

}  // namespace
