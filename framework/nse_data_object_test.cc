// The framework's data object, drop target and clipboard commands, on a namespace of fakes
// whose descriptors, children and contents each test sets.
#include "framework/nse_data_object.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "framework/clipboard_commands.h"
#include "framework/drop_target.h"
#include "platform/clipboard.h"
#include "platform/text.h"
#include "platform/window.h"

namespace {

// Registering a name again returns the value it already has, so tests may call this freely. Such
// values lie between 0xC000 and 0xFFFF and so fit the 16-bit CLIPFORMAT.
CLIPFORMAT Registered(LPCWSTR name) {
  return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(name));
}

// An item that is a folder when it has children: its descriptor carries `name`, and a folder
// lists what `children` makes each time it is asked. Events reaching it are written down.
class Entry : public CNSEFolder {
 public:
  Entry(std::u16string name, std::string& events) : name_(std::move(name)), events_(events) {}

  // Unset means a plain item. A function that returns an empty list still makes the entry a
  // folder, since GetFileDescriptor tests whether the function is set, not what it lists.
  std::function<std::vector<Entry*>()> children;
  std::string content;  // the stream's bytes
  bool has_stream = true;
  DWORD answer = DROPEFFECT_NONE;  // DragEnter's and DragOver's effect

  void Serialize(CArchive& ar) override { ar << CString(name_.c_str()); }
  // Two names stand for faults: "refused" makes the call fail and "throws" raises std::bad_alloc.
  // Another name is copied up to MAX_PATH units and terminated only if there is room, so one of
  // 260 units or more fills cFileName to its end.
  BOOL GetFileDescriptor(FILEDESCRIPTORW* descriptor) override {
    if (name_ == u"refused") return FALSE;
    if (name_ == u"throws") throw std::bad_alloc();
    const size_t units = std::min<size_t>(name_.size(), MAX_PATH);
    std::copy_n(name_.begin(), units, descriptor->cFileName);
    if (units < MAX_PATH) descriptor->cFileName[units] = 0;
    descriptor->dwFileAttributes = children ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    return TRUE;
  }
  BOOL GetChildren(CGetChildrenEventArgs& args) override {
    if (children) {
      for (Entry* child : children()) args.Children.AddTail(child);
    }
    return TRUE;
  }
  IStream* GetStream() override {
    if (!has_stream) return nullptr;
    // SHCreateMemStream copies the bytes, so the stream stays valid if `content` changes or the
    // entry goes.
    return SHCreateMemStream(reinterpret_cast<const BYTE*>(content.data()),
                             static_cast<UINT>(content.size()));
  }
  void DragEnter(CNSEDragEventArgs& args) override { Record("enter", args, answer); }
  void DragOver(CNSEDragEventArgs& args) override { Record("over", args, answer); }
  // Passes the incoming effect back to Record, so a drop leaves args.Effect as it arrived; enter
  // and over replace it with `answer`.
  void DragDrop(CNSEDragEventArgs& args) override { Record("drop", args, args.Effect); }
  void InitDataObject(CInitDataObjectEventArgs& args) override {
    events_ += "init " + std::to_string(args.Items.GetCount()) + "; ";
  }
  void OnExternalDrop(CNSEDragEventArgs& args) override {
    DWORD performed = 0;
    platform::GetDwordData(args.DataObject, Registered(CFSTR_PERFORMEDDROPEFFECT), &performed);
    events_ += "outcome " + std::to_string(performed) + "; ";
  }

 private:
  void Record(const char* what, CNSEDragEventArgs& args, DWORD effect) {
    // Written before args.Effect changes, so "last" is the effect the caller passed in. An enter
    // with copy and move allowed (1 | 2), no effect yet and the left button down gives "top enter
    // allowed 3 last 0 keys 1; ".
    events_ += platform::Utf16ToUtf8(name_) + " " + what + " allowed " +
               std::to_string(args.AllowedEffects) + " last " + std::to_string(args.Effect) +
               " keys " + std::to_string(args.KeyState) + "; ";
    args.Effect = effect;
  }

  std::u16string name_;
  std::string& events_;
};

