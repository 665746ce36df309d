// Global memory, dropped file lists, data objects, the clipboard and the drag loop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/data_object.h"
#include "platform/drag_drop.h"
#include "platform/drop_files.h"
#include "platform/global_memory.h"
#include "platform/testing/bytes.h"
#include "platform/window.h"

namespace {

using platform::testing::Bytes;
using platform::testing::Join;

// A block holding exactly `bytes`.
HGLOBAL Block(const std::vector<BYTE>& bytes) {
  // The block is as long as the bytes given, with nothing added, so a test can build a file list
  // that stops at any byte.
  return platform::GlobalCopyOf(bytes.data(), bytes.size());
}

// The raw bytes of a DROPFILES header, which takes 20 bytes. An `offset` of 20 therefore places
// the path list directly after it, and `wide` selects UTF-16 or ANSI paths.
std::vector<BYTE> Header(DWORD offset, BOOL wide) {
  DROPFILES header{offset, {0, 0}, FALSE, wide};
  std::vector<BYTE> bytes(sizeof header);
  std::memcpy(bytes.data(), &header, sizeof header);
  return bytes;
}

// Two bytes for each UTF-16 unit and no terminator; the callers add the zero bytes they want, or
// leave them out on purpose.
std::vector<BYTE> Wide(std::u16string_view text) {
  std::vector<BYTE> bytes(text.size() * 2);
  std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

// Registering is repeatable: the same name gives the same id throughout the process, so tests can
// call this wherever they need the format.
CLIPFORMAT Format(LPCWSTR name) {
  return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(name));
}

TEST(GlobalMemory, LocksCountAndBadHandlesAreRefused) {
  HGLOBAL block = GlobalAlloc(GHND, 5);
  ASSERT_NE(block, nullptr);
  // The size asked for, not one rounded up to an allocation unit.
  EXPECT_EQ(GlobalSize(block), 5u);
  auto* bytes = static_cast<BYTE*>(GlobalLock(block));
  EXPECT_EQ(bytes[4], 0);  // zeroed
  // A second lock gives the same address and raises the lock count to 2.
  EXPECT_EQ(GlobalLock(block), bytes);
  // The count goes from 2 to 1. TRUE means that the block is still locked.
  EXPECT_TRUE(GlobalUnlock(block));
  // The count reaches 0, which also answers FALSE; only the last error tells this success from a
  // failure.
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // One unlock too many: FALSE again, but now with ERROR_NOT_LOCKED.
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_EQ(GlobalFree(block), nullptr);

  EXPECT_EQ(GlobalLock(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GlobalSize(nullptr), 0u);
  // Null is also GlobalFree's answer for success, so freeing nothing counts as a success.
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(DropFiles, EveryPathIsReadWholeInOrder) {
  // 303 characters, which is more than MAX_PATH (260), so a reader with a fixed buffer would lose
  // the end.
  const std::u16string long_path = u"Z:\\" + std::u16string(300, u'a');
  const std::u16string emoji = u"Z:\\\U0001F600.txt";  // a surrogate pair
  HDROP drop = platform::CreateDropFiles({u"Z:\\a.txt", long_path, emoji});
  ASSERT_NE(drop, nullptr);
  // The index 0xFFFFFFFF asks for the number of paths instead of a path.
  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 3u);
  // A null buffer asks for the length, which leaves out the terminator.
  EXPECT_EQ(DragQueryFileW(drop, 1, nullptr, 0), long_path.size());
  WCHAR buffer[MAX_PATH];
  // A caller's short buffer gets the path cut and terminated; the length asked first avoids it.
  EXPECT_EQ(DragQueryFileW(drop, 1, buffer, MAX_PATH), MAX_PATH - 1);
  EXPECT_EQ(std::u16string(buffer), long_path.substr(0, MAX_PATH - 1));
  // The indexes run from 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(DragQueryFileW(drop, 3, buffer, MAX_PATH), 0u);
  EXPECT_EQ(platform::DropFilePaths(drop),
            (std::vector<std::u16string>{u"Z:\\a.txt", long_path, emoji}));
  // Frees the block, so `drop` must not be used after this.
  DragFinish(drop);
}

// Each row is a block with one defect and the paths that can still be read from it. A bad header
// or offset gives no paths, while a missing terminator ends the last path at the end of the block.
TEST(DropFiles, DamagedBlocksGiveNoMoreThanTheyHold) {
  struct Row {
    const char* name;
    std::vector<BYTE> block;
    std::vector<std::u16string> paths;
  } rows[] = {
      {"a header cut short", {0x14, 0, 0, 0, 0, 0}, {}},
      {"an offset past the block", Join({Header(400, TRUE), Wide(u"a"), {0, 0, 0, 0}}), {}},
      {"an offset inside the header", Join({Header(4, TRUE), Wide(u"a"), {0, 0, 0, 0}}), {}},
      {"no paths", Join({Header(20, TRUE), {0, 0}}), {}},
      {"a path without its terminator", Join({Header(20, TRUE), Wide(u"Z:\\a")}), {u"Z:\\a"}},
      {"an odd byte at the end", Join({Header(20, TRUE), Wide(u"ab"), {0x61}}), {u"ab"}},
      {"no final terminator",
       Join({Header(20, TRUE), Wide(u"a"), {0, 0}, Wide(u"b"), {0, 0}}),
       {u"a", u"b"}},
      {"ANSI paths", Join({Header(20, FALSE), Bytes("Z:\\\xE9"), {0}, {0}}), {u"Z:\\\u00E9"}},
  };
  for (const Row& row : rows) {
    // Names the row in a failure message, since all rows share the same checks.
    SCOPED_TRACE(row.name);
    HDROP drop = Block(row.block);
    EXPECT_EQ(platform::DropFilePaths(drop), row.paths);
    // The count must agree with the list, or a caller that loops over the count would ask for
    // paths that are not there.
    EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), row.paths.size());
    DragFinish(drop);
  }
}

