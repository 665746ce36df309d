// A client of the data-source service for tests and benchmarks: each call on a fresh connection
// with the ProcId header, as the system makes its calls, and the item ID lists the system
// would send, built from the items the service answered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "server/contract/operations.h"
#include "soap/channel.h"
#include "soap/data_contract_operation.h"

namespace service::testing {

namespace contract = RuvuvOdorazazavOD::contract;

class ServiceClient {
 public:
  ServiceClient(std::string url, soap::SecurityMode security)
      : url_(std::move(url)), security_(security) {}

  // S_OK with the reply in *result; WS_E_ENDPOINT_FAULT_RECEIVED with the fault's first reason
  // in *fault (when given); or the failure of the connection.
  template <typename Op>
  HRESULT Call(Op, const typename Op::Request& request, typename Op::Result* result,
               std::string* fault = nullptr) const {
    return CallOperation(contract::Describe(Op::Id), &request, result, fault);
  }

  // The reason of the fault a call answers, or "" when it answers no fault.
  template <typename Op>
  std::string FaultOf(Op operation, const typename Op::Request& request) const {
    typename Op::Result result{};
    std::string fault;
    Call(operation, request, &result, &fault);
    return fault;
  }

 private:
  HRESULT CallOperation(const soap::OperationDescription& operation, const void* request,
                        void* result, std::string* fault) const;

  std::string url_;
  soap::SecurityMode security_;
};

// The absolute ID list of an item as the system sends it: the namespace junction's ID, then
// one ID per item of `path` (the outermost first), each written as the system writes its items.
contract::ShellIdListAbsoluteWcf AbsoluteList(const std::vector<contract::ShellItemWcf>& path);
// The single-level list of `item`.
contract::ShellItemIdChildWcf ChildList(const contract::ShellItemWcf& item);

}  // namespace service::testing
