// The service proxy against the listener, answering as a small test service would.
#include "soap/service_proxy.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <optional>

#include "soap/data_contract_reader.h"
#include "soap/fault_injection.h"
#include "soap/listener.h"
#include "soap/message_session.h"
#include "soap/negotiate_test_util.h"
#include "soap/relay_test_util.h"

namespace soap {
namespace {

using soap::testing::Contains;
using soap::testing::RecordingRelay;
using soap::testing::ScratchUserFile;
using soap::testing::Step;
using std::chrono::milliseconds;

constexpr std::string_view kNs = "http://tarn.test/proxy";
constexpr char kPath[] = "/Tarn/Proxy";

struct EchoRequest {
  std::optional<std::u16string> text;
};
constexpr std::array kEchoFields{Field<&EchoRequest::text>("text")};
using EchoResult = std::optional<std::u16string>;
const OperationDescription kEcho(kNs, "ITestService", "Echo", kEchoFields, ResultOf<EchoResult>());

constexpr HeaderDescription kTagHeader = HeaderDescription::Of<std::uint32_t>("Tag", kNs);

// The test service: answers Echo with "re:" and the text, "fault:<reason>" with a fault giving
// that reason, and keeps the Tag header it last saw.
std::atomic<std::uint32_t> last_tag = 0;

MessageHandler EchoService() {
  auto session = std::make_shared<MessageSession>();
  return [session](std::span<const std::uint8_t> payload, std::vector<std::uint8_t>* reply) {
    BinaryXmlReader reader(&session->reader_session);
    MessageHeaders headers;
    EchoRequest request;
    HRESULT hr = reader.SetInput(payload);
    if (SUCCEEDED(hr)) {
      hr = ReadEnvelopeHead(reader, &headers, [](BinaryXmlReader& header, bool* understood) {
        *understood = header.IsStartElement("Tag", kNs);
        std::uint32_t tag = 0;
        HRESULT read = *understood ? header.ReadElementValue(&tag) : S_OK;
        last_tag = tag;
        return read;
      });
    }
    if (SUCCEEDED(hr)) hr = ReadRequestBody(reader, kEcho, &request);
    if (SUCCEEDED(hr)) hr = ReadEnvelopeTail(reader);
    if (FAILED(hr)) return hr;
    const std::u16string text = request.text.value_or(u"");
    if (text.starts_with(u"fault:")) {
      Fault fault{{SenderFaultCode()}, {{text.substr(6), "en-US"}}};
      hr = WriteEnvelope(session->writer, ReplyHeaders(headers, kFaultAction), {},
                         [&](BinaryXmlWriter& writer) { return WriteFault(writer, fault); });
    } else {
      const EchoResult result = u"re:" + text;
      hr = WriteEnvelope(
          session->writer, ReplyHeaders(headers, kEcho.reply_action()), {},
          [&](BinaryXmlWriter& writer) { return WriteReplyBody(writer, kEcho, &result); });
    }
    if (SUCCEEDED(hr)) hr = session->writer.EndMessage(reply);
    return hr;
  };
}

// What one call in the usual steps ended with.
struct Outcome {
  HRESULT hr = E_FAIL;
  EchoResult result;
  std::optional<Fault> fault;  // from CreateFaultFromError after a received fault
  std::u16string first_text;   // the error's most specific text, when there is one
};

class ServiceProxyTest : public ::testing::Test {
 protected:
  void SetUp() override { StartListener(SecurityMode::kNegotiate); }
  void TearDown() override { soap::testing::ClearFailures(); }

  void StartListener(SecurityMode security) {
    listener_.reset();
    ListenerSettings settings;
    settings.path = kPath;
    settings.security = security;
    settings.negotiate.mechanisms = NegotiateMechanisms::kNtlmOnly;
    ASSERT_EQ(Listener::Start(settings, &EchoService, &listener_), S_OK);
  }

  std::string Url(std::uint16_t port = 0) const {
    return "net.tcp://127.0.0.1:" + std::to_string(port ? port : listener_->port()) + kPath;
  }

  // Error object, heap, proxy, open, the call with the Tag header, close, fault from error.
  Outcome OneCall(std::u16string text, std::uint16_t port = 0) {
    Outcome outcome;
    std::unique_ptr<Error> error;
    std::shared_ptr<Heap> heap;
    std::unique_ptr<ServiceProxy> proxy;
    outcome.hr = Error::Create(&error);
    if (SUCCEEDED(outcome.hr)) outcome.hr = Heap::Create(heap_size_, 0, error.get(), &heap);
    if (SUCCEEDED(outcome.hr)) outcome.hr = ServiceProxy::Create(settings_, nullptr, &proxy);
    if (SUCCEEDED(outcome.hr)) outcome.hr = proxy->Open(Url(port), nullptr);
    if (FAILED(outcome.hr)) return outcome;
    const EchoRequest request{std::move(text)};
    const std::uint32_t tag = 4242;
    const HRESULT call = proxy->Call(
        kEcho, &request, &outcome.result, *heap,
        [&](RequestMessage& message, Error* call_error) {
          return message.AddCustomHeader(kTagHeader, &tag, sizeof tag, call_error);
        },
        error.get());
    outcome.hr = proxy->Close(nullptr);
    EXPECT_EQ(proxy->state(), ServiceProxyState::kClosed);
    if (FAILED(outcome.hr)) return outcome;
    outcome.hr = call;
    if (call == WS_E_ENDPOINT_FAULT_RECEIVED) {
      Fault fault;
      const HRESULT made =
          CreateFaultFromError(*error, call, FaultDisclosure::kFull, *heap, &fault);
      if (FAILED(made)) outcome.hr = made;
      if (SUCCEEDED(made)) outcome.fault = std::move(fault);
    }
    std::u16string_view first;
    if (error->string_count() > 0 && SUCCEEDED(error->GetString(0, &first))) {
      outcome.first_text = first;
    }
    return outcome;
  }

