#include "soap/envelope.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/testing/bytes.h"

namespace soap {
namespace {

using platform::testing::Bytes;
using platform::testing::Join;
using platform::testing::SameBytes;

constexpr std::string_view kNs = "urn:test";
constexpr std::string_view kTo = "net.tcp://localhost:51001/Venmark/Tarn/ShellDataSourceService";
constexpr GUID kMessageGuid{0x00000001, 0x7A72, 0x4E11, {0x80, 0, 0, 0, 0, 0, 0, 0}};

HRESULT WritePing(BinaryXmlWriter& writer) {
  HRESULT hr = writer.WriteStartElement("", "Ping", kNs);
  if (FAILED(hr)) return hr;
  return writer.WriteEndElement();
}

HRESULT WriteExtraHeader(BinaryXmlWriter& writer) {
  HRESULT hr = writer.WriteStartElement("", "Extra", kNs);
  if (SUCCEEDED(hr)) hr = writer.WriteInt64(7);
  if (SUCCEEDED(hr)) hr = writer.WriteEndElement();
  return hr;
}

std::vector<std::uint8_t> Message(const MessageHeaders& headers, const ContentWriter& custom,
                                  const ContentWriter& body, WriterSession* session = nullptr) {
  BinaryXmlWriter writer(session);
  EXPECT_EQ(WriteEnvelope(writer, headers, custom, body), S_OK);
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(writer.EndMessage(&bytes), S_OK);
  return bytes;
}

// Reads a whole message whose body is empty or one empty element; answers the first failure.
HRESULT ReadMessage(std::span<const std::uint8_t> bytes, MessageHeaders* headers,
                    const HeaderReader& custom = {}, ReaderSession* session = nullptr) {
  BinaryXmlReader reader(session);
  HRESULT hr = reader.SetInput(bytes);
  if (SUCCEEDED(hr)) hr = ReadEnvelopeHead(reader, headers, custom);
  if (SUCCEEDED(hr) && reader.kind() == NodeKind::kStartElement) hr = reader.Skip();
  if (SUCCEEDED(hr)) hr = ReadEnvelopeTail(reader);
  return hr;
}

TEST(EnvelopeTest, RequestRoundTripsWithItsCustomHeader) {
  MessageHeaders sent = RequestHeaders("urn:test/Ping", kTo, kMessageGuid);
  EXPECT_EQ(sent.message_id, "urn:uuid:00000001-7a72-4e11-8000-000000000000");
  EXPECT_EQ(sent.reply_to, kAnonymousAddress);
  WriterSession writer_session;
  ReaderSession reader_session;
  // Twice on one session: the second message takes its strings from the session dictionary.
  for (int message = 0; message < 2; ++message) {
    SCOPED_TRACE(message);
    auto bytes = Message(sent, WriteExtraHeader, WritePing, &writer_session);
    MessageHeaders received;
    std::int64_t extra = 0;
    auto read_extra = [&](BinaryXmlReader& reader, bool* understood) {
      *understood = reader.IsStartElement("Extra", kNs);
      return *understood ? reader.ReadElementValue(&extra) : S_OK;
    };
    ASSERT_EQ(ReadMessage(bytes, &received, read_extra, &reader_session), S_OK);
    EXPECT_EQ(received, sent);
    EXPECT_EQ(extra, 7);
  }
}

TEST(EnvelopeTest, RequestHeadersComeInTheOrderOfAWcfClient) {
  auto bytes =
      Message(RequestHeaders("urn:test/Ping", kTo, kMessageGuid), WriteExtraHeader, WritePing);
  BinaryXmlReader reader;
  ASSERT_EQ(reader.SetInput(bytes), S_OK);
  std::vector<std::string> headers;
  std::vector<bool> must_understand;
  while (reader.Read() == S_OK && reader.kind() != NodeKind::kEndOfDocument) {
    // Below Envelope and Header or Body: the headers, then the body element.
    if (reader.kind() != NodeKind::kStartElement || reader.depth() != 3) continue;
    headers.emplace_back(reader.local_name());
    must_understand.push_back(reader.FindAttribute("mustUnderstand", kSoapEnvelopeNamespace) !=
                              nullptr);
  }
  EXPECT_EQ(headers,
            (std::vector<std::string>{"Action", "Extra", "MessageID", "ReplyTo", "To", "Ping"}));
  EXPECT_EQ(must_understand, (std::vector<bool>{true, false, false, false, true, false}));
}

TEST(EnvelopeTest, ReplyCarriesActionAndRelatesTo) {
  MessageHeaders request = RequestHeaders("urn:test/Ping", kTo, kMessageGuid);
  MessageHeaders reply = ReplyHeaders(request, "urn:test/PingResponse");
  EXPECT_EQ(reply.action, "urn:test/PingResponse");
  EXPECT_EQ(reply.relates_to, request.message_id);
  EXPECT_TRUE(reply.message_id.empty() && reply.to.empty() && reply.reply_to.empty());

  // Byte for byte, without a session: the names from the static dictionary.
  auto bytes = Message(reply, {}, {});
  EXPECT_TRUE(
      SameBytes(Join({
                    {0x56, 0x02, 0x0B, 0x01, 0x73, 0x04},  // <s:Envelope xmlns:s="soap-envelope"
                    {0x0B, 0x01, 0x61, 0x06},              // xmlns:a="addressing">
                    {0x56, 0x08},                          // <s:Header>
                    {0x44, 0x0A, 0x1E, 0x00, 0x82},        // <a:Action s:mustUnderstand="1">
                    {0x99, 0x15},
                    Bytes("urn:test/PingResponse"),  // action</a:Action>
                    {0x44, 0x12, 0xAD},              // <a:RelatesTo>unique id</a:RelatesTo>
                    {0x01, 0x00, 0x00, 0x00, 0x72, 0x7A, 0x11, 0x4E, 0x80, 0, 0, 0, 0, 0, 0, 0},
                    {0x01},              // </s:Header>
                    {0x56, 0x0E, 0x01},  // <s:Body></s:Body>
                    {0x01},              // </s:Envelope>
                }),
                bytes));
  MessageHeaders received;
  ASSERT_EQ(ReadMessage(bytes, &received), S_OK);
  EXPECT_EQ(received, reply);
}

// As another client of the platform's web-services API writes a request: xmlns:a before
// xmlns:s, names inline, MessageID between Action and To, no ReplyTo.
TEST(EnvelopeTest, ReadsTheFormOfAnotherClient) {
  auto bytes = Join({
      {0x56, 0x02, 0x0B, 0x01, 0x61, 0x06},  // <s:Envelope xmlns:a="addressing"
      {0x0B, 0x01, 0x73, 0x04},              // xmlns:s="soap-envelope">
      {0x56, 0x08},                          // <s:Header>
      {0x5E, 0x06},
      Bytes("Action"),     // <a:Action (inline name)
      {0x1E, 0x00, 0x86},  // s:mustUnderstand="true">
      {0x99, 0x0D},
      Bytes("urn:test/Ping"),  // action</a:Action>
      {0x44, 0x1A, 0xAD},      // <a:MessageID>unique id</a:MessageID>
      {0x01, 0x00, 0x00, 0x00, 0x72, 0x7A, 0x11, 0x4E, 0x80, 0, 0, 0, 0, 0, 0, 0},
      {0x44, 0x0C, 0x1E, 0x00, 0x82},  // <a:To s:mustUnderstand="1">
      {0x99, 0x06},
      Bytes("urn:to"),  // address</a:To>
      {0x01},           // </s:Header>
      {0x56, 0x0E},     // <s:Body>
      {0x40, 0x04},
      Bytes("Ping"),  // <Ping
      {0x08, 0x08},
      Bytes("urn:test"),   // xmlns="urn:test">
      {0x01, 0x01, 0x01},  // </Ping></s:Body></s:Envelope>
  });
  MessageHeaders received;
  ASSERT_EQ(ReadMessage(bytes, &received), S_OK);
  EXPECT_EQ(received.action, "urn:test/Ping");
  EXPECT_EQ(received.message_id, "urn:uuid:00000001-7a72-4e11-8000-000000000000");
  EXPECT_EQ(received.to, "urn:to");
  EXPECT_TRUE(received.reply_to.empty());
}

TEST(EnvelopeTest, PassesOverHeadersItNeedNotUnderstand) {
  auto unknown = [](BinaryXmlWriter& writer) {
    HRESULT hr = writer.WriteStartElement("x", "Trace", "urn:other");
    if (SUCCEEDED(hr)) hr = WriteExtraHeader(writer);
    if (SUCCEEDED(hr)) hr = writer.WriteEndElement();
    return hr;
  };
  MessageHeaders received;
  EXPECT_EQ(ReadMessage(Message(RequestHeaders("urn:a", kTo, kMessageGuid), unknown, WritePing),
                        &received),
            S_OK);
  EXPECT_EQ(received.action, "urn:a");
}

TEST(EnvelopeTest, RejectsWhatIsNotOneEnvelope) {
  using Write = std::function<void(BinaryXmlWriter&)>;
  auto element = [](std::string_view prefix, std::string_view name, std::string_view ns,
                    Write content = {}) {
    return [=](BinaryXmlWriter& writer) {
      writer.WriteStartElement(prefix, name, ns);
      if (content) content(writer);
      writer.WriteEndElement();
    };
  };
  auto envelope = [&](Write header, Write body) {
    return element("s", "Envelope", kSoapEnvelopeNamespace, [=](BinaryXmlWriter& writer) {
      if (header) element("s", "Header", kSoapEnvelopeNamespace, header)(writer);
      if (body) element("s", "Body", kSoapEnvelopeNamespace, body)(writer);
    });
  };
  auto action = element("a", "Action", kAddressingNamespace,
                        [](BinaryXmlWriter& writer) { writer.WriteUtf8Text("urn:a"); });
  auto must_understand = element("x", "Secret", "urn:other", [](BinaryXmlWriter& writer) {
    writer.WriteStartAttribute("s", "mustUnderstand", kSoapEnvelopeNamespace);
    writer.WriteInt64(1);
    writer.WriteEndAttribute();
  });
  auto ping = element("", "Ping", kNs);
  struct Case {
    const char* name;
    Write document;
  };
  const Case cases[] = {
      {"another root", element("s", "Envelop", kSoapEnvelopeNamespace)},
      {"a SOAP 1.1 envelope",
       element("s", "Envelope", "http://schemas.xmlsoap.org/soap/envelope/")},
      {"no body", envelope(action, {})},
      {"a header that must be understood", envelope(must_understand, ping)},
      {"an action twice", envelope([&](BinaryXmlWriter& w) { action(w), action(w); }, ping)},
      {"an empty action", envelope(element("a", "Action", kAddressingNamespace), ping)},
      {"two body elements", envelope(action, [&](BinaryXmlWriter& w) { ping(w), ping(w); })},
      {"text in the body",
       envelope(action, [](BinaryXmlWriter& writer) { writer.WriteUtf8Text("stray"); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryXmlWriter writer;
    c.document(writer);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(writer.EndMessage(&bytes), S_OK);
    MessageHeaders received;
    EXPECT_EQ(ReadMessage(bytes, &received), WS_E_INVALID_FORMAT);
  }
}

}  // namespace
}  // namespace soap
