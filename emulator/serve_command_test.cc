/*
 * Feeds whole command lines to ParseCommandLine and checks either the parsed serve command or that
 * a refused line comes with an error text.
 */
#include "emulator/serve_command.h"

#include <gtest/gtest.h>

namespace emulator {
namespace {

// The web view answers on this machine only, and an upload's bound is a sane number.
TEST(ServeCommand, ListensOnLoopbackAddressesOnly) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* listen;  // null: a usage error
    // Counted in bytes, where the option counts MiB: a row without --max-upload expects 1024 << 20
    // (1 GiB), and "5" expects 5 << 20 = 5242880.
    std::uint64_t upload_limit = 1024ull << 20;
  } rows[] = {
      {"a free loopback port by default", {"serve"}, "127.0.0.1:0"},
      {"another loopback address", {"serve", "--listen", "127.8.0.1:8080"}, "127.8.0.1:8080"},
      {"the IPv6 loopback", {"serve", "--listen", "[::1]:80"}, "::1:80"},
      {"localhost", {"serve", "--listen", "localhost:1"}, "localhost:1"},
      {"a smaller upload bound", {"serve", "--max-upload", "5"}, "127.0.0.1:0", 5ull << 20},
      {"every address", {"serve", "--listen", "0.0.0.0:8080"}, nullptr},
      {"another machine's name", {"serve", "--listen", "example.org:80"}, nullptr},
      {"no port", {"serve", "--listen", "127.0.0.1"}, nullptr},
      {"a port too large", {"serve", "--listen", "127.0.0.1:65536"}, nullptr},
      {"no upload at all", {"serve", "--max-upload", "0"}, nullptr},
      {"a path", {"serve", "/docs"}, nullptr},
      {"--listen without serve", {"ls", "--listen", "127.0.0.1:1"}, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string error;
    const std::optional<Invocation> invocation = ParseCommandLine(row.args, error);
    // A refused row ends here, since there is no command to look into; the error must still say
    // something.
    if (row.listen == nullptr) {
      EXPECT_FALSE(invocation);
      EXPECT_NE(error, "");
      continue;
    }
    // ASSERT, because the lines below dereference the optional; a failure here ends the test, so
    // later rows do not run.
    ASSERT_TRUE(invocation) << error;
    EXPECT_EQ(invocation->command.kind, CommandKind::kServe);
    // The brackets of an IPv6 address are gone by now: "[::1]:80" is kept as "::1:80".
    EXPECT_EQ(invocation->command.listen, row.listen);
    EXPECT_EQ(invocation->command.upload_limit, row.upload_limit);
  }
}

}  // namespace
}  // namespace emulator
