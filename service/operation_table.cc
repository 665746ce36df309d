// One entry per operation of the contract, in the contract's order: the typed request is read
// here, handed to the operation's function (in the *_operations files, one per family), and
// its result written back.
#include "service/operation_table.h"

#include <array>
#include <exception>
#include <string>

#include "server/contract/messages.h"
#include "service/browse_operations.h"
#include "service/misc_operations.h"

namespace service {
namespace {

using contract::OperationId;

template <auto kOperation, auto kFunction>
Status Invoke(Call& call, soap::BinaryXmlReader& reader, const soap::MessageHeaders& request,
              soap::BinaryXmlWriter& writer) {
  using Operation = std::remove_cvref_t<decltype(kOperation)>;
  typename Operation::Request parameters;
  HRESULT hr = contract::ReadRequestBody(reader, kOperation, &parameters);
  if (SUCCEEDED(hr)) hr = soap::ReadEnvelopeTail(reader);
  if (FAILED(hr)) {
    return Status(StatusCode::kInvalidArgument,
                  "The request of " + std::string(contract::Describe(Operation::Id).name()) +
                      " could not be read: it does not follow the service contract.");
  }
  Result<typename Operation::Result> result = kFunction(call, parameters);
  if (!result.ok()) return result.status();
  if (FAILED(contract::WriteReplyMessage(writer, kOperation, request, *result))) {
    return Status(StatusCode::kIoError, "The answer of " +
                                            std::string(contract::Describe(Operation::Id).name()) +
                                            " could not be written.");
  }
  return Status();
}

struct Entry {
  OperationId id;
  OperationHandler handler;
};

template <auto kOperation, auto kFunction>
constexpr Entry Handle() {
  return {std::remove_cvref_t<decltype(kOperation)>::Id, &Invoke<kOperation, kFunction>};
}

constexpr std::array kEntries{
    Handle<contract::kGetWorkspaceLocation, GetWorkspaceLocation>(),
    Handle<contract::kGetChildren, GetChildren>(),
    Handle<contract::kPing, Ping>(),
};

}  // namespace

OperationHandler HandlerOf(OperationId id) {
  for (const Entry& entry : kEntries) {
    if (entry.id == id) return entry.handler;
  }
  return nullptr;
}

}  // namespace service
