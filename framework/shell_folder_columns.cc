#include "framework/shell_folder_columns.h"

#include "framework/hresult_guard.h"
#include "platform/com_memory.h"
#include "platform/property_description.h"
#include "platform/property_keys.h"

namespace {

// The folder's column whose key is `key`; else one of index -1 for that key alone.
CShellColumn ColumnOfKey(CNSEFolder& folder, const SHCOLUMNID& key) {
  CShellColumn column;
  for (int index = 0; folder.GetColumn(column, index); ++index) {
    if (column.Key == key) return column;
  }
  column = CShellColumn();
  column.Key = key;
  column.Index = -1;
  return column;
}

// Which of the item's column index lists a property list is made from.
using IndexList = int (CNSEItem::*)(UINT*);
IndexList IndexListOf(const SHCOLUMNID& key) {
  if (key == PKEY_PropList_TileInfo) return &CNSEItem::GetTileViewColumnIndices;
  if (key == PKEY_PropList_PreviewDetails) return &CNSEItem::GetPreviewDetailsColumnIndices;
  if (key == PKEY_PropList_ContentViewModeForBrowse) return &CNSEItem::GetContentViewColumnIndices;
  return nullptr;
}

// "prop:System.ItemNameDisplay;System.Size": the canonical names of the listed columns' keys,
// those the property system knows.
HRESULT PropertyList(CNSEFolder& folder, CNSEItem& item, IndexList list, VARIANT& value) {
  UINT indices[8];
  const int count = (item.*list)(indices);
  std::u16string text = u"prop:";
  for (int i = 0; i < count; ++i) {
    CShellColumn column;
    PWSTR name = nullptr;
    if (!folder.GetColumn(column, static_cast<int>(indices[i])) ||
        FAILED(PSGetNameFromPropertyKey(column.Key, &name))) {
      continue;
    }
    if (text.size() > 5) text += u';';
    text += name;
    CoTaskMemFree(name);
  }
  value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (value.bstrVal == nullptr) return E_OUTOFMEMORY;
  value.vt = VT_BSTR;
  return S_OK;
}

HRESULT TextOf(const CString& text, STRRET& str) {
  str.uType = STRRET_WSTR;
  return SHStrDupW(text.GetString(), &str.pOleStr);
}

}  // namespace

HRESULT GetFolderDetailsOf(CNSEFolder& folder, CNSEItem* item, UINT index, SHELLDETAILS* details) {
  if (details == nullptr) return E_POINTER;
  details->fmt = LVCFMT_LEFT;
  details->cxChar = 0;
  details->str.uType = STRRET_WSTR;
  details->str.pOleStr = nullptr;
  return GuardedCall([&] {
    CShellColumn column;
    if (!folder.GetColumn(column, static_cast<int>(index))) return E_FAIL;
    details->fmt = column.Alignment;
    details->cxChar = column.Width;
    if (item == nullptr) return TextOf(column.Title, details->str);

    // A preset VT_BSTR asks for the text the details view shows.
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = nullptr;
    CString text;
    if (item->GetColumnValueEx(&value, column) && value.vt == VT_BSTR && value.bstrVal != nullptr)
      text = CString(value.bstrVal);
    VariantClear(&value);
    return TextOf(text, details->str);
  });
}

HRESULT GetItemDetailsEx(CNSEFolder& folder, CNSEItem& item, const SHCOLUMNID& key,
                         VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  VariantInit(value);
  return GuardedCall([&] {
    if (const IndexList list = IndexListOf(key)) return PropertyList(folder, item, list, *value);
    CShellColumn column = ColumnOfKey(folder, key);
    if (item.GetColumnValueEx(value, column)) return S_OK;
    VariantClear(value);
    return E_FAIL;
  });
}

HRESULT MapFolderColumnToSCID(CNSEFolder& folder, UINT index, SHCOLUMNID* key) {
  if (key == nullptr) return E_POINTER;
  *key = {};
  return GuardedCall([&] {
    CShellColumn column;
    if (!folder.GetColumn(column, static_cast<int>(index))) return E_FAIL;
    *key = column.Key;
    return S_OK;
  });
}

HRESULT GetFolderColumnState(CNSEFolder& folder, UINT index, SHCOLSTATEF* state) {
  if (state == nullptr) return E_POINTER;
  *state = 0;
  return GuardedCall([&] {
    CShellColumn column;
    if (!folder.GetColumn(column, static_cast<int>(index))) return E_FAIL;
    *state = column.State;
    return S_OK;
  });
}
