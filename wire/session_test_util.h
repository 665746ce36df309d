// The tool's tests record real sessions: the reference service on a sample workspace, on a
// loopback port of its own, and clients whose sessions cross a recording relay in front of it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "server/contract/messages.h"
#include "service/sample/sample_workspace.h"
#include "service/testing/service_process.h"
#include "soap/channel.h"
#include "soap/endpoint_address.h"
#include "soap/relay_test_util.h"

namespace wire::testing {

namespace contract = RuvuvOdorazazavOD::contract;

// The bytes each side of one session sent.
struct RecordedStreams {
  std::vector<std::uint8_t> client_to_server;
  std::vector<std::uint8_t> server_to_client;
};

inline std::uint16_t PortOf(const std::string& url) {
  soap::EndpointAddress address;
  soap::ParseEndpointAddress(url, &address);
  return address.port;
}

inline constexpr char kTestUsers[] = "TESTDOM:alice:correct-horse-battery\n";

// The reference service, with an NTLM user file for Negotiate sessions (which clients of this
// process sign in with).
class TestService {
 public:
  explicit TestService(soap::SecurityMode security) : security_(security) {
    EXPECT_TRUE(service::MakeSampleWorkspace(folder_.path() / "ws", false).ok());
    users_ = folder_.path() / "users";
    std::ofstream(users_) << kTestUsers;
    setenv("NTLM_USER_FILE", users_.c_str(), 1);
    std::vector<std::string> options = {"--ntlm-user-file", users_.string()};
    if (security == soap::SecurityMode::kNone) options = {"--security", "none"};
    std::string failure;
    process_ = service::testing::ServiceProcess::Start(folder_.path() / "ws", options, &failure);
    EXPECT_TRUE(process_) << failure;
  }

  bool running() const { return process_ != nullptr; }
  soap::SecurityMode security() const { return security_; }
  const std::filesystem::path& users() const { return users_; }
  std::uint16_t port() const { return PortOf(process_->url()); }
  // The service's URL with another port: where a relay in front of it listens.
  std::string UrlAt(std::uint16_t port) const {
    return "net.tcp://127.0.0.1:" + std::to_string(port) + service::testing::ServiceProcess::kPath;
  }

 private:
  const soap::SecurityMode security_;
  service::testing::ScratchFolder folder_;
  std::filesystem::path users_;
  std::unique_ptr<service::testing::ServiceProcess> process_;
};

// One session with the service through a recording relay: calls on one channel, as the
// system's client makes them, with the session dictionaries of a connection.
class RecordedSession {
 public:
  // Through a recording relay to the service, or to `target` (a relay in front of it).
  explicit RecordedSession(const TestService& service, std::uint16_t target = 0)
      : relay_(target != 0 ? target : service.port()),
        url_(service.UrlAt(relay_.port())),
        channel_(ChannelSettingsOf(service.security())),
        writer_(&writer_session_),
        reader_(&reader_session_) {
    EXPECT_EQ(channel_.Open(url_, soap::DeadlineAfter(std::chrono::seconds(30))), S_OK)
        << channel_.error_text();
  }

  // S_OK with the result, or the failure (WS_E_ENDPOINT_FAULT_RECEIVED for a fault reply).
  template <typename Op>
  HRESULT Call(Op operation, const typename Op::Request& request, typename Op::Result* result) {
    const soap::MessageHeaders headers =
        soap::RequestHeaders(contract::Describe(Op::Id).action(), url_,
                             GUID{++calls_, 0x77, 0x69, {'t', 'a', 'r', 'n'}});
    std::vector<std::uint8_t> payload;
    HRESULT hr = contract::WriteRequestMessage(writer_, operation, headers,
                                               static_cast<DWORD>(getpid()), request);
    if (SUCCEEDED(hr)) hr = writer_.EndMessage(&payload);
    const soap::Deadline deadline = soap::DeadlineAfter(std::chrono::seconds(30));
    if (SUCCEEDED(hr)) hr = channel_.Send(payload, deadline);
    if (SUCCEEDED(hr)) hr = channel_.Receive(&payload, deadline);
    if (SUCCEEDED(hr)) hr = reader_.SetInput(payload);
    if (FAILED(hr)) return hr;
    soap::MessageHeaders reply_headers;
    std::optional<soap::Fault> fault;
    hr = contract::ReadReplyMessage(reader_, operation, &reply_headers, result, &fault);
    return SUCCEEDED(hr) && fault ? WS_E_ENDPOINT_FAULT_RECEIVED : hr;
  }

  // Ends the session and hands out what each side sent.
  RecordedStreams Close() {
    channel_.Close(soap::DeadlineAfter(std::chrono::seconds(30)));
    return {relay_.upstream(), relay_.downstream()};
  }

 private:
  static soap::ChannelSettings ChannelSettingsOf(soap::SecurityMode security) {
    soap::ChannelSettings settings;
    settings.security = security;
    settings.mechanisms = soap::NegotiateMechanisms::kNtlmOnly;
    return settings;
  }

  soap::testing::RecordingRelay relay_;
  const std::string url_;
  soap::ClientChannel channel_;
  soap::WriterSession writer_session_;
  soap::ReaderSession reader_session_;
  soap::BinaryXmlWriter writer_;
  soap::BinaryXmlReader reader_;
  std::uint32_t calls_ = 0;
};

}  // namespace wire::testing
