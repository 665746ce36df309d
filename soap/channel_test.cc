// The client channel against scripted servers that answer byte by byte as a test says.
#include "soap/channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "platform/testing/bytes.h"
#include "soap/framing_encoder.h"
#include "soap/framing_fault.h"
#include "soap/tcp.h"

namespace soap {
namespace {

using platform::testing::Bytes;
using platform::testing::SameBytes;
using std::chrono::milliseconds;

Deadline Soon() {
  return DeadlineAfter(milliseconds(10000));
}

// A server that accepts one connection and runs a script on it, handing it its own URL.
class ScriptedServer {
 public:
  using Script = std::function<void(TcpConnection& connection, const std::string& url)>;

  explicit ScriptedServer(Script script) {
    TcpListener::Listen("127.0.0.1", 0, &socket_);
    done_ = std::async(std::launch::async, [this, script = std::move(script)] {
      std::unique_ptr<TcpConnection> connection;
      if (SUCCEEDED(socket_->Accept(Soon(), nullptr, &connection))) script(*connection, Url());
    });
  }
  ~ScriptedServer() { done_.wait(); }

  std::string Url() const {
    return "net.tcp://127.0.0.1:" + std::to_string(socket_->port()) + "/Tarn/Test";
  }

 private:
  std::unique_ptr<TcpListener> socket_;
  std::future<void> done_;
};

// Reads as many bytes as `expected` holds and compares them.
void ExpectReceived(TcpConnection& connection, const std::vector<std::uint8_t>& expected) {
  std::vector<std::uint8_t> got(expected.size());
  ASSERT_EQ(ReadExactly(connection, got, Soon()), S_OK);
  EXPECT_TRUE(SameBytes(expected, got));
}

void Send(TcpConnection& connection, const std::vector<std::uint8_t>& bytes) {
  ASSERT_EQ(connection.Write(bytes, Soon()), S_OK);
}

ChannelSettings Plain() {
  ChannelSettings settings;
  settings.security = SecurityMode::kNone;
  return settings;
}

// The preamble of a plain session to `url`: version, duplex, via, binary session, preamble end.
std::vector<std::uint8_t> PlainPreamble(const std::string& url) {
  std::vector<std::uint8_t> bytes = {0x00, 0x01, 0x00, 0x01, 0x02, 0x02};
  bytes.push_back(static_cast<std::uint8_t>(url.size()));
  bytes.insert(bytes.end(), url.begin(), url.end());
  bytes.insert(bytes.end(), {0x03, 0x08, 0x0C});
  return bytes;
}

TEST(ClientChannel, SpeaksASessionByteForByte) {
  ScriptedServer server([](TcpConnection& connection, const std::string& url) {
    ExpectReceived(connection, PlainPreamble(url));
    Send(connection, {0x0B});                                 // preamble ack
    ExpectReceived(connection, {0x06, 0x03, 'a', 'b', 'c'});  // the request
    Send(connection, {0x06, 0x02, 'o', 'k'});                 // the reply
    ExpectReceived(connection, {0x07});                       // end
    // and close without an end of its own, as some services do
  });
  ClientChannel channel(Plain());
  ASSERT_EQ(channel.Open(server.Url(), Soon()), S_OK) << channel.error_text();
  ASSERT_EQ(channel.Send(Bytes("abc"), Soon()), S_OK);
  std::vector<std::uint8_t> reply;
  ASSERT_EQ(channel.Receive(&reply, Soon()), S_OK);
  EXPECT_TRUE(SameBytes(Bytes("ok"), reply));
  EXPECT_EQ(channel.Close(Soon()), S_OK);
  EXPECT_EQ(channel.state(), ChannelState::kClosed);
}

TEST(ClientChannel, TheServicesAnswerInPlaceOfAReplyFaultsTheChannel) {
  std::vector<std::uint8_t> fault;
  framing::AppendFault(framing::FramingFault::kServerTooBusy, &fault);
  struct Row {
    const char* name;
    std::vector<std::uint8_t> answer;  // after the ack, then the connection ends
    HRESULT hr;
  } rows[] = {
      {"an end record", {0x07}, WS_E_ENDPOINT_DISCONNECTED},
      {"nothing", {}, WS_E_ENDPOINT_DISCONNECTED},
      {"half an envelope", {0x06, 0x05, 'o', 'k'}, WS_E_INVALID_FORMAT},
      {"half a length", {0x06, 0x80}, WS_E_INVALID_FORMAT},
      {"a framing fault", fault, WS_E_ENDPOINT_TOO_BUSY},
      {"an unknown record", {0x0D}, WS_E_INVALID_FORMAT},
      {"an envelope over the quota", {0x06, 0x0B}, WS_E_QUOTA_EXCEEDED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedServer server([&](TcpConnection& connection, const std::string&) {
      std::vector<std::uint8_t> request(64);
      std::size_t received = 0;
      connection.Read(request, Soon(), &received);
      std::vector<std::uint8_t> answer = {0x0B};
      answer.insert(answer.end(), row.answer.begin(), row.answer.end());
      Send(connection, answer);
    });
    ChannelSettings settings = Plain();
    settings.max_message_size = 10;
    ClientChannel channel(settings);
    ASSERT_EQ(channel.Open(server.Url(), Soon()), S_OK) << channel.error_text();
    std::vector<std::uint8_t> reply;
    EXPECT_EQ(channel.Receive(&reply, Soon()), row.hr);
    EXPECT_EQ(channel.state(), ChannelState::kFaulted);
    EXPECT_FALSE(channel.error_text().empty());
  }
}

TEST(ClientChannel, AFramingFaultInPlaceOfTheAckFailsTheOpen) {
  struct Row {
    framing::FramingFault fault;
    HRESULT hr;
  } rows[] = {
      {framing::FramingFault::kEndpointNotFound, WS_E_ENDPOINT_NOT_FOUND},
      {framing::FramingFault::kUnsupportedVersion, WS_E_NOT_SUPPORTED},
      {framing::FramingFault::kServiceActivationFailed, WS_E_ENDPOINT_FAILURE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.fault));
    ScriptedServer server([&](TcpConnection& connection, const std::string&) {
      std::vector<std::uint8_t> fault;
      framing::AppendFault(row.fault, &fault);
      Send(connection, fault);
    });
    ClientChannel channel(Plain());
    EXPECT_EQ(channel.Open(server.Url(), Soon()), row.hr);
    EXPECT_NE(channel.error_text().find(framing::FramingFaultString(row.fault)), std::string::npos)
        << channel.error_text();
  }
}

TEST(ClientChannel, AnOpenWhoseAckDoesNotComeFails) {
  const struct Row {
    const char* name;
    std::vector<std::uint8_t> answer;  // after the preamble
    bool hold;                         // then keep the connection until the client gives up
    HRESULT hr;
  } rows[] = {
      {"silence", {}, true, WS_E_OPERATION_TIMED_OUT},
      {"the connection closed", {}, false, WS_E_ENDPOINT_DISCONNECTED},
      {"an end record", {0x07}, false, WS_E_INVALID_FORMAT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedServer server([&](TcpConnection& connection, const std::string& url) {
      ExpectReceived(connection, PlainPreamble(url));
      if (!row.answer.empty()) Send(connection, row.answer);
      std::vector<std::uint8_t> rest(64);
      std::size_t received = 0;
      while (row.hold && SUCCEEDED(connection.Read(rest, Soon(), &received)) && received > 0) {
      }
    });
    ClientChannel channel(Plain());
    EXPECT_EQ(channel.Open(server.Url(), DeadlineAfter(milliseconds(300))), row.hr);
    EXPECT_EQ(channel.state(), ChannelState::kFaulted);
    EXPECT_FALSE(channel.error_text().empty());
  }
}

TEST(ClientChannel, OperationsOutOfStateAreRefused) {
  ClientChannel channel(Plain());
  std::vector<std::uint8_t> reply;
  EXPECT_EQ(channel.Send(Bytes("x"), Soon()), WS_E_INVALID_OPERATION);
  EXPECT_EQ(channel.Receive(&reply, Soon()), WS_E_INVALID_OPERATION);
  EXPECT_EQ(channel.Open("http://127.0.0.1:1/x", Soon()), WS_E_INVALID_ENDPOINT_URL);
  EXPECT_EQ(channel.state(), ChannelState::kFaulted);
  EXPECT_EQ(channel.Send(Bytes("x"), Soon()), WS_E_OBJECT_FAULTED);
  EXPECT_EQ(channel.Close(Soon()), WS_E_OBJECT_FAULTED);
  EXPECT_EQ(channel.state(), ChannelState::kClosed);
  EXPECT_EQ(channel.Close(Soon()), S_OK);
  EXPECT_EQ(channel.Open("net.tcp://127.0.0.1:1/x", Soon()), WS_E_INVALID_OPERATION);
}

}  // namespace
}  // namespace soap
