// A property store: the values of one item's properties by key (IPropertyStore), as the shell
// hands them out for a file (file_system_item.h). Real IID and Windows' method order.
#pragma once

#include "platform/com.h"
#include "platform/propsys.h"

// {886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}
inline constexpr IID IID_IPropertyStore{
    0x886D8EEB, 0x8CF2, 0x4446, {0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99}};

struct IPropertyStore : IUnknown {
  static constexpr const IID& kIid = IID_IPropertyStore;

  // How many properties the store holds, and the key of the one at iProp (E_INVALIDARG past
  // the count).
  virtual HRESULT GetCount(DWORD* cProps) = 0;
  virtual HRESULT GetAt(DWORD iProp, PROPERTYKEY* pkey) = 0;
  // The value of `key` into *pv, which the caller clears (PropVariantClear); S_OK with VT_EMPTY
  // for a key the store does not hold.
  virtual HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) = 0;
  // A read-only store answers STG_E_ACCESSDENIED to both.
  virtual HRESULT SetValue(REFPROPERTYKEY key, REFPROPVARIANT propvar) = 0;
  virtual HRESULT Commit() = 0;
};
