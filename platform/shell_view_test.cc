/*
 * Drives the default shell view through its COM interfaces against a fake folder, enumerator and
 * callback, and checks both what the view reports and what it asked of the fakes. An item's ID
 * carries nothing but an index into the fake folder's `items`, so names, attributes and order are
 * looked up there on each call. A test therefore fills `items` first, then creates the view, then
 * opens its window, which is when the folder is enumerated. IDs keep their index when the view
 * sorts, so a display index and an ID's index can differ. The fixture ends each test by dropping
 * its references to the view and requiring that the view has returned all of its own.
 */
#include "platform/shell_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/com_memory.h"
#include "platform/message_table.h"

namespace {

// A one-level child ID holding an index into the fake folder's items.
PITEMID_CHILD MakeId(BYTE index) {
  // Two bytes of size (3, counting themselves and the one data byte), the index, then the two zero
  // bytes that end an ID list: index 2 becomes 03 00 02 00 00. It is task memory because whoever
  // ends up owning the ID frees it with ILFree or CoTaskMemFree.
  auto* id = static_cast<BYTE*>(CoTaskMemAlloc(5));
  const BYTE bytes[] = {3, 0, index, 0, 0};
  std::copy(bytes, bytes + 5, id);
  return reinterpret_cast<PITEMID_CHILD>(id);
}
BYTE IndexOf(PCUIDLIST_RELATIVE id) {
  // The data starts right after the two size bytes, so its first byte is the index MakeId stored.
  return id->mkid.abID[0];
}

// Reference counting shared by the fakes, which live on the test's stack.
template <typename Interface>
class StackObject : public Interface {
 public:
  // Only IUnknown and the one faked interface are answered. The folder thus refuses IShellFolder2
  // and the callback refuses IObjectWithSite, so these tests run a view without details columns or
  // a site.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != Interface::kIid) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references; }
  // Nothing is deleted at zero, since the fakes are owned elsewhere. One Release too many wraps
  // the unsigned count to its largest value, so a check against zero catches that as well as a
  // leaked reference.
  ULONG Release() override { return --references; }
  // Starts at zero, not at a creator's one, so the count is exactly the references others hold.
  std::atomic<ULONG> references = 0;
};

class FakeEnumerator : public StackObject<IEnumIDList> {
 public:
  explicit FakeEnumerator(size_t count) : count_(count) {}
  // Hands over one ID per call whatever number is asked for, and S_FALSE with a null ID at the
  // end. The caller owns each ID.
  HRESULT Next(ULONG, PITEMID_CHILD* rgelt, ULONG* fetched) override {
    *rgelt = nullptr;
    if (fetched != nullptr) *fetched = 0;
    if (next_ == count_) return S_FALSE;
    *rgelt = MakeId(static_cast<BYTE>(next_++));
    if (fetched != nullptr) *fetched = 1;
    return S_OK;
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override { return E_NOTIMPL; }
  HRESULT Clone(IEnumIDList**) override { return E_NOTIMPL; }

 private:
  size_t count_;
  size_t next_ = 0;
};

struct FakeItem {
  std::u16string name;
  SFGAOF attributes;
};

// A folder answering from a list of items, in the order of the list.
class FakeFolder : public StackObject<IShellFolder> {
 public:
  HRESULT ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, PIDLIST_RELATIVE*, ULONG*) override {
    return E_NOTIMPL;
  }
  HRESULT EnumObjects(HWND hwnd, SHCONTF flags, IEnumIDList** out) override {
    *out = nullptr;
    enumerated_with.push_back({hwnd, flags});
    // With no items the preset result goes out with a null enumerator: S_FALSE stands for an empty
    // folder. A failure code wins even when there are items.
    if (FAILED(enumeration_result) || items.empty()) return enumeration_result;
    enumerator = std::make_unique<FakeEnumerator>(items.size());
    // This reference is the caller's. The memory stays with `enumerator`, so the object lasts
    // until the next EnumObjects replaces it, whatever the caller releases.
    enumerator->AddRef();
    *out = enumerator.get();
    return S_OK;
  }
  HRESULT BindToObject(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT BindToStorage(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void**) override {
    return E_NOTIMPL;
  }
  HRESULT CompareIDs(LPARAM, PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b) override {
    int order = items[IndexOf(a)].name.compare(items[IndexOf(b)].name);
    // The order travels in the low 16 bits of a success code. Less-than becomes 0x0000FFFF, which
    // reads as -1 once cast to short; without the unsigned step the -1 would widen to 0xFFFFFFFF,
    // a failure HRESULT.
    return static_cast<HRESULT>(static_cast<unsigned short>(order < 0 ? -1 : order > 0));
  }
  HRESULT CreateViewObject(HWND, REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOTIMPL;
  }
  // The caller passes in the bits it wants to know, and the mask leaves those the item has. Only
  // the first ID is looked at.
  HRESULT GetAttributesOf(UINT, PCUITEMID_CHILD_ARRAY ids, SFGAOF* inout) override {
    *inout &= items[IndexOf(ids[0])].attributes;
    return S_OK;
  }
  HRESULT GetUIObjectOf(HWND, UINT count, PCUITEMID_CHILD_ARRAY ids, REFIID, UINT*,
                        void** ppv) override {
    *ppv = nullptr;
    // Keeps only the latest request, so tests read here which items the view passed, in order. The
    // call then refuses the object itself, so its result says nothing about the selection.
    ui_object_items.clear();
    for (UINT i = 0; i < count; ++i) ui_object_items.push_back(items[IndexOf(ids[i])].name);
    return E_NOINTERFACE;
  }
  HRESULT GetDisplayNameOf(PCUITEMID_CHILD id, SHGDNF flags, STRRET* name) override {
    EXPECT_EQ(flags, SHGDN_INFOLDER);
    name->uType = STRRET_WSTR;
    // The copy is task memory that passes to the receiver of the STRRET.
    return SHStrDupW(items[IndexOf(id)].name.c_str(), &name->pOleStr);
  }
  HRESULT SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD*) override {
    return E_NOTIMPL;
  }

