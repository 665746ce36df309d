#include "platform/view_columns.h"

#include <algorithm>

#include "platform/com_memory.h"

namespace platform {
namespace {

// A folder that answers columns without end gets no more than this many.
constexpr UINT kMaxColumns = 1024;

std::u16string TextOf(STRRET& str) {
  LPWSTR text = nullptr;
  if (FAILED(StrRetToStrW(&str, nullptr, &text))) return {};
  std::u16string copy(text);
  CoTaskMemFree(text);
  return copy;
}

}  // namespace

void ViewColumns::Load(IShellFolder2* folder) {
  columns_.clear();
  shown_.clear();
  if (folder == nullptr) return;
  for (UINT index = 0; index < kMaxColumns; ++index) {
    SHELLDETAILS header{};
    if (FAILED(folder->GetDetailsOf(nullptr, index, &header))) break;
    Column column;
    column.index = index;
    column.title = TextOf(header.str);
    column.format = header.fmt;
    column.width = header.cxChar;
    if (FAILED(folder->GetDefaultColumnState(index, &column.state))) column.state = 0;
    if (FAILED(folder->MapColumnToSCID(index, &column.key))) continue;
    if (column.state & SHCOLSTATE_ONBYDEFAULT) shown_.push_back(columns_.size());
    columns_.push_back(std::move(column));
  }
}

std::optional<size_t> ViewColumns::Find(REFPROPERTYKEY key) const {
  const auto column = std::find_if(columns_.begin(), columns_.end(),
                                   [&](const Column& candidate) { return candidate.key == key; });
  if (column == columns_.end()) return std::nullopt;
  return static_cast<size_t>(column - columns_.begin());
}

bool ViewColumns::IsShown(size_t position) const {
  return std::find(shown_.begin(), shown_.end(), position) != shown_.end();
}

HRESULT ViewColumns::GetColumnCount(CM_ENUM_FLAGS flags, UINT* count) const {
  if (count == nullptr) return E_POINTER;
  *count = static_cast<UINT>(flags & CM_ENUM_VISIBLE ? shown_.size() : columns_.size());
  return S_OK;
}

HRESULT ViewColumns::GetColumns(CM_ENUM_FLAGS flags, PROPERTYKEY* keys, UINT count) const {
  if (keys == nullptr && count > 0) return E_POINTER;
  const bool visible = (flags & CM_ENUM_VISIBLE) != 0;
  if (count > (visible ? shown_.size() : columns_.size())) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) keys[i] = columns_[visible ? shown_[i] : i].key;
  return S_OK;
}

HRESULT ViewColumns::GetColumnInfo(REFPROPERTYKEY key, CM_COLUMNINFO* info) const {
  if (info == nullptr) return E_POINTER;
  const std::optional<size_t> position = Find(key);
  if (info->cbSize != sizeof(CM_COLUMNINFO) || !position) return E_INVALIDARG;
  const Column& column = columns_[*position];
  if (info->dwMask & CM_MASK_WIDTH) info->uWidth = static_cast<UINT>(column.width);
  if (info->dwMask & CM_MASK_DEFAULTWIDTH) info->uDefaultWidth = static_cast<UINT>(column.width);
  if (info->dwMask & CM_MASK_IDEALWIDTH) info->uIdealWidth = static_cast<UINT>(column.width);
  if (info->dwMask & CM_MASK_STATE) info->dwState = IsShown(*position) ? CM_STATE_VISIBLE : 0;
  if (info->dwMask & CM_MASK_NAME) {
    const size_t length = std::min<size_t>(column.title.size(), MAX_COLUMN_NAME_LEN - 1);
    column.title.copy(info->wszName, length);
    info->wszName[length] = u'\0';
  }
  return S_OK;
}

HRESULT ViewColumns::SetColumnInfo(REFPROPERTYKEY key, const CM_COLUMNINFO* info) {
  if (info == nullptr) return E_POINTER;
  const std::optional<size_t> position = Find(key);
  if (info->cbSize != sizeof(CM_COLUMNINFO) || !position) return E_INVALIDARG;
  if (info->dwMask & CM_MASK_WIDTH) columns_[*position].width = static_cast<int>(info->uWidth);
  if (info->dwMask & CM_MASK_STATE) {
    const bool shown = IsShown(*position);
    if ((info->dwState & CM_STATE_VISIBLE) && !shown) shown_.push_back(*position);
    if (!(info->dwState & CM_STATE_VISIBLE) && shown) std::erase(shown_, *position);
  }
  return S_OK;
}

HRESULT ViewColumns::SetColumns(const PROPERTYKEY* keys, UINT count) {
  if (keys == nullptr && count > 0) return E_POINTER;
  std::vector<size_t> shown;
  for (UINT i = 0; i < count; ++i) {
    const std::optional<size_t> position = Find(keys[i]);
    if (!position) return E_INVALIDARG;
    if (std::find(shown.begin(), shown.end(), *position) == shown.end()) shown.push_back(*position);
  }
  shown_ = std::move(shown);
  return S_OK;
}

}  // namespace platform
