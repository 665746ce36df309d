// Captures written from relayed sessions read back connection by connection, as pcap and as
// pcapng, and files that are no capture or are cut short.
#include "wire/capture_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "wire/capture_test_util.h"
#include "wire/record_printer.h"
#include "wire/relay.h"
#include "wire/session_decoder.h"
#include "wire/session_test_util.h"

namespace wire {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;
using testing::CaptureBuilder;
using testing::CaptureFormat;
using testing::RecordedSession;
using testing::RelayedPiece;
using testing::TestService;

// Two sessions with the service through the tool's relay, each piece kept as it crossed.
class CaptureReaderTest : public ::testing::Test {
 protected:
  // GoogleTest runs this once before the first test, so the tests share one recording and only
  // read it. If the service does not start, pieces_ stays empty and SetUp fails each test.
  static void SetUpTestSuite() {
    service_ = new TestService(soap::SecurityMode::kNone);
    pieces_ = new std::vector<RelayedPiece>;
    if (!service_->running()) return;
    testing::PieceRecordingRelay relay(*service_);
    for (int i = 0; i < 2; ++i) {
      RecordedSession session(*service_, relay.port());
      contract::NoResult none;
      EXPECT_EQ(session.Call(contract::kPing, {}, &none), S_OK);
      std::optional<contract::List<contract::ShellDatasourceItemWcf>> sources;
      EXPECT_EQ(session.Call(contract::kGetDataSources, {}, &sources), S_OK);
      session.Close();
    }
    *pieces_ = relay.Stop();
  }
  static void TearDownTestSuite() {
    delete pieces_;
    delete service_;
  }
  // A fatal failure here keeps GoogleTest from running the test body. TearDown still runs, and
  // removing a file that was never written is no error.
  void SetUp() override { ASSERT_FALSE(pieces_->empty()); }
  void TearDown() override { std::filesystem::remove(path_); }

  // The records of each connection, as text.
  std::map<std::string, std::string> Decode(const std::string& path, bool* read) {
    // operator[] creates a connection's stream at its first record, so a connection without
    // records is absent from the result.
    std::map<std::string, std::ostringstream> outs;
    std::string error;
    *read = DecodeCapture(
        path, XmlStyle::kReadable,
        [&](const std::string& connection, const WireRecord& record) {
          EXPECT_TRUE(record.time.has_value());
          WireRecord timeless = record;  // compared with sessions read without times
          timeless.time.reset();
          // Each record gets a printer of its own, while the expected text comes from one printer
          // per session. The two agree only as long as a printer carries nothing from one record
          // into the next.
          RecordPrinter(outs[connection], {}).Print(timeless);
        },
        &error);
    std::map<std::string, std::string> texts;
    for (auto& [connection, out] : outs) texts[connection] = out.str();
    return texts;
  }

  const std::string path_ = (std::filesystem::temp_directory_path() /
                             ("tarn-wire-" + std::to_string(getpid()) + ".capture"))
                                .string();
  static TestService* service_;
  static std::vector<RelayedPiece>* pieces_;
};

TestService* CaptureReaderTest::service_ = nullptr;
std::vector<RelayedPiece>* CaptureReaderTest::pieces_ = nullptr;

TEST_F(CaptureReaderTest, EachConnectionReadsAsTheSessionItCarried) {
  // What each connection reads as when its two streams are decoded alone.
  std::map<std::uint64_t, testing::RecordedStreams> streams;
  // Appending in the order relayed keeps each direction's bytes in the order they crossed. How the
  // two directions interleaved is lost here.
  for (const RelayedPiece& piece : *pieces_) {
    auto& bytes = piece.direction == Direction::kClientToServer
                      ? streams[piece.connection].client_to_server
                      : streams[piece.connection].server_to_client;
    bytes.insert(bytes.end(), piece.bytes.begin(), piece.bytes.end());
  }
  std::vector<std::string> expected;
  // This map runs by connection number, the one from Decode by connection name. Numbers 1 and 2
  // become client ports 40001 and 40002, whose names sort the same way, so the two lists can be
  // compared item by item.
  for (const auto& [connection, recorded] : streams) {
    std::ostringstream out;
    RecordPrinter printer(out, {});
    SessionDecoder(XmlStyle::kReadable, [&](const WireRecord& r) {
      printer.Print(r);
    }).DecodeRecorded(recorded.client_to_server, recorded.server_to_client);
    expected.push_back(out.str());
  }
  ASSERT_EQ(expected.size(), 2u);

  for (CaptureFormat format : {CaptureFormat::kPcap, CaptureFormat::kPcapng}) {
    SCOPED_TRACE(format == CaptureFormat::kPcap ? "pcap" : "pcapng");
    CaptureBuilder(*pieces_).Write(path_, format);
    bool read = false;
    std::map<std::string, std::string> connections = Decode(path_, &read);
    ASSERT_TRUE(read);
    ASSERT_EQ(connections.size(), 2u);
    // These are the builder's ports, not those of the live relay: 40000 plus connection number 1,
    // and the fixed kServicePort.
    EXPECT_EQ(connections.begin()->first, "127.0.0.1:40001 -> 127.0.0.1:51001");
    std::vector<std::string> texts;
    for (const auto& [connection, text] : connections) texts.push_back(text);
    EXPECT_EQ(texts, expected);
    EXPECT_NE(texts[0].find("server  envelope  GetDataSources reply"), std::string::npos);
  }
}

TEST_F(CaptureReaderTest, AFileCutShortReadsUpToTheCut) {
  CaptureBuilder(*pieces_).Write(path_, CaptureFormat::kPcap);
  // Both sessions make the same calls and the second follows the first, so three quarters should
  // hold the first and part of the second. Multiplying first matters in integers: 1000 * 3 / 4 is
  // 750, while 3 / 4 alone is 0.
  std::filesystem::resize_file(path_, std::filesystem::file_size(path_) * 3 / 4);
  bool read = false;
  std::map<std::string, std::string> connections = Decode(path_, &read);
  ASSERT_TRUE(read);
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_NE(connections.begin()->second.find("Ping request"), std::string::npos);
}

TEST_F(CaptureReaderTest, AFileThatIsNoCaptureIsNamed) {
  std::ofstream(path_) << "not a capture\n";
  std::string error;
  // No callback is given, so the file has to be refused before there is a record to report.
  EXPECT_FALSE(DecodeCapture(path_, XmlStyle::kReadable, {}, &error));
  EXPECT_NE(error.find(path_), std::string::npos) << error;
}

}  // namespace
}  // namespace wire
