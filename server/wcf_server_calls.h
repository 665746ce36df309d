// The shapes of call that many of WcfServer's operations share.
#pragma once

#include <string>

#include "server/contract/operations.h"
#include "server/service_call.h"

namespace RuvuvOdorazazavOD {

// Calls `op` and, when it succeeds, copies its plain result (a boolean or a number) into `value`.
template <typename Op, typename Value>
InvokeResult CallForValue(Op op, const typename Op::Request& request, Value& value) {
  typename Op::Result reply{};
  const InvokeResult result = InvokeServiceOperation(op, request, &reply);
  if (result.Succeeded()) value = reply;
  return result;
}

// Calls `op` and copies its string result into `text`.
template <typename Op>
InvokeResult CallForString(Op op, const typename Op::Request& request, std::u16string& text) {
  contract::String reply;
  const InvokeResult result = InvokeServiceOperation(op, request, &reply);
  if (result.Failed()) return result;
  // a reply lacking its string is reported as a missing pointer
  if (!reply) return E_POINTER;
  text = std::move(*reply);
  return result;
}

}  // namespace RuvuvOdorazazavOD