  std::vector<FakeItem> items;
  HRESULT enumeration_result = S_FALSE;  // what EnumObjects answers when it has no items
  std::vector<std::pair<HWND, SHCONTF>> enumerated_with;
  std::vector<std::u16string> ui_object_items;
  std::unique_ptr<FakeEnumerator> enumerator;
};

// A view callback that answers SFVM_DEFVIEWMODE when told to and records every message.
class FakeCallback : public StackObject<IShellFolderViewCB> {
 public:
  HRESULT MessageSFVCB(UINT message, WPARAM wparam, LPARAM lparam) override {
    messages.push_back({message, wparam});
    // E_NOTIMPL leaves the message to the view; with `mode` unset that includes the view mode, so
    // the host's choice stands.
    if (message != SFVM_DEFVIEWMODE || !mode) return E_NOTIMPL;
    *reinterpret_cast<FOLDERVIEWMODE*>(lparam) = *mode;
    return S_OK;
  }
  std::optional<FOLDERVIEWMODE> mode;
  std::vector<std::pair<UINT, WPARAM>> messages;
};

class ShellViewTest : public testing::Test {
 protected:
  ~ShellViewTest() override {
    // Both pointers hold the same view, and members are destroyed only after this body, so they
    // must be reset here for the counts below to have fallen.
    contents_.Reset();
    view_.Reset();  // the view gives back its references to the fakes
    EXPECT_EQ(folder_.references, 0u);
    EXPECT_EQ(callback_.references, 0u);
  }

