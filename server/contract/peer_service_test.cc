// Our envelopes against the independent WCF stack's service on a loopback port: the requests
// as we write them are accepted (headers, ReplyTo, the ProcId header), and its replies and
// faults read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interop/wcf_peer.h"
#include "server/contract/messages.h"
#include "soap/channel.h"
#include "soap/session_dictionary.h"

namespace RuvuvOdorazazavOD::contract {
namespace {

constexpr DWORD kProcessId = 31337;
constexpr auto kTimeout = std::chrono::seconds(30);

// One session with the peer's service: a channel, and the dictionaries of both directions.
class PeerServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string failure;
    service_ = interop::PeerService::Start(&failure);
    ASSERT_NE(service_, nullptr) << failure;
    ASSERT_EQ(channel_.Open(service_->address(), soap::DeadlineAfter(kTimeout)), S_OK)
        << channel_.error_text();
  }
  void TearDown() override {
    if (channel_.state() == soap::ChannelState::kOpen) {
      EXPECT_EQ(channel_.Close(soap::DeadlineAfter(kTimeout)), S_OK);
    }
  }

  // Sends one request and reads its reply: the result, or the fault in its place.
  template <typename Op>
  void Call(Op op, const typename Op::Request& request, typename Op::Result* result,
            std::optional<soap::Fault>* fault) {
    soap::MessageHeaders headers = soap::RequestHeaders(
        Describe(Op::Id).action(), service_->address(), GUID{++calls_, 7, 7, {7}});
    soap::BinaryXmlWriter writer(&writer_session_);
    ASSERT_EQ(WriteRequestMessage(writer, op, headers, kProcessId, request), S_OK);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(writer.EndMessage(&bytes), S_OK);
    ASSERT_EQ(channel_.Send(bytes, soap::DeadlineAfter(kTimeout)), S_OK) << channel_.error_text();
    ASSERT_EQ(channel_.Receive(&bytes, soap::DeadlineAfter(kTimeout)), S_OK)
        << channel_.error_text();

    soap::BinaryXmlReader reader(&reader_session_);
    ASSERT_EQ(reader.SetInput(bytes), S_OK);
    soap::MessageHeaders reply;
    ASSERT_EQ(ReadReplyMessage(reader, op, &reply, result, fault), S_OK);
    // This peer's faults come without RelatesTo; its replies carry it.
    if (!fault->has_value()) {
      EXPECT_EQ(reply.relates_to, headers.message_id);
    }
  }

  std::unique_ptr<interop::PeerService> service_;
  soap::ClientChannel channel_{soap::ChannelSettings{.security = soap::SecurityMode::kNone}};
  soap::WriterSession writer_session_;
  soap::ReaderSession reader_session_;
  DWORD calls_ = 0;
};

TEST_F(PeerServiceTest, AcceptsOurRequestsWithTheirProcId) {
  NoResult none;
  std::optional<soap::Fault> fault;
  Call(kPing, {}, &none, &fault);
  EXPECT_FALSE(fault.has_value());
  EXPECT_TRUE(service_->WaitForLog("call Ping ProcId=31337", kTimeout)) << service_->Log();

  // A second call on the session: the strings of the first now come from the dictionaries.
  String location;
  Call(kGetWorkspaceLocation, {.dataSourcePidl = ShellIdListAbsoluteWcf{Bytes{0, 0}}}, &location,
       &fault);
  EXPECT_FALSE(fault.has_value());
  EXPECT_EQ(location, u"Z:\\srv\\tarn-workspace");
}

TEST_F(PeerServiceTest, ItsFaultsReadWithAndWithoutReasonText) {
  String value;
  std::optional<soap::Fault> fault;
  Call(kGetString, {.name = u"fault-reason"}, &value, &fault);
  ASSERT_TRUE(fault.has_value());
  ASSERT_FALSE(fault->reasons.empty());
  EXPECT_EQ(fault->reasons[0].text, u"The item no longer exists: \u00e9l\u00e9ment 42");
  EXPECT_FALSE(fault->codes.empty());

  Call(kGetString, {.name = u"fault-empty"}, &value, &fault);
  ASSERT_TRUE(fault.has_value());
  EXPECT_TRUE(fault->reasons.empty() || fault->reasons[0].text.empty());
  EXPECT_FALSE(value.has_value());
}

}  // namespace
}  // namespace RuvuvOdorazazavOD::contract
