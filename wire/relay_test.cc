// The relay between a client and the reference service: bytes passed on unchanged and shown
// as they cross, Negotiate ended on both sides, and the addresses it refuses.
#include "wire/relay.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "soap/relay_test_util.h"
#include "wire/session_decoder.h"
#include "wire/session_test_util.h"

namespace wire {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;
using testing::PortOf;
using testing::RecordedSession;
using testing::RecordedStreams;
using testing::TestService;

std::string Listen() {
  return "net.tcp://127.0.0.1:0/Venmark/Tarn/ShellDataSourceService";
}

// A client's session recorded before the relay, and what reached the service recorded after
// it: the same bytes both ways, and the pieces the observer saw add up to them.
TEST(RelayTest, BytesPassUnchangedAndAreSeenAsTheyCross) {
  TestService service(soap::SecurityMode::kNegotiate);
  ASSERT_TRUE(service.running());
  soap::testing::RecordingRelay behind(service.port());
  std::map<Direction, std::vector<std::uint8_t>> seen;
  RelayObserver observer;
  observer.bytes = [&](std::uint64_t, Direction direction, std::span<const std::uint8_t> bytes) {
    seen[direction].insert(seen[direction].end(), bytes.begin(), bytes.end());
  };
  std::unique_ptr<Relay> relay;
  std::string error;
  ASSERT_EQ(Relay::Start(RelaySettings::PassingThrough(Listen(), service.UrlAt(behind.port())),
                         observer, &relay, &error),
            S_OK)
      << error;

  RecordedSession session(service, PortOf(relay->url()));
  contract::NoResult none;
  EXPECT_EQ(session.Call(contract::kPing, {}, &none), S_OK);
  const RecordedStreams before = session.Close();
  relay->Stop();

  EXPECT_FALSE(before.client_to_server.empty());
  EXPECT_EQ(before.client_to_server, behind.upstream());
  EXPECT_EQ(before.server_to_client, behind.downstream());
  EXPECT_EQ(seen[Direction::kClientToServer], before.client_to_server);
  EXPECT_EQ(seen[Direction::kServerToClient], before.server_to_client);
}

// Ending the security, the relay signs the client in and itself to the service, and the
// envelopes it passes on read in clear.
TEST(RelayTest, EndingTheSecurityShowsTheEnvelopesInClear) {
  TestService service(soap::SecurityMode::kNegotiate);
  ASSERT_TRUE(service.running());
  std::vector<std::string> seen;
  std::mutex mutex;
  SessionDecoder decoder(XmlStyle::kReadable, [&](const WireRecord& record) {
    std::lock_guard lock(mutex);
    seen.push_back(std::string(SenderName(record.direction)) + " " + record.envelope.operation);
  });
  RelayObserver observer;
  observer.envelope = [&](std::uint64_t, Direction direction,
                          std::span<const std::uint8_t> payload) {
    decoder.FeedEnvelope(direction, payload);
  };
  std::unique_ptr<Relay> relay;
  std::string error;
  ASSERT_EQ(Relay::Start(RelaySettings::EndingSecurity(Listen(), service.UrlAt(service.port()),
                                                       service.users().string()),
                         observer, &relay, &error),
            S_OK)
      << error;

  RecordedSession session(service, PortOf(relay->url()));
  contract::NoResult none;
  EXPECT_EQ(session.Call(contract::kPing, {}, &none), S_OK);
  INT order = 0;
  EXPECT_EQ(session.Call(contract::kCompareLogical, {.value1 = u"a2", .value2 = u"a10"}, &order),
            S_OK);
  session.Close();
  relay->Stop();
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen, (std::vector<std::string>{"client Ping", "server Ping", "client CompareLogical",
                                            "server CompareLogical"}));
}

TEST(RelayTest, AddressesItCannotServeAreRefusedWithTheReason) {
  struct Row {
    const char* name;
    RelaySettings settings;
    std::string reason;
  } rows[] = {
      {"ending the security on an address others can reach",
       RelaySettings::EndingSecurity("net.tcp://0.0.0.0:0/x", "net.tcp://127.0.0.1:9/x", "users"),
       "loopback"},
      {"a listening address that is not net.tcp",
       RelaySettings::PassingThrough("http://127.0.0.1:0/x", "net.tcp://127.0.0.1:9/x"),
       "not a net.tcp address"},
      {"a service address that is not net.tcp",
       RelaySettings::PassingThrough(Listen(), "127.0.0.1"), "not a net.tcp address"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<Relay> relay;
    std::string error;
    EXPECT_EQ(Relay::Start(row.settings, {}, &relay, &error), E_INVALIDARG);
    EXPECT_NE(error.find(row.reason), std::string::npos) << error;
    EXPECT_EQ(relay, nullptr);
  }
}

}  // namespace
}  // namespace wire