  void CreateView(bool with_callback = true) {
    SFV_CREATE create{sizeof(SFV_CREATE), &folder_, nullptr, with_callback ? &callback_ : nullptr};
    ASSERT_EQ(SHCreateShellFolderView(&create, view_.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(view_.As(&contents_), S_OK);
  }

  // Returns the result instead of asserting it, so that tests can also expect a failure.
  HRESULT Open(UINT mode = FVM_ICON) {
    FOLDERSETTINGS settings{mode, 0};
    return view_->CreateViewWindow(nullptr, &settings, nullptr, nullptr, &window_);
  }

  std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    UINT count = 0;
    EXPECT_EQ(contents_->GetItemCount(&count), S_OK);
    for (UINT i = 0; i < count; ++i) {
      LPWSTR name = nullptr;
      EXPECT_EQ(contents_->GetItem(i, nullptr, &name, nullptr), S_OK);
      names.emplace_back(name);
      CoTaskMemFree(name);
    }
    return names;
  }

  std::u16string EmptyText() {
    LPWSTR text = nullptr;
    EXPECT_EQ(contents_->GetEmptyText(&text), S_OK);
    std::u16string copy(text);
    CoTaskMemFree(text);
    return copy;
  }

  FakeFolder folder_;
  FakeCallback callback_;
  ComPtr<IShellView> view_;
  ComPtr<platform::IShellViewContents> contents_;
  // A plain handle that keeps its value after the view is gone, which lets tests check that it no
  // longer leads anywhere.
  HWND window_ = nullptr;
};

TEST_F(ShellViewTest, EnumeratesSortsAndKeepsNamesAndAttributes) {
  // Listed against name order, so sorting is visible: "b.txt" has ID 0 but ends at display index
  // 1.
  folder_.items = {{u"b.txt", 0x40000037}, {u"a", 0xB0000108}};
  CreateView();
  ASSERT_EQ(Open(), S_OK);
  ASSERT_NE(window_, nullptr);
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"a", u"b.txt"}));

  PITEMID_CHILD id = nullptr;
  SFGAOF attributes = 0;
  ASSERT_EQ(contents_->GetItem(1, &id, nullptr, &attributes), S_OK);
  EXPECT_EQ(IndexOf(id), 0);  // "b.txt" came first from the folder
  EXPECT_EQ(attributes, 0x40000037u);
  CoTaskMemFree(id);
  EXPECT_EQ(contents_->GetItem(2, &id, nullptr, nullptr), E_INVALIDARG);
  // `id` still held the freed pointer before the call, so null here shows that a failing GetItem
  // clears it.
  EXPECT_EQ(id, nullptr);

  ASSERT_EQ(folder_.enumerated_with.size(), 1u);
  // The owner window passed to the folder is the view's own, so the window has to exist before the
  // enumeration starts.
  EXPECT_EQ(folder_.enumerated_with[0],
            std::make_pair(window_, SHCONTF{SHCONTF_FOLDERS | SHCONTF_NONFOLDERS}));
  ASSERT_FALSE(callback_.messages.empty());
  EXPECT_EQ(callback_.messages.back(),
            std::make_pair(SFVM_WINDOWCREATED, reinterpret_cast<WPARAM>(window_)));
}

TEST_F(ShellViewTest, TheFoldersViewModeWinsOverTheHosts) {
  callback_.mode = FVM_DETAILS;
  CreateView();
  ASSERT_EQ(Open(FVM_ICON), S_OK);
  int mode = 0;
  ASSERT_EQ(contents_->GetViewMode(&mode), S_OK);
  EXPECT_EQ(mode, FVM_DETAILS);
  FOLDERSETTINGS settings{};
  ASSERT_EQ(view_->GetCurrentInfo(&settings), S_OK);
  EXPECT_EQ(settings.ViewMode, static_cast<UINT>(FVM_DETAILS));
}

TEST_F(ShellViewTest, WithoutAnAnswerTheHostsViewModeStands) {
  CreateView(/*with_callback=*/false);
  ASSERT_EQ(Open(FVM_LIST), S_OK);
  int mode = 0;
  contents_->GetViewMode(&mode);
  EXPECT_EQ(mode, FVM_LIST);
}

