#include "soap/endpoint_address.h"

#include <gtest/gtest.h>

namespace soap {
namespace {

TEST(EndpointAddress, ReadsHostPortAndPath) {
  struct Row {
    const char* url;
    const char* host;
    std::uint16_t port;
    const char* path;
  } rows[] = {
      {"net.tcp://localhost:51001/Venmark/Tarn/ShellDataSourceService", "localhost", 51001,
       "/Venmark/Tarn/ShellDataSourceService"},
      {"NET.TCP://127.0.0.1/a", "127.0.0.1", 808, "/a"},
      {"net.tcp://[::1]:9000/b/c", "::1", 9000, "/b/c"},
      {"net.tcp://host", "host", 808, "/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    EndpointAddress address;
    ASSERT_EQ(ParseEndpointAddress(row.url, &address), S_OK);
    EXPECT_EQ(address.url, row.url);
    EXPECT_EQ(address.host, row.host);
    EXPECT_EQ(address.port, row.port);
    EXPECT_EQ(address.path, row.path);
  }
}

TEST(EndpointAddress, RefusesWhatIsNoNetTcpAddress) {
  for (const char* url : {"", "http://host/a", "net.tcp:/host/a", "net.tcp:///a", "net.tcp://:80/a",
                          "net.tcp://host:/a", "net.tcp://host:0/a", "net.tcp://host:65536/a",
                          "net.tcp://host:8x/a", "net.tcp://[::1/a", "net.tcp://[::1]x/a"}) {
    SCOPED_TRACE(url);
    EndpointAddress address;
    address.host = "stale";
    EXPECT_EQ(ParseEndpointAddress(url, &address), WS_E_INVALID_ENDPOINT_URL);
    EXPECT_TRUE(address.host.empty());
  }
}

}  // namespace
}  // namespace soap
