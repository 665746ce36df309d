// A capture of what the namespace module itself sends: the shell emulator hosting the module,
// registered as the install step registers it, lists the root folder and shows an item as a user
// does, its calls relayed through the tool to the service and written as a pcapng from what the
// relay saw. Decoding it names the module's calls and shows the values the module sent.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "service/testing/service_process.h"
#include "wire/capture_reader.h"
#include "wire/capture_test_util.h"
#include "wire/relay.h"
#include "wire/session_test_util.h"

namespace wire {
namespace {

using testing::CaptureBuilder;
using testing::CaptureFormat;
using testing::TestService;

// The short form of bytes shows 32; an absolute ID list starts with the root's 20.
constexpr std::size_t kBytesShownAfterRoot = 32 - 20;

struct ProgramRun {
  int exit_status = -1;
  std::string out;
};

// Runs `argv` (each argument quoted for the shell) with its errors left on the test's own.
ProgramRun RunProgram(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& arg : argv) command += " '" + arg + "'";
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) != 0;) {
    run.out.append(buffer, count);
  }
  const int status = pclose(pipe);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Every envelope of each connection of the capture written from `pieces`.
std::map<std::string, std::vector<Envelope>> DecodedEnvelopes(
    const std::vector<testing::RelayedPiece>& pieces, const std::filesystem::path& path) {
  CaptureBuilder(pieces).Write(path.string(), CaptureFormat::kPcapng);
  std::map<std::string, std::vector<Envelope>> connections;
  std::string error;
  EXPECT_TRUE(DecodeCapture(
      path.string(), XmlStyle::kReadable,
      [&](const std::string& connection, const WireRecord& record) {
        if (record.kind == RecordKind::kEnvelope) {
          connections[connection].push_back(record.envelope);
        }
      },
      &error))
      << error;
  return connections;
}

TEST(ModuleCaptureTest, AListingAndAnItemsDetailsShowTheModulesCallsAndTheirValues) {
  TestService service(soap::SecurityMode::kNone);
  ASSERT_TRUE(service.running());
  testing::PieceRecordingRelay relay(service);
  const service::testing::ScratchFolder scratch;
  setenv("TARN_REGISTRY_MACHINE", (scratch.path() / "machine.reg").c_str(), 1);
  setenv("TARN_REGISTRY_USER", (scratch.path() / "user.reg").c_str(), 1);
  ASSERT_EQ(RunProgram({TARN_REGISTER_NAMESPACE, TARN_NAMESPACE_MODULE}).exit_status, 0);

  // The emulator as a user runs it, sent to the relay rather than to the service.
  const auto emulator = [&](std::vector<std::string> args) {
    args.insert(args.begin(),
                {TARN_SHELL_EMULATOR, "--endpoint", relay.url(), "--security", "none", "--json"});
    const ProgramRun run = RunProgram(args);
    EXPECT_EQ(run.exit_status, 0) << run.out;
    return nlohmann::json::parse(run.out, nullptr, /*allow_exceptions=*/false);
  };
  const nlohmann::json listing = emulator({"ls"});
  ASSERT_TRUE(listing.contains("items") && !listing["items"].empty()) << listing.dump();
  const std::string name = listing["items"][0]["name"].get<std::string>();
  const nlohmann::json details = emulator({"stat", name});
  ASSERT_FALSE(details.is_discarded());
  unsetenv("TARN_REGISTRY_MACHINE");
  unsetenv("TARN_REGISTRY_USER");

  const auto connections = DecodedEnvelopes(relay.Stop(), scratch.path() / "module.pcapng");

  // One call a connection, each request answered by a reply of its operation, all read whole.
  std::vector<std::string> operations;
  const Envelope* listed = nullptr;            // the reply that listed the root
  const std::vector<Envelope>* tip = nullptr;  // the info tip's request and reply
  for (const auto& [connection, envelopes] : connections) {
    SCOPED_TRACE(connection);
    ASSERT_EQ(envelopes.size(), 2u);
    EXPECT_FALSE(envelopes[0].reply);
    EXPECT_TRUE(envelopes[1].reply);
    EXPECT_EQ(envelopes[1].operation, envelopes[0].operation);
    for (const Envelope& envelope : envelopes) {
      EXPECT_TRUE(envelope.error.empty()) << envelope.error;
    }
    operations.push_back(envelopes[0].operation);
    if (operations.back() == "GetChildren" && listed == nullptr) listed = &envelopes[1];
    if (operations.back() == "GetToolTip") tip = &envelopes;
  }
  ASSERT_NE(listed, nullptr) << ::testing::PrintToString(operations);
  ASSERT_NE(tip, nullptr) << ::testing::PrintToString(operations);

  // The listing's names as the service sent them, the item's ID as the module sent it (the
  // short form shows its first bytes after the root's), and the info tip the emulator showed.
  for (const nlohmann::json& item : listing["items"]) {
    const std::string shown = "<Name>" + item["name"].get<std::string>() + "</Name>";
    EXPECT_NE(listed->xml.find(shown), std::string::npos) << shown << " in\n" << listed->xml;
  }
  std::string item_id;
  for (char c : details["itemId"].get<std::string>()) {
    if (c != ' ') item_id.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  const std::string item_start = item_id.substr(0, 2 * kBytesShownAfterRoot);
  EXPECT_NE((*tip)[0].xml.find(item_start), std::string::npos) << item_start << " in\n"
                                                               << (*tip)[0].xml;
  const std::string info_tip =
      "<GetToolTipResult>" + details["infoTip"].get<std::string>() + "</GetToolTipResult>";
  EXPECT_NE((*tip)[1].xml.find(info_tip), std::string::npos) << info_tip << " in\n"
                                                             << (*tip)[1].xml;
}

}  // namespace
}  // namespace wire