TEST_F(ShellViewTest, EmptyTextIsWhatTheFolderSetLast) {
  CreateView();
  ComPtr<platform::IShellViewEmptyText> empty_text;
  ASSERT_EQ(view_.As(&empty_text), S_OK);
  EXPECT_EQ(EmptyText(), u"");
  ASSERT_EQ(empty_text->SetEmptyText(u"This folder is empty."), S_OK);  // before the window
  // The folder answers S_FALSE and no enumerator here, which must open as an empty view and not
  // fail.
  ASSERT_EQ(Open(), S_OK);
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(EmptyText(), u"This folder is empty.");
  ASSERT_EQ(empty_text->SetEmptyText(u"The service is not reachable."), S_OK);
  EXPECT_EQ(EmptyText(), u"The service is not reachable.");
  ASSERT_EQ(empty_text->SetEmptyText(nullptr), S_OK);
  EXPECT_EQ(EmptyText(), u"");
}

TEST_F(ShellViewTest, FailedEnumerationFailsTheWindow) {
  folder_.enumeration_result = E_FAIL;
  CreateView();
  EXPECT_EQ(Open(), E_FAIL);
  EXPECT_EQ(window_, nullptr);
  // A non-null start value shows that GetWindow clears the handle when it fails.
  HWND hwnd = reinterpret_cast<HWND>(1);
  EXPECT_EQ(view_->GetWindow(&hwnd), E_FAIL);
  EXPECT_EQ(hwnd, nullptr);
}

TEST_F(ShellViewTest, RefreshEnumeratesAgain) {
  CreateView();
  EXPECT_EQ(view_->Refresh(), E_FAIL);  // no window yet
  ASSERT_EQ(Open(), S_OK);
  EXPECT_TRUE(Names().empty());
  // The open view keeps what it enumerated earlier; the item appears only once Refresh asks for a
  // new enumerator.
  folder_.items = {{u"new.txt", 0x37}};
  ASSERT_EQ(view_->Refresh(), S_OK);
  EXPECT_EQ(Names(), std::vector<std::u16string>{u"new.txt"});
}

TEST_F(ShellViewTest, SelectionReachesTheFoldersObjects) {
  folder_.items = {{u"a", 0}, {u"b", 0}, {u"c", 0}};
  CreateView();
  ASSERT_EQ(Open(), S_OK);
  std::unique_ptr<ITEMIDLIST> b(MakeId(1));
  std::unique_ptr<ITEMIDLIST> c(MakeId(2));
  ASSERT_EQ(view_->SelectItem(b.get(), SVSI_SELECT), S_OK);
  ASSERT_EQ(view_->SelectItem(c.get(), SVSI_SELECT), S_OK);
  BOOL selected = FALSE;
  // This is a display index. It matches the ID's index only because the items are already listed
  // in name order.
  ASSERT_EQ(contents_->IsItemSelected(1, &selected), S_OK);
  EXPECT_TRUE(selected);

  void* object = nullptr;
  view_->GetItemObject(SVGIO_SELECTION, IID_IUnknown, &object);
  EXPECT_EQ(folder_.ui_object_items, (std::vector<std::u16string>{u"b", u"c"}));
  ASSERT_EQ(view_->SelectItem(c.get(), SVSI_SELECT | SVSI_DESELECTOTHERS), S_OK);
  view_->GetItemObject(SVGIO_SELECTION, IID_IUnknown, &object);
  EXPECT_EQ(folder_.ui_object_items, std::vector<std::u16string>{u"c"});
  view_->GetItemObject(SVGIO_ALLVIEW, IID_IUnknown, &object);
  EXPECT_EQ(folder_.ui_object_items.size(), 3u);

  // A null ID without SVSI_SELECT is accepted as a plain "clear the selection".
  ASSERT_EQ(view_->SelectItem(nullptr, SVSI_DESELECTOTHERS), S_OK);
  // The fake folder would have answered E_NOINTERFACE, so E_FAIL shows that the view refuses an
  // empty selection without asking the folder.
  EXPECT_EQ(view_->GetItemObject(SVGIO_SELECTION, IID_IUnknown, &object), E_FAIL);
}

