// The client channel against the listener, over loopback.
#include "soap/listener.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/fault_injection.h"
#include "platform/message_table.h"
#include "platform/testing/bytes.h"
#include "soap/channel.h"
#include "soap/fault_injection.h"
#include "soap/framing_encoder.h"
#include "soap/negotiate_test_util.h"
#include "soap/relay_test_util.h"

namespace soap {
namespace {

using platform::testing::Bytes;
using platform::testing::SameBytes;
using soap::testing::Contains;
using soap::testing::RecordingRelay;
using soap::testing::ScratchUserFile;
using soap::testing::Step;
using std::chrono::milliseconds;

// The fixture's one account. A session signed in with it reaches the handler with the user
// TESTDOM\alice.
constexpr char kUsers[] = "TESTDOM:alice:correct-horse-battery\n";
constexpr char kPath[] = "/Tarn/Test";

// The ten seconds run from the moment of the call, so steps that each call Soon() do not share one
// budget.
Deadline Soon() {
  return DeadlineAfter(milliseconds(10000));
}

// Replies "re:" and the request.
MessageHandler Echo() {
  // The handler captures nothing, so sessions that run at once share no state through it. An empty
  // request gives "re:" alone.
  return [](std::span<const std::uint8_t> request, std::vector<std::uint8_t>* reply) {
    *reply = Bytes("re:");
    reply->insert(reply->end(), request.begin(), request.end());
    return S_OK;
  };
}

// Runs a real listener and real client channels in one process. StartListener comes first, because
// Url() and Call() read the port from listener_; tests that need other settings or another handler
// call Listener::Start themselves and store the result in the same listener_.
class ListenerTest : public ::testing::Test {
 protected:
  // Failures are armed through free functions and so live outside the fixture. One that a test
  // armed but did not reach would otherwise be left for the next test.
  void TearDown() override { soap::testing::ClearFailures(); }

  void StartListener(SecurityMode security, std::uint32_t max_message_size = 1 << 20,
                     std::size_t max_sessions = 128) {
    ListenerSettings settings;
    settings.path = kPath;
    settings.security = security;
    settings.negotiate.mechanisms = NegotiateMechanisms::kNtlmOnly;
    settings.max_message_size = max_message_size;
    settings.max_connections = max_sessions;
    ASSERT_EQ(Listener::Start(
                  settings,
                  [this](const SessionPeer& peer) {
                    // Sessions can begin on the listener's side while the test's thread reads
                    // peers_, so both this and Peers() take the lock.
                    std::lock_guard lock(peers_mutex_);
                    peers_.push_back(peer);
                    return Echo();
                  },
                  &listener_),
              S_OK);
  }

  // Returns a copy made under the lock, so a test can look through it while further sessions are
  // added.
  std::vector<SessionPeer> Peers() {
    std::lock_guard lock(peers_mutex_);
    return peers_;
  }

  // Port 0 stands for the listener's own port and needs a running listener. With another port
  // listener_ is not touched, which lets a test aim at a relay or at a port whose listener is
  // gone.
  std::string Url(std::uint16_t port = 0, const char* path = kPath) const {
    return "net.tcp://127.0.0.1:" + std::to_string(port ? port : listener_->port()) + path;
  }

  // Offers the same single mechanism as StartListener, so a secured session is negotiated with
  // NTLM at both ends.
  static ChannelSettings Client(SecurityMode security) {
    ChannelSettings settings;
    settings.security = security;
    settings.mechanisms = NegotiateMechanisms::kNtlmOnly;
    return settings;
  }

  // One request and its reply on an open channel.
  static HRESULT Exchange(ClientChannel& channel, std::string_view request, std::string* reply) {
    // If the send fails, `reply` keeps its old content. If the receive fails, it is still
    // overwritten with whatever `bytes` holds, so look at the result before the reply.
    HRESULT hr = channel.Send(Bytes(request), Soon());
    if (FAILED(hr)) return hr;
    std::vector<std::uint8_t> bytes;
    hr = channel.Receive(&bytes, Soon());
    reply->assign(bytes.begin(), bytes.end());
    return hr;
  }

  // A whole session of one call.
  HRESULT Call(SecurityMode security, std::string_view request, std::string* reply) {
    ClientChannel channel(Client(security));
    HRESULT hr = channel.Open(Url(), Soon());
    if (SUCCEEDED(hr)) hr = Exchange(channel, request, reply);
    // Close runs even after a failure, but the first error wins. When Open is refused, Close gives
    // WS_E_OBJECT_FAULTED, and the caller still gets Open's code; the result of Close counts when
    // the exchange succeeded.
    const HRESULT closed = channel.Close(Soon());
    return FAILED(hr) ? hr : closed;
  }

