// The listener's limits against clients that connect and then dawdle, hold on, or leave.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message_table.h"
#include "platform/testing/bytes.h"
#include "soap/channel.h"
#include "soap/framing_encoder.h"
#include "soap/listener.h"
#include "soap/negotiate_test_util.h"
#include "soap/tcp.h"

namespace soap {
namespace {

using platform::testing::Bytes;
using soap::testing::ScratchUserFile;
using std::chrono::milliseconds;

constexpr char kPath[] = "/Tarn/Test";
// The limit a test waits to pass, and the others, which a slow machine never reaches.
constexpr milliseconds kShortLimit{200};
constexpr milliseconds kLongLimit{120000};
// The bound of a step that ends by itself: far beyond what it takes on a loaded machine or
// under a sanitizer (48 MB through loopback under ThreadSanitizer), and within kLongLimit.
constexpr milliseconds kStepBound{60000};

Deadline Soon() {
  return DeadlineAfter(kStepBound);
}

// The preamble for `url` up to (not including) its end, with the upgrade to Negotiate when
// `secured`.
std::vector<std::uint8_t> Preamble(const std::string& url, bool secured) {
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(framing::AppendPreamble(url, &bytes), S_OK);
  if (secured) {
    EXPECT_EQ(framing::AppendUpgradeRequest(framing::kNegotiateUpgrade, &bytes), S_OK);
  }
  return bytes;
}

class ListenerLimitsTest : public ::testing::Test {
 protected:
  // A listener with every time limit long unless `adjust` shortens it, answering "re:" and the
  // request, and a request "wait" only once its client has gone (or after 20 s), telling waited_
  // how it ended.
  void Start(SecurityMode security, const std::function<void(ListenerSettings&)>& adjust = {}) {
    ListenerSettings settings;
    settings.path = kPath;
    settings.security = security;
    settings.negotiate.mechanisms = NegotiateMechanisms::kNtlmOnly;
    settings.preamble_timeout = settings.handshake_timeout = settings.idle_timeout =
        settings.message_timeout = settings.send_timeout = kLongLimit;
    settings.on_refused = [this](std::string_view client, std::string_view reason) {
      std::lock_guard lock(mutex_);
      log_ += std::string(client) + ": " + std::string(reason) + "\n";
      logged_.notify_all();
    };
    if (adjust) adjust(settings);
    ASSERT_EQ(Listener::Start(
                  settings,
                  [this](const SessionPeer& peer) -> MessageHandler {
                    return [this, gone = peer.gone](std::span<const std::uint8_t> request,
                                                    std::vector<std::uint8_t>* reply) {
                      if (Bytes("wait") == std::vector(request.begin(), request.end())) {
                        const bool cancelled = gone->WaitFor(std::chrono::seconds(20));
                        std::lock_guard lock(mutex_);
                        waited_.set_value(cancelled);
                      }
                      *reply = Bytes("re:");
                      reply->insert(reply->end(), request.begin(), request.end());
                      return S_OK;
                    };
                  },
                  &listener_),
              S_OK);
  }

  std::unique_ptr<TcpConnection> Connect() {
    std::unique_ptr<TcpConnection> connection;
    EXPECT_EQ(TcpConnection::Connect("127.0.0.1", listener_->port(), Soon(), nullptr, &connection),
              S_OK);
    return connection;
  }

  std::string Url() const {
    return "net.tcp://127.0.0.1:" + std::to_string(listener_->port()) + kPath;
  }

  // Whether the listener ends `connection` by the deadline, whatever it sent before.
  static bool Ended(TcpConnection& connection) {
    std::uint8_t buffer[256];
    for (;;) {
      std::size_t received = 0;
      const HRESULT hr = connection.Read(buffer, Soon(), &received);
      if (hr == WS_E_ENDPOINT_DISCONNECTED || (SUCCEEDED(hr) && received == 0)) return true;
      if (FAILED(hr)) return false;
    }
  }

  std::string Log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

  bool WaitForLog(std::string_view text) {
    std::unique_lock lock(mutex_);
    return logged_.wait_for(lock, kStepBound,
                            [&] { return log_.find(text) != std::string::npos; });
  }

