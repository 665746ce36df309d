// Recorded sessions with the reference service, read back record by record: in any split, with
// Negotiate, and damaged in the ways a capture can be.
#include "wire/session_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "wire/record_printer.h"
#include "wire/session_test_util.h"

namespace wire {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;
using testing::RecordedSession;
using testing::RecordedStreams;
using testing::TestService;

// What a test looks at of a record: "client envelope GetString request".
std::string Summary(const WireRecord& record) {
  std::string summary = std::string(SenderName(record.direction)) + " " + KindName(record.kind);
  if (record.kind == RecordKind::kEnvelope) {
    summary += " " + record.envelope.operation +
               (record.envelope.fault   ? " fault"
                : record.envelope.reply ? " reply"
                                        : " request") +
               (record.envelope.error.empty() ? "" : " (unreadable)");
  } else if (record.kind == RecordKind::kHandshake || record.kind == RecordKind::kUpgradeRequest) {
    summary += " " + record.text;
  }
  return summary;
}

std::vector<WireRecord> DecodeRecorded(const RecordedStreams& streams) {
  std::vector<WireRecord> records;
  SessionDecoder session(XmlStyle::kReadable, [&](const WireRecord& r) { records.push_back(r); });
  session.DecodeRecorded(streams.client_to_server, streams.server_to_client);
  return records;
}

std::vector<std::string> Summaries(const std::vector<WireRecord>& records) {
  std::vector<std::string> summaries;
  for (const WireRecord& record : records) summaries.push_back(Summary(record));
  return summaries;
}

// One session without security, recorded once for the suite: three calls, then the end.
class SessionDecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new TestService(soap::SecurityMode::kNone);
    if (!service_->running()) return;
    RecordedSession session(*service_);
    std::optional<contract::List<contract::ShellDatasourceItemWcf>> sources;
    EXPECT_EQ(session.Call(contract::kGetDataSources, {}, &sources), S_OK);
    contract::String text;
    session.Call(contract::kGetString, {.name = u"wire-check-name"}, &text);
    contract::NoResult none;
    EXPECT_EQ(session.Call(contract::kPing, {}, &none), S_OK);
    streams_ = new RecordedStreams(session.Close());
  }
  static void TearDownTestSuite() {
    delete streams_;
    delete service_;
  }
  void SetUp() override { ASSERT_NE(streams_, nullptr); }

  // The first record of `kind` from `sender` at or after `from`.
  static const WireRecord* Find(const std::vector<WireRecord>& records, Direction sender,
                                RecordKind kind, std::size_t from = 0) {
    for (std::size_t i = from; i < records.size(); ++i) {
      if (records[i].direction == sender && records[i].kind == kind) return &records[i];
    }
    return nullptr;
  }

  static TestService* service_;
  static RecordedStreams* streams_;
};

TestService* SessionDecoderTest::service_ = nullptr;
RecordedStreams* SessionDecoderTest::streams_ = nullptr;

TEST_F(SessionDecoderTest, ASessionReadsAsItsRecordsInTurn) {
  std::vector<WireRecord> records = DecodeRecorded(*streams_);
  EXPECT_EQ(Summaries(records), (std::vector<std::string>{
                                    "client preamble",
                                    "client preamble end",
                                    "server preamble ack",
                                    "client envelope GetDataSources request",
                                    "server envelope GetDataSources reply",
                                    "client envelope GetString request",
                                    "server envelope GetString fault",
                                    "client envelope Ping request",
                                    "server envelope Ping reply",
                                    "client end",
                                    "server end",
                                }));
  EXPECT_NE(records[0].text.find("/Venmark/Tarn/ShellDataSourceService"), std::string::npos);
  const Envelope& first = records[3].envelope;
  EXPECT_FALSE(first.new_strings.empty());
  EXPECT_EQ(first.new_strings.front().id, 1u);
  EXPECT_TRUE(first.xml.starts_with("<s:Envelope ")) << first.xml;
  EXPECT_TRUE(first.error.empty()) << first.error;
  const Envelope& get_string = records[5].envelope;
  EXPECT_NE(get_string.xml.find("<name>wire-check-name</name>"), std::string::npos)
      << get_string.xml;
  for (const WireRecord& record : records) {
    EXPECT_TRUE(record.envelope.error.empty()) << record.envelope.error;
  }
}

