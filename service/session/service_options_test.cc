/*
 * Checks the path from command-line arguments to the settings a listener is opened with. Arguments
 * go through Parse into a ServiceOptions, and ListenerSettingsOf then splits the listen URL into
 * address, port and path and carries the limits and timeouts over. One test pins the defaults; the
 * other sets many options at once, then walks a table of bad command lines whose error texts must
 * match in full.
 */
#include "service/session/service_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace service {
namespace {

// Taking the vector by value lets a test pass a braced list, which becomes the named vector handed
// on.
Result<ServiceOptions> Parse(std::vector<std::string> arguments) {
  return ParseServiceOptions(arguments);
}

TEST(ServiceOptions, DefaultsToTheSystemsEndpointWithNegotiate) {
  // The workspace has to be given even here: the first row of the mistakes below shows that
  // leaving it out is an error.
  Result<ServiceOptions> options = Parse({"--workspace", "/srv/ws"});
  ASSERT_TRUE(options.ok()) << options.status().message();
  Result<soap::ListenerSettings> listener = ListenerSettingsOf(*options);
  ASSERT_TRUE(listener.ok());
  EXPECT_EQ(listener->address, "127.0.0.1");  // localhost
  EXPECT_EQ(listener->port, 51001);
  EXPECT_EQ(listener->path, "/Venmark/Tarn/ShellDataSourceService");
  EXPECT_EQ(listener->security, soap::SecurityMode::kNegotiate);
  EXPECT_FALSE(options->drops.allow_unauthenticated);
}

TEST(ServiceOptions, EveryOptionAndItsMistakes) {
  Result<ServiceOptions> options =
      Parse({"--security", "none", "--listen", "net.tcp://127.0.0.1:0/x", "--workspace", "w",
             "--allow-unauthenticated-drops", "--ntlm-user-file", "/etc/users",
             "--drop-account", "TESTDOM\\alice=alice", "--drop-account", "bob@EXAMPLE.ORG=bob",
             "--max-connections", "50", "--max-pending-sessions", "5", "--max-concurrent-calls", "2",
             "--max-message-size", "65536", "--preamble-timeout", "1.5", "--handshake-timeout", "2",
             "--idle-timeout", "60", "--message-timeout", "10", "--send-timeout", "0.25"});
  ASSERT_TRUE(options.ok()) << options.status().message();
  EXPECT_EQ(options->security, soap::SecurityMode::kNone);
  EXPECT_TRUE(options->drops.allow_unauthenticated);
  EXPECT_EQ(options->ntlm_user_file, "/etc/users");
  ASSERT_EQ(options->drops.accounts.size(), 2u);
  // An account option is split at the equals sign: TESTDOM\alice=alice gives the caller
  // TESTDOM\alice in UTF-16 and the account alice in bytes. The order of the options is kept.
  EXPECT_EQ(options->drops.accounts[0].caller, u"TESTDOM\\alice");
  EXPECT_EQ(options->drops.accounts[0].account, "alice");
  EXPECT_EQ(options->drops.accounts[1].caller, u"bob@EXAMPLE.ORG");
  Result<soap::ListenerSettings> listener = ListenerSettingsOf(*options);
  ASSERT_TRUE(listener.ok());
  EXPECT_EQ(listener->port, 0);  // a free one
  EXPECT_EQ(listener->path, "/x");
  EXPECT_EQ(listener->max_connections, 50u);
  EXPECT_EQ(listener->max_pending_sessions, 5u);
  EXPECT_EQ(listener->max_concurrent_calls, 2u);
  EXPECT_EQ(listener->max_message_size, 65536u);
  // Timeouts are given in seconds, fractions included, and held in milliseconds: 1.5 becomes 1500,
  // and 0.25 below becomes 250.
  EXPECT_EQ(listener->preamble_timeout, std::chrono::milliseconds(1500));
  EXPECT_EQ(listener->handshake_timeout, std::chrono::milliseconds(2000));
  EXPECT_EQ(listener->idle_timeout, std::chrono::milliseconds(60000));
  EXPECT_EQ(listener->message_timeout, std::chrono::milliseconds(10000));
  EXPECT_EQ(listener->send_timeout, std::chrono::milliseconds(250));

  // Messages are compared whole, so rewording one in the parser means changing its row here. The
  // row with --workspace=w expects a complaint about its second argument, so a value joined by an
  // equals sign gets past the parser.
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } mistakes[] = {
      {{"--security", "none"}, "no workspace: give --workspace DIR"},
      {{"--workspace"}, "option --workspace needs a value"},
      {{"--workspace", "w", "--security", "basic"},
       "--security is negotiate or none, not \"basic\""},
      {{"--workspace", "w", "--port", "1"}, "unknown option --port"},
      {{"--workspace", "w", "extra"}, "unexpected argument \"extra\""},
      {{"--workspace=w", "--allow-unauthenticated-drops=1"},
       "option --allow-unauthenticated-drops takes no value"},
      {{"--workspace", "w", "--drop-account", "alice=alice"},
       "--drop-account is CALLER=ACCOUNT with the caller's domain and name (DOMAIN\\user or "
       "user@REALM), not \"alice=alice\""},
      {{"--workspace", "w", "--drop-account", "TESTDOM\\alice"},
       "--drop-account is CALLER=ACCOUNT with the caller's domain and name (DOMAIN\\user or "
       "user@REALM), not \"TESTDOM\\alice\""},
      {{"--workspace", "w", "--max-connections", "0"},
       "--max-connections: takes a whole number from 1 to 18446744073709551615, not \"0\""},
      {{"--workspace", "w", "--idle-timeout", "soon"},
       "--idle-timeout: takes seconds from 0.001 to 10000000, not \"soon\""},
  };
  for (const auto& row : mistakes) {
    SCOPED_TRACE(row.message);
    const Result<ServiceOptions> mistake = Parse(row.arguments);
    ASSERT_FALSE(mistake.ok());
    EXPECT_EQ(mistake.status().code(), StatusCode::kInvalidArgument);
    EXPECT_EQ(mistake.status().message(), row.message);
  }
  // Set directly on options that parsed well, so the check under test is the one in
  // ListenerSettingsOf: an http URL gives no listener.
  options->listen = "http://localhost/x";
  EXPECT_FALSE(ListenerSettingsOf(*options).ok());
}

}  // namespace
}  // namespace service
