#include "emulator/shell_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/com_memory.h"
#include "platform/errors.h"
#include "platform/shell_view.h"
#include "platform/text.h"

namespace emulator {
namespace {

// One item of the fake namespace.
struct Node {
  std::u16string name;
  SFGAOF attributes = 0;
  std::vector<Node> children;
  bool valid = true;
  std::u16string empty_text = u"This folder is empty.";
  // When set, the data source fails to list the folder: it lists nothing and remembers the
  // message, which the folder's next view shows (as the namespace's folders do).
  std::optional<std::u16string> failure;
  std::u16string remembered_failure;
  int enumerations = 0;
};

Node Folder(std::u16string name, std::vector<Node> children = {}) {
  Node node;
  node.name = std::move(name);
  node.attributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER;
  node.children = std::move(children);
  return node;
}
Node File(std::u16string name) {
  Node node;
  node.name = std::move(name);
  node.attributes = SFGAO_CANCOPY | SFGAO_CANRENAME;
  return node;
}

// Child IDs hold the child's index: cb 3, the index, then the terminator.
PITEMID_CHILD MakeId(BYTE index) {
  auto* id = static_cast<BYTE*>(CoTaskMemAlloc(5));
  const BYTE bytes[] = {3, 0, index, 0, 0};
  std::copy(bytes, bytes + 5, id);
  return reinterpret_cast<PITEMID_CHILD>(id);
}

template <typename Interface>
class RefCounted : public Interface {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != Interface::kIid) return E_NOINTERFACE;
    *ppv = this;
    this->AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> references_ = 1;
};

class FakeEnumerator : public RefCounted<IEnumIDList> {
 public:
  explicit FakeEnumerator(size_t count) : count_(count) {}
  HRESULT Next(ULONG, PITEMID_CHILD* rgelt, ULONG*) override {
    *rgelt = nullptr;
    if (next_ == count_) return S_FALSE;
    *rgelt = MakeId(static_cast<BYTE>(next_++));
    return S_OK;
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override { return E_NOTIMPL; }
  HRESULT Clone(IEnumIDList**) override { return E_NOTIMPL; }

 private:
  size_t count_;
  size_t next_ = 0;
};

// A folder of the fake namespace; `path` is its parsing name.
class FakeFolder : public RefCounted<IShellFolder> {
 public:
  FakeFolder(Node& node, std::u16string path) : node_(node), path_(std::move(path)) {}

  HRESULT ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, PIDLIST_RELATIVE*, ULONG*) override {
    return E_NOTIMPL;
  }
  HRESULT EnumObjects(HWND, SHCONTF, IEnumIDList** out) override {
    ++node_.enumerations;
    if (node_.failure) node_.remembered_failure = *node_.failure;
    *out = new FakeEnumerator(node_.failure ? 0 : node_.children.size());
    return S_OK;
  }
  HRESULT BindToObject(PCUIDLIST_RELATIVE id, IBindCtx*, REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IShellFolder) return E_NOINTERFACE;
    Node& child = Child(id);
    *ppv = static_cast<IShellFolder*>(new FakeFolder(child, path_ + u"\\" + child.name));
    return S_OK;
  }
  HRESULT BindToStorage(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void**) override {
    return E_NOTIMPL;
  }
  HRESULT CompareIDs(LPARAM, PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b) override {
    int order = Child(a).name.compare(Child(b).name);
    return static_cast<HRESULT>(static_cast<unsigned short>(order < 0 ? -1 : order > 0));
  }
  HRESULT CreateViewObject(HWND, REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IShellView) return E_NOINTERFACE;
    SFV_CREATE create{sizeof(SFV_CREATE), this, nullptr, nullptr};
    ComPtr<IShellView> view;
    HRESULT hr = SHCreateShellFolderView(&create, view.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<platform::IShellViewEmptyText> empty_text;
    view.As(&empty_text);
    std::u16string text =
        node_.remembered_failure.empty() ? node_.empty_text : node_.remembered_failure;
    empty_text->SetEmptyText(text.c_str());
    *ppv = view.Detach();
    return S_OK;
  }
  HRESULT GetAttributesOf(UINT, PCUITEMID_CHILD_ARRAY ids, SFGAOF* inout) override {
    const Node& child = Child(ids[0]);
    if (*inout == SFGAO_VALIDATE) return child.valid ? S_OK : E_FAIL;
    *inout &= child.attributes;
    return S_OK;
  }
  HRESULT GetUIObjectOf(HWND, UINT, PCUITEMID_CHILD_ARRAY, REFIID, UINT*, void** ppv) override {
    *ppv = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetDisplayNameOf(PCUITEMID_CHILD id, SHGDNF flags, STRRET* name) override {
    const Node& child = Child(id);
    std::u16string text = child.name;
    if ((flags & SHGDN_FORPARSING) != 0 && (flags & SHGDN_INFOLDER) == 0)
      text = path_ + u"\\" + child.name;
    if ((flags & SHGDN_FORADDRESSBAR) != 0) text = u"Tarn \u203A " + child.name;
    name->uType = STRRET_WSTR;
    return SHStrDupW(text.c_str(), &name->pOleStr);
  }
  HRESULT SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD*) override {
    return E_NOTIMPL;
  }