// Bytes fed as they might arrive, in pieces of any size, give the records the whole gives.
TEST_F(SessionDecoderTest, AnySplitReadsAsTheWhole) {
  auto decode_in_pieces = [&](std::size_t piece) {
    std::string text;
    std::ostringstream out;
    RecordPrinter printer(out, {});
    SessionDecoder session(XmlStyle::kReadable, [&](const WireRecord& r) { printer.Print(r); });
    for (Direction direction : {Direction::kClientToServer, Direction::kServerToClient}) {
      const auto& bytes = direction == Direction::kClientToServer ? streams_->client_to_server
                                                                  : streams_->server_to_client;
      for (std::size_t at = 0; at < bytes.size(); at += piece) {
        session.Feed(direction, std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
      }
    }
    session.Finish();
    return out.str();
  };
  const std::string whole = decode_in_pieces(1 << 30);
  EXPECT_NE(whole.find("GetDataSources"), std::string::npos);
  for (std::size_t piece : {1, 2, 5, 64}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(decode_in_pieces(piece), whole);
  }
}

// Damage a capture can hold: each is named where it is, and what can still be placed is read.
TEST_F(SessionDecoderTest, DamageIsNamedWhereItIsAndTheRestReadWhereItCanBe) {
  const std::vector<WireRecord> records = DecodeRecorded(*streams_);
  const WireRecord* request = Find(records, Direction::kClientToServer, RecordKind::kEnvelope);
  ASSERT_NE(request, nullptr);
  // The sized-envelope record: its type byte, a one- or two-byte length, then the payload.
  const std::size_t start = request->offset;
  const std::size_t payload_end = start + 1 + (request->size < 0x80 ? 1 : 2) + request->size;

  struct Row {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    std::vector<std::string> expected;  // client records after the preamble end
  } rows[] = {
      {"a record byte inside the first request's body",
       [&](auto& bytes) { bytes[payload_end - 2] = 0xFF; },
       {"client envelope GetDataSources request (unreadable)", "client envelope GetString request",
        "client envelope Ping request", "client end"}},
      {"the first request's record type",
       [&](auto& bytes) { bytes[start] = 0x55; },
       {"client unreadable"}},
      {"the stream cut inside the first request",
       [&](auto& bytes) { bytes.resize(payload_end - 10); },
       {"client unreadable"}},
      {"a length far beyond the stream",
       [&](auto& bytes) {
         bytes.resize(start);
         bytes.insert(bytes.end(), {0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x00});
       },
       {"client unreadable"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordedStreams damaged = *streams_;
    row.damage(damaged.client_to_server);
    std::vector<std::string> client;
    bool after_preamble = false;
    for (const WireRecord& record : DecodeRecorded(damaged)) {
      if (record.direction != Direction::kClientToServer) continue;
      if (after_preamble) client.push_back(Summary(record));
      after_preamble = after_preamble || record.kind == RecordKind::kPreambleEnd;
    }
    EXPECT_EQ(client, row.expected);
  }
}

// With Negotiate the upgrade and the handshake show, then sealed data: kinds and sizes only.
TEST(NegotiateSessionTest, AfterTheUpgradeEveryMessageIsMarkedSealed) {
  TestService service(soap::SecurityMode::kNegotiate);
  ASSERT_TRUE(service.running());
  RecordedSession session(service);
  contract::NoResult none;
  EXPECT_EQ(session.Call(contract::kPing, {}, &none), S_OK);
  const RecordedStreams streams = session.Close();

  std::vector<std::string> summaries = Summaries(DecodeRecorded(streams));
  ASSERT_GE(summaries.size(), 6u);
  EXPECT_EQ(summaries[0], "client preamble");
  EXPECT_EQ(summaries[1], "client upgrade request application/negotiate");
  EXPECT_EQ(summaries[2], "server upgrade response");
  EXPECT_EQ(summaries[3], "client handshake in progress");
  auto done = std::find(summaries.begin(), summaries.end(), "server handshake done");
  ASSERT_NE(done, summaries.end());
  ASSERT_NE(done + 1, summaries.end());
  for (auto it = done + 1; it != summaries.end(); ++it) {
    EXPECT_TRUE(*it == "client sealed" || *it == "server sealed") << *it;
  }
  EXPECT_GE(std::count(done, summaries.end(), "client sealed"), 2);  // preamble end, Ping, end
  EXPECT_GE(std::count(done, summaries.end(), "server sealed"), 2);
}

}  // namespace
}  // namespace wire
