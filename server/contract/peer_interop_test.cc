// Every operation's request and reply against an independent WCF stack: the peer's reference
// messages read by us dump as the peer dumps them, and our encoding of the same values reads
// back, in the peer, to the same dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "interop/wcf_peer.h"
#include "server/contract/messages.h"
#include "soap/data_contract_dump.h"
#include "soap/session_dictionary.h"

namespace RuvuvOdorazazavOD::contract {
namespace {

namespace fs = std::filesystem;

// The peer writes its requests with this process id and to this address.
constexpr DWORD kPeerProcessId = 4242;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One message of `operation` as both stacks see it.
struct Exchange {
  std::string name;      // "GetChildren.request"
  std::string message;   // the peer's bytes
  std::string expected;  // the peer's dump
};

Exchange PeerMessage(const soap::OperationDescription& operation, std::string_view direction) {
  std::string name = std::string(operation.name()) + "." + std::string(direction);
  fs::path base = fs::path(TARN_PEER_MESSAGES) / name;
  return {name, ReadFile(base.string() + ".bin"), ReadFile(base.string() + ".txt")};
}

class PeerInteropTest : public testing::TestWithParam<OperationId> {
 protected:
  const soap::OperationDescription& operation() const { return Describe(GetParam()); }

  // Reads `bytes` as a request into `request`, checking what the peer put in the headers.
  template <typename Request>
  void ReadRequest(std::span<const std::uint8_t> bytes, Request* request) {
    soap::ReaderSession session;
    soap::BinaryXmlReader reader(&session);
    ASSERT_EQ(reader.SetInput(bytes), S_OK);
    soap::MessageHeaders headers;
    std::optional<DWORD> process_id;
    ASSERT_EQ(ReadRequestHead(reader, &headers, &process_id), S_OK);
    EXPECT_EQ(headers.action, operation().action());
    EXPECT_FALSE(headers.message_id.empty());
    EXPECT_EQ(process_id, kPeerProcessId);
    ASSERT_EQ(FindOperationByAction(headers.action), &operation());
    ASSERT_EQ(soap::ReadRequestBody(reader, operation(), request), S_OK);
    ASSERT_EQ(soap::ReadEnvelopeTail(reader), S_OK);
  }

  template <typename Result>
  void ReadReply(std::span<const std::uint8_t> bytes, Result* result) {
    soap::ReaderSession session;
    soap::BinaryXmlReader reader(&session);
    ASSERT_EQ(reader.SetInput(bytes), S_OK);
    soap::MessageHeaders headers;
    std::optional<soap::Fault> fault;
    ASSERT_EQ(soap::ReadReplyMessage(reader, operation(), {}, &headers, result, &fault), S_OK);
    EXPECT_FALSE(fault.has_value());
    EXPECT_EQ(headers.action, operation().reply_action());
  }

  // Asks the peer to decode `bytes` and answers its dump.
  std::string PeerDecode(const std::vector<std::uint8_t>& bytes, std::string_view direction) {
    interop::PeerRun run = interop::RunPeer(
        {"--namespace-host", TARN_SERVICE_NAMESPACE_HOST, "decode", std::string(operation().name()),
         std::string(direction)},
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    return run.stdout_bytes;
  }

  static soap::MessageHeaders Headers(const soap::OperationDescription& operation) {
    return soap::RequestHeaders(operation.action(),
                                "net.tcp://localhost:51001/Venmark/Tarn/ShellDataSourceService",
                                GUID{0x0A0B0C0D, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}});
  }
};

TEST_P(PeerInteropTest, RequestReadsAndWritesAsThePeerDoes) {
  VisitOperation(GetParam(), [&](auto op) {
    using Request = typename decltype(op)::Request;
    Exchange peer = PeerMessage(operation(), "request");
    ASSERT_FALSE(peer.message.empty()) << peer.name;

    Request request{};
    ReadRequest(AsBytes(peer.message), &request);
    std::string dump = soap::DumpRecord(operation().request(), &request);
    EXPECT_EQ(dump, peer.expected) << peer.name;

    soap::WriterSession session;
    soap::BinaryXmlWriter writer(&session);
    ASSERT_EQ(WriteRequestMessage(writer, op, Headers(operation()), kPeerProcessId, request), S_OK);
    std::vector<std::uint8_t> ours;
    ASSERT_EQ(writer.EndMessage(&ours), S_OK);

    Request again{};
    ReadRequest(ours, &again);
    EXPECT_EQ(again, request);
    EXPECT_EQ(PeerDecode(ours, "request"), dump);
  });
}

TEST_P(PeerInteropTest, ReplyReadsAndWritesAsThePeerDoes) {
  VisitOperation(GetParam(), [&](auto op) {
    using Result = typename decltype(op)::Result;
    Exchange peer = PeerMessage(operation(), "response");
    ASSERT_FALSE(peer.message.empty()) << peer.name;

    Result result{};
    ReadReply(AsBytes(peer.message), &result);
    std::string dump = soap::DumpRecord(operation().reply(), &result);
    EXPECT_EQ(dump, peer.expected) << peer.name;

    soap::WriterSession session;
    soap::BinaryXmlWriter writer(&session);
    ASSERT_EQ(WriteReplyMessage(writer, op, Headers(operation()), result), S_OK);
    std::vector<std::uint8_t> ours;
    ASSERT_EQ(writer.EndMessage(&ours), S_OK);

    Result again{};
    ReadReply(ours, &again);
    EXPECT_EQ(again, result);
    EXPECT_EQ(PeerDecode(ours, "response"), dump);
  });
}

std::vector<OperationId> AllOperations() {
  std::vector<OperationId> ids;
  for (std::size_t i = 0; i < kOperationCount; ++i) ids.push_back(static_cast<OperationId>(i));
  return ids;
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, PeerInteropTest, testing::ValuesIn(AllOperations()),
                         [](const testing::TestParamInfo<OperationId>& param) {
                           return std::string(Describe(param.param).name());
                         });

}  // namespace
}  // namespace RuvuvOdorazazavOD::contract
