// The operations the service answers, by the contract's operation id.
#pragma once

#include <string_view>

#include "server/contract/operations.h"
#include "service/operations/call.h"
#include "service/store/status.h"
#include "soap/binary_xml_reader.h"
#include "soap/binary_xml_writer.h"
#include "soap/envelope.h"

namespace service {

// Reads the request body the reader is on and the end of its envelope, carries the operation
// out and writes the whole reply message (a reply to `request`) with `writer`. Ok when the reply
// is written; otherwise why there is none: the request could not be read (kInvalidArgument),
// the operation failed (its own Status), the reply could not be written (kIoError), or the
// operation threw (kOutOfMemory for a failed allocation, kIoError for anything else): no
// exception leaves a handler.
using OperationHandler = Status (*)(Call& call, soap::BinaryXmlReader& reader,
                                    const soap::MessageHeaders& request,
                                    soap::BinaryXmlWriter& writer);

// The handler of `id`; every operation of the contract has one.
OperationHandler HandlerOf(RuvuvOdorazazavOD::contract::OperationId id);

// What a request passed that the reader's quota `quota` bounds, with the option that sets it:
// "more nested elements than --max-depth allows".
std::string_view QuotaPassed(soap::ReaderQuota quota);

}  // namespace service
