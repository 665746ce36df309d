// Reads any bytes as a message of the contract: a clean failure or a success. The first input
// byte chooses the operation (its low bits) and whether the bytes are its request or its reply
// (the top bit); the rest is the payload of a session's first message. A message that reads is
// written again and read back, and must give the same values (compared by their canonical dump,
// so that a NaN compares equal to itself).
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "server/contract/messages.h"
#include "soap/data_contract_dump.h"
#include "soap/session_dictionary.h"

namespace RuvuvOdorazazavOD::contract {
namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const soap::MessageHeaders kHeaders =
    soap::RequestHeaders("urn:fuzz", "net.tcp://localhost/", GUID{1, 2, 3, {4, 5, 6, 7, 8}});

// A decoded message: its body's dump, or its fault.
struct Decoded {
  std::string dump;
  std::optional<soap::Fault> fault;
};

template <typename Op>
bool ReadRequest(Op op, std::span<const std::uint8_t> payload, typename Op::Request* request) {
  soap::ReaderSession session;
  soap::BinaryXmlReader reader(&session);
  soap::MessageHeaders headers;
  std::optional<DWORD> process_id;
  return SUCCEEDED(reader.SetInput(payload)) &&
         SUCCEEDED(ReadRequestHead(reader, &headers, &process_id)) &&
         SUCCEEDED(ReadRequestBody(reader, op, request)) &&
         SUCCEEDED(soap::ReadEnvelopeTail(reader));
}

template <typename Op>
bool ReadReply(Op op, std::span<const std::uint8_t> payload, typename Op::Result* result,
               std::optional<soap::Fault>* fault) {
  soap::ReaderSession session;
  soap::BinaryXmlReader reader(&session);
  soap::MessageHeaders headers;
  return SUCCEEDED(reader.SetInput(payload)) &&
         SUCCEEDED(ReadReplyMessage(reader, op, &headers, result, fault));
}

std::vector<std::uint8_t> Written(const std::function<HRESULT(soap::BinaryXmlWriter&)>& write) {
  soap::WriterSession session;
  soap::BinaryXmlWriter writer(&session);
  std::vector<std::uint8_t> payload;
  Check(SUCCEEDED(write(writer)) && SUCCEEDED(writer.EndMessage(&payload)));
  return payload;
}

template <typename Op>
void CheckRequest(Op op, std::span<const std::uint8_t> payload) {
  typename Op::Request request{};
  if (!ReadRequest(op, payload, &request)) return;
  const soap::OperationDescription& operation = Describe(Op::Id);
  auto again = Written([&](soap::BinaryXmlWriter& writer) {
    return WriteRequestMessage(writer, op, kHeaders, 1, request);
  });
  typename Op::Request reread{};
  Check(ReadRequest(op, again, &reread));
  Check(soap::DumpRecord(operation.request(), &reread) ==
        soap::DumpRecord(operation.request(), &request));
}

template <typename Op>
void CheckReply(Op op, std::span<const std::uint8_t> payload) {
  typename Op::Result result{};
  std::optional<soap::Fault> fault;
  if (!ReadReply(op, payload, &result, &fault)) return;
  auto again = Written([&](soap::BinaryXmlWriter& writer) {
    return fault ? WriteFaultMessage(writer, kHeaders, *fault)
                 : WriteReplyMessage(writer, op, kHeaders, result);
  });
  typename Op::Result reread{};
  std::optional<soap::Fault> refault;
  Check(ReadReply(op, again, &reread, &refault));
  const soap::OperationDescription& operation = Describe(Op::Id);
  Check(refault == fault);
  Check(soap::DumpRecord(operation.reply(), &reread) ==
        soap::DumpRecord(operation.reply(), &result));
}

}  // namespace
}  // namespace RuvuvOdorazazavOD::contract

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace RuvuvOdorazazavOD::contract;
  if (size == 0) return 0;
  auto id = static_cast<OperationId>((data[0] & 0x7F) % kOperationCount);
  bool request = (data[0] & 0x80) != 0;
  std::span<const std::uint8_t> payload(data + 1, size - 1);
  VisitOperation(id, [&](auto op) {
    if (request) {
      CheckRequest(op, payload);
    } else {
      CheckReply(op, payload);
    }
  });
  return 0;
}