class DataObjectTest : public ::testing::Test {
 protected:
  // The entry keeps a reference to events_, which is declared before folder_: the string is
  // constructed before the folder takes it and destroyed after the folder. Swapping the two
  // members would break both.
  DataObjectTest() : folder_(new Entry(u"top", events_)) {
    folder_->children = [] { return std::vector<Entry*>(); };
  }

  // A new entry below the test's folder, with one reference for the caller.
  Entry* New(std::u16string name) { return new Entry(std::move(name), events_); }

  ComPtr<CNSEDataObject> DataObjectOf(
      std::vector<Entry*> entries, CNSEDataObject::Origin origin = CNSEDataObject::Origin::kShell) {
    std::vector<std::unique_ptr<CNSEItem>> items;
    // Each pointer passes into a unique_ptr here, so a caller sets up its entries before the call
    // and must not release them afterwards.
    for (Entry* entry : entries) {
      entry->SetParent(folder_.get());
      items.emplace_back(entry);
    }
    ComPtr<CNSEDataObject> data;
    EXPECT_EQ(CNSEDataObject::Create(folder_.get(), std::move(items), origin,
                                     data.ReleaseAndGetAddressOf()),
              S_OK);
    return data;
  }

  // Public, so that a table can name them.
 public:
  // A folder whose one child is made the same way, without end.
  std::vector<Entry*> Chain() {
    Entry* next = New(u"d");
    // Runs only when the folder is asked for its children, so the chain grows by one level per
    // listing instead of recursing here.
    next->children = [this] { return Chain(); };
    return {next};
  }
  // Two folders, each holding two made the same way.
  std::vector<Entry*> Twice() {
    Entry* left = New(u"l");
    Entry* right = New(u"r");
    // Both folders get the same function, so the tree doubles at each level: 2 entries, then 4,
    // then 8.
    left->children = right->children = [this] { return Twice(); };
    return {left, right};
  }

 protected:
  // The names of the descriptor list.
  static std::vector<std::u16string> DescriptorNames(IDataObject* data) {
    FORMATETC wanted = platform::ContentFormat(Registered(CFSTR_FILEDESCRIPTORW), TYMED_HGLOBAL);
    // Zeroed, so that if a failed GetData leaves it alone, GlobalLock gets a null handle and
    // returns null, the loop is skipped and the result is an empty list.
    STGMEDIUM medium{};
    EXPECT_EQ(data->GetData(&wanted, &medium), S_OK);
    std::vector<std::u16string> names;
    const auto* group = static_cast<const FILEGROUPDESCRIPTORW*>(GlobalLock(medium.hGlobal));
    for (UINT i = 0; group != nullptr && i < group->cItems; ++i)
      names.emplace_back(group->fgd[i].cFileName);
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return names;
  }

  std::string events_;
  std::unique_ptr<Entry> folder_;
};

TEST_F(DataObjectTest, OffersTheIdListsAndWhatInitDataObjectAdds) {
  ComPtr<CNSEDataObject> data = DataObjectOf({New(u"a.txt"), New(u"b.txt")});
  EXPECT_EQ(events_, "init 2; ");
  FORMATETC ids = platform::ContentFormat(Registered(CFSTR_SHELLIDLIST), TYMED_HGLOBAL);
  EXPECT_EQ(data->QueryGetData(&ids), S_OK);
  FORMATETC descriptors = platform::ContentFormat(Registered(CFSTR_FILEDESCRIPTORW), TYMED_HGLOBAL);
  EXPECT_EQ(data->QueryGetData(&descriptors), DV_E_FORMATETC);  // not offered yet
  data->OfferFileContents();
  EXPECT_EQ(data->QueryGetData(&descriptors), S_OK);
  EXPECT_EQ(CNSEDataObject::FromDataObject(data.Get()), data.Get());
  ComPtr<IDataObject> other;
  ASSERT_EQ(SHCreateDataObject(nullptr, 0, nullptr, nullptr,
                               IID_PPV_ARGS(other.ReleaseAndGetAddressOf())),
            S_OK);
  EXPECT_EQ(CNSEDataObject::FromDataObject(other.Get()), nullptr);
}

