// One handler per operation of the contract, made from the list: the typed request is read here,
// handed to the operation's function (in the *_operations files, one per family, named as the
// operation), and its result written back.
#include "service/session/operation_table.h"

#include <exception>
#include <new>
#include <string>

#include "server/contract/messages.h"
#include "service/operations/browse_operations.h"
#include "service/operations/column_operations.h"
#include "service/operations/command_operations.h"
#include "service/operations/dialog_operations.h"
#include "service/operations/menu_operations.h"
#include "service/operations/misc_operations.h"
#include "service/operations/thumbnail_operations.h"
#include "service/operations/transfer_operations.h"

namespace service {
namespace {

using contract::OperationId;

// Reads the request, carries the operation out and writes its reply.
template <auto kOperation, auto kFunction>
Status Carry(Call& call, soap::BinaryXmlReader& reader, const soap::MessageHeaders& request,
             soap::BinaryXmlWriter& writer) {
  using Operation = std::remove_cvref_t<decltype(kOperation)>;
  typename Operation::Request parameters;
  HRESULT hr = contract::ReadRequestBody(reader, kOperation, &parameters);
  if (SUCCEEDED(hr)) hr = soap::ReadEnvelopeTail(reader);
  if (hr == WS_E_QUOTA_EXCEEDED) {
    return Status(StatusCode::kInvalidArgument,
                  "The request of " + std::string(contract::Describe(Operation::Id).name()) +
                      " is refused: it has " + std::string(QuotaPassed(reader.exceeded_quota())) +
                      ".");
  }
  if (FAILED(hr)) {
    return Status(StatusCode::kInvalidArgument,
                  "The request of " + std::string(contract::Describe(Operation::Id).name()) +
                      " could not be read: it does not follow the service contract.");
  }
  TARN_ASSIGN_OR_RETURN(typename Operation::Result result, kFunction(call, parameters));
  if (FAILED(contract::WriteReplyMessage(writer, kOperation, request, result))) {
    return Status(StatusCode::kIoError, "The answer of " +
                                            std::string(contract::Describe(Operation::Id).name()) +
                                            " could not be written.");
  }
  return Status();
}

// The boundary of every operation: whatever it throws (a failed allocation included) is its
// failure, answered as a fault, and the session goes on.
template <auto kOperation, auto kFunction>
Status Invoke(Call& call, soap::BinaryXmlReader& reader, const soap::MessageHeaders& request,
              soap::BinaryXmlWriter& writer) {
  const std::string_view name = contract::Describe(kOperation.Id).name();
  try {
    return Carry<kOperation, kFunction>(call, reader, request, writer);
  } catch (const std::bad_alloc&) {
    return Status(StatusCode::kOutOfMemory,
                  "The service ran out of memory while carrying out " + std::string(name) + ".");
  } catch (const std::exception& failure) {
    return Status(StatusCode::kIoError, "The service could not carry out " + std::string(name) +
                                            ": " + failure.what() + ".");
  } catch (...) {
    return Status(StatusCode::kIoError,
                  "The service could not carry out " + std::string(name) + ".");
  }
}

// One handler per operation of the list, in its order: each calls the service function of the
// operation's name.
constexpr OperationHandler kHandlers[] = {
#define TARN_OPERATION_HANDLER(name, ...) &Invoke<contract::k##name, name>,
    TARN_CONTRACT_OPERATIONS(TARN_OPERATION_HANDLER)
#undef TARN_OPERATION_HANDLER
};

}  // namespace

OperationHandler HandlerOf(OperationId id) {
  return kHandlers[static_cast<std::size_t>(id)];
}

std::string_view QuotaPassed(soap::ReaderQuota quota) {
  switch (quota) {
    case soap::ReaderQuota::kDepth:
      return "more nested elements than --max-depth allows";
    case soap::ReaderQuota::kStringContentLength:
      return "a string longer than --max-string-length allows";
    case soap::ReaderQuota::kArrayLength:
      return "more bytes or array values than --max-array-length allows";
    case soap::ReaderQuota::kItems:
      return "more elements than --max-items allows";
    case soap::ReaderQuota::kNone:
      break;
  }
  return "more than the service takes";
}

}  // namespace service