  ScratchUserFile users_{"TESTDOM:alice:correct-horse-battery\n"};
  std::mutex mutex_;
  std::condition_variable logged_;
  std::string log_;
  std::promise<bool> waited_;
  std::unique_ptr<Listener> listener_;
};

TEST_F(ListenerLimitsTest, EachTimeLimitEndsItsConnectionAndIsLogged) {
  const struct {
    const char* name;
    SecurityMode security;
    std::function<std::vector<std::uint8_t>(const std::string& url)> sent;
    milliseconds ListenerSettings::*limit;  // the one made short
    const char* logged;
  } rows[] = {
      {"nothing sent", SecurityMode::kNone, [](const std::string&) { return std::vector<std::uint8_t>{}; },
       &ListenerSettings::preamble_timeout, "it did not send its preamble within 200 ms"},
      {"half a preamble", SecurityMode::kNone,
       [](const std::string& url) {
         std::vector<std::uint8_t> bytes = Preamble(url, false);
         bytes.resize(bytes.size() / 2);
         return bytes;
       },
       &ListenerSettings::preamble_timeout, "it did not send its preamble within 200 ms"},
      {"no sign-in after the upgrade", SecurityMode::kNegotiate,
       [](const std::string& url) { return Preamble(url, true); },
       &ListenerSettings::handshake_timeout, "it did not finish signing in within 200 ms"},
      {"no request after the preamble", SecurityMode::kNone,
       [](const std::string& url) {
         std::vector<std::uint8_t> bytes = Preamble(url, false);
         framing::AppendPreambleEnd(&bytes);
         return bytes;
       },
       &ListenerSettings::idle_timeout, "it sent no request for 200 ms"},
      {"half a request", SecurityMode::kNone,
       [](const std::string& url) {
         std::vector<std::uint8_t> bytes = Preamble(url, false);
         framing::AppendPreambleEnd(&bytes);
         std::vector<std::uint8_t> request;
         framing::AppendSizedEnvelope(Bytes("a request that stops short"), &request);
         bytes.insert(bytes.end(), request.begin(), request.end() - 5);
         return bytes;
       },
       &ListenerSettings::message_timeout, "its request did not arrive whole within 200 ms"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Start(row.security, [&](ListenerSettings& settings) { settings.*row.limit = kShortLimit; });
    std::unique_ptr<TcpConnection> connection = Connect();
    ASSERT_TRUE(connection);
    const std::vector<std::uint8_t> sent = row.sent(Url());
    ASSERT_EQ(connection->Write(sent, Soon()), S_OK);
    EXPECT_TRUE(Ended(*connection));
    EXPECT_TRUE(WaitForLog(row.logged)) << Log();
    listener_.reset();
    log_.clear();
  }
}

TEST_F(ListenerLimitsTest, AReplyTheClientDoesNotReadEndsTheSession) {
  Start(SecurityMode::kNone, [](ListenerSettings& settings) {
    settings.max_message_size = 64 * 1024 * 1024;
    settings.send_timeout = kShortLimit;
  });
  std::unique_ptr<TcpConnection> connection = Connect();
  ASSERT_TRUE(connection);
  std::vector<std::uint8_t> bytes = Preamble(Url(), false);
  framing::AppendPreambleEnd(&bytes);
  // More than the sockets' buffers hold, echoed back to a client that reads none of it.
  ASSERT_EQ(framing::AppendSizedEnvelope(std::vector<std::uint8_t>(48 << 20, 'x'), &bytes), S_OK);
  ASSERT_EQ(connection->Write(bytes, Soon()), S_OK) << Log();
  EXPECT_TRUE(WaitForLog("it did not read what the service sent within 200 ms")) << Log();
  EXPECT_TRUE(Ended(*connection));
}

TEST_F(ListenerLimitsTest, ClientsBeyondTheSessionsNotYetBegunAreTooBusy) {
  Start(SecurityMode::kNone, [](ListenerSettings& settings) {
    settings.max_pending_sessions = 2;
  });
  std::unique_ptr<TcpConnection> first = Connect();
  std::unique_ptr<TcpConnection> second = Connect();
  ClientChannel refused(ChannelSettings{SecurityMode::kNone});
  EXPECT_EQ(refused.Open(Url(), Soon()), WS_E_ENDPOINT_TOO_BUSY);
  EXPECT_NE(Log().find("the service has 2 clients starting sessions already"), std::string::npos)
      << Log();
  // One that begins its session makes room.
  std::vector<std::uint8_t> bytes = Preamble(Url(), false);
  framing::AppendPreambleEnd(&bytes);
  ASSERT_EQ(first->Write(bytes, Soon()), S_OK);
  std::uint8_t ack = 0;
  ASSERT_EQ(ReadExactly(*first, {&ack, 1}, Soon()), S_OK);
  ClientChannel admitted(ChannelSettings{SecurityMode::kNone});
  EXPECT_EQ(admitted.Open(Url(), Soon()), S_OK);
}

TEST_F(ListenerLimitsTest, ACallLearnsThatItsClientHasGone) {
  for (SecurityMode security : {SecurityMode::kNone, SecurityMode::kNegotiate}) {
    SCOPED_TRACE(static_cast<int>(security));
    waited_ = {};
    std::future<bool> waited = waited_.get_future();
    Start(security);
    {
      ChannelSettings client{security};
      client.mechanisms = NegotiateMechanisms::kNtlmOnly;
      ClientChannel channel(client);
      ASSERT_EQ(channel.Open(Url(), Soon()), S_OK);
      ASSERT_EQ(channel.Send(Bytes("wait"), Soon()), S_OK);
    }  // gone without a word
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(waited.get());
    listener_.reset();
  }
}

TEST_F(ListenerLimitsTest, RepeatedFailedSignInsAreSlowedDown) {
  Start(SecurityMode::kNegotiate, [this](ListenerSettings& settings) {
    settings.negotiate.user_file = users_.path();
    settings.negotiate.service_name = "host@127.0.0.1";
    settings.free_sign_in_failures = 10;
  });
  // The listener checks against the test's users; the client guesses alice's password.
  ScratchUserFile guesses("TESTDOM:alice:guess\n");
  ChannelSettings client{SecurityMode::kNegotiate};
  client.mechanisms = NegotiateMechanisms::kNtlmOnly;
  const auto attempt = [&] {
    ClientChannel channel(client);
    EXPECT_EQ(channel.Open(Url(), Soon()), WS_E_SECURITY_VERIFICATION_FAILURE);
  };
  for (int free = 0; free < 9; ++free) attempt();
  // The tenth failure, counted once the attempt has begun, starts a pause of a second; the
  // eleventh attempt waits for it to pass, and says so.
  const auto tenth = Clock::now();
  attempt();
  EXPECT_EQ(Log().find("waits its turn"), std::string::npos) << Log();
  attempt();
  EXPECT_GE(Clock::now() - tenth, std::chrono::seconds(1));
  EXPECT_NE(Log().find("its sign-in as TESTDOM\\alice waits its turn: that account failed to "
                       "sign in 10 times from this address"),
            std::string::npos)
      << Log();
  EXPECT_EQ(Log().find("guess"), std::string::npos) << Log();  // never what it signed in with
}

}  // namespace
}  // namespace soap