TEST_F(ShellViewTest, EditingANameSelectsTheItemAndClosesWithItsSelection) {
  folder_.items = {{u"a", 0}, {u"b", 0}};
  CreateView();
  ASSERT_EQ(Open(), S_OK);
  std::unique_ptr<ITEMIDLIST> a(MakeId(0));
  std::unique_ptr<ITEMIDLIST> b(MakeId(1));
  UINT edited = 7;
  EXPECT_EQ(contents_->GetEditedItem(&edited), S_FALSE);

  // SVSI_EDIT is 0x3 and so contains the SVSI_SELECT bit, which is why opening the name also
  // selects the item.
  ASSERT_EQ(view_->SelectItem(a.get(), SVSI_EDIT), S_OK);
  ASSERT_EQ(contents_->GetEditedItem(&edited), S_OK);
  EXPECT_EQ(edited, 0u);
  BOOL selected = FALSE;
  contents_->IsItemSelected(0, &selected);
  EXPECT_TRUE(selected);
  ASSERT_EQ(view_->SelectItem(b.get(), SVSI_EDIT), S_OK);  // one name is edited at a time
  ASSERT_EQ(contents_->GetEditedItem(&edited), S_OK);
  EXPECT_EQ(edited, 1u);
  ASSERT_EQ(view_->SelectItem(b.get(), SVSI_DESELECT), S_OK);
  EXPECT_EQ(contents_->GetEditedItem(&edited), S_FALSE);
}

// What SHShellFolderView_Message answers for the selection: copies the caller frees.
std::vector<BYTE> SelectedIndices(HWND window) {
  PCUITEMID_CHILD* selection = nullptr;
  const LRESULT count = SHShellFolderView_Message(window, SFVM_GETSELECTEDOBJECTS,
                                                  reinterpret_cast<LPARAM>(&selection));
  std::vector<BYTE> indices;
  // The count is signed, so an answer of -1 skips the loop, and LocalFree then gets the initial
  // null, which it accepts.
  for (LRESULT i = 0; i < count; ++i) {
    indices.push_back(IndexOf(selection[i]));
    ILFree(const_cast<PITEMID_CHILD>(selection[i]));
  }
  LocalFree(selection);
  return indices;
}

TEST_F(ShellViewTest, TheFolderReachesItsViewThroughTheWindow) {
  folder_.items = {{u"b", 0}, {u"d", 0}};
  CreateView();
  ASSERT_EQ(Open(), S_OK);
  ComPtr<IShellView> found;
  ASSERT_EQ(platform::ShellViewOfWindow(window_, found.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(found.Get(), view_.Get());
  EXPECT_EQ(SelectedIndices(window_), std::vector<BYTE>{});

  std::unique_ptr<ITEMIDLIST> d(MakeId(1));
  ASSERT_EQ(view_->SelectItem(d.get(), SVSI_SELECT), S_OK);
  EXPECT_EQ(SelectedIndices(window_), std::vector<BYTE>{1});

  // A new item takes its sorted place; the same item again is not added twice.
  folder_.items.push_back({u"c", 0});
  // On success the view owns the ID, or frees it if it already holds the item, so neither call's
  // ID is freed here. "c" sorts between "b" and "d", hence index 1 both times.
  EXPECT_EQ(SHShellFolderView_Message(window_, SFVM_ADDOBJECT, reinterpret_cast<LPARAM>(MakeId(2))),
            1);
  EXPECT_EQ(SHShellFolderView_Message(window_, SFVM_ADDOBJECT, reinterpret_cast<LPARAM>(MakeId(2))),
            1);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"b", u"c", u"d"}));

  // A renamed item moves to its new place and stays selected.
  folder_.items.push_back({u"a", 0});
  // Old ID first, new ID second: "d" (ID 1, display index 2) becomes "a" (ID 3) and moves to index
  // 0. The view takes over only the new ID, so the old one is freed below.
  PITEMID_CHILD renamed[] = {MakeId(1), MakeId(3)};
  EXPECT_EQ(
      SHShellFolderView_Message(window_, SFVM_UPDATEOBJECT, reinterpret_cast<LPARAM>(renamed)), 0);
  ILFree(renamed[0]);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  EXPECT_EQ(SelectedIndices(window_), std::vector<BYTE>{3});
  PITEMID_CHILD unknown[] = {MakeId(9), MakeId(9)};
  EXPECT_EQ(
      SHShellFolderView_Message(window_, SFVM_UPDATEOBJECT, reinterpret_cast<LPARAM>(unknown)), -1);
  // A refused update leaves both IDs with the caller.
  ILFree(unknown[0]);
  ILFree(unknown[1]);

  // ShellViewOfWindow added a reference of its own, so `found` must go too before the view is
  // destroyed.
  contents_.Reset();
  view_.Reset();
  found.Reset();
  // The window went with the view, and with it the way to the view.
  EXPECT_EQ(SHShellFolderView_Message(window_, SFVM_GETSELECTEDOBJECTS, 0), -1);
  EXPECT_EQ(platform::ShellViewOfWindow(window_, found.ReleaseAndGetAddressOf()), E_INVALIDARG);
}

