#include "service/session/service_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace service {
namespace {

Result<ServiceOptions> Parse(std::vector<std::string> arguments) {
  return ParseServiceOptions(arguments);
}

TEST(ServiceOptions, DefaultsToTheSystemsEndpointWithNegotiate) {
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
             "--allow-unauthenticated-drops", "--ntlm-user-file", "/etc/users"});
  ASSERT_TRUE(options.ok()) << options.status().message();
  EXPECT_EQ(options->security, soap::SecurityMode::kNone);
  EXPECT_TRUE(options->drops.allow_unauthenticated);
  EXPECT_EQ(options->ntlm_user_file, "/etc/users");
  Result<soap::ListenerSettings> listener = ListenerSettingsOf(*options);
  ASSERT_TRUE(listener.ok());
  EXPECT_EQ(listener->port, 0);  // a free one
  EXPECT_EQ(listener->path, "/x");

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
  };
  for (const auto& row : mistakes) {
    SCOPED_TRACE(row.message);
    const Result<ServiceOptions> mistake = Parse(row.arguments);
    ASSERT_FALSE(mistake.ok());
    EXPECT_EQ(mistake.status().code(), StatusCode::kInvalidArgument);
    EXPECT_EQ(mistake.status().message(), row.message);
  }
  options->listen = "http://localhost/x";
  EXPECT_FALSE(ListenerSettingsOf(*options).ok());
}

}  // namespace
}  // namespace service
