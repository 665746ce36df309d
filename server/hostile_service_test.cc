// A service that answers as an attacker would: a reply larger than any, one that trickles, the
// answer to another request. Each call ends with its failure by its timeout, and the host lives.
#include <malloc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/message_table.h"
#include "platform/text.h"
#include "server/contract/messages.h"
#include "server/service_call.h"
#include "server/service_endpoint.h"
#include "server/transport_test_util.h"
#include "soap/fault_injection.h"
#include "soap/framing_encoder.h"
#include "soap/listener.h"
#include "soap/message_session.h"
#include "soap/tcp.h"

namespace RuvuvOdorazazavOD {
namespace {

using std::chrono::milliseconds;

constexpr char kPath[] = "/Venmark/Tarn/ShellDataSourceService";
constexpr milliseconds kCallTimeout{500};

soap::Deadline Soon() {
  return soap::DeadlineAfter(milliseconds(10000));
}

// Takes one client at a time without security: reads its preamble up to its end, acknowledges
// it, reads the request's first bytes and answers with `reply`, then, with `trickle`, a byte
// every 100 ms, else nothing, until the client leaves or the service stops.
class RawService {
 public:
  RawService(std::vector<std::uint8_t> reply, bool trickle)
      : reply_(std::move(reply)), trickle_(trickle) {
    EXPECT_EQ(soap::TcpListener::Listen("127.0.0.1", 0, &listener_), S_OK);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawService() {
    stop_.Cancel();
    thread_.join();
  }
  std::uint16_t port() const { return listener_->port(); }

 private:
  void Serve() {
    for (;;) {
      std::unique_ptr<soap::TcpConnection> client;
      if (FAILED(listener_->Accept(soap::kNoDeadline, &stop_, &client))) return;
      std::uint8_t byte = 0;
      // The preamble ends with its end record, and the client waits for the ack then.
      do {
        if (FAILED(soap::ReadExactly(*client, {&byte, 1}, Soon()))) break;
      } while (byte != 0x0C);
      std::vector<std::uint8_t> ack;
      soap::framing::AppendPreambleAck(&ack);
      std::uint8_t request[64];
      std::size_t received = 0;
      if (FAILED(client->Write(ack, Soon())) ||
          FAILED(client->Read(request, Soon(), &received)) ||
          FAILED(client->Write(reply_, Soon()))) {
        continue;
      }
      for (std::uint8_t next = 0; trickle_ && !stop_.cancelled(); ++next) {
        if (stop_.WaitFor(milliseconds(100)) || FAILED(client->Write({&next, 1}, Soon()))) break;
      }
      while (SUCCEEDED(client->Read(request, soap::kNoDeadline, &received)) && received != 0) {
      }
    }
  }

  const std::vector<std::uint8_t> reply_;
  const bool trickle_;
  soap::Cancellation stop_;  // before the listener's connections, which keep it
  std::unique_ptr<soap::TcpListener> listener_;
  std::thread thread_;
};

// The start of a sized envelope whose size says `size`, then `body` bytes of it.
std::vector<std::uint8_t> EnvelopeStart(std::uint32_t size, std::size_t body) {
  std::vector<std::uint8_t> bytes = {0x06};
  for (std::uint32_t rest = size;; rest >>= 7) {
    bytes.push_back(static_cast<std::uint8_t>((rest & 0x7F) | (rest > 0x7F ? 0x80 : 0)));
    if (rest <= 0x7F) break;
  }
  bytes.resize(bytes.size() + body, 'x');
  return bytes;
}

// Answers each GetString as the service would, but as to another request.
soap::MessageHandler AnswersAnotherRequest() {
  auto session = std::make_shared<soap::MessageSession>();
  return [session](std::span<const std::uint8_t> payload, std::vector<std::uint8_t>* reply) {
    soap::BinaryXmlReader reader(&session->reader_session);
    soap::MessageHeaders headers;
    std::optional<DWORD> process_id;
    HRESULT hr = reader.SetInput(payload);
    if (SUCCEEDED(hr)) hr = contract::ReadRequestHead(reader, &headers, &process_id);
    if (FAILED(hr)) return hr;
    headers.message_id = "urn:uuid:00000000-0000-0000-0000-000000000001";
    hr = contract::WriteReplyMessage(session->writer, contract::kGetString, headers,
                                     contract::String(u"not yours"));
    if (SUCCEEDED(hr)) hr = session->writer.EndMessage(reply);
    return hr;
  };
}

class HostileServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetServiceEndpointCache();
    registry_.SetString(u"ShellServiceSecurity", u"None");
    soap::testing::CapCallTimeout(kCallTimeout);
  }
  void TearDown() override {
    soap::testing::ClearFailures();
    testing::ResetServiceEndpointCache();
  }

  void UseEndpoint(std::uint16_t port) {
    testing::ResetServiceEndpointCache();
    registry_.SetString(u"ShellServiceEndpoint", u"net.tcp://127.0.0.1:" +
                                                     platform::Utf8ToUtf16(std::to_string(port)) +
                                                     platform::Utf8ToUtf16(kPath));
  }

  // A GetString call, with how long it took.
  InvokeResult Call(std::chrono::steady_clock::duration* took) {
    contract::GetStringRequest request;
    request.name = u"x";
    contract::String result;
    std::shared_ptr<soap::Heap> heap;
    const auto start = std::chrono::steady_clock::now();
    InvokeResult outcome = InvokeServiceOperation(contract::kGetString, request, &result, &heap);
    *took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(heap, nullptr);
    return outcome;
  }

  testing::ScratchRegistry registry_;
};

TEST_F(HostileServiceTest, AReplyTooLargeOrTooSlowEndsTheCallByItsTimeoutAndFreesIt) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> reply;
    bool trickle;
  } rows[] = {
      // 64 MB of a reply that says it is 2 GB, then nothing more.
      {"a reply larger than any", EnvelopeStart(0x7FFFFFFF, 64 << 20), false},
      {"a reply a byte at a time", EnvelopeStart(1 << 20, 0), true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RawService service(row.reply, row.trickle);
    UseEndpoint(service.port());
    const std::size_t before = mallinfo2().uordblks;
    std::chrono::steady_clock::duration took{};
    const InvokeResult outcome = Call(&took);
    EXPECT_EQ(outcome.hr, WS_E_OPERATION_TIMED_OUT) << platform::FailureName(outcome.hr);
    EXPECT_EQ(outcome.message, platform::FailureText(WS_E_OPERATION_TIMED_OUT));
    EXPECT_LT(took, kCallTimeout + std::chrono::seconds(2));
    // What the call read is let go once it ends.
    EXPECT_LT(mallinfo2().uordblks, before + (8 << 20));
  }
}

TEST_F(HostileServiceTest, TheAnswerToAnotherRequestFailsTheCall) {
  soap::ListenerSettings settings;
  settings.path = kPath;
  settings.security = soap::SecurityMode::kNone;
  std::unique_ptr<soap::Listener> listener;
  ASSERT_EQ(soap::Listener::Start(settings, &AnswersAnotherRequest, &listener), S_OK);
  UseEndpoint(listener->port());
  std::chrono::steady_clock::duration took{};
  const InvokeResult outcome = Call(&took);
  EXPECT_EQ(outcome.hr, WS_E_INVALID_FORMAT) << platform::FailureName(outcome.hr);
  EXPECT_EQ(outcome.message, platform::FailureText(WS_E_INVALID_FORMAT));
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
