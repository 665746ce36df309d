// One service call against the listener, answering as the service would, with every failure
// the call's rules name.
#include "server/service_call.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>

#include "platform/message_table.h"
#include "platform/text.h"
#include "server/contract/messages.h"
#include "server/service_endpoint.h"
#include "server/transport_test_util.h"
#include "soap/fault_injection.h"
#include "soap/listener.h"
#include "soap/message_session.h"
#include "soap/negotiate_test_util.h"

namespace RuvuvOdorazazavOD {
namespace {

using soap::testing::Step;
using std::chrono::milliseconds;

constexpr char kPath[] = "/Venmark/Tarn/ShellDataSourceService";

std::atomic<DWORD> seen_process_id = 0;

// Answers GetString with "re:" and the name, or, for "fault:<reason>", a fault with that reason.
soap::MessageHandler TestService() {
  auto session = std::make_shared<soap::MessageSession>();
  return [session](std::span<const std::uint8_t> payload, std::vector<std::uint8_t>* reply) {
    soap::BinaryXmlReader reader(&session->reader_session);
    soap::MessageHeaders headers;
    std::optional<DWORD> process_id;
    contract::GetStringRequest request;
    HRESULT hr = reader.SetInput(payload);
    if (SUCCEEDED(hr)) hr = contract::ReadRequestHead(reader, &headers, &process_id);
    if (SUCCEEDED(hr)) hr = contract::ReadRequestBody(reader, contract::kGetString, &request);
    if (SUCCEEDED(hr)) hr = soap::ReadEnvelopeTail(reader);
    if (FAILED(hr)) return hr;
    seen_process_id = process_id.value_or(0);
    const std::u16string name = request.name.value_or(u"");
    if (name.starts_with(u"fault:")) {
      const soap::Fault fault{{soap::SenderFaultCode()}, {{name.substr(6), "en-US"}}};
      hr = contract::WriteFaultMessage(session->writer, headers, fault);
    } else {
      hr = contract::WriteReplyMessage(session->writer, contract::kGetString, headers,
                                       contract::String(u"re:" + name));
    }
    if (SUCCEEDED(hr)) hr = session->writer.EndMessage(reply);
    return hr;
  };
}

class ServiceCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetServiceEndpointCache();
    StartListener(soap::SecurityMode::kNegotiate);
  }
  void TearDown() override {
    soap::testing::ClearFailures();
    testing::ResetServiceEndpointCache();
  }

  void StartListener(soap::SecurityMode security) {
    listener_.reset();
    soap::ListenerSettings settings;
    settings.path = kPath;
    settings.security = security;
    ASSERT_EQ(soap::Listener::Start(settings, &TestService, &listener_), S_OK);
    UseEndpoint(listener_->port());
  }

  void UseEndpoint(std::uint16_t port) {
    testing::ResetServiceEndpointCache();
    registry_.SetString(u"ShellServiceEndpoint", u"net.tcp://127.0.0.1:" +
                                                     platform::Utf8ToUtf16(std::to_string(port)) +
                                                     platform::Utf8ToUtf16(kPath));
  }

  InvokeResult GetString(std::u16string name, contract::String* result) {
    contract::GetStringRequest request;
    request.name = std::move(name);
    return InvokeServiceOperation(contract::kGetString, request, result, &heap_);
  }

  testing::ScratchRegistry registry_;
  soap::testing::ScratchUserFile users_{"TESTDOM:alice:correct-horse-battery\n"};
  std::unique_ptr<soap::Listener> listener_;
  std::shared_ptr<soap::Heap> heap_;
};

TEST_F(ServiceCallTest, AnAnsweredCallCarriesTheProcessIdOverNegotiate) {
  seen_process_id = 0;
  contract::String result;
  const InvokeResult outcome = GetString(u"hello", &result);
  EXPECT_EQ(outcome.hr, S_OK);
  EXPECT_TRUE(outcome.message.empty());
  EXPECT_EQ(result, u"re:hello");
  EXPECT_EQ(seen_process_id, static_cast<DWORD>(getpid()));
  EXPECT_NE(heap_, nullptr);  // the result's heap, for its holders
}

TEST_F(ServiceCallTest, ASecurityValueOfNoneReachesAPlainService) {
  StartListener(soap::SecurityMode::kNone);
  registry_.SetString(u"ShellServiceSecurity", u"None");
  contract::String result;
  EXPECT_EQ(GetString(u"plain", &result).hr, S_OK);
  EXPECT_EQ(result, u"re:plain");
}