TEST_F(DataObjectTest, DescriptorsNameEachItemByItsPathInsideTheTransfer) {
  // The expected order is depth first, each folder ahead of what it holds: docs, its b.txt, then
  // old and old's c.txt, and only then the next top-level item, a.txt.
  Entry* docs = New(u"docs");
  docs->children = [this] {
    Entry* old = New(u"old");
    old->children = [this] { return std::vector<Entry*>{New(u"c.txt")}; };
    return std::vector<Entry*>{New(u"b.txt"), New(u"refused"), old, New(u"..")};
  };
  // Names are joined with backslashes into a path below the receiver's folder, and a component of
  // ".." would lead out of it.
  ComPtr<CNSEDataObject> data = DataObjectOf({docs, New(u"a.txt"), New(u"x\\..\\..\\y")});
  data->OfferFileContents();
  // An item that refuses, or whose name is not one component, is left out.
  EXPECT_EQ(DescriptorNames(data.Get()),
            (std::vector<std::u16string>{u"docs", u"docs\\b.txt", u"docs\\old", u"docs\\old\\c.txt",
                                         u"a.txt"}));
}

TEST_F(DataObjectTest, DescriptorWalkIsBoundedForDeepAndEndlessTrees) {
  struct Row {
    const char* name;
    std::vector<Entry*> (DataObjectTest::*level)();
    size_t descriptors;
  };
  // The chain gives one descriptor for t at depth 0 and one for each depth up to kMaxDepth, hence
  // the + 1. The doubling tree reaches the limit on the whole list first. One-letter names add two
  // units a level, which keeps the path limit out of the way.
  const Row rows[] = {
      {"an endless chain", &DataObjectTest::Chain, CNSEDataObject::kMaxDepth + 1},
      {"a folder that holds itself twice", &DataObjectTest::Twice, CNSEDataObject::kMaxDescriptors},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Entry* top = New(u"t");
    top->children = [this, level = row.level] { return (this->*level)(); };
    ComPtr<CNSEDataObject> data = DataObjectOf({top});
    data->OfferFileContents();
    EXPECT_EQ(DescriptorNames(data.Get()).size(), row.descriptors);
  }
}

// A folder's children are described together, from several threads: the list keeps their
// order, and an item that throws fails the list once every thread has stopped.
TEST_F(DataObjectTest, ChildrenDescribedTogetherKeepTheirOrder) {
  const auto folder_of = [this](const std::u16string& odd_one) {
    Entry* many = New(u"many");
    // odd_one is copied into this function because it runs when the descriptors are asked for; by
    // then the string passed to folder_of may be gone, as it is for "throws" below.
    many->children = [this, odd_one] {
      std::vector<Entry*> children;
      for (int i = 0; i < 100; ++i)
        children.push_back(New(i == 50 ? odd_one : u"f" + platform::Utf8ToUtf16(std::to_string(i))));
      return children;
    };
    ComPtr<CNSEDataObject> data = DataObjectOf({many});
    data->OfferFileContents();
    return data;
  };
  // "many" comes first, then f0 to f49 and f51 to f99: 100 names, with no blank where the refused
  // child stood.
  std::vector<std::u16string> expected = {u"many"};
  for (int i = 0; i < 100; ++i) {
    if (i != 50) expected.push_back(u"many\\f" + platform::Utf8ToUtf16(std::to_string(i)));
  }
  EXPECT_EQ(DescriptorNames(folder_of(u"refused").Get()), expected);

  ComPtr<CNSEDataObject> failing = folder_of(u"throws");
  FORMATETC wanted = platform::ContentFormat(Registered(CFSTR_FILEDESCRIPTORW), TYMED_HGLOBAL);
  STGMEDIUM medium{};
  // Calls GetData directly, since DescriptorNames expects S_OK. The std::bad_alloc from child 50
  // has to arrive as a result code: an exception that escaped a thread's own function would end
  // the process.
  EXPECT_EQ(failing->GetData(&wanted, &medium), E_OUTOFMEMORY);
}

TEST_F(DataObjectTest, DescriptorWhosePathWouldNotFitIsLeftOut) {
  Entry* top = New(std::u16string(250, u'd'));
  top->children = [this] {
    // With the backslash the first path takes 250 + 1 + 5 = 256 units and fits in MAX_PATH, 260;
    // the second takes 250 + 1 + 29 = 280 and does not.
    return std::vector<Entry*>{New(u"short"), New(u"long enough to pass the limit")};
  };
  ComPtr<CNSEDataObject> data = DataObjectOf({top});
  data->OfferFileContents();
  EXPECT_EQ(DescriptorNames(data.Get()),
            (std::vector<std::u16string>{std::u16string(250, u'd'),
                                         std::u16string(250, u'd') + u"\\short"}));
}

