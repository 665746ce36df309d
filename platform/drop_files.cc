// Dropped file lists: read within the block's bounds, written in the wide form.
#include "platform/drop_files.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"

namespace {

// Walks the paths of a locked block of `size` bytes in order, handing each to `visit` as
// (offset, bytes, wide) until `visit` answers false, the list ends or the block does.
template <typename Visit>
void WalkPaths(const BYTE* block, SIZE_T size, Visit visit) {
  if (size < sizeof(DROPFILES)) return;
  DROPFILES header;
  std::memcpy(&header, block, sizeof header);
  if (header.pFiles < sizeof(DROPFILES) || header.pFiles > size) return;
  const size_t unit = header.fWide ? sizeof(WCHAR) : 1;
  auto unit_at = [&](size_t offset) {
    WCHAR value = 0;
    std::memcpy(&value, block + offset, unit);
    return value;
  };
  for (size_t at = header.pFiles; at + unit <= size;) {
    size_t end = at;
    while (end + unit <= size && unit_at(end) != 0) end += unit;
    if (end == at || !visit(at, end - at, header.fWide != 0)) break;
    at = end + unit;
  }
}

std::u16string PathAt(const BYTE* block, size_t offset, size_t bytes, bool wide) {
  if (!wide) {
    return platform::AnsiToUtf16(
        std::string_view(reinterpret_cast<const char*>(block + offset), bytes));
  }
  std::u16string path(bytes / sizeof(WCHAR), u'\0');
  std::memcpy(path.data(), block + offset, bytes);
  return path;
}

}  // namespace

UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch) {
  const auto* block = static_cast<const BYTE*>(GlobalLock(hDrop));
  if (block == nullptr) return 0;
  UINT index = 0;
  std::u16string path;
  bool found = false;
  WalkPaths(block, GlobalSize(hDrop), [&](size_t offset, size_t bytes, bool wide) {
    if (index++ != iFile) return true;
    path = PathAt(block, offset, bytes, wide);
    found = true;
    return false;
  });
  GlobalUnlock(hDrop);
  if (iFile == 0xFFFFFFFF) return index;
  if (!found) return 0;
  if (lpszFile == nullptr) return static_cast<UINT>(path.size());
  if (cch == 0) return 0;
  size_t copied = std::min<size_t>(path.size(), cch - 1);
  std::memcpy(lpszFile, path.data(), copied * sizeof(WCHAR));
  lpszFile[copied] = 0;
  return static_cast<UINT>(copied);
}

void DragFinish(HDROP hDrop) {
  GlobalFree(hDrop);
}

namespace platform {

std::vector<std::u16string> DropFilePaths(HDROP drop) {
  std::vector<std::u16string> paths;
  const auto* block = static_cast<const BYTE*>(GlobalLock(drop));
  if (block == nullptr) return paths;
  WalkPaths(block, GlobalSize(drop), [&](size_t offset, size_t bytes, bool wide) {
    paths.push_back(PathAt(block, offset, bytes, wide));
    return true;
  });
  GlobalUnlock(drop);
  return paths;
}

HDROP CreateDropFiles(const std::vector<std::u16string>& paths) {
  SIZE_T size = sizeof(DROPFILES) + sizeof(WCHAR);
  for (const std::u16string& path : paths) size += (path.size() + 1) * sizeof(WCHAR);
  HGLOBAL block = GlobalAlloc(GHND, size);
  if (block == nullptr) return nullptr;
  auto* bytes = static_cast<BYTE*>(GlobalLock(block));
  DROPFILES header{sizeof(DROPFILES), {0, 0}, FALSE, TRUE};
  std::memcpy(bytes, &header, sizeof header);
  BYTE* at = bytes + sizeof header;
  for (const std::u16string& path : paths) {
    std::memcpy(at, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    at += (path.size() + 1) * sizeof(WCHAR);
  }
  GlobalUnlock(block);  // the final NUL is the block's zeroed last unit
  return block;
}

}  // namespace platform
