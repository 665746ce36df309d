/*
 * Takes a snapshot of the clipboard's cut items for one folder and answers membership from it.
 * OfFolder first checks that the preferred effect is exactly a move, then gets the folder's own ID
 * list, and last parses the clipboard's array and compares its first list with the folder's. Any
 * step that fails leaves the set empty. Later clipboard changes do not reach an existing CutItems.
 */
#include "emulator/cut_items.h"

#include <cstring>
#include <memory>
#include <optional>

#include "platform/clipboard.h"

namespace emulator {
namespace {

// The bytes of the ID list at `offset` of the block, when it lies whole within it.
std::optional<std::vector<BYTE>> ListAt(const BYTE* block, SIZE_T size, UINT offset) {
  // Must come before the subtraction below, which would wrap round for an offset past the end.
  if (offset >= size) return std::nullopt;
  const std::optional<size_t> length = platform::IdListSize(block + offset, size - offset);
  if (!length) return std::nullopt;
  return std::vector<BYTE>(block + offset, block + offset + *length);
}

// The ID lists of a Shell IDList Array block, the folder's first; none when the block is not
// one whole array.
std::optional<std::vector<std::vector<BYTE>>> ListsOf(const BYTE* block, SIZE_T size) {
  UINT count = 0;
  if (size < sizeof count) return std::nullopt;
  std::memcpy(&count, block, sizeof count);
  // The count leaves out the folder, so count + 1 offsets must fit. Dividing avoids an overflowing
  // product: a 24-byte block has room for (24 - 4) / 4 = 5 offsets, so a count of 4 passes and 5
  // fails.
  if (count >= (size - sizeof count) / sizeof(UINT)) return std::nullopt;
  std::vector<std::vector<BYTE>> lists;
  for (UINT i = 0; i <= count; ++i) {
    UINT offset = 0;
    std::memcpy(&offset, block + sizeof count + i * sizeof offset, sizeof offset);
    std::optional<std::vector<BYTE>> list = ListAt(block, size, offset);
    if (!list) return std::nullopt;
    lists.push_back(std::move(*list));
  }
  return lists;
}

}  // namespace

CutItems CutItems::OfFolder(IUnknown* folder) {
  CutItems cut;
  ComPtr<IDataObject> data;
  DWORD effect = DROPEFFECT_NONE;
  if (FAILED(OleGetClipboard(data.ReleaseAndGetAddressOf())) ||
      FAILED(platform::GetDwordData(
          data.Get(),
          static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT)),
          &effect)) ||
      effect != DROPEFFECT_MOVE)
    return cut;
  ComPtr<IPersistFolder2> persist;
  PIDLIST_ABSOLUTE own = nullptr;
  if (folder == nullptr ||
      FAILED(folder->QueryInterface(IID_PPV_ARGS(persist.ReleaseAndGetAddressOf()))) ||
      persist->GetCurFolder(&own) != S_OK)
    return cut;
  const std::unique_ptr<ITEMIDLIST> folder_list(own);
  const auto* folder_bytes = reinterpret_cast<const BYTE*>(own);
  const std::vector<BYTE> folder_id(folder_bytes, folder_bytes + ILGetSize(own));
  FORMATETC wanted = platform::ContentFormat(
      static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_SHELLIDLIST)), TYMED_HGLOBAL);
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&wanted, &medium))) return cut;
  if (medium.tymed == TYMED_HGLOBAL) {
    if (const auto* block = static_cast<const BYTE*>(GlobalLock(medium.hGlobal))) {
      std::optional<std::vector<std::vector<BYTE>>> lists =
          ListsOf(block, GlobalSize(medium.hGlobal));
      // The lists are copies, so they outlive the lock.
      GlobalUnlock(medium.hGlobal);
      // A parsed array has at least the folder's list, so index 0 exists.
      if (lists && (*lists)[0] == folder_id)
        cut.children_.assign(lists->begin() + 1, lists->end());
    }
  }
  // Reached for any medium GetData filled, also one of another type.
  ReleaseStgMedium(&medium);
  return cut;
}

bool CutItems::Holds(PCUITEMID_CHILD child) const {
  if (child == nullptr) return false;
  const auto* bytes = reinterpret_cast<const BYTE*>(child);
  const std::vector<BYTE> own(bytes, bytes + ILGetSize(child));
  // IDs match byte for byte, terminator included.
  for (const std::vector<BYTE>& each : children_) {
    if (each == own) return true;
  }
  return false;
}

}  // namespace emulator