 private:
  Node& Child(PCUIDLIST_RELATIVE id) { return node_.children.at(id->mkid.abID[0]); }

  Node& node_;
  std::u16string path_;
};

class ShellSessionTest : public testing::Test {
 protected:
  ShellSessionTest()
      : root_(Folder(u"<root>",
                     {File(u"read me.txt"), Folder(u"docs", {Folder(u"sub", {File(u"deep.txt")}),
                                                             File(u"b.txt"), File(u"a.txt")})})),
        session_(ComPtr<IShellFolder>(new FakeFolder(root_, u"Z:\\ws")),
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
  ASSERT_TRUE(session_.List({u"docs"}, listing).ok());
  EXPECT_EQ(Names(listing), (std::vector<std::u16string>{u"a.txt", u"b.txt", u"sub"}));
  EXPECT_FALSE(listing.items[0].folder);
  EXPECT_EQ(listing.items[0].attributes, SFGAO_CANCOPY | SFGAO_CANRENAME);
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
  const Row rows[] = {
      {{u"docs", u"nope", u"deep.txt"},
       HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
       u"no item \"nope\" in /docs"},
      {{u"Docs"}, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u"no item \"Docs\" in /"},
      {{u"read me.txt"}, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), u"/read me.txt is not a folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.what));
    Listing listing;
    Status status = session_.List(row.path, listing);
    EXPECT_EQ(status.hr(), row.hr);
    EXPECT_EQ(status.what(), row.what);
  }
}

TEST_F(ShellSessionTest, AFailedListingShowsTheFailureAsTheEmptyText) {
  Node& docs = root_.children[1];
  docs.failure = u"The data source is not reachable.";
  Listing listing;
  ASSERT_TRUE(session_.List({u"docs"}, listing).ok());
  EXPECT_TRUE(listing.items.empty());
  EXPECT_EQ(listing.empty_text, u"The data source is not reachable.");
  EXPECT_EQ(docs.enumerations, 2);  // the second view, as after a refresh

  docs.failure.reset();
  docs.remembered_failure.clear();
  ASSERT_TRUE(session_.List({u"docs"}, listing).ok());
  EXPECT_EQ(docs.enumerations, 3);  // a folder with items is opened once
}

TEST_F(ShellSessionTest, DescribesAnItemInEveryForm) {
  ItemDetails details;
  ASSERT_TRUE(session_.Describe({u"docs", u"sub", u"deep.txt"}, details).ok());
  EXPECT_EQ(details.summary.name, u"deep.txt");
  EXPECT_FALSE(details.summary.folder);
  EXPECT_EQ(details.summary.parsing_name, u"Z:\\ws\\docs\\sub\\deep.txt");
  EXPECT_EQ(details.display_names.normal, u"deep.txt");
  EXPECT_EQ(details.display_names.for_editing, u"deep.txt");
  EXPECT_EQ(details.display_names.for_address_bar, u"Tarn \u203A deep.txt");
  EXPECT_EQ(details.display_names.in_folder_for_parsing, u"deep.txt");
  EXPECT_TRUE(details.valid);
  EXPECT_EQ(details.item_id, (std::vector<BYTE>{3, 0, 0}));
  EXPECT_FALSE(details.record);  // not an ID of the namespace's own format
  EXPECT_FALSE(details.info_tip);

  root_.children[0].valid = false;
  ASSERT_TRUE(session_.Describe({u"read me.txt"}, details).ok());
  EXPECT_FALSE(details.valid);

  EXPECT_EQ(session_.Describe({u"docs", u"gone"}, details).what(), u"no item \"gone\" in /docs");
  EXPECT_EQ(session_.Describe({}, details).hr(), E_INVALIDARG);
}

TEST(JunctionIdList, IsTheDesktopsRegItemForTheClass) {
  const GUID clsid{0x0F9ED8B2, 0xEC5D, 0x488E, {0x82, 0x93, 0x63, 0x7B, 0x2C, 0x6D, 0x66, 0xBE}};
  std::unique_ptr<ITEMIDLIST> list = JunctionIdList(clsid);
  ASSERT_TRUE(list);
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
