// The shape of every WcfServer operation (CallService), and the shapes of call that many of them
// share.
#pragma once

#include <string>

#include "framework/hresult_guard.h"
#include "server/contract/operations.h"
#include "server/service_call.h"

namespace RuvuvOdorazazavOD {

// Calls `op` with the request `make_request()` builds and, when the call succeeds, hands the
// reply to `answer`, which converts it into the operation's outputs: a failure it returns is the
// operation's, else the call's success. This is the boundary of every operation: whatever a step
// throws is the operation's failure without text, as GuardedCall answers it (E_OUTOFMEMORY for
// a failed allocation, E_FAIL for anything else); nothing is thrown to the caller.
template <typename Op, typename MakeRequest, typename Answer>
InvokeResult CallService(Op op, const MakeRequest& make_request, const Answer& answer) noexcept {
  return GuardedCall([&]() -> InvokeResult {
    typename Op::Result reply{};
    const InvokeResult result = InvokeServiceOperation(op, make_request(), &reply);
    if (result.Failed()) return result;
    InvokeResult answered = answer(reply);
    return answered.Failed() ? answered : result;
  });
}

// Calls `op`, whose reply carries nothing the caller keeps.
template <typename Op, typename MakeRequest>
InvokeResult CallService(Op op, const MakeRequest& make_request) noexcept {
  return CallService(op, make_request, [](const typename Op::Result&) { return S_OK; });
}

// Calls `op` and copies its plain result (a boolean or a number) into `value`.
template <typename Op, typename MakeRequest, typename Value>
InvokeResult CallForValue(Op op, const MakeRequest& make_request, Value& value) noexcept {
  return CallService(op, make_request, [&](const typename Op::Result& reply) {
    value = reply;
    return S_OK;
  });
}

// Calls `op` and moves its string result into `text`.
template <typename Op, typename MakeRequest>
InvokeResult CallForString(Op op, const MakeRequest& make_request, std::u16string& text) noexcept {
  return CallService(op, make_request, [&](contract::String& reply) {
    // a reply lacking its string is reported as a missing pointer
    if (!reply) return E_POINTER;
    text = std::move(*reply);
    return S_OK;
  });
}

}  // namespace RuvuvOdorazazavOD
