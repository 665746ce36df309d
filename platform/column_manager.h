// IColumnManager: a view's columns by property key, which of them it shows, their titles and
// widths. The default shell view answers it (shell_view.h).
#pragma once

#include "platform/com.h"
#include "platform/propsys.h"
#include "platform/types.h"

// Which columns GetColumnCount and GetColumns answer.
using CM_ENUM_FLAGS = DWORD;
inline constexpr CM_ENUM_FLAGS CM_ENUM_ALL = 0x1;
inline constexpr CM_ENUM_FLAGS CM_ENUM_VISIBLE = 0x2;

// Which fields of CM_COLUMNINFO a call reads or fills.
inline constexpr DWORD CM_MASK_WIDTH = 0x1;
inline constexpr DWORD CM_MASK_DEFAULTWIDTH = 0x2;
inline constexpr DWORD CM_MASK_IDEALWIDTH = 0x4;
inline constexpr DWORD CM_MASK_NAME = 0x8;
inline constexpr DWORD CM_MASK_STATE = 0x10;

inline constexpr DWORD CM_STATE_NONE = 0x0;
inline constexpr DWORD CM_STATE_VISIBLE = 0x1;
inline constexpr DWORD CM_STATE_FIXEDWIDTH = 0x2;
inline constexpr DWORD CM_STATE_NOSORTBYFOLDERNESS = 0x4;
inline constexpr DWORD CM_STATE_ALWAYSVISIBLE = 0x8;

inline constexpr UINT MAX_COLUMN_NAME_LEN = 80;

struct CM_COLUMNINFO {
  DWORD cbSize;  // sizeof(CM_COLUMNINFO), 184
  DWORD dwMask;  // CM_MASK_ bits
  DWORD dwState;
  UINT uWidth;
  UINT uDefaultWidth;
  UINT uIdealWidth;
  WCHAR wszName[MAX_COLUMN_NAME_LEN];
};
static_assert(sizeof(CM_COLUMNINFO) == 184);

// {D8EC27BB-3F3B-4042-B10A-4ACFD924D453}
inline constexpr IID IID_IColumnManager{
    0xD8EC27BB, 0x3F3B, 0x4042, {0xB1, 0x0A, 0x4A, 0xCF, 0xD9, 0x24, 0xD4, 0x53}};

struct IColumnManager : IUnknown {
  static constexpr const IID& kIid = IID_IColumnManager;

  // E_INVALIDARG for a key the view does not have or a wrong cbSize.
  virtual HRESULT SetColumnInfo(REFPROPERTYKEY propkey, const CM_COLUMNINFO* pcmci) = 0;
  // Fills the fields dwMask names; E_INVALIDARG as SetColumnInfo.
  virtual HRESULT GetColumnInfo(REFPROPERTYKEY propkey, CM_COLUMNINFO* pcmci) = 0;
  virtual HRESULT GetColumnCount(CM_ENUM_FLAGS dwFlags, UINT* puCount) = 0;
  // The first cColumns keys, in the view's order; E_INVALIDARG when it has fewer.
  virtual HRESULT GetColumns(CM_ENUM_FLAGS dwFlags, PROPERTYKEY* rgkeyOrder, UINT cColumns) = 0;
  // Shows exactly these columns, in this order.
  virtual HRESULT SetColumns(const PROPERTYKEY* rgkeyOrder, UINT cVisible) = 0;
};