TEST(ClipboardFormats, OneIdPerNameInAnyCaseForTheProcess) {
  UINT format = RegisterClipboardFormatW(u"Tarn Test Format");
  // Only the lower bound is checked, as the exact id depends on how many names the process has
  // registered before.
  EXPECT_GE(format, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormatW(u"TARN TEST FORMAT"), format);
  EXPECT_NE(RegisterClipboardFormatW(u"Tarn Other Format"), format);
  WCHAR name[8];
  // Room for 8 characters holds 7 and the terminator, so the name is cut to "Tarn Te".
  EXPECT_EQ(GetClipboardFormatNameW(format, name, 8), 7);
  EXPECT_EQ(std::u16string(name), u"Tarn Te");
  // A standard format has an id below 0xC000 and no registered name.
  EXPECT_EQ(GetClipboardFormatNameW(CF_HDROP, name, 8), 0);
  EXPECT_EQ(RegisterClipboardFormatW(u""), 0u);
}

TEST(HeldDataObject, HandsOutCopiesOfWhatWasSet) {
  ComPtr<IDataObject> data;
  ASSERT_EQ(
      SHCreateDataObject(nullptr, 0, nullptr, nullptr, IID_PPV_ARGS(data.ReleaseAndGetAddressOf())),
      S_OK);
  const CLIPFORMAT effect = Format(CFSTR_PREFERREDDROPEFFECT);
  const DWORD move = DROPEFFECT_MOVE;
  ASSERT_EQ(platform::SetGlobalData(data.Get(), effect, &move, sizeof move), S_OK);
  DWORD value = 0;
  ASSERT_EQ(platform::GetDwordData(data.Get(), effect, &value), S_OK);
  EXPECT_EQ(value, DROPEFFECT_MOVE);
  // A format set again replaces the data.
  const DWORD copy = DROPEFFECT_COPY;
  // The second value has the same format, aspect and index as the first, so it takes the place of
  // that entry instead of adding one.
  ASSERT_EQ(platform::SetGlobalData(data.Get(), effect, &copy, sizeof copy), S_OK);
  ASSERT_EQ(platform::GetDwordData(data.Get(), effect, &value), S_OK);
  EXPECT_EQ(value, DROPEFFECT_COPY);

  // The three queries fail at successive depths of the match: the wrong medium, then the wrong
  // index (0 where -1 was set), then a format that was never set.
  FORMATETC wanted = platform::ContentFormat(effect, TYMED_ISTREAM);
  EXPECT_EQ(data->QueryGetData(&wanted), DV_E_TYMED);
  wanted = platform::ContentFormat(effect, TYMED_HGLOBAL, 0);
  EXPECT_EQ(data->QueryGetData(&wanted), DV_E_LINDEX);
  wanted = platform::ContentFormat(CF_HDROP, TYMED_HGLOBAL);
  EXPECT_EQ(data->QueryGetData(&wanted), DV_E_FORMATETC);
  STGMEDIUM medium{};
  EXPECT_EQ(data->GetData(&wanted, &medium), DV_E_FORMATETC);

  // A stream comes out rewound, as a clone.
  const BYTE text[] = {'a', 'b'};
  STGMEDIUM stream{};
  stream.tymed = TYMED_ISTREAM;
  stream.pstm = SHCreateMemStream(text, sizeof text);
  LARGE_INTEGER end{};
  // Leaves the stream at its end on purpose. If GetData did not rewind the clone, the read below
  // would return no bytes.
  stream.pstm->Seek(end, STREAM_SEEK_END, nullptr);
  wanted = platform::ContentFormat(Format(CFSTR_FILECONTENTS), TYMED_ISTREAM, 0);
  // TRUE hands the stream over to the data object, so the test does not release it.
  ASSERT_EQ(data->SetData(&wanted, &stream, TRUE), S_OK);
  ASSERT_EQ(data->GetData(&wanted, &medium), S_OK);
  BYTE read[2] = {};
  ULONG count = 0;
  EXPECT_EQ(medium.pstm->Read(read, 2, &count), S_OK);
  EXPECT_EQ(count, 2u);
  // Releases the clone only; the object still holds its own stream.
  ReleaseStgMedium(&medium);
  EXPECT_EQ(medium.tymed, TYMED_NULL);

  ComPtr<IEnumFORMATETC> formats;
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, formats.ReleaseAndGetAddressOf()), S_OK);
  // Room for one more than the object holds, so Next has to report the end with S_FALSE and a
  // count of 2.
  FORMATETC listed[3];
  ULONG fetched = 0;
  EXPECT_EQ(formats->Next(3, listed, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  // Formats are listed in the order in which they were first set; replacing the effect's data did
  // not move it or list it twice.
  EXPECT_EQ(listed[0].cfFormat, effect);
  EXPECT_EQ(listed[1].tymed, TYMED_ISTREAM);
}

TEST(HeldDataObject, StartsWithTheItemsIdListArray) {
  // One item and the end mark: a two-byte length that counts itself (3), one data byte, then a
  // zero length. That makes 5 bytes here and 6 for the child.
  const std::vector<BYTE> folder = {3, 0, 0x61, 0, 0};
  const std::vector<BYTE> child = {4, 0, 0x62, 0x63, 0, 0};
  PCUITEMID_CHILD children[] = {reinterpret_cast<PCUITEMID_CHILD>(child.data())};
  ComPtr<IDataObject> data;
  ASSERT_EQ(SHCreateDataObject(reinterpret_cast<PCIDLIST_ABSOLUTE>(folder.data()), 1, children,
                               nullptr, IID_PPV_ARGS(data.ReleaseAndGetAddressOf())),
            S_OK);
  FORMATETC wanted = platform::ContentFormat(Format(CFSTR_SHELLIDLIST), TYMED_HGLOBAL);
  STGMEDIUM medium{};
  ASSERT_EQ(data->GetData(&wanted, &medium), S_OK);
  // Locked to get at the bytes, and unlocked again before the medium is released.
  const auto* bytes = static_cast<const BYTE*>(GlobalLock(medium.hGlobal));
  // One item; offsets 12 and 17; the folder's list, then the child's.
  EXPECT_TRUE(
      platform::testing::SameBytes(Join({{1, 0, 0, 0, 12, 0, 0, 0, 17, 0, 0, 0}, folder, child}),
                                   std::span(bytes, GlobalSize(medium.hGlobal))));
  GlobalUnlock(medium.hGlobal);
  ReleaseStgMedium(&medium);
}

TEST(Clipboard, FlushedDataOutlivesItsSource) {
  ComPtr<IDataObject> source;
  ASSERT_EQ(SHCreateDataObject(nullptr, 0, nullptr, nullptr,
                               IID_PPV_ARGS(source.ReleaseAndGetAddressOf())),
            S_OK);
  const CLIPFORMAT effect = Format(CFSTR_PREFERREDDROPEFFECT);
  const DWORD move = DROPEFFECT_MOVE;
  ASSERT_EQ(platform::SetGlobalData(source.Get(), effect, &move, sizeof move), S_OK);
  ASSERT_EQ(OleSetClipboard(source.Get()), S_OK);
  EXPECT_EQ(OleIsCurrentClipboard(source.Get()), S_OK);
  // Flushing replaces the source on the clipboard with a copy of its data, so the source is no
  // longer the current object although its data can still be pasted.
  ASSERT_EQ(OleFlushClipboard(), S_OK);
  EXPECT_EQ(OleIsCurrentClipboard(source.Get()), S_FALSE);
  // Drops the test's reference, so what is pasted below cannot depend on the test keeping the
  // source alive.
  source.Reset();

  ComPtr<IDataObject> pasted;
  ASSERT_EQ(OleGetClipboard(pasted.ReleaseAndGetAddressOf()), S_OK);
  DWORD value = 0;
  ASSERT_EQ(platform::GetDwordData(pasted.Get(), effect, &value), S_OK);
  EXPECT_EQ(value, DROPEFFECT_MOVE);

  // Null empties the clipboard. Getting it still succeeds, with an object that has no formats, so
  // a caller finds out only when it asks for one.
  ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
  ASSERT_EQ(OleGetClipboard(pasted.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(platform::GetDwordData(pasted.Get(), effect, &value), DV_E_FORMATETC);
}

// A drop target that writes down what the loop called, answering `effect`.
class RecordingTarget final : public IDropTarget {
 public:
  // Targets are given the same `calls` string, so their entries come out in one sequence and the
  // order between targets can be checked too. The string must outlive the target.
  RecordingTarget(std::string name, std::string& calls, DWORD effect)
      : name_(std::move(name)), calls_(calls), effect_(effect) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDropTarget) return E_NOINTERFACE;
    *ppv = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  // Nothing is deleted at zero, so the test must revoke the registration before the target goes
  // out of scope.
  ULONG Release() override { return --references_; }  // lives on the test's stack

  HRESULT DragEnter(IDataObject*, DWORD keys, POINTL pt, DWORD* effect) override {
    return Record("enter", keys, pt, effect);
  }
  HRESULT DragOver(DWORD keys, POINTL pt, DWORD* effect) override {
    return Record("over", keys, pt, effect);
  }
  HRESULT DragLeave() override {
    calls_ += name_ + " leave; ";
    return S_OK;
  }
  HRESULT Drop(IDataObject*, DWORD keys, POINTL pt, DWORD* effect) override {
    return Record("drop", keys, pt, effect);
  }

 private:
  // Writes down the key state, the x position and the effects allowed on entry, then narrows
  // *effect to what this target accepts. With copy and move allowed (3) and a target that takes
  // move (2), 3 & 2 leaves 2.
  HRESULT Record(const char* what, DWORD keys, POINTL pt, DWORD* effect) {
    // Must come before *effect is narrowed, or the record would show the answer instead of what
    // the loop allowed.
    calls_ += name_ + " " + what + " " + std::to_string(keys) + " " + std::to_string(pt.x) +
              " allowed " + std::to_string(*effect) + "; ";
    *effect &= effect_;
    return S_OK;
  }

  ULONG references_ = 0;
  std::string name_;
  // A reference to the test's string, not a copy.
  std::string& calls_;
  DWORD effect_;
};

TEST(DragLoop, FollowsThePathAcrossTargetsAndDropsWhereTheButtonIsReleased) {
  HWND first =
      CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  HWND second =
      CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // A child window with no target of its own, used to check that the loop goes up to the parent's
  // target.
  HWND inner =
      CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 0, 0, second, nullptr, nullptr, nullptr);
  std::string calls;
  RecordingTarget a("a", calls, DROPEFFECT_COPY);
  RecordingTarget b("b", calls, DROPEFFECT_MOVE);
  ASSERT_EQ(RegisterDragDrop(first, &a), S_OK);
  ASSERT_EQ(RegisterDragDrop(second, &b), S_OK);
  // The refusal leaves b registered, as the calls recorded below show.
  EXPECT_EQ(RegisterDragDrop(second, &a), DRAGDROP_E_ALREADYREGISTERED);
  ComPtr<IDataObject> data;
  ASSERT_EQ(
      SHCreateDataObject(nullptr, 0, nullptr, nullptr, IID_PPV_ARGS(data.ReleaseAndGetAddressOf())),
      S_OK);
  ComPtr<IDropSource> source;
  source.Attach(platform::CreateLeftButtonDropSource());

  // Over a, over a again, into b's child window (b's target), and released there.
  platform::SetDragInput({{first, {1, 0}, MK_LBUTTON},
                          {first, {2, 0}, MK_LBUTTON},
                          {inner, {3, 0}, MK_LBUTTON | MK_SHIFT},
                          {inner, {4, 0}, MK_SHIFT}});
  // A value the loop would not produce, so the checks below prove that DoDragDrop wrote the
  // result.
  DWORD effect = 99;
  EXPECT_EQ(DoDragDrop(data.Get(), source.Get(), DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect),
            DRAGDROP_S_DROP);
  // The loop allowed copy and move, and b accepts only move, so move is the result.
  EXPECT_EQ(effect, DROPEFFECT_MOVE);
  // The keys are sums of bits: 1 is the left button, 4 is Shift, and 5 is both. The fourth step
  // has lost the button, so it becomes a drop without another "over".
  EXPECT_EQ(calls,
            "a enter 1 1 allowed 3; a over 1 2 allowed 3; a leave; b enter 5 3 allowed 3; "
            "b drop 4 4 allowed 3; ");

  // A path that ends with the button still down, or Esc, cancels and leaves the target.
  for (bool escape : {false, true}) {
    // The string keeps growing across drags, so each round starts it afresh.
    calls.clear();
    std::vector<platform::DragMovement> path = {{first, {1, 0}, MK_LBUTTON}};
    // Same window, position and button as the step before, so only the Esc flag can cause the
    // cancel.
    if (escape) path.push_back({first, {1, 0}, MK_LBUTTON, true});
    platform::SetDragInput(std::move(path));
    EXPECT_EQ(DoDragDrop(data.Get(), source.Get(), DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL);
    // `effect` still held the move from the drop above, so a cancel has to reset it to none.
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_EQ(calls, "a enter 1 1 allowed 1; a leave; ");
  }

  // Both targets are revoked while they and their windows still exist.
  EXPECT_EQ(RevokeDragDrop(first), S_OK);
  EXPECT_EQ(RevokeDragDrop(first), DRAGDROP_E_NOTREGISTERED);
  EXPECT_EQ(RevokeDragDrop(second), S_OK);
  // Takes the child window `inner` with it, so that one is not destroyed separately.
  DestroyWindow(second);
  DestroyWindow(first);
}

}  // namespace
