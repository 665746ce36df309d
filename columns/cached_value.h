// CachedValue: one property value as the column value cache holds it, with the service's
// ready-made display text.
#pragma once

#include <memory>
#include <string>

#include "platform/propsys.h"

namespace RuvuvOdorazazavOD::Server::Cache {

struct CachedValue {
  CachedValue() { VariantInit(&Value); }
  CachedValue(const CachedValue&) = delete;
  CachedValue& operator=(const CachedValue&) = delete;
  // Takes over the value; `other` is left VT_EMPTY.
  CachedValue(CachedValue&& other) noexcept
      : Value(other.Value), DisplayValue(std::move(other.DisplayValue)) {
    other.Value.vt = VT_EMPTY;
  }
  CachedValue& operator=(CachedValue&& other) noexcept {
    if (this != &other) {
      VariantClear(&Value);
      Value = other.Value;
      other.Value.vt = VT_EMPTY;
      DisplayValue = std::move(other.DisplayValue);
    }
    return *this;
  }
  ~CachedValue() { VariantClear(&Value); }

  // Replaces this value by a copy of `value` (VariantCopy) and `display`, which is shared,
  // not copied. On failure the value is VT_EMPTY without display text.
  HRESULT Assign(const VARIANT& value, std::shared_ptr<const std::u16string> display) {
    DisplayValue.reset();
    const HRESULT hr = VariantCopy(&Value, &value);
    if (SUCCEEDED(hr)) DisplayValue = std::move(display);
    return hr;
  }
  HRESULT Assign(const CachedValue& other) { return Assign(other.Value, other.DisplayValue); }

  VARIANT Value;  // owned
  std::shared_ptr<const std::u16string> DisplayValue;  // null when the service gave none
};

}  // namespace RuvuvOdorazazavOD::Server::Cache
