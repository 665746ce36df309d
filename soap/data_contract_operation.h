// A request-reply operation in the wrapped style of a data-contract service, and its bodies.
//
// The request body is one element named after the operation, in the contract's namespace, whose
// children are the parameters in order (a record with one field per parameter). The reply body
// is the element named after the operation + "Response"; when the operation returns a value, its
// one child is named after the operation + "Result". The request action is the namespace, the
// contract name and the operation joined by "/"; the reply action is the same + "Response".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "soap/binary_xml_reader.h"
#include "soap/binary_xml_writer.h"
#include "soap/data_contract.h"

namespace soap {

// What an operation returns: a type, and whether the value may be nil (the result is then
// std::optional of the type's shape).
struct ResultDescription {
  const TypeDescription* type;
  bool nillable;
};

// The result description of the C++ result `T`: std::optional<U> is a nillable U.
template <typename T>
constexpr ResultDescription ResultOf() {
  using Optional = data_contract_internal::OptionalTraits<T>;
  return {&kTypeOf<typename Optional::Value>, Optional::value};
}

// One operation. Built once and referred to for the life of the program: it can be neither
// copied nor moved, since its descriptions refer to its own strings.
class OperationDescription {
 public:
  // `parameters` (and the types they name) must outlive the description; `result` is nullopt
  // for an operation that returns nothing.
  OperationDescription(std::string_view ns, std::string_view contract_name, std::string_view name,
                       std::span<const FieldDescription> parameters,
                       std::optional<ResultDescription> result);
  OperationDescription(const OperationDescription&) = delete;
  OperationDescription& operator=(const OperationDescription&) = delete;

  std::string_view name() const { return name_; }
  std::string_view action() const { return action_; }
  std::string_view reply_action() const { return reply_action_; }
  bool returns_value() const { return !reply_fields_.empty(); }

  // The request body as a record named after the operation (its fields: the parameters), and
  // the reply body as a record named after the reply (its one field, the result, reaches the
  // result value itself; none when nothing returns).
  const RecordDescription& request() const { return request_; }
  const RecordDescription& reply() const { return reply_; }

 private:
  std::string ns_;
  std::string name_;
  std::string action_;
  std::string reply_action_;
  std::string reply_name_;
  std::string result_name_;
  std::span<const FieldDescription> reply_fields_;
  FieldDescription result_;
  RecordDescription request_;
  RecordDescription reply_;
};

// Writes the request body element holding `request` (the parameters' record shape).
HRESULT WriteRequestBody(BinaryXmlWriter& writer, const OperationDescription& operation,
                         const void* request);
// Writes the reply body element holding `result` (the result's shape; ignored, and may be null,
// when the operation returns nothing).
HRESULT WriteReplyBody(BinaryXmlWriter& writer, const OperationDescription& operation,
                       const void* result);

// Reads the body element the reader is on, which must be the operation's request (reply), into
// `request` (`result`), holding the defaults of its shape; leaves the reader on the element's
// end. WS_E_INVALID_FORMAT for another element, or as ReadRecord fails. A reply without its
// result element leaves the default (nil) in `result`.
HRESULT ReadRequestBody(BinaryXmlReader& reader, const OperationDescription& operation,
                        void* request);
HRESULT ReadReplyBody(BinaryXmlReader& reader, const OperationDescription& operation, void* result);

}  // namespace soap