  // Members are destroyed in reverse order, so the listener goes first, while the mutex and the
  // vector its callback uses still exist, and the user file goes last. Keep users_ first and
  // listener_ last.
  ScratchUserFile users_{kUsers};
  std::mutex peers_mutex_;
  std::vector<SessionPeer> peers_;  // each session's, as its handler was made
  std::unique_ptr<Listener> listener_;
};

TEST_F(ListenerTest, AnswersEveryRequestOfASession) {
  StartListener(SecurityMode::kNone);
  ClientChannel channel(Client(SecurityMode::kNone));
  ASSERT_EQ(channel.Open(Url(), Soon()), S_OK);
  EXPECT_EQ(channel.state(), ChannelState::kOpen);
  // The empty request checks that a message of no bytes is answered like the others, with "re:",
  // and does not end the session.
  for (const char* request : {"one", "two", ""}) {
    std::string reply;
    ASSERT_EQ(Exchange(channel, request, &reply), S_OK);
    EXPECT_EQ(reply, std::string("re:") + request);
  }
  EXPECT_EQ(channel.Close(Soon()), S_OK);
  EXPECT_EQ(channel.state(), ChannelState::kClosed);
}

TEST_F(ListenerTest, TheHandlerLearnsWhoTheClientIs) {
  std::string reply;
  StartListener(SecurityMode::kNegotiate);
  ASSERT_EQ(Call(SecurityMode::kNegotiate, "hello", &reply), S_OK);
  // peers_ is kept across both listeners. The two calls run one after the other, so the secured
  // session is entry 0 and the plain one entry 1.
  listener_->Stop();
  StartListener(SecurityMode::kNone);
  ASSERT_EQ(Call(SecurityMode::kNone, "hello", &reply), S_OK);

  const std::vector<SessionPeer> peers = Peers();
  ASSERT_EQ(peers.size(), 2u);
  EXPECT_EQ(peers[0].security, SecurityMode::kNegotiate);
  EXPECT_EQ(peers[0].user, "TESTDOM\\alice");
  EXPECT_EQ(peers[1].security, SecurityMode::kNone);
  EXPECT_EQ(peers[1].user, "");
}

TEST_F(ListenerTest, ASecuredSessionSealsEverythingAfterTheHandshake) {
  StartListener(SecurityMode::kNegotiate);
  // The client connects to the relay, which passes the bytes on to the listener and keeps a record
  // of both directions.
  RecordingRelay relay(listener_->port());
  const std::string secret = "the plain text of a request";
  ClientChannel channel(Client(SecurityMode::kNegotiate));
  ASSERT_EQ(channel.Open(Url(relay.port()), Soon()), S_OK) << channel.error_text();
  std::string reply;
  ASSERT_EQ(Exchange(channel, secret, &reply), S_OK) << channel.error_text();
  EXPECT_EQ(reply, "re:" + secret);
  // Closing before the record is read puts the end record into it, as the third data message
  // counted below.
  ASSERT_EQ(channel.Close(Soon()), S_OK);

  // What the client sent: the preamble and upgrade request in the clear, handshake messages,
  // then nothing but data messages to the end, the first one sealing the preamble end alone.
  const std::vector<std::uint8_t> sent = relay.upstream();
  std::vector<std::uint8_t> preamble;
  // The preamble carries the URL the client opened, so the expected bytes must be built with the
  // relay's port and not the listener's.
  ASSERT_EQ(framing::AppendPreamble(Url(relay.port()), &preamble), S_OK);
  ASSERT_EQ(framing::AppendUpgradeRequest(framing::kNegotiateUpgrade, &preamble), S_OK);
  ASSERT_GT(sent.size(), preamble.size());
  EXPECT_TRUE(SameBytes(preamble, std::span(sent).first(preamble.size())));
  std::size_t at = preamble.size();
  int handshake_messages = 0;
  // These messages have a five-byte header with the length in its last two bytes, high byte first:
  // 00 28 gives 40, and `at` moves by 45. The loop stops at the first data message because its
  // size of 17 begins with the byte 0x11, which is neither 0x16 nor 0x14.
  while (at < sent.size() && (sent[at] == 0x16 || sent[at] == 0x14)) {
    ASSERT_LE(at + 5, sent.size());
    at += 5 + (sent[at + 3] << 8 | sent[at + 4]);
    ++handshake_messages;
  }
  EXPECT_EQ(handshake_messages, 2);
  std::vector<std::size_t> data_sizes;
  while (at + 4 <= sent.size()) {
    // Data messages have a four-byte size instead, low byte first: 11 00 00 00 gives 17, and `at`
    // moves by 21.
    const std::size_t size = sent[at] | sent[at + 1] << 8 | sent[at + 2] << 16 | sent[at + 3] << 24;
    at += 4 + size;
    data_sizes.push_back(size);
  }
  // Holds only if the sizes lead exactly to the end. Stray bytes in the clear, or a message cut
  // short, would leave `at` before or past it.
  EXPECT_EQ(at, sent.size());
  ASSERT_EQ(data_sizes.size(), 3u);  // preamble end, the request, the end record
  // One byte of content and the 16 that sealing adds. The last message has the same size.
  EXPECT_EQ(data_sizes[0], 1u + 16);
  EXPECT_EQ(data_sizes[2], 1u + 16);
  EXPECT_FALSE(Contains(sent, secret));
  // The handler echoes the request, so the secret also travels back to the client and that
  // direction needs the same check.
  EXPECT_FALSE(Contains(relay.downstream(), secret));
}

TEST_F(ListenerTest, RefusedSessionsFailToOpen) {
  struct Row {
    const char* name;
    SecurityMode listener;
    SecurityMode client;
    const char* path;
    // Null leaves the client with the fixture's users; otherwise this is the content of a user
    // file made for the client.
    const char* client_users;
    HRESULT hr;
  } rows[] = {
      {"another path", SecurityMode::kNone, SecurityMode::kNone, "/Other", nullptr,
       WS_E_ENDPOINT_NOT_FOUND},
      {"plain client, secured listener", SecurityMode::kNegotiate, SecurityMode::kNone, kPath,
       nullptr, WS_E_NOT_SUPPORTED},
      {"secured client, plain listener", SecurityMode::kNone, SecurityMode::kNegotiate, kPath,
       nullptr, WS_E_NOT_SUPPORTED},
      {"unknown user", SecurityMode::kNegotiate, SecurityMode::kNegotiate, kPath,
       "TESTDOM:mallory:guess\n", WS_E_SECURITY_VERIFICATION_FAILURE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StartListener(row.listener);
    ListenerSettings settings;
    std::unique_ptr<ScratchUserFile> client_users;
    ClientChannel channel(Client(row.client));
    if (row.client_users) {
      // The listener checks against the test's users; the client presents another one.
      ListenerSettings secured;
      secured.path = kPath;
      secured.negotiate.user_file = users_.path();
      secured.negotiate.service_name = "host@127.0.0.1";
      secured.negotiate.mechanisms = NegotiateMechanisms::kNtlmOnly;
      // This row needs a listener tied to users_ by path, so the one StartListener has just made
      // is dropped first.
      listener_.reset();
      ASSERT_EQ(Listener::Start(
                    secured, [] { return Echo(); }, &listener_),
                S_OK);
      // Made after the listener has started with its own file named in its settings, so the two
      // ends work from different accounts.
      client_users = std::make_unique<ScratchUserFile>(row.client_users);
    }
    EXPECT_EQ(channel.Open(Url(0, row.path), Soon()), row.hr) << channel.error_text();
    EXPECT_EQ(channel.state(), ChannelState::kFaulted);
    EXPECT_FALSE(channel.error_text().empty());
    // A refused Open leaves the channel faulted, and Close then reports that instead of success.
    EXPECT_EQ(channel.Close(Soon()), WS_E_OBJECT_FAULTED);
    // Puts the fixture's file back as the default, so that a row's own accounts do not carry over
    // into the next.
    users_.UseAsDefault();
  }
}

TEST_F(ListenerTest, NothingListeningFailsToOpen) {
  StartListener(SecurityMode::kNone);
  // Read while the listener exists, since Url() could not ask it for the port after the reset.
  const std::uint16_t port = listener_->port();
  listener_.reset();
  ClientChannel channel(Client(SecurityMode::kNone));
  EXPECT_EQ(channel.Open(Url(port), Soon()), WS_E_ENDPOINT_NOT_FOUND);
  EXPECT_EQ(channel.Open(Url(port), Soon()), WS_E_INVALID_OPERATION);  // opens once only
}

TEST_F(ListenerTest, AMissingAckFailsTheOpenInOneAttempt) {
  StartListener(SecurityMode::kNegotiate);
  soap::testing::FailNext(Step::kListenerDropsAck);
  ClientChannel channel(Client(SecurityMode::kNegotiate));
  // This wait is meant to run out, so it gets half a second and not the ten seconds of Soon().
  EXPECT_EQ(channel.Open(Url(), DeadlineAfter(milliseconds(500))), WS_E_OPERATION_TIMED_OUT);
  EXPECT_EQ(channel.state(), ChannelState::kFaulted);
  EXPECT_EQ(listener_->sessions_started(), 1u);  // no second connection
}

TEST_F(ListenerTest, AReplyBrokenOffFaultsTheChannelAndNotTheListener) {
  struct Row {
    const char* name;
    Step step;
    // Short just for the stalled reply, where the time running out is the expected result.
    milliseconds receive_timeout;
    HRESULT hr;
  } rows[] = {
      {"reset mid-reply", Step::kListenerResetsMidReply, milliseconds(10000),
       WS_E_ENDPOINT_DISCONNECTED},
      {"truncated reply", Step::kListenerTruncatesReply, milliseconds(10000), WS_E_INVALID_FORMAT},
      {"no reply in time", Step::kListenerStallsReply, milliseconds(100), WS_E_OPERATION_TIMED_OUT},
  };
  // One listener serves all the rows, so damage done by one broken reply would show in the calls
  // that follow.
  StartListener(SecurityMode::kNegotiate);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Armed for one use: the broken exchange takes it, and the "next" call below gets a whole
    // reply.
    soap::testing::FailNext(row.step);
    ClientChannel channel(Client(SecurityMode::kNegotiate));
    ASSERT_EQ(channel.Open(Url(), Soon()), S_OK) << channel.error_text();
    ASSERT_EQ(channel.Send(Bytes(std::string(300, 'q')), Soon()), S_OK);
    std::vector<std::uint8_t> reply;
    EXPECT_EQ(channel.Receive(&reply, DeadlineAfter(row.receive_timeout)), row.hr);
    EXPECT_EQ(channel.state(), ChannelState::kFaulted);
    EXPECT_EQ(channel.Send(Bytes("more"), Soon()), WS_E_OBJECT_FAULTED);
    EXPECT_EQ(channel.Close(Soon()), WS_E_OBJECT_FAULTED);
    // The next client is served as usual.
    std::string answer;
    EXPECT_EQ(Call(SecurityMode::kNegotiate, "next", &answer), S_OK);
    EXPECT_EQ(answer, "re:next");
  }
}

TEST_F(ListenerTest, MessagesOverEitherQuotaAreRefused) {
  StartListener(SecurityMode::kNone, /*max_message_size=*/100);
  std::string reply;
  // The listener's: it answers with the MaxMessageSizeExceededFault fault.
  EXPECT_EQ(Call(SecurityMode::kNone, std::string(101, 'x'), &reply), WS_E_QUOTA_EXCEEDED);
  // The client's: a reply larger than it accepts.
  ChannelSettings settings = Client(SecurityMode::kNone);
  settings.max_message_size = 50;
  ClientChannel channel(settings);
  ASSERT_EQ(channel.Open(Url(), Soon()), S_OK);
  // The 50-byte request is within both limits, but the echo adds "re:", and 53 bytes are more than
  // the 50 this client accepts.
  EXPECT_EQ(Exchange(channel, std::string(50, 'x'), &reply), WS_E_QUOTA_EXCEEDED);
}

TEST_F(ListenerTest, AbortEndsAWaitingReceive) {
  StartListener(SecurityMode::kNone);
  soap::testing::FailNext(Step::kListenerStallsReply);
  ClientChannel channel(Client(SecurityMode::kNone));
  ASSERT_EQ(channel.Open(Url(), Soon()), S_OK);
  ASSERT_EQ(channel.Send(Bytes("wait"), Soon()), S_OK);
  std::promise<void> receiving;
  // The thread holds back until Receive has reached the socket, so that Abort meets a receive
  // under way and not one still to begin. From here to the join the checks are EXPECT, because an
  // ASSERT that returned early would destroy a joinable thread and end the process.
  std::thread aborter([&] {
    receiving.get_future().wait();
    channel.Abort();
  });
  std::vector<std::uint8_t> reply;
  {
    // Set up after Open and Send, so that their socket calls are not the one counted.
    const platform::fault::SignalNthCall receive(platform::fault::Layer::kSocket, 1,
                                                 [&] { receiving.set_value(); });
    EXPECT_EQ(channel.Receive(&reply, Soon()), WS_E_OPERATION_ABORTED);
  }
  aborter.join();
  EXPECT_EQ(channel.state(), ChannelState::kFaulted);
}

TEST_F(ListenerTest, ServesManyClientsAtOnceWhileOthersVanish) {
  StartListener(SecurityMode::kNegotiate);
  // Peers that give up halfway: mid-preamble, mid-handshake, mid-request.
  const std::vector<std::vector<std::uint8_t>> broken = {
      {0x00, 0x01, 0x00, 0x01},
      {0x00, 0x01, 0x00, 0x01, 0x02, 0x02, 0x01, 'v'},
      {0x00, 0x01, 0x00, 0x01, 0x02, 0x02, 0x0B, 'n',  'e',  't',  '.',
       't',  'c',  'p',  ':',  '/',  '/',  'h',  0x03, 0x08, 0x09, 0x15},
  };
  std::vector<std::future<HRESULT>> calls;
  for (int client = 0; client < 12; ++client) {
    // Twelve clients with four sessions each make 48 handshakes. At most twelve of these sessions
    // are open at once, well under the default limit of 128.
    calls.push_back(std::async(std::launch::async, [this, client] {
      for (int call = 0; call < 4; ++call) {
        const std::string request = std::to_string(client) + "/" + std::to_string(call);
        std::string reply;
        HRESULT hr = Call(SecurityMode::kNegotiate, request, &reply);
        if (FAILED(hr)) return hr;
        // The request names its client and call, such as "3/2", so a reply delivered to the wrong
        // session would not match.
        if (reply != "re:" + request) return E_FAIL;
      }
      return S_OK;
    }));
  }
  for (const auto& bytes : broken) {
    std::unique_ptr<TcpConnection> peer;
    // If this returns early, the futures from std::async wait for their tasks as they are
    // destroyed, so no client outlives the fixture.
    ASSERT_EQ(TcpConnection::Connect("127.0.0.1", listener_->port(), Soon(), nullptr, &peer), S_OK);
    ASSERT_EQ(peer->Write(bytes, Soon()), S_OK);
    peer->Reset();
  }
  for (auto& call : calls) EXPECT_EQ(call.get(), S_OK);
}

TEST_F(ListenerTest, AHandlerThatFailsEndsOnlyItsSession) {
  ListenerSettings settings;
  settings.security = SecurityMode::kNone;
  ASSERT_EQ(Listener::Start(
                settings,
                [] {
                  return
                      [](std::span<const std::uint8_t> request, std::vector<std::uint8_t>* reply) {
                        // Tested before request[0], which an empty span does not have. "" takes
                        // the exception, "fail" the error code, and "ok" the echo; the client sees
                        // both failures as a lost connection.
                        if (request.empty()) throw std::bad_alloc();
                        if (request[0] == 'f') return E_FAIL;
                        return Echo()(request, reply);
                      };
                },
                &listener_),
            S_OK);
  for (const char* request : {"", "fail"}) {
    SCOPED_TRACE(request);
    std::string reply;
    EXPECT_EQ(Call(SecurityMode::kNone, request, &reply), WS_E_ENDPOINT_DISCONNECTED);
  }
  std::string reply;
  // A new session on the same listener shows that neither failure reached beyond its own.
  EXPECT_EQ(Call(SecurityMode::kNone, "ok", &reply), S_OK);
  EXPECT_EQ(reply, "re:ok");
}

TEST_F(ListenerTest, ClientsBeyondTheLimitAreTooBusy) {
  StartListener(SecurityMode::kNone, 1 << 20, /*max_sessions=*/1);
  ClientChannel first(Client(SecurityMode::kNone));
  // This channel stays open and holds the single place while the second one tries.
  ASSERT_EQ(first.Open(Url(), Soon()), S_OK);
  ClientChannel second(Client(SecurityMode::kNone));
  EXPECT_EQ(second.Open(Url(), Soon()), WS_E_ENDPOINT_TOO_BUSY);
  // A clean close shows that turning the second client away left the first session intact.
  EXPECT_EQ(first.Close(Soon()), S_OK);
}

TEST_F(ListenerTest, StopEndsOpenSessions) {
  StartListener(SecurityMode::kNone);
  ClientChannel channel(Client(SecurityMode::kNone));
  ASSERT_EQ(channel.Open(Url(), Soon()), S_OK);
  listener_->Stop();
  std::string reply;
  const HRESULT hr = Exchange(channel, "late", &reply);
  // Exchange returns the first failure, whether from the send or the receive, and either code is
  // accepted as the end of the session.
  EXPECT_TRUE(hr == WS_E_ENDPOINT_DISCONNECTED || hr == WS_E_INVALID_FORMAT)
      << platform::FailureName(hr);
}

}  // namespace
}  // namespace soap
