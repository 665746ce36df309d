// Messages shown by the decoder in the exact style, encoded back: the same bytes, a changed
// value written as the writer writes it, and text the encoder cannot read named by its line.
#include "wire/xml_encoder.h"

#include <gtest/gtest.h>

#include <map>

#include "soap/framing_encoder.h"
#include "wire/session_decoder.h"
#include "wire/session_test_util.h"

namespace wire {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;
using testing::RecordedSession;
using testing::RecordedStreams;
using testing::TestService;

// One side's envelopes as the exact style shows them, and the records that carried them.
struct Side {
  std::string xml;
  std::vector<std::uint8_t> records;
};

std::map<Direction, Side> ExactSides(const RecordedStreams& streams) {
  std::map<Direction, Side> sides;
  SessionDecoder decoder(XmlStyle::kExact, [&](const WireRecord& record) {
    if (record.kind != RecordKind::kEnvelope) return;
    EXPECT_TRUE(record.envelope.error.empty()) << record.envelope.error;
    const std::vector<std::uint8_t>& stream = record.direction == Direction::kClientToServer
                                                  ? streams.client_to_server
                                                  : streams.server_to_client;
    // The record: its type byte, the length as a multi-byte int31, then the payload.
    const std::size_t header = 1 + (record.size < 0x80 ? 1 : record.size < 0x4000 ? 2 : 3);
    Side& side = sides[record.direction];
    side.xml += record.envelope.xml;
    const auto begin = stream.begin() + static_cast<std::ptrdiff_t>(record.offset);
    side.records.insert(side.records.end(), begin,
                        begin + static_cast<std::ptrdiff_t>(header + record.size));
  });
  decoder.DecodeRecorded(streams.client_to_server, streams.server_to_client);
  return sides;
}

// A session with values of many kinds both ways: strings, integers, GUIDs, dates, nil records,
// lists, and a fault.
class XmlEncoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestService service(soap::SecurityMode::kNone);
    if (!service.running()) return;
    RecordedSession session(service);
    std::optional<contract::List<contract::ShellDatasourceItemWcf>> sources;
    EXPECT_EQ(session.Call(contract::kGetDataSources, {}, &sources), S_OK);
    contract::GetChildrenRequest list;
    if (sources && !sources->empty() && (*sources)[0]) {
      list.dataSourceId = platform::ParseGuid((*sources)[0]->Id.value_or(u"")).value_or(GUID{});
    }
    list.grfFlags = 0x60;
    list.hWnd = -2;
    std::optional<contract::List<contract::ShellItemWcf>> children;
    session.Call(contract::kGetChildren, list, &children);
    contract::String text;
    session.Call(contract::kGetString, {.name = u"no such string"}, &text);
    INT order = 0;
    EXPECT_EQ(
        session.Call(contract::kCompareLogical, {.value1 = u"a<&>\"2", .value2 = u"a10"}, &order),
        S_OK);
    streams_ = new RecordedStreams(session.Close());
  }
  static void TearDownTestSuite() { delete streams_; }
  void SetUp() override { ASSERT_NE(streams_, nullptr); }

  static RecordedStreams* streams_;
};

RecordedStreams* XmlEncoderTest::streams_ = nullptr;

TEST_F(XmlEncoderTest, AnExactDecodingEncodesToTheSameBytes) {
  std::map<Direction, Side> sides = ExactSides(*streams_);
  ASSERT_EQ(sides.size(), 2u);
  for (const auto& [direction, side] : sides) {
    SCOPED_TRACE(SenderName(direction));
    XmlEncoder encoder;
    std::vector<std::uint8_t> records;
    std::string error;
    ASSERT_TRUE(encoder.Encode(side.xml, &records, &error)) << error;
    EXPECT_EQ(records, side.records);
  }
}

// A developer changes a value of a request and encodes it to replay it.
TEST_F(XmlEncoderTest, AChangedValueIsWrittenAsTheWriterWritesIt) {
  std::string xml = ExactSides(*streams_)[Direction::kClientToServer].xml;
  const std::string old_flags = "<grfFlags>{int}96</grfFlags>";
  const std::size_t at = xml.find(old_flags);
  ASSERT_NE(at, std::string::npos) << xml;
  xml.replace(at, old_flags.size(), "<grfFlags>{int}100000</grfFlags>");

  std::vector<std::uint8_t> stream;
  ASSERT_EQ(soap::framing::AppendPreamble("net.tcp://localhost/x", &stream), S_OK);
  soap::framing::AppendPreambleEnd(&stream);
  XmlEncoder encoder;
  std::string error;
  ASSERT_TRUE(encoder.Encode(xml, &stream, &error)) << error;
  std::string read;
  SessionDecoder(XmlStyle::kReadable, [&](const WireRecord& record) {
    read += record.envelope.xml;
  }).DecodeRecorded(stream, {});
  EXPECT_NE(read.find("<grfFlags>100000</grfFlags>"), std::string::npos) << read;
}

TEST(XmlEncoderTextTest, TextItCannotReadIsNamedByItsLine) {
  struct Row {
    const char* name;
    std::string text;
    std::string error;
  } rows[] = {
      {"an element left open", "<a>\n  <b>x</b>\n", "line 3: the text ends inside an element"},
      {"a prefix nobody declared", "<a>\n<p:b/></a>", "line 2: the prefix p is not declared"},
      {"a value its kind cannot hold", "<a>{int}twelve</a>",
       "line 1: a value its kind cannot hold"},
      {"an end tag of another element", "<a><b></a>", "line 1: an end tag that closes no open"},
      {"an unknown kind", "<a>{integer}1</a>", "line 1: a value its kind cannot hold"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    XmlEncoder encoder;
    std::vector<std::uint8_t> records;
    std::string error;
    EXPECT_FALSE(encoder.Encode(row.text, &records, &error));
    EXPECT_TRUE(error.starts_with(row.error)) << error;
  }
}

}  // namespace
}  // namespace wire
