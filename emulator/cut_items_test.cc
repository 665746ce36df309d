#include "emulator/cut_items.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/clipboard.h"

namespace emulator {
namespace {

// A folder known only by its absolute ID list.
class PlacedFolder final : public platform::ComObject<IPersistFolder2, IPersistFolder, IPersist> {
 public:
  explicit PlacedFolder(std::vector<BYTE> list) : list_(std::move(list)) {}
  HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
  HRESULT Initialize(PCIDLIST_ABSOLUTE) override { return E_NOTIMPL; }
  HRESULT GetCurFolder(PIDLIST_ABSOLUTE* ppidl) override {
    *ppidl = ILClone(reinterpret_cast<PCUIDLIST_RELATIVE>(list_.data()));
    return S_OK;
  }

 private:
  std::vector<BYTE> list_;
};

// One ID of two bytes, then the terminator.
std::vector<BYTE> OneId(BYTE a, BYTE b) {
  return {0x04, 0x00, a, b, 0x00, 0x00};
}

// The clipboard holding `array` as "Shell IDList Array" with `effect` preferred.
void PutOnClipboard(const std::vector<BYTE>& array, DWORD effect) {
  ComPtr<IDataObject> data;
  ASSERT_EQ(SHCreateDataObject(nullptr, 0, nullptr, nullptr,
                               IID_PPV_ARGS(data.ReleaseAndGetAddressOf())),
            S_OK);
  const auto format = [](LPCWSTR name) {
    return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(name));
  };
  ASSERT_EQ(platform::SetGlobalData(data.Get(), format(CFSTR_SHELLIDLIST), array.data(),
                                    array.size()),
            S_OK);
  ASSERT_EQ(platform::SetGlobalData(data.Get(), format(CFSTR_PREFERREDDROPEFFECT), &effect,
                                    sizeof effect),
            S_OK);
  ASSERT_EQ(OleSetClipboard(data.Get()), S_OK);
}

// The clipboard's array comes from any program: only a whole one, of this folder, after a cut,
// marks its items.
TEST(CutItems, OnlyAWholeArrayOfTheFolderAfterACutMarksItsItems) {
  const std::vector<BYTE> folder = OneId(0xAA, 0xBB);
  const std::vector<BYTE> child = OneId(0x01, 0x02);
  // The count, the offsets of the folder's list and the child's, then both lists.
  std::vector<BYTE> whole = {0x01, 0, 0, 0, 12, 0, 0, 0, 18, 0, 0, 0};
  whole.insert(whole.end(), folder.begin(), folder.end());
  whole.insert(whole.end(), child.begin(), child.end());
  std::vector<BYTE> past_the_block = whole;
  past_the_block[8] = 100;
  std::vector<BYTE> counting_too_many = whole;
  counting_too_many[1] = 0x10;
  const std::vector<BYTE> cut_short(whole.begin(), whole.end() - 1);
  const struct {
    const char* name;
    const std::vector<BYTE>& array;
    DWORD effect;
    std::vector<BYTE> folder;
    bool marked;
  } rows[] = {
      {"a cut of the folder's child", whole, DROPEFFECT_MOVE, folder, true},
      {"a copy", whole, DROPEFFECT_COPY | DROPEFFECT_LINK, folder, false},
      {"a cut in another folder", whole, DROPEFFECT_MOVE, OneId(0xAA, 0xBC), false},
      {"an offset past the block", past_the_block, DROPEFFECT_MOVE, folder, false},
      {"more items than offsets", counting_too_many, DROPEFFECT_MOVE, folder, false},
      {"a list without its end", cut_short, DROPEFFECT_MOVE, folder, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PutOnClipboard(row.array, row.effect);
    ComPtr<IPersistFolder2> placed;
    placed.Attach(new PlacedFolder(row.folder));
    const CutItems cut = CutItems::OfFolder(placed.Get());
    EXPECT_EQ(cut.Holds(reinterpret_cast<PCUITEMID_CHILD>(child.data())), row.marked);
    EXPECT_FALSE(cut.Holds(reinterpret_cast<PCUITEMID_CHILD>(folder.data())));
  }
  OleSetClipboard(nullptr);
}

}  // namespace
}  // namespace emulator