TEST_F(DataObjectTest, ContentsComeByDescriptorIndex) {
  Entry* file = New(u"a.txt");
  file->content = "bytes";
  Entry* gone = New(u"gone.txt");
  gone->has_stream = false;
  // Neither entry is a folder, so descriptor index and position agree: `file` is 0 and `gone` is
  // 1. The contents are then asked for without fetching the descriptor list first.
  ComPtr<CNSEDataObject> data = DataObjectOf({file, gone});
  data->OfferFileContents();
  const CLIPFORMAT contents = Registered(CFSTR_FILECONTENTS);
  FORMATETC wanted = platform::ContentFormat(contents, TYMED_ISTREAM, 0);
  STGMEDIUM medium{};
  ASSERT_EQ(data->GetData(&wanted, &medium), S_OK);
  char read[8] = {};
  ULONG count = 0;
  medium.pstm->Read(read, sizeof read, &count);
  EXPECT_EQ(std::string(read, count), "bytes");
  ReleaseStgMedium(&medium);

  struct Row {
    const char* name;
    LONG index;
    DWORD tymed;
    HRESULT hr;
  } rows[] = {
      {"an item without a stream", 1, TYMED_ISTREAM, E_ABORT},
      {"past the list", 2, TYMED_ISTREAM, DV_E_FORMATETC},
      {"before it", -1, TYMED_ISTREAM, DV_E_FORMATETC},
      {"another medium", 0, TYMED_HGLOBAL, DV_E_TYMED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    wanted = platform::ContentFormat(contents, row.tymed, row.index);
    EXPECT_EQ(data->GetData(&wanted, &medium), row.hr);
  }
}

// Reads this thread's messages for up to `limit`, until `done` holds.
void PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  MSG message;
  while (!done() && std::chrono::steady_clock::now() < end) {
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
}

TEST_F(DataObjectTest, OutcomeIsReportedOnceAfterTheTargetsLastWrite) {
  ComPtr<CNSEDataObject> data = DataObjectOf({New(u"a.txt")});
  events_.clear();
  const DWORD move = DROPEFFECT_MOVE;
  // Inside an asynchronous operation writes wait for its end.
  ASSERT_EQ(data->StartOperation(nullptr), S_OK);
  ASSERT_EQ(platform::SetGlobalData(data.Get(), Registered(CFSTR_PERFORMEDDROPEFFECT), &move,
                                    sizeof move),
            S_OK);
  ASSERT_EQ(
      platform::SetGlobalData(data.Get(), Registered(CFSTR_PASTESUCCEEDED), &move, sizeof move),
      S_OK);
  // 700 ms is longer than the delay of at least 450 ms checked below, so silence here comes from
  // the open operation and not from a report that is merely still due.
  PumpUntil([] { return false; }, std::chrono::milliseconds(700));
  EXPECT_EQ(events_, "");
  ASSERT_EQ(data->EndOperation(S_OK, nullptr, DROPEFFECT_MOVE), S_OK);
  // The clock starts after EndOperation returns, so a delay that began inside the call measures
  // slightly short here.
  const auto ended = std::chrono::steady_clock::now();
  PumpUntil([&] { return !events_.empty(); }, std::chrono::seconds(5));
  // DROPEFFECT_MOVE is 2. Two formats were written, yet one report follows.
  EXPECT_EQ(events_, "outcome 2; ");
  EXPECT_GE(std::chrono::steady_clock::now() - ended, std::chrono::milliseconds(450));
  PumpUntil([] { return false; }, std::chrono::milliseconds(600));
  EXPECT_EQ(events_, "outcome 2; ");  // once
}

TEST_F(DataObjectTest, DropTargetCarriesTheDragsStateToTheFolder) {
  folder_->answer = DROPEFFECT_COPY;
  HWND top = CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  HWND view =
      CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 0, 0, top, nullptr, nullptr, nullptr);
  ComPtr<IDropTarget> target;
  ASSERT_EQ(CreateDropTarget(folder_.get(), view, IID_PPV_ARGS(target.ReleaseAndGetAddressOf())),
            S_OK);
  ComPtr<IDataObject> data;
  ASSERT_EQ(
      SHCreateDataObject(nullptr, 0, nullptr, nullptr, IID_PPV_ARGS(data.ReleaseAndGetAddressOf())),
      S_OK);
  // Goes both ways: on entry the effects the source allows, on return the one the folder chose. It
  // is therefore set again before each call.
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  ASSERT_EQ(target->DragEnter(data.Get(), MK_LBUTTON, {1, 2}, &effect), S_OK);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  ASSERT_EQ(target->DragOver(MK_LBUTTON | MK_SHIFT, {3, 4}, &effect), S_OK);
  // The drop keeps the button of the drag in its keys, and the effect answered last.
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  // The call passes only MK_SHIFT, 4, because the button is already up when a drop happens. The
  // folder still sees 5, as the MK_LBUTTON, 1, of the drag is added back.
  ASSERT_EQ(target->Drop(data.Get(), MK_SHIFT, {3, 4}, &effect), S_OK);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  // "last" is 0 on entry, when nothing has been answered, and then 1, DROPEFFECT_COPY, the
  // folder's answer.
  EXPECT_EQ(events_,
            "top enter allowed 3 last 0 keys 1; top over allowed 3 last 1 keys 5; "
            "top drop allowed 3 last 1 keys 5; ");
  DestroyWindow(top);
}