TEST_F(ShellViewTest, ClosingTheWindowEndsTheSelectionAndSaysSo) {
  folder_.items = {{u"a", 0}, {u"b", 0}};
  CreateView();
  ASSERT_EQ(Open(), S_OK);
  // Counts one kind of message only, since the callback also records others, such as
  // SFVM_WINDOWCREATED.
  const auto changes = [this] {
    return std::count_if(
        callback_.messages.begin(), callback_.messages.end(),
        [](const auto& message) { return message.first == SFVM_SELECTIONCHANGED; });
  };
  std::unique_ptr<ITEMIDLIST> a(MakeId(0));
  ASSERT_EQ(view_->SelectItem(a.get(), SVSI_SELECT), S_OK);
  EXPECT_EQ(changes(), 1);
  ASSERT_EQ(view_->DestroyViewWindow(), S_OK);
  // One notice for selecting, a second because the window closed with an item selected. The
  // reopened view starts with no selection, so closing it again adds none.
  EXPECT_EQ(changes(), 2);
  ASSERT_EQ(Open(), S_OK);
  ASSERT_EQ(view_->DestroyViewWindow(), S_OK);  // nothing was selected
  EXPECT_EQ(changes(), 2);
}

TEST_F(ShellViewTest, ReleasingTheViewDestroysItsWindow) {
  CreateView();
  ASSERT_EQ(Open(), S_OK);
  // The window goes with the last reference, so both pointers have to be dropped.
  contents_.Reset();
  view_.Reset();
  EXPECT_FALSE(IsWindow(window_));
}

TEST(SHCreateShellFolderView, RefusesIncompleteRequests) {
  FakeFolder folder;
  ComPtr<IShellView> outer;
  struct Row {
    const char* name;
    SFV_CREATE create;
  };
  // Each row breaks one requirement and meets the others, so a refusal can have only one cause.
  // The outer view is just a cast folder pointer and must be refused for being non-null, never
  // called.
  const Row rows[] = {
      {"wrong size", {sizeof(SFV_CREATE) - 1, &folder, nullptr, nullptr}},
      {"no folder", {sizeof(SFV_CREATE), nullptr, nullptr, nullptr}},
      {"outer view",
       {sizeof(SFV_CREATE), &folder, reinterpret_cast<IShellView*>(&folder), nullptr}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A non-null start value shows that the out-pointer is cleared even when the request is
    // refused.
    IShellView* view = reinterpret_cast<IShellView*>(1);
    EXPECT_EQ(SHCreateShellFolderView(&row.create, &view), E_INVALIDARG);
    EXPECT_EQ(view, nullptr);
  }
  EXPECT_EQ(SHCreateShellFolderView(nullptr, outer.ReleaseAndGetAddressOf()), E_INVALIDARG);
  // A refused request must not keep a reference to the folder.
  EXPECT_EQ(folder.references, 0u);
}

}  // namespace
