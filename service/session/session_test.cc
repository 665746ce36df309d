// A session of the service without the network: request envelopes in, replies and faults out.
#include "service/session/session.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/text.h"
#include "server/contract/messages.h"
#include "service/testing/service_process.h"

namespace service {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;

// Each field differs, so the text form shows whether any is lost or swapped: 1, 2 and 3 become
// 00000001-0002-0003, the bytes 4 and 5 become 0405, and 6 to 11 become 060708090a0b.
constexpr GUID kMessageId{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};

// Each test makes its own ServiceSession over the fixture's store and state, and pairs it with one
// Client.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::unique_ptr<WorkspaceStore>> store = WorkspaceStore::Open(folder_.path());
    ASSERT_TRUE(store.ok()) << store.status().message();
    store_ = std::move(store).value();
  }

  // The client's end of one connection: its dictionaries.
  struct Client {
    // Keep one Client to one ServiceSession: the dictionaries at both ends build up message by
    // message and must stay in step. The session is declared before the writer, which takes its
    // address.
    soap::WriterSession writer_session;
    soap::BinaryXmlWriter writer{&writer_session};
    soap::ReaderSession reader_session;
  };

  // Sends `request` of `operation` under `action` and answers the fault's reason, or "" for a
  // reply.
  template <typename Op>
  static std::string Send(ServiceSession& session, Client& client, Op operation,
                          const typename Op::Request& request, std::string_view action) {
    // The whole round trip runs in memory: write the request with the client's dictionary, let the
    // session answer, then read the reply with the client's other dictionary.
    std::vector<std::uint8_t> message;
    EXPECT_EQ(contract::WriteRequestMessage(
                  client.writer, operation,
                  soap::RequestHeaders(action, "net.tcp://x/", kMessageId), 42, request),
              S_OK);
    EXPECT_EQ(client.writer.EndMessage(&message), S_OK);
    std::vector<std::uint8_t> reply;
    // S_OK is expected for refusals too, since a fault is also an answer; a request that ends the
    // session cannot go through this helper.
    EXPECT_EQ(session.Answer(message, &reply), S_OK);
    soap::BinaryXmlReader reader(&client.reader_session);
    EXPECT_EQ(reader.SetInput(reply), S_OK);
    soap::MessageHeaders headers;
    typename Op::Result result{};
    std::optional<soap::Fault> fault;
    EXPECT_EQ(contract::ReadReplyMessage(reader, operation, &headers, &result, &fault), S_OK);
    // The reply or fault must name the request it answers, here kMessageId as a urn.
    EXPECT_EQ(headers.relates_to, "urn:uuid:00000001-0002-0003-0405-060708090a0b");
    return fault ? platform::Utf16ToUtf8(fault->reasons.at(0).text) : "";
  }

  // A Ping body under `action`.
  static std::string Send(ServiceSession& session, Client& client, std::string_view action) {
    // `{}` can stand for the request because Op is deduced from kPing alone.
    return Send(session, client, contract::kPing, {}, action);
  }

  static std::string ActionOf(contract::OperationId id) {
    return std::string(contract::Describe(id).action());
  }

  // Declared before the store, so the store is destroyed first, while its folder is still there.
  testing::ScratchFolder folder_;
  std::unique_ptr<WorkspaceStore> store_;
  ServiceState state_{DropRules{}};
  CallLog log_{stderr};
};

// All four requests share one session and one Client, so each answer also shows that the refusals
// before it left the dictionaries in step.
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
  // The same Ping as at the start, now after two faults.
  EXPECT_EQ(Send(session, client, ActionOf(contract::OperationId::Ping)), "");
}

// An empty user is refused only together with kNegotiate; the other tests are served with an empty
// user under kNone.
TEST_F(SessionTest, AnAnonymousNegotiateSessionIsRefused) {
  ServiceSession anonymous(*store_, state_, {soap::SecurityMode::kNegotiate, ""}, log_);
  Client client;
  EXPECT_EQ(Send(anonymous, client, ActionOf(contract::OperationId::Ping)),
            "The service answers only callers who signed in; this session is anonymous.");
  ServiceSession signed_in(*store_, state_, {soap::SecurityMode::kNegotiate, "TESTDOM\\alice"},
                           log_);
  // A new session needs a new Client, for the first one's dictionaries already hold strings that
  // `signed_in` has not seen.
  Client other;
  EXPECT_EQ(Send(signed_in, other, ActionOf(contract::OperationId::Ping)), "");
}

TEST_F(SessionTest, ARequestBodyPastAQuotaIsAnsweredWithAFaultAndTheSessionGoesOn) {
  // The quota holds for the headers as well, since one reader reads the whole envelope; a limit
  // below the length of their strings would end the session instead of giving a fault.
  ServiceSession session(*store_, state_, {soap::SecurityMode::kNone, ""}, log_,
                         {.max_string_content_length = 128});
  Client client;
  const auto compare = [&](std::u16string first) {
    return Send(session, client, contract::kCompareLogical, {std::move(first), u"b"},
                ActionOf(contract::OperationId::CompareLogical));
  };
  // The limit is inclusive: 128 characters pass and 129 are the first refused.
  EXPECT_EQ(compare(std::u16string(128, u'a')), "");
  EXPECT_EQ(compare(std::u16string(129, u'a')),
            "The request of CompareLogical is refused: it has a string longer than "
            "--max-string-length allows.");
  // The refused body was not read to its end, yet the next request on the session is read
  // correctly.
  EXPECT_EQ(compare(u"a"), "");
}

TEST_F(SessionTest, HeadersPastAQuotaEndTheSessionWithALogLine) {
  // A log of its own, so that the line can be read back; the fixture's goes to stderr.
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  CallLog log(out);
  // The request's ReplyTo address is four elements deep.
  ServiceSession session(*store_, state_, {soap::SecurityMode::kNone, ""}, log,
                         {.max_depth = 3});
  Client client;
  // Built by hand, for Send expects S_OK and a reply to read.
  std::vector<std::uint8_t> request;
  ASSERT_EQ(contract::WriteRequestMessage(
                client.writer, contract::kPing,
                soap::RequestHeaders(ActionOf(contract::OperationId::Ping), "net.tcp://x/",
                                     kMessageId),
                42, contract::EmptyRequest{}),
            S_OK);
  ASSERT_EQ(client.writer.EndMessage(&request), S_OK);
  std::vector<std::uint8_t> reply;
  EXPECT_EQ(session.Answer(request, &reply), WS_E_QUOTA_EXCEEDED);
  // Between writing a stream and reading it the position must be set; this also flushes the line.
  std::rewind(out);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
  EXPECT_NE(std::string(line).find("(unreadable request) "), std::string::npos) << line;
  EXPECT_NE(std::string(line).find("the envelope has more nested elements than --max-depth "
                                   "allows; the session ends"),
            std::string::npos)
      << line;
  std::fclose(out);
}

}  // namespace
}  // namespace service
