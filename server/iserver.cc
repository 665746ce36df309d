#include "server/iserver.h"

namespace RuvuvOdorazazavOD {

using PropertyValue = IServer::GetPropertiesResult::PropertyValue;

PropertyValue::PropertyValue() {
  VariantInit(&Value);
  Value.vt = VT_NULL;
}

PropertyValue::PropertyValue(const PropertyValue& other)
    : Key(other.Key), DisplayValue(other.DisplayValue) {
  VariantInit(&Value);
  // A value that cannot be copied (no memory) leaves this one empty.
  VariantCopy(&Value, &other.Value);
}

PropertyValue::PropertyValue(PropertyValue&& other) noexcept
    : Key(other.Key), Value(other.Value), DisplayValue(std::move(other.DisplayValue)) {
  VariantInit(&other.Value);
}

PropertyValue& PropertyValue::operator=(PropertyValue other) noexcept {
  Key = other.Key;
  std::swap(Value, other.Value);
  DisplayValue = std::move(other.DisplayValue);
  return *this;
}

PropertyValue::~PropertyValue() {
  VariantClear(&Value);
}

}  // namespace RuvuvOdorazazavOD
