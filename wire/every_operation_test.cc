// A capture of every operation of the contract: each called by the contract's test client with
// values of its own, relayed through the tool and written as a pcap from what the relay saw.
// Decoding it names every request and its reply (or fault) and shows the values sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "service/testing/service_client.h"
#include "wire/capture_reader.h"
#include "wire/capture_test_util.h"
#include "wire/relay.h"
#include "wire/session_test_util.h"

namespace wire {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;
using testing::CaptureBuilder;
using testing::CaptureFormat;
using testing::RelayedPiece;
using testing::TestService;

constexpr GUID kSource = {0x5EED0001, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

// Gives each parameter the request has a value of its own, and answers how the decoder shows
// each of them.
template <typename Request>
std::vector<std::string> Fill(Request& request) {
  std::vector<std::string> shown;
  if constexpr (requires { request.dataSourceId; }) {
    request.dataSourceId = kSource;
    shown.push_back("<dataSourceId>5eed0001-1234-5678-0102-030405060708</dataSourceId>");
  }
  if constexpr (requires { request.hWnd; }) {
    request.hWnd = 0x10203;
    shown.push_back("<hWnd>66051</hWnd>");
  }
  if constexpr (requires { request.grfFlags; }) {
    request.grfFlags = 0x60;
    shown.push_back("<grfFlags>96</grfFlags>");
  }
  if constexpr (requires { request.name; }) {
    request.name = u"wire-name";
    shown.push_back("<name>wire-name</name>");
  }
  if constexpr (requires { request.fileName; }) {
    request.fileName = u"wire-file.txt";
    shown.push_back("<fileName>wire-file.txt</fileName>");
  }
  if constexpr (requires { request.displayName; }) {
    request.displayName = u"wire-display";
    shown.push_back("<displayName>wire-display</displayName>");
  }
  if constexpr (requires { request.value1; }) {
    request.value1 = u"wire-value-1";
    shown.push_back("<value1>wire-value-1</value1>");
  }
  if constexpr (requires { request.columnIndex; }) {
    request.columnIndex = 3;
    shown.push_back("<columnIndex>3</columnIndex>");
  }
  if constexpr (requires { request.cx; }) {
    request.cx = 96;
    shown.push_back("<cx>96</cx>");
  }
  if constexpr (requires { request.idString; }) {
    request.idString = 4242;
    shown.push_back("<idString>4242</idString>");
  }
  if constexpr (requires { request.characterCount; }) {
    request.characterCount = 7;
    shown.push_back("<characterCount>7</characterCount>");
  }
  if constexpr (requires { request.seconds; }) {
    request.seconds = 0.25;
    shown.push_back("<seconds>0.25</seconds>");
  }
  return shown;
}

TEST(EveryOperationTest, ACaptureShowsEachOperationAndTheValuesSent) {
  TestService service(soap::SecurityMode::kNone);
  ASSERT_TRUE(service.running());
  testing::PieceRecordingRelay relay(service);

  // One call a connection, as the system makes them; a fault is an answer as good as any.
  service::testing::ServiceClient client(relay.url(), soap::SecurityMode::kNone);
  std::vector<std::vector<std::string>> shown;
  for (const soap::OperationDescription& operation : contract::Operations()) {
    contract::VisitOperation(contract::IdOf(operation), [&](auto op) {
      typename decltype(op)::Request request{};
      shown.push_back(Fill(request));
      typename decltype(op)::Result result{};
      std::string fault;
      client.Call(op, request, &result, &fault);
    });
  }
  const std::vector<RelayedPiece> pieces = relay.Stop();

  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tarn-wire-every-" + std::to_string(getpid()) + ".pcap"))
                               .string();
  CaptureBuilder(pieces).Write(path, CaptureFormat::kPcap);
  std::map<std::string, std::vector<WireRecord>> connections;
  std::string error;
  ASSERT_TRUE(DecodeCapture(
      path, XmlStyle::kReadable,
      [&](const std::string& connection, const WireRecord& record) {
        if (record.kind == RecordKind::kEnvelope) connections[connection].push_back(record);
      },
      &error))
      << error;
  std::filesystem::remove(path);

  // The connections in the order the calls were made: client ports 40001, 40002, ...
  ASSERT_EQ(connections.size(), contract::kOperationCount);
  std::size_t index = 0;
  for (const auto& [connection, envelopes] : connections) {
    const soap::OperationDescription& operation = contract::Operations()[index];
    SCOPED_TRACE(std::string(operation.name()) + " on " + connection);
    ASSERT_EQ(envelopes.size(), 2u);
    EXPECT_EQ(envelopes[0].envelope.operation, operation.name());
    EXPECT_FALSE(envelopes[0].envelope.reply);
    EXPECT_EQ(envelopes[1].envelope.operation, operation.name());
    EXPECT_TRUE(envelopes[1].envelope.reply);
    for (const std::string& value : shown[index]) {
      EXPECT_NE(envelopes[0].envelope.xml.find(value), std::string::npos)
          << value << " in\n"
          << envelopes[0].envelope.xml;
    }
    for (const WireRecord& record : envelopes) EXPECT_TRUE(record.envelope.error.empty());
    ++index;
  }
}

}  // namespace
}  // namespace wire