  ScratchUserFile users_{"TESTDOM:alice:correct-horse-battery\n"};
  std::unique_ptr<Listener> listener_;
  ServiceProxySettings settings_ = [] {
    ServiceProxySettings settings;
    settings.mechanisms = NegotiateMechanisms::kNtlmOnly;
    return settings;
  }();
  std::size_t heap_size_ = 0xFFFFFFFF;
};

TEST_F(ServiceProxyTest, ACallWithNegotiateCarriesNoPlainText) {
  RecordingRelay relay(listener_->port());
  last_tag = 0;
  const Outcome outcome = OneCall(u"the secret words of a request", relay.port());
  ASSERT_EQ(outcome.hr, S_OK);
  EXPECT_EQ(outcome.result, u"re:the secret words of a request");
  EXPECT_EQ(last_tag, 4242u);
  EXPECT_FALSE(Contains(relay.upstream(), "secret words"));
  EXPECT_FALSE(Contains(relay.downstream(), "secret words"));
  EXPECT_FALSE(Contains(relay.upstream(), "Echo"));
}

TEST_F(ServiceProxyTest, AFaultIsReportedWithItsReasonAndTheSessionLives) {
  struct Row {
    const char* name;
    std::u16string request;
    std::u16string reason;
  } rows[] = {
      {"a reason", u"fault:The item is locked.", u"The item is locked."},
      {"an empty reason", u"fault:", u""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome outcome = OneCall(row.request);
    EXPECT_EQ(outcome.hr, WS_E_ENDPOINT_FAULT_RECEIVED);
    ASSERT_TRUE(outcome.fault.has_value());
    ASSERT_EQ(outcome.fault->reasons.size(), 1u);
    EXPECT_EQ(outcome.fault->reasons[0].text, row.reason);
    EXPECT_EQ(outcome.fault->codes[0], SenderFaultCode());
    EXPECT_EQ(outcome.first_text, row.reason);
  }
  // A fault leaves the session open for the next call on it.
  std::unique_ptr<ServiceProxy> proxy;
  std::shared_ptr<Heap> heap;
  ASSERT_EQ(Heap::Create(1 << 20, 0, nullptr, &heap), S_OK);
  ASSERT_EQ(ServiceProxy::Create(settings_, nullptr, &proxy), S_OK);
  ASSERT_EQ(proxy->Open(Url(), nullptr), S_OK);
  EchoRequest fault{u"fault:no"}, echo{u"yes"};
  EchoResult result;
  EXPECT_EQ(proxy->Call(kEcho, &fault, &result, *heap, {}, nullptr), WS_E_ENDPOINT_FAULT_RECEIVED);
  EXPECT_EQ(proxy->Call(kEcho, &echo, &result, *heap, {}, nullptr), S_OK);
  EXPECT_EQ(result, u"re:yes");
  EXPECT_EQ(proxy->Close(nullptr), S_OK);
}

TEST_F(ServiceProxyTest, NothingListeningFailsTheOpenAndSendsNothing) {
  const std::uint16_t port = listener_->port();
  const std::size_t sessions = listener_->sessions_started();
  listener_->Stop();
  const Outcome outcome = OneCall(u"x", port);
  EXPECT_EQ(outcome.hr, WS_E_ENDPOINT_NOT_FOUND);
  EXPECT_EQ(listener_->sessions_started(), sessions);
}

TEST_F(ServiceProxyTest, ACallThatBreaksFaultsTheProxyWhichStillCloses) {
  struct Row {
    const char* name;
    Step step;
    milliseconds call_timeout;
    HRESULT call_hr;
  } rows[] = {
      {"connection reset mid-reply", Step::kListenerResetsMidReply, milliseconds(10000),
       WS_E_ENDPOINT_DISCONNECTED},
      {"truncated reply", Step::kListenerTruncatesReply, milliseconds(10000), WS_E_INVALID_FORMAT},
      {"call timeout", Step::kListenerStallsReply, milliseconds(100), WS_E_OPERATION_TIMED_OUT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    soap::testing::FailNext(row.step);
    ServiceProxySettings settings = settings_;
    settings.call_timeout = row.call_timeout;
    std::unique_ptr<Error> error;
    std::shared_ptr<Heap> heap;
    std::unique_ptr<ServiceProxy> proxy;
    ASSERT_EQ(Error::Create(&error), S_OK);
    ASSERT_EQ(Heap::Create(0xFFFFFFFF, 0, error.get(), &heap), S_OK);
    ASSERT_EQ(ServiceProxy::Create(settings, nullptr, &proxy), S_OK);
    ASSERT_EQ(proxy->Open(Url(), nullptr), S_OK);
    EchoRequest request{std::u16string(200, u'q')};
    EchoResult result;
    EXPECT_EQ(proxy->Call(kEcho, &request, &result, *heap, {}, error.get()), row.call_hr);
    EXPECT_EQ(proxy->state(), ServiceProxyState::kFaulted);
    EXPECT_GT(error->string_count(), 0u);
    EXPECT_EQ(proxy->Close(nullptr), S_OK);
    EXPECT_EQ(proxy->Call(kEcho, &request, &result, *heap, {}, error.get()),
              WS_E_INVALID_OPERATION);
    // Without a received fault the error's texts make the fault.
    Fault fault;
    ASSERT_EQ(CreateFaultFromError(*error, row.call_hr, FaultDisclosure::kFull, *heap, &fault),
              S_OK);
    EXPECT_EQ(fault.codes[0], ReceiverFaultCode());
    EXPECT_EQ(fault.reasons.size(), error->string_count());
  }
}

TEST_F(ServiceProxyTest, EveryStepFailsWhereATestArmsIt) {
  constexpr HRESULT kArmed = static_cast<HRESULT>(0x8007000E);
  for (Step step : {Step::kCreateError, Step::kCreateHeap, Step::kCreateServiceProxy,
                    Step::kOpenServiceProxy, Step::kCall, Step::kAddCustomHeader,
                    Step::kCloseServiceProxy, Step::kCreateFaultFromError, Step::kGetErrorString}) {
    SCOPED_TRACE(static_cast<int>(step));
    soap::testing::FailNext(step, kArmed);
    // A fault reply reaches the last two steps.
    const Outcome outcome = OneCall(u"fault:reason");
    if (step == Step::kGetErrorString) {
      EXPECT_EQ(outcome.hr, WS_E_ENDPOINT_FAULT_RECEIVED);
      EXPECT_TRUE(outcome.first_text.empty());  // the text could not be read
    } else {
      EXPECT_EQ(outcome.hr, kArmed);
    }
    // Each failure is used once: the next call goes through.
    EXPECT_EQ(OneCall(u"again").hr, S_OK);
  }
}

TEST_F(ServiceProxyTest, AHeaderThatDoesNotMatchItsDescriptionFailsTheCallUnsent) {
  std::unique_ptr<Error> error;
  std::shared_ptr<Heap> heap;
  std::unique_ptr<ServiceProxy> proxy;
  ASSERT_EQ(Error::Create(&error), S_OK);
  ASSERT_EQ(Heap::Create(0xFFFFFFFF, 0, error.get(), &heap), S_OK);
  ASSERT_EQ(ServiceProxy::Create(settings_, nullptr, &proxy), S_OK);
  ASSERT_EQ(proxy->Open(Url(), nullptr), S_OK);
  const std::uint64_t wide = 1;
  EchoRequest request{u"x"};
  EchoResult result;
  EXPECT_EQ(proxy->Call(
                kEcho, &request, &result, *heap,
                [&](RequestMessage& message, Error* call_error) {
                  return message.AddCustomHeader(kTagHeader, &wide, sizeof wide, call_error);
                },
                error.get()),
            E_INVALIDARG);
  EXPECT_EQ(error->string_count(), 1u);
  // Nothing went out: the session is still good.
  EXPECT_EQ(proxy->state(), ServiceProxyState::kOpen);
  EXPECT_EQ(proxy->Call(kEcho, &request, &result, *heap, {}, error.get()), S_OK);
  EXPECT_EQ(proxy->Close(nullptr), S_OK);
}

TEST_F(ServiceProxyTest, AReplyOverTheHeapFailsTheCallAndTheSession) {
  heap_size_ = 16;
  EXPECT_EQ(OneCall(u"a reply longer than sixteen bytes").hr, WS_E_QUOTA_EXCEEDED);
  std::shared_ptr<Heap> heap;
  std::unique_ptr<ServiceProxy> proxy;
  ASSERT_EQ(Heap::Create(16, 0, nullptr, &heap), S_OK);
  ASSERT_EQ(ServiceProxy::Create(settings_, nullptr, &proxy), S_OK);
  ASSERT_EQ(proxy->Open(Url(), nullptr), S_OK);
  EchoRequest request{u"a reply longer than sixteen bytes"};
  EchoResult result;
  EXPECT_EQ(proxy->Call(kEcho, &request, &result, *heap, {}, nullptr), WS_E_QUOTA_EXCEEDED);
  // The unread reply's session strings are lost, so the session cannot go on.
  EXPECT_EQ(proxy->state(), ServiceProxyState::kFaulted);
}

}  // namespace
}  // namespace soap
