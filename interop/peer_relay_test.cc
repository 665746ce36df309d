// The relay in front of the peer's service, against a scripted service that stays silent.
#include "interop/peer_relay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "soap/tcp.h"

namespace interop {
namespace {

using std::chrono::milliseconds;

soap::Deadline Soon() {
  return soap::DeadlineAfter(milliseconds(10000));
}

void Write(soap::TcpConnection& connection, std::string_view text) {
  ASSERT_EQ(connection.Write(
                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), Soon()),
            S_OK);
}

// The next `size` bytes, or what came before the end.
std::string Read(soap::TcpConnection& connection, std::size_t size) {
  std::string text(size, '\0');
  std::size_t received = 0;
  while (received < size) {
    std::size_t got = 0;
    auto rest = std::span(reinterpret_cast<std::uint8_t*>(text.data()) + received, size - received);
    if (FAILED(connection.Read(rest, Soon(), &got)) || got == 0) break;
    received += got;
  }
  text.resize(received);
  return text;
}

class PeerRelayTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(soap::TcpListener::Listen("127.0.0.1", 0, &service_), S_OK);
    std::string failure;
    ASSERT_TRUE(relay_.Start(service_->port(), &failure)) << failure;
    ASSERT_EQ(soap::TcpConnection::Connect("127.0.0.1", relay_.port(), Soon(), nullptr, &client_),
              S_OK);
  }

  // The service's side of the relay's next connection.
  std::unique_ptr<soap::TcpConnection> Accept() {
    std::unique_ptr<soap::TcpConnection> connection;
    EXPECT_EQ(service_->Accept(Soon(), nullptr, &connection), S_OK);
    return connection;
  }

  std::unique_ptr<soap::TcpListener> service_;
  PeerRelay relay_{milliseconds(100)};
  std::unique_ptr<soap::TcpConnection> client_;
};

TEST_F(PeerRelayTest, ASilentConnectionIsMadeOnceMoreWithWhatTheClientSent) {
  Write(*client_, "preamble");
  std::unique_ptr<soap::TcpConnection> silent = Accept();
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(Read(*silent, 8), "preamble");
  std::unique_ptr<soap::TcpConnection> second = Accept();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Read(*second, 8), "preamble");
  EXPECT_EQ(Read(*silent, 1), "");  // the relay gave the silent one up

  // Answered, the connection is relayed both ways.
  Write(*second, "ack");
  EXPECT_EQ(Read(*client_, 3), "ack");
  Write(*client_, "request");
  EXPECT_EQ(Read(*second, 7), "request");
  second->ShutdownWrite();
  EXPECT_EQ(Read(*client_, 1), "");
}

TEST_F(PeerRelayTest, AServiceThatNeverAnswersEndsTheClientsConnection) {
  Write(*client_, "preamble");
  std::vector<std::unique_ptr<soap::TcpConnection>> silent;  // held open, never answering
  for (int attempt = 0; attempt < PeerRelay::kAttempts; ++attempt) {
    SCOPED_TRACE(attempt);
    silent.push_back(Accept());
    ASSERT_NE(silent.back(), nullptr);
    EXPECT_EQ(Read(*silent.back(), 8), "preamble");
  }
  EXPECT_EQ(Read(*client_, 1), "");
}

}  // namespace
}  // namespace interop
