/*
 * Checks connections and listeners with real sockets on loopback, mostly by the HRESULT that each
 * kind of ending gives. The fixture's tests act on one end of a connected pair and look at the
 * other, while the plain tests set up their own listeners. One thread is enough nearly everywhere;
 * the blocked read needs a second one to cancel it, and fault injection tells that thread when to
 * act.
 */
#include "soap/tcp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

#include "platform/fault_injection.h"

namespace soap {
namespace {

using std::chrono::milliseconds;

// A connected pair over loopback.
class TcpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 takes a free port, so tests running side by side do not collide.
    ASSERT_EQ(TcpListener::Listen("127.0.0.1", 0, &listener_), S_OK);
    // The kernel completes the handshake for a listening socket before anyone accepts, so
    // connecting and then accepting on one thread does not deadlock.
    ASSERT_EQ(TcpConnection::Connect("127.0.0.1", listener_->port(),
                                     DeadlineAfter(milliseconds(5000)), &cancel_, &client_),
              S_OK);
    ASSERT_EQ(listener_->Accept(DeadlineAfter(milliseconds(5000)), nullptr, &server_), S_OK);
  }

  HRESULT ClientRead(std::span<std::uint8_t> buffer, milliseconds timeout, std::size_t* received) {
    return client_->Read(buffer, DeadlineAfter(timeout), received);
  }

  // Declared before `client_`, which points to it: members are destroyed in reverse order, so it
  // outlives the connection.
  Cancellation cancel_;
  std::unique_ptr<TcpListener> listener_;
  std::unique_ptr<TcpConnection> client_;
  std::unique_ptr<TcpConnection> server_;
};

TEST_F(TcpTest, CarriesBytesAndAnOrderlyEnd) {
  const std::uint8_t sent[] = {1, 2, 3, 4, 5};
  ASSERT_EQ(server_->Write(sent, kNoDeadline), S_OK);
  server_->ShutdownWrite();
  std::uint8_t got[5] = {};
  ASSERT_EQ(ReadExactly(*client_, got, DeadlineAfter(milliseconds(5000))), S_OK);
  EXPECT_EQ(std::memcmp(got, sent, sizeof sent), 0);
  // Starts at 1, so the 0 expected below must have been written by the read.
  std::size_t received = 1;
  EXPECT_EQ(ClientRead(got, milliseconds(5000), &received), S_OK);
  EXPECT_EQ(received, 0u);
}

TEST_F(TcpTest, AnEndBeforeTheWholeReadIsADisconnect) {
  const std::uint8_t sent[] = {1, 2};
  ASSERT_EQ(server_->Write(sent, kNoDeadline), S_OK);
  server_->ShutdownWrite();
  // One byte more than was sent, so the stream ends while the read still wants a byte.
  std::uint8_t got[3];
  EXPECT_EQ(ReadExactly(*client_, got, DeadlineAfter(milliseconds(5000))),
            WS_E_ENDPOINT_DISCONNECTED);
}

TEST_F(TcpTest, AResetIsADisconnect) {
  server_->Reset();
  std::uint8_t got[1];
  std::size_t received = 0;
  EXPECT_EQ(ClientRead(got, milliseconds(5000), &received), WS_E_ENDPOINT_DISCONNECTED);
}

TEST_F(TcpTest, AReadWithNothingToReadTimesOut) {
  std::uint8_t got[1];
  std::size_t received = 0;
  EXPECT_EQ(ClientRead(got, milliseconds(20), &received), WS_E_OPERATION_TIMED_OUT);
}

TEST_F(TcpTest, CancellingEndsABlockedRead) {
  std::promise<void> waiting;
  std::thread canceller([&] {
    // Holds the cancellation back until the read reaches its poll, so that the wait is what gets
    // cancelled.
    waiting.get_future().wait();
    cancel_.Cancel();
  });
  std::uint8_t got[1];
  std::size_t received = 0;
  {
    // The read's second socket call is its wait, after a receive that found nothing.
    const platform::fault::SignalNthCall wait(platform::fault::Layer::kSocket, 2,
                                              [&] { waiting.set_value(); });
    // The long timeout keeps a slow machine from turning the expected abort into a timeout.
    EXPECT_EQ(ClientRead(got, milliseconds(60000), &received), WS_E_OPERATION_ABORTED);
  }
  canceller.join();
  EXPECT_TRUE(cancel_.cancelled());
}

TEST(Tcp, NothingListeningIsEndpointNotFound) {
  std::uint16_t port = 0;
  {
    // Destroyed at the end of this block, which leaves a port number that was free a moment ago
    // and has no listener.
    std::unique_ptr<TcpListener> listener;
    ASSERT_EQ(TcpListener::Listen("127.0.0.1", 0, &listener), S_OK);
    port = listener->port();
  }
  std::unique_ptr<TcpConnection> connection;
  EXPECT_EQ(TcpConnection::Connect("127.0.0.1", port, DeadlineAfter(milliseconds(5000)), nullptr,
                                   &connection),
            WS_E_ENDPOINT_NOT_FOUND);
  EXPECT_EQ(connection, nullptr);
}

TEST(Tcp, AHostNameIsTriedAtEachOfItsAddresses) {
  // "localhost" may name ::1 first; the listener is on 127.0.0.1 only.
  std::unique_ptr<TcpListener> listener;
  ASSERT_EQ(TcpListener::Listen("127.0.0.1", 0, &listener), S_OK);
  std::unique_ptr<TcpConnection> connection;
  EXPECT_EQ(TcpConnection::Connect("localhost", listener->port(), DeadlineAfter(milliseconds(5000)),
                                   nullptr, &connection),
            S_OK);
}

TEST(Tcp, ATakenPortIsAddressInUse) {
  std::unique_ptr<TcpListener> first, second;
  ASSERT_EQ(TcpListener::Listen("127.0.0.1", 0, &first), S_OK);
  EXPECT_EQ(TcpListener::Listen("127.0.0.1", first->port(), &second), WS_E_ADDRESS_IN_USE);
  // Listen takes literal addresses only, so this fails in parsing, before a socket is made.
  EXPECT_EQ(TcpListener::Listen("not an address", 0, &second), E_INVALIDARG);
}

TEST(Tcp, CancellingEndsAnAccept) {
  std::unique_ptr<TcpListener> listener;
  ASSERT_EQ(TcpListener::Listen("127.0.0.1", 0, &listener), S_OK);
  Cancellation cancel;
  // Cancelled beforehand: Accept finds its queue empty, and its first poll sees the cancellation's
  // descriptor ready. With no deadline, a missed cancellation would hang here.
  cancel.Cancel();
  std::unique_ptr<TcpConnection> connection;
  EXPECT_EQ(listener->Accept(kNoDeadline, &cancel, &connection), WS_E_OPERATION_ABORTED);
}

}  // namespace
}  // namespace soap
