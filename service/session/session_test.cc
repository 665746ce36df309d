// A session of the service without the network: request envelopes in, replies and faults out.
#include "service/session/session.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "server/contract/messages.h"
#include "service/testing/service_process.h"

namespace service {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;

constexpr GUID kMessageId{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::unique_ptr<WorkspaceStore>> store = WorkspaceStore::Open(folder_.path());
    ASSERT_TRUE(store.ok()) << store.status().message();
    store_ = std::move(store).value();
  }

  // The client's end of one connection: its dictionaries.
  struct Client {
    soap::WriterSession writer_session;
    soap::BinaryXmlWriter writer{&writer_session};
    soap::ReaderSession reader_session;
  };

  // Sends a Ping body under `action` and answers the fault's reason, or "" for a reply.
  static std::string Send(ServiceSession& session, Client& client, std::string_view action) {
    std::vector<std::uint8_t> request;
    EXPECT_EQ(
        contract::WriteRequestMessage(client.writer, contract::kPing,
                                      soap::RequestHeaders(action, "net.tcp://x/", kMessageId), 42,
                                      contract::EmptyRequest{}),
        S_OK);
    EXPECT_EQ(client.writer.EndMessage(&request), S_OK);
    std::vector<std::uint8_t> reply;
    EXPECT_EQ(session.Answer(request, &reply), S_OK);
    soap::BinaryXmlReader reader(&client.reader_session);
    EXPECT_EQ(reader.SetInput(reply), S_OK);
    soap::MessageHeaders headers;
    contract::NoResult none;
    std::optional<soap::Fault> fault;
    EXPECT_EQ(contract::ReadReplyMessage(reader, contract::kPing, &headers, &none, &fault), S_OK);
    EXPECT_EQ(headers.relates_to, "urn:uuid:00000001-0002-0003-0405-060708090a0b");
    return fault ? platform::Utf16ToUtf8(fault->reasons.at(0).text) : "";
  }

  static std::string ActionOf(contract::OperationId id) {
    return std::string(contract::Describe(id).action());
  }

  testing::ScratchFolder folder_;
  std::unique_ptr<WorkspaceStore> store_;
  ServiceState state_{DropRules{}};
  CallLog log_{stderr};
};

TEST_F(SessionTest, AnswersAndRefusesWithReasonsAndTheSessionGoesOn) {
  ServiceSession session(*store_, state_, {soap::SecurityMode::kNone, ""}, log_);
  Client client;
  EXPECT_EQ(Send(session, client, ActionOf(contract::OperationId::Ping)), "");
  EXPECT_EQ(Send(session, client, "urn:no-such-operation"),
            "The service has no operation for the action 'urn:no-such-operation'.");
  // A Ping body under GetChildren's action does not follow the contract.
  EXPECT_EQ(Send(session, client, ActionOf(contract::OperationId::GetChildren)),
            "The request of GetChildren could not be read: it does not follow the service "
            "contract.");
  EXPECT_EQ(Send(session, client, ActionOf(contract::OperationId::Ping)), "");
}

TEST_F(SessionTest, AnAnonymousNegotiateSessionIsRefused) {
  ServiceSession anonymous(*store_, state_, {soap::SecurityMode::kNegotiate, ""}, log_);
  Client client;
  EXPECT_EQ(Send(anonymous, client, ActionOf(contract::OperationId::Ping)),
            "The service answers only callers who signed in; this session is anonymous.");
  ServiceSession signed_in(*store_, state_, {soap::SecurityMode::kNegotiate, "TESTDOM\\alice"},
                           log_);
  Client other;
  EXPECT_EQ(Send(signed_in, other, ActionOf(contract::OperationId::Ping)), "");
}

}  // namespace
}  // namespace service
