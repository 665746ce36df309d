// One request-reply exchange with the service: error object, heap, proxy created and opened on
// the resolved endpoint, the call with the ProcId header added by the send callback, close,
// free, and the call's HRESULT made into an InvokeResult. Nothing is kept between calls.
#pragma once

#include <memory>

#include "server/contract/operations.h"
#include "server/invoke_result.h"
#include "soap/data_contract_operation.h"
#include "soap/heap.h"

namespace RuvuvOdorazazavOD {

// Calls `operation` with `request` (its request record) and, on success, leaves its result in
// `result` (holding the result's default) and the call's heap in *heap, which the holders of
// the result's records keep. Results:
//   error object, heap or proxy not created      that HRESULT, no text
//   the open fails (unreachable, refused)        the open HRESULT, no text; nothing is sent
//   the close fails, also after a failed call    the close HRESULT, no text
//   the service answers with a fault             0x803D0013, the fault's first reason text (the
//                                                system's text for 0x803D0013 when it is empty)
//   any other failure of the call                its HRESULT and the system's text for it
// Thread-safe: any number of calls may run at once.
InvokeResult InvokeServiceOperation(const soap::OperationDescription& operation,
                                    const void* request, void* result,
                                    std::shared_ptr<soap::Heap>* heap);

// The typed form: `op` is one of the contract's operations (contract::kGetChildren), or any
// value whose Id names one and whose Request and Result are that operation's.
template <typename Op>
InvokeResult InvokeServiceOperation(Op op, const typename Op::Request& request,
                                    typename Op::Result* result,
                                    std::shared_ptr<soap::Heap>* heap) {
  return InvokeServiceOperation(contract::Describe(op.Id), &request, result, heap);
}

// The same for a caller whose records of the result are its own copies: the heap is released
// before the call returns.
template <typename Op>
InvokeResult InvokeServiceOperation(Op op, const typename Op::Request& request,
                                    typename Op::Result* result) {
  std::shared_ptr<soap::Heap> heap;
  return InvokeServiceOperation(op, request, result, &heap);
}

}  // namespace RuvuvOdorazazavOD