TEST_F(DataObjectTest, PasteAsksTheTargetBeforeItDrops) {
  enum Selection { kNone, kFolder, kFile, kFolderAndFile };
  struct Row {
    const char* name;
    bool cut;
    Selection selection;
    // Allowed is 2 (move) for a cut and 5 (copy 1 | link 4) for a copy. The enter starts with
    // those same bits as its last effect, and the drop carries the 1 that the folder answered.
    std::string events;
  } rows[] = {
      {"a cut into the folder", true, kNone,
       "top enter allowed 2 last 2 keys 0; top drop allowed 2 last 1 keys 0; "},
      {"a copy into the one selected folder", false, kFolder,
       "sub enter allowed 5 last 5 keys 0; sub drop allowed 5 last 1 keys 0; "},
      {"two selected: into the folder", false, kFolderAndFile,
       "top enter allowed 5 last 5 keys 0; top drop allowed 5 last 1 keys 0; "},
      {"one selected file takes nothing", false, kFile, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    folder_->answer = DROPEFFECT_COPY;
    std::vector<std::unique_ptr<CNSEItem>> items;
    items.emplace_back(New(u"a.txt"));
    items.back()->SetParent(folder_.get());
    ASSERT_EQ(CutOrCopyToClipboard(folder_.get(), std::move(items), row.cut), S_OK);
    std::unique_ptr<Entry> sub(New(u"sub"));
    sub->answer = DROPEFFECT_COPY;
    // A CNSEItem that is not a CNSEFolder, so it plays the selected file.
    std::unique_ptr<CNSEItem> file(new CNSEItem);
    std::vector<CNSEItem*> selected;
    // With kNone the list stays empty and the paste goes to the folder itself, as it also does
    // when two items are selected.
    if (row.selection == kFolder || row.selection == kFolderAndFile) selected.push_back(sub.get());
    if (row.selection == kFile || row.selection == kFolderAndFile) selected.push_back(file.get());
    // Removes anything the cut or copy logged, so that only the paste's calls are compared.
    events_.clear();
    ASSERT_EQ(PasteFromClipboard(folder_.get(), selected, nullptr), S_OK);
    EXPECT_EQ(events_, row.events);
  }

  // Nothing is pasted from an object without a preferred effect.
  ComPtr<IDataObject> plain;
  ASSERT_EQ(SHCreateDataObject(nullptr, 0, nullptr, nullptr,
                               IID_PPV_ARGS(plain.ReleaseAndGetAddressOf())),
            S_OK);
  ASSERT_EQ(OleSetClipboard(plain.Get()), S_OK);
  events_.clear();
  ASSERT_EQ(PasteFromClipboard(folder_.get(), {}, nullptr), S_OK);
  EXPECT_EQ(events_, "");
  // Empties the clipboard, so that it does not hold `plain` beyond the test.
  OleSetClipboard(nullptr);
}

}  // namespace