TEST_F(ServiceCallTest, EachFailureBecomesItsResult) {
  const std::u16string kSystemFaultText = platform::FailureText(WS_E_ENDPOINT_FAULT_RECEIVED);
  constexpr HRESULT kStepFailure = E_OUTOFMEMORY;
  struct Row {
    const char* name;
    std::vector<Step> armed;
    std::u16string request;
    HRESULT hr;
    std::u16string message;
  } rows[] = {
      {"a fault with a reason",
       {},
       u"fault:The folder is locked.",
       WS_E_ENDPOINT_FAULT_RECEIVED,
       u"The folder is locked."},
      {"a fault with an empty reason",
       {},
       u"fault:",
       WS_E_ENDPOINT_FAULT_RECEIVED,
       kSystemFaultText},
      {"a connection reset mid-reply",
       {Step::kListenerResetsMidReply},
       u"x",
       WS_E_ENDPOINT_DISCONNECTED,
       platform::FailureText(WS_E_ENDPOINT_DISCONNECTED)},
      {"a truncated frame",
       {Step::kListenerTruncatesReply},
       u"x",
       WS_E_INVALID_FORMAT,
       platform::FailureText(WS_E_INVALID_FORMAT)},
      {"a call timeout",
       {Step::kListenerStallsReply},
       u"x",
       WS_E_OPERATION_TIMED_OUT,
       platform::FailureText(WS_E_OPERATION_TIMED_OUT)},
      {"a close that fails after a failed call",
       {Step::kListenerResetsMidReply, Step::kCloseServiceProxy},
       u"x",
       kStepFailure,
       u""},
      {"a header that cannot be added",
       {Step::kAddCustomHeader},
       u"x",
       kStepFailure,
       platform::FailureText(kStepFailure)},
      {"no error object", {Step::kCreateError}, u"x", kStepFailure, u""},
      {"no heap", {Step::kCreateHeap}, u"x", kStepFailure, u""},
      {"no proxy", {Step::kCreateServiceProxy}, u"x", kStepFailure, u""},
      {"an open that fails", {Step::kOpenServiceProxy}, u"x", kStepFailure, u""},
  };
  soap::testing::CapCallTimeout(milliseconds(200));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (Step step : row.armed) soap::testing::FailNext(step, kStepFailure);
    contract::String result;
    ::testing::internal::CaptureStdout();  // the header's diagnostics, checked elsewhere
    const InvokeResult outcome = GetString(row.request, &result);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(outcome.hr, row.hr);
    EXPECT_EQ(outcome.message, row.message);
    EXPECT_EQ(heap_, nullptr);
  }
}

TEST_F(ServiceCallTest, CallsOnManyThreadsAtOnceEachGetTheirOwnAnswer) {
  std::vector<std::future<bool>> threads;
  for (int thread = 0; thread < 8; ++thread) {
    threads.push_back(std::async(std::launch::async, [thread] {
      for (int call = 0; call < 3; ++call) {
        const std::u16string name =
            platform::Utf8ToUtf16(std::to_string(thread) + "." + std::to_string(call));
        contract::GetStringRequest request;
        request.name = name;
        contract::String result;
        std::shared_ptr<soap::Heap> heap;
        if (InvokeServiceOperation(contract::kGetString, request, &result, &heap).hr != S_OK ||
            result != u"re:" + name) {
          return false;
        }
      }
      return true;
    }));
  }
  for (auto& thread : threads) EXPECT_TRUE(thread.get());
}

TEST_F(ServiceCallTest, NothingListeningFailsTheOpenWithoutText) {
  const std::uint16_t port = listener_->port();
  const std::size_t sessions = listener_->sessions_started();
  listener_->Stop();
  UseEndpoint(port);
  contract::String result;
  const InvokeResult outcome = GetString(u"x", &result);
  EXPECT_EQ(outcome.hr, WS_E_ENDPOINT_NOT_FOUND);
  EXPECT_TRUE(outcome.message.empty());
  EXPECT_EQ(listener_->sessions_started(), sessions);
}

TEST_F(ServiceCallTest, AHeaderThatCannotBeAddedIsExplainedOnStandardOutput) {
  struct Row {
    const char* name;
    HRESULT header_failure;
    bool strings_unreadable;
    std::string output;
  } rows[] = {
      {"an invalid use of the API", E_INVALIDARG, false,
       "The error was due to an invalid use of an API.  This is likely due to a bug in the "
       "program.\nthe header could not be added\n"},
      {"another failure", E_OUTOFMEMORY, false, "the header could not be added\n"},
      {"texts that cannot be read", WS_E_INVALID_OPERATION, true,
       "The error was due to an invalid use of an API.  This is likely due to a bug in the "
       "program.\nCould not get error string (errorCode=0x8007000e)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    soap::testing::FailNext(Step::kAddCustomHeader, row.header_failure);
    if (row.strings_unreadable) soap::testing::FailNext(Step::kGetErrorString, E_OUTOFMEMORY);
    ::testing::internal::CaptureStdout();
    contract::String result;
    const InvokeResult outcome = GetString(u"x", &result);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.output);
    EXPECT_EQ(outcome.hr, row.header_failure);
    soap::testing::ClearFailures();
  }
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
