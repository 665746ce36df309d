#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/message_table.h"
#include "platform/testing/bytes.h"
#include "soap/framing_decoder.h"
#include "soap/framing_encoder.h"
#include "soap/framing_fault.h"

namespace soap::framing {
namespace {

using platform::testing::Hex;
using platform::testing::SameBytes;
using Role = FrameDecoder::Role;

// What the decoder reports for `chunks` fed in order, one line a record, ending in the name of
// the failing HRESULT if any.
std::string Trace(FrameDecoder& decoder, const std::vector<std::vector<std::uint8_t>>& chunks) {
  std::string trace;
  for (const auto& chunk : chunks) {
    std::span<const std::uint8_t> rest(chunk);
    while (!rest.empty()) {
      std::size_t consumed = 0;
      HRESULT hr = decoder.Decode(rest, &consumed);
      if (FAILED(hr)) return trace + "error " + std::string(platform::FailureName(hr));
      rest = rest.subspan(consumed);
      if (!decoder.has_record()) continue;
      switch (decoder.record()) {
        case RecordType::kVia:
        case RecordType::kUpgradeRequest:
        case RecordType::kFault:
          trace += "text " + decoder.text() + "\n";
          break;
        case RecordType::kSizedEnvelope:
          trace += "envelope [" + Hex(decoder.TakeEnvelope()) + "]\n";
          break;
        default:
          trace += "record " + std::to_string(static_cast<int>(decoder.record())) + "\n";
          break;
      }
    }
  }
  return trace;
}

// The same stream whole, byte by byte, and split in two at every offset gives the same trace.
void ExpectSameInAnySplit(Role role, const std::vector<std::uint8_t>& stream,
                          const std::string& expected) {
  FrameDecoder whole(role);
  EXPECT_EQ(Trace(whole, {stream}), expected);
  std::vector<std::vector<std::uint8_t>> bytes;
  for (std::uint8_t byte : stream) bytes.push_back({byte});
  FrameDecoder byte_by_byte(role);
  EXPECT_EQ(Trace(byte_by_byte, bytes), expected);
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    FrameDecoder decoder(role);
    EXPECT_EQ(Trace(decoder, {{stream.begin(), stream.begin() + split},
                              {stream.begin() + split, stream.end()}}),
              expected);
  }
}

TEST(FramingEncoder, WritesTheClientSession) {
  std::vector<std::uint8_t> out;
  ASSERT_EQ(AppendPreamble("net.tcp://h/p", &out), S_OK);
  ASSERT_EQ(AppendUpgradeRequest(kNegotiateUpgrade, &out), S_OK);
  AppendPreambleEnd(&out);
  const std::uint8_t payload[] = {0x56, 0x02};
  ASSERT_EQ(AppendSizedEnvelope(payload, &out), S_OK);
  AppendEnd(&out);
  const std::vector<std::uint8_t> expected = {
      0x00, 0x01, 0x00,                                                               // version 1.0
      0x01, 0x02,                                                                     // duplex
      0x02, 0x0D, 'n',  'e',  't', '.', 't', 'c', 'p', ':', '/', '/', 'h', '/', 'p',  // via
      0x03, 0x08,                                                                // binary session
      0x09, 0x15, 'a',  'p',  'p', 'l', 'i', 'c', 'a', 't', 'i', 'o', 'n', '/',  // upgrade
      'n',  'e',  'g',  'o',  't', 'i', 'a', 't', 'e',                           //
      0x0C,                                                                      // preamble end
      0x06, 0x02, 0x56, 0x02,                                                    // envelope
      0x07,                                                                      // end
  };
  EXPECT_TRUE(SameBytes(expected, out));
}

TEST(FramingEncoder, WritesEnvelopeSizesAsMultiByteInt31) {
  struct Row {
    std::size_t size;
    std::vector<std::uint8_t> header;
  } rows[] = {
      {0x00, {0x06, 0x00}},
      {0x7F, {0x06, 0x7F}},
      {0x80, {0x06, 0x80, 0x01}},
      {0x3FFF, {0x06, 0xFF, 0x7F}},
      {0x4000, {0x06, 0x80, 0x80, 0x01}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    const std::vector<std::uint8_t> payload(row.size, 0x5A);
    std::vector<std::uint8_t> out;
    ASSERT_EQ(AppendSizedEnvelope(payload, &out), S_OK);
    ASSERT_EQ(out.size(), row.header.size() + row.size);
    EXPECT_TRUE(SameBytes(row.header, std::span(out).first(row.header.size())));
  }
}

TEST(FramingEncoder, RefusesTextsOutsideTheLimits) {
  std::vector<std::uint8_t> out;
  EXPECT_EQ(AppendPreamble("", &out), E_INVALIDARG);
  EXPECT_EQ(AppendPreamble(std::string(kMaxViaLength + 1, 'v'), &out), E_INVALIDARG);
  EXPECT_EQ(AppendUpgradeRequest(std::string(kMaxUpgradeLength + 1, 'u'), &out), E_INVALIDARG);
  EXPECT_TRUE(out.empty());
}

TEST(FramingDecoder, ReadsAClientSessionInAnySplit) {
  std::vector<std::uint8_t> stream;
  ASSERT_EQ(AppendPreamble("net.tcp://localhost:51001/a", &stream), S_OK);
  ASSERT_EQ(AppendUpgradeRequest(kNegotiateUpgrade, &stream), S_OK);
  AppendPreambleEnd(&stream);
  const std::vector<std::uint8_t> small = {0x01, 0x02, 0x03};
  const std::vector<std::uint8_t> empty;
  ASSERT_EQ(AppendSizedEnvelope(small, &stream), S_OK);
  ASSERT_EQ(AppendSizedEnvelope(empty, &stream), S_OK);
  AppendEnd(&stream);
  ExpectSameInAnySplit(Role::kServer, stream,
                       "record 0\n"
                       "record 1\n"
                       "text net.tcp://localhost:51001/a\n"
                       "record 3\n"
                       "text application/negotiate\n"
                       "record 12\n"
                       "envelope [01 02 03]\n"
                       "envelope []\n"
                       "record 7\n");
}

TEST(FramingDecoder, ReadsAServerSessionInAnySplit) {
  // upgrade response, ack, an envelope of 200 bytes (two-byte length), end
  std::vector<std::uint8_t> stream = {0x0A, 0x0B};
  const std::vector<std::uint8_t> payload(200, 0xAB);
  ASSERT_EQ(AppendSizedEnvelope(payload, &stream), S_OK);
  AppendEnd(&stream);
  ExpectSameInAnySplit(Role::kClient, stream,
                       "record 10\nrecord 11\nenvelope [" + Hex(payload) + "]\nrecord 7\n");
}

TEST(FramingDecoder, ReadsAFaultInsteadOfTheAck) {
  std::vector<std::uint8_t> stream;
  AppendFault(FramingFault::kEndpointNotFound, &stream);
  ExpectSameInAnySplit(
      Role::kClient, stream,
      "text http://schemas.microsoft.com/ws/2006/05/framing/faults/EndpointNotFound\n");
  FrameDecoder decoder(Role::kClient);
  Trace(decoder, {stream});
  EXPECT_TRUE(decoder.finished());
  EXPECT_EQ(ParseFramingFault(decoder.text()), FramingFault::kEndpointNotFound);
}

TEST(FramingFaults, EachWellKnownStringIsItsOwnError) {
  struct Row {
    FramingFault fault;
    const char* name;
    HRESULT hr;
  } rows[] = {
      {FramingFault::kEndpointNotFound, "EndpointNotFound", WS_E_ENDPOINT_NOT_FOUND},
      {FramingFault::kEndpointUnavailable, "EndpointUnavailable", WS_E_ENDPOINT_NOT_AVAILABLE},
      {FramingFault::kEndpointPaused, "EndpointPaused", WS_E_ENDPOINT_NOT_AVAILABLE},
      {FramingFault::kContentTypeInvalid, "ContentTypeInvalid", WS_E_NOT_SUPPORTED},
      {FramingFault::kContentTypeTooLong, "ContentTypeTooLong", WS_E_NOT_SUPPORTED},
      {FramingFault::kServiceActivationFailed, "ServiceActivationFailed", WS_E_ENDPOINT_FAILURE},
      {FramingFault::kUnsupportedVersion, "UnsupportedVersion", WS_E_NOT_SUPPORTED},
      {FramingFault::kUnsupportedMode, "UnsupportedMode", WS_E_NOT_SUPPORTED},
      {FramingFault::kServerTooBusy, "ServerTooBusy", WS_E_ENDPOINT_TOO_BUSY},
      {FramingFault::kConnectionDispatchFailed, "ConnectionDispatchFailed", WS_E_ENDPOINT_FAILURE},
      {FramingFault::kMaxMessageSizeExceeded, "MaxMessageSizeExceededFault", WS_E_QUOTA_EXCEEDED},
      {FramingFault::kViaTooLong, "ViaTooLong", WS_E_INVALID_ENDPOINT_URL},
      {FramingFault::kUpgradeInvalid, "UpgradeInvalid", WS_E_NOT_SUPPORTED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string text =
        std::string("http://schemas.microsoft.com/ws/2006/05/framing/faults/") + row.name;
    EXPECT_EQ(FramingFaultString(row.fault), text);
    EXPECT_EQ(ParseFramingFault(text), row.fault);
    EXPECT_EQ(FramingFaultHresult(row.fault), row.hr);
  }
  EXPECT_EQ(ParseFramingFault("http://example.org/SomethingElse"), FramingFault::kUnrecognized);
  EXPECT_EQ(FramingFaultHresult(FramingFault::kUnrecognized), WS_E_ENDPOINT_FAILURE);
}

TEST(FramingDecoder, RejectsBadInputWithTheFaultAServerAnswers) {
  // version 1.0, duplex, via "v", then `tail`
  auto preamble = [](std::initializer_list<std::uint8_t> tail) {
    std::vector<std::uint8_t> bytes = {0x00, 0x01, 0x00, 0x01, 0x02, 0x02, 0x01, 'v'};
    for (std::uint8_t byte : tail) bytes.push_back(byte);
    return bytes;
  };
  struct Row {
    const char* name;
    Role role;
    FrameDecoder::Limits limits;
    std::vector<std::uint8_t> bytes;
    HRESULT hr;
    FramingFault rejection;
  } rows[] = {
      {"version 2.0",
       Role::kServer,
       {},
       {0x00, 0x02, 0x00},
       WS_E_NOT_SUPPORTED,
       FramingFault::kUnsupportedVersion},
      {"simplex mode",
       Role::kServer,
       {},
       {0x00, 0x01, 0x00, 0x01, 0x03},
       WS_E_NOT_SUPPORTED,
       FramingFault::kUnsupportedMode},
      {"binary encoding without session",
       Role::kServer,
       {},
       preamble({0x03, 0x07}),
       WS_E_NOT_SUPPORTED,
       FramingFault::kContentTypeInvalid},
      {"extensible encoding",
       Role::kServer,
       {},
       preamble({0x04, 0x01, 'x'}),
       WS_E_NOT_SUPPORTED,
       FramingFault::kContentTypeInvalid},
      {"via over the limit",
       Role::kServer,
       {.max_via_length = 4},
       {0x00, 0x01, 0x00, 0x01, 0x02, 0x02, 0x05},
       WS_E_QUOTA_EXCEEDED,
       FramingFault::kViaTooLong},
      {"upgrade over the limit",
       Role::kServer,
       {},
       preamble({0x03, 0x08, 0x09, 0x81, 0x02}),
       WS_E_QUOTA_EXCEEDED,
       FramingFault::kUpgradeInvalid},
      {"envelope over the limit",
       Role::kServer,
       {.max_envelope_size = 2},
       preamble({0x03, 0x08, 0x0C, 0x06, 0x03}),
       WS_E_QUOTA_EXCEEDED,
       FramingFault::kMaxMessageSizeExceeded},
      {"length past 31 bits",
       Role::kServer,
       {},
       preamble({0x03, 0x08, 0x0C, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0x08}),
       WS_E_INVALID_FORMAT,
       FramingFault::kUnrecognized},
      {"envelope before preamble end",
       Role::kServer,
       {},
       preamble({0x03, 0x08, 0x06, 0x00}),
       WS_E_INVALID_FORMAT,
       FramingFault::kUnrecognized},
      {"mode before version",
       Role::kServer,
       {},
       {0x01, 0x02},
       WS_E_INVALID_FORMAT,
       FramingFault::kUnrecognized},
      {"fault from a client",
       Role::kServer,
       {},
       preamble({0x03, 0x08, 0x0C, 0x08, 0x00}),
       WS_E_INVALID_FORMAT,
       FramingFault::kUnrecognized},
      {"unknown record",
       Role::kServer,
       {},
       preamble({0x03, 0x08, 0x0C, 0x0D}),
       WS_E_INVALID_FORMAT,
       FramingFault::kUnrecognized},
      {"record after end",
       Role::kServer,
       {},
       preamble({0x03, 0x08, 0x0C, 0x07, 0x07}),
       WS_E_INVALID_FORMAT,
       FramingFault::kUnrecognized},
      {"unsized envelope",
       Role::kClient,
       {},
       {0x0B, 0x05},
       WS_E_INVALID_FORMAT,
       FramingFault::kUnrecognized},
      {"envelope before the ack",
       Role::kClient,
       {},
       {0x06, 0x00},
       WS_E_INVALID_FORMAT,
       FramingFault::kUnrecognized},
      {"fault string over the limit",
       Role::kClient,
       {},
       {0x08, 0x81, 0x08},
       WS_E_QUOTA_EXCEEDED,
       FramingFault::kUnrecognized},
      {"envelope after a fault",
       Role::kClient,
       {},
       {0x0B, 0x08, 0x00, 0x06, 0x00},
       WS_E_INVALID_FORMAT,
       FramingFault::kUnrecognized},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FrameDecoder decoder(row.role, row.limits);
    const std::string trace = Trace(decoder, {row.bytes});
    EXPECT_TRUE(trace.ends_with("error " + std::string(platform::FailureName(row.hr)))) << trace;
    EXPECT_EQ(decoder.rejection(), row.rejection);
    // A failed decoder stays failed.
    std::size_t consumed = 1;
    const std::uint8_t end = 0x07;
    EXPECT_EQ(decoder.Decode({&end, 1}, &consumed), row.hr);
    EXPECT_EQ(consumed, 0u);
  }
}

TEST(FramingDecoder, HoldsNoMoreOfAnEnvelopeThanHasArrived) {
  // A length of 0x7FFFFFFF followed by three bytes: the record is not complete, and nothing
  // asks for the announced size.
  FrameDecoder decoder(Role::kClient);
  const std::vector<std::uint8_t> bytes = {0x0B, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 1, 2, 3};
  EXPECT_EQ(Trace(decoder, {bytes}), "record 11\n");
  EXPECT_LE(decoder.TakeEnvelope().capacity(), 3u * 2);
}

}  // namespace
}  // namespace soap::framing
