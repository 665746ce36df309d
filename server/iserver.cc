#include "server/iserver.h"

#include "server/contract/operations.h"

namespace RuvuvOdorazazavOD {
namespace {

// The contract's list names, for each operation the client sends, the IServer call that sends
// it; this fails to build when a name is not one of IServer's.
struct ClientCalls : IServer {
  static void ServiceOnly();  // the list's mark of an operation the client never sends
};
#define TARN_CHECK_CLIENT_CALL(name, request, result, client_call) \
  static_assert(sizeof(&ClientCalls::client_call) != 0);
TARN_CONTRACT_OPERATIONS(TARN_CHECK_CLIENT_CALL)
#undef TARN_CHECK_CLIENT_CALL

}  // namespace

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
