#include "soap/binary_xml_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/testing/bytes.h"

namespace soap {
namespace {

using platform::testing::Bytes;
using platform::testing::Join;
using platform::testing::SameBytes;

constexpr std::string_view kSoapNamespace = "http://www.w3.org/2003/05/soap-envelope";
constexpr std::string_view kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// Writes <v>value</v> with `write` writing the value.
std::vector<std::uint8_t> ElementWith(const std::function<HRESULT(BinaryXmlWriter&)>& write) {
  BinaryXmlWriter writer;
  EXPECT_EQ(S_OK, writer.WriteStartElement("", "v", ""));
  EXPECT_EQ(S_OK, write(writer));
  EXPECT_EQ(S_OK, writer.WriteEndElement());
  std::vector<std::uint8_t> payload;
  EXPECT_EQ(S_OK, writer.EndMessage(&payload));
  return payload;
}

struct ValueCase {
  const char* name;
  std::function<HRESULT(BinaryXmlWriter&)> write;
  std::vector<std::uint8_t> expected;  // after the element record 40 01 76
};

TEST(BinaryXmlWriterTest, WritesEachValueInItsMostCompactRecord) {
  GUID guid{0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
  const std::vector<ValueCase> cases = {
      // ZeroTextWithEndElement, OneTextWithEndElement
      {"zero", [](auto& w) { return w.WriteInt64(0); }, {0x81}},
      {"one", [](auto& w) { return w.WriteInt64(1); }, {0x83}},
      // Int8/16/32/64TextWithEndElement, little-endian
      {"int8", [](auto& w) { return w.WriteInt64(-1); }, {0x89, 0xFF}},
      {"int16", [](auto& w) { return w.WriteInt64(300); }, {0x8B, 0x2C, 0x01}},
      {"int32", [](auto& w) { return w.WriteInt64(70000); }, {0x8D, 0x70, 0x11, 0x01, 0x00}},
      {"int64",
       [](auto& w) { return w.WriteInt64(0x0102030405LL); },
       {0x8F, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00}},
      // unsigned values up to the int64 range take the signed records
      {"small uint64", [](auto& w) { return w.WriteUInt64(127); }, {0x89, 0x7F}},
      {"large uint64",
       [](auto& w) { return w.WriteUInt64(0xFFFFFFFFFFFFFFFFull); },
       {0xB3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      // TrueText, FalseText
      {"true", [](auto& w) { return w.WriteBool(true); }, {0x87}},
      {"false", [](auto& w) { return w.WriteBool(false); }, {0x85}},
      // an integral double goes as an integer; others (and -0) as DoubleText
      {"integral double", [](auto& w) { return w.WriteDouble(2.0); }, {0x89, 0x02}},
      {"double",
       [](auto& w) { return w.WriteDouble(0.5); },
       {0x93, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F}},
      {"negative zero",
       [](auto& w) { return w.WriteDouble(-0.0); },
       {0x93, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
      {"float", [](auto& w) { return w.WriteFloat(1.5f); }, {0x91, 0x00, 0x00, 0xC0, 0x3F}},
      // DecimalText: reserved, scale, sign, hi32, lo64
      {"decimal",
       [](auto& w) {
         return w.WriteDecimal({2, true, 0, 12345});
       },
       {0x95, 0x00, 0x00, 0x02, 0x80, 0x00, 0x00, 0x00, 0x00, 0x39, 0x30, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00}},
      // DateTimeText: the kind in the top two bits
      {"utc datetime",
       [](auto& w) {
         return w.WriteDateTime({0x0102, DateTimeKind::kUtc});
       },
       {0x97, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40}},
      {"local datetime",
       [](auto& w) {
         return w.WriteDateTime({1, DateTimeKind::kLocal});
       },
       {0x97, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
      // TimeSpanText
      {"timespan",
       [](auto& w) { return w.WriteTimeSpan(-1); },
       {0xAF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      // UuidText and UniqueIdText: the GUID in memory order
      {"uuid",
       [&](auto& w) { return w.WriteUuid(guid); },
       {0xB1, 0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD,
        0xEE, 0xFF}},
      {"unique id",
       [&](auto& w) { return w.WriteUniqueId(guid); },
       {0xAD, 0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD,
        0xEE, 0xFF}},
      // Chars8Text in UTF-8; an empty string is EmptyText
      {"text", [](auto& w) { return w.WriteText(u"h\u00e9"); }, {0x99, 0x03, 0x68, 0xC3, 0xA9}},
      {"empty text", [](auto& w) { return w.WriteText(u""); }, {0xA9}},
      // DictionaryText for a static string; characters for any other
      {"dictionary text",
       [](auto& w) {
         return w.WriteDictionaryText("http://www.w3.org/2005/08/addressing/anonymous");
       },
       {0xAB, 0x14}},
      {"not a dictionary text",
       [](auto& w) { return w.WriteDictionaryText("xyz"); },
       {0x99, 0x03, 0x78, 0x79, 0x7A}},
      // QNameDictionaryText for a one-letter prefix and a static name; else characters
      {"qname", [](auto& w) { return w.WriteQName("s", "Fault"); }, {0xBD, 0x12, 0x86, 0x01}},
      {"qname as text",
       [](auto& w) { return w.WriteQName("ab", "Fault"); },
       {0x99, 0x08, 0x61, 0x62, 0x3A, 0x46, 0x61, 0x75, 0x6C, 0x74}},
      // Bytes8Text
      {"bytes",
       [](auto& w) {
         return w.WriteBytes(std::vector<std::uint8_t>{1, 2, 3});
       },
       {0x9F, 0x03, 0x01, 0x02, 0x03}},
      // two values: only the last takes the element's end
      {"two values",
       [](auto& w) {
         HRESULT hr = w.WriteUtf8Text("a");
         return SUCCEEDED(hr) ? w.WriteInt64(0) : hr;
       },
       {0x98, 0x01, 0x61, 0x81}},
  };
  for (const ValueCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(SameBytes(Join({{0x40, 0x01, 0x76}, row.expected}), ElementWith(row.write)));
  }
}

TEST(BinaryXmlWriterTest, LengthPrefixGrowsWithTheText) {
  std::string text(300, 'x');
  // Chars16Text: a two-byte length
  std::vector<std::uint8_t> payload = ElementWith([&](auto& w) { return w.WriteUtf8Text(text); });
  EXPECT_TRUE(SameBytes(Join({{0x40, 0x01, 0x76, 0x9B, 0x2C, 0x01}, Bytes(text)}), payload));
  std::string long_text(70000, 'y');
  // Chars32Text: a four-byte length
  payload = ElementWith([&](auto& w) { return w.WriteUtf8Text(long_text); });
  EXPECT_TRUE(SameBytes(Join({{0x40, 0x01, 0x76, 0x9D, 0x70, 0x11, 0x01, 0x00}, Bytes(long_text)}),
                        payload));
}

TEST(BinaryXmlWriterTest, WritesElementAndNamespaceRecords) {
  BinaryXmlWriter writer;
  // s:Envelope with its namespace, both from the static dictionary
  ASSERT_EQ(S_OK, writer.WriteStartElement("s", "Envelope", kSoapNamespace));
  // an inline name in the same namespace: PrefixElementS
  ASSERT_EQ(S_OK, writer.WriteStartElement("s", "Other", kSoapNamespace));
  ASSERT_EQ(S_OK, writer.WriteEndElement());
  // a long prefix: Element with its prefix, then XmlnsAttribute
  ASSERT_EQ(S_OK, writer.WriteStartElement("pp", "q", "urn:q"));
  ASSERT_EQ(S_OK, writer.WriteEndElement());
  // the default namespace: ShortElement, then ShortXmlnsAttribute
  ASSERT_EQ(S_OK, writer.WriteStartElement("", "w", "urn:r"));
  ASSERT_EQ(S_OK, writer.WriteEndElement());
  ASSERT_EQ(S_OK, writer.WriteEndElement());
  std::vector<std::uint8_t> payload;
  ASSERT_EQ(S_OK, writer.EndMessage(&payload));
  EXPECT_TRUE(SameBytes(Join({{0x56, 0x02, 0x0B, 0x01, 0x73, 0x04},
                              {0x70, 0x05},
                              Bytes("Other"),
                              {0x01},
                              {0x41, 0x02},
                              Bytes("pp"),
                              {0x01, 0x71},
                              {0x09, 0x02},
                              Bytes("pp"),
                              {0x05},
                              Bytes("urn:q"),
                              {0x01},
                              {0x40, 0x01, 0x77, 0x08, 0x05},
                              Bytes("urn:r"),
                              {0x01},
                              {0x01}}),
                        payload));
}

TEST(BinaryXmlWriterTest, WritesAttributesAndDeclaresTheirPrefixes) {
  BinaryXmlWriter writer;
  ASSERT_EQ(S_OK, writer.WriteStartElement("", "v", ""));
  // ShortAttribute b="c"
  ASSERT_EQ(S_OK, writer.WriteStartAttribute("", "b", ""));
  ASSERT_EQ(S_OK, writer.WriteUtf8Text("c"));
  ASSERT_EQ(S_OK, writer.WriteEndAttribute());
  // i:nil="true": the declaration of i, then PrefixDictionaryAttributeI
  ASSERT_EQ(S_OK, writer.WriteStartAttribute("i", "nil", kXsiNamespace));
  ASSERT_EQ(S_OK, writer.WriteBool(true));
  ASSERT_EQ(S_OK, writer.WriteEndAttribute());
  // an attribute without a value reads as empty
  ASSERT_EQ(S_OK, writer.WriteStartAttribute("", "d", ""));
  ASSERT_EQ(S_OK, writer.WriteEndAttribute());
  ASSERT_EQ(S_OK, writer.WriteEndElement());
  std::vector<std::uint8_t> payload;
  ASSERT_EQ(S_OK, writer.EndMessage(&payload));
  EXPECT_TRUE(SameBytes({0x40, 0x01, 0x76, 0x04, 0x01, 0x62, 0x98, 0x01, 0x63, 0x0B, 0x01, 0x69,
                         0xF2, 0x06, 0x14, 0xF6, 0x06, 0x86, 0x04, 0x01, 0x64, 0xA8, 0x01},
                        payload));
}

TEST(BinaryXmlWriterTest, SessionStringsAreAnnouncedOnceInTheMessageThatFirstUsesThem) {
  WriterSession session;
  BinaryXmlWriter writer(&session);
  std::vector<std::uint8_t> first;
  ASSERT_EQ(S_OK, writer.WriteStartElement("", "Item", "urn:x"));
  ASSERT_EQ(S_OK, writer.WriteStartElement("", "Item", "urn:x"));
  ASSERT_EQ(S_OK, writer.WriteEndElement());
  ASSERT_EQ(S_OK, writer.WriteEndElement());
  ASSERT_EQ(S_OK, writer.EndMessage(&first));
  // string table (Item = id 1, urn:x = id 3), ShortDictionaryElement 1 with
  // ShortDictionaryXmlnsAttribute 3, the inner element in the same scope
  EXPECT_TRUE(SameBytes(Join({{0x0B, 0x04},
                              Bytes("Item"),
                              {0x05},
                              Bytes("urn:x"),
                              {0x42, 0x01, 0x0A, 0x03, 0x42, 0x01, 0x01, 0x01}}),
                        first));

  std::vector<std::uint8_t> second;
  ASSERT_EQ(S_OK, writer.WriteStartElement("", "Item", "urn:y"));
  ASSERT_EQ(S_OK, writer.WriteEndElement());
  ASSERT_EQ(S_OK, writer.EndMessage(&second));
  // only the new namespace (id 5) is announced
  EXPECT_TRUE(
      SameBytes(Join({{0x06, 0x05}, Bytes("urn:y"), {0x42, 0x01, 0x0A, 0x05, 0x01}}), second));
}

TEST(BinaryXmlWriterTest, AbandonedMessageForgetsItsSessionStrings) {
  WriterSession session;
  BinaryXmlWriter writer(&session);
  ASSERT_EQ(S_OK, writer.WriteStartElement("", "Lost", ""));
  writer.Reset();
  ASSERT_EQ(S_OK, writer.WriteStartElement("", "Kept", ""));
  ASSERT_EQ(S_OK, writer.WriteEndElement());
  std::vector<std::uint8_t> payload;
  ASSERT_EQ(S_OK, writer.EndMessage(&payload));
  // "Kept" takes id 1, as the peer never saw "Lost"
  EXPECT_TRUE(SameBytes(Join({{0x05, 0x04}, Bytes("Kept"), {0x42, 0x01, 0x01}}), payload));
}

TEST(BinaryXmlWriterTest, FullSessionFallsBackToInlineNames) {
  WriterSession session;
  BinaryXmlWriter writer(&session);
  std::string big(kMaxWriterSessionBytes, 'n');
  ASSERT_EQ(S_OK, writer.WriteStartElement("", big, ""));
  // no room left: the next name is written inline
  ASSERT_EQ(S_OK, writer.WriteStartElement("", "x", ""));
  ASSERT_EQ(S_OK, writer.WriteEndElement());
  ASSERT_EQ(S_OK, writer.WriteEndElement());
  std::vector<std::uint8_t> payload;
  ASSERT_EQ(S_OK, writer.EndMessage(&payload));
  std::vector<std::uint8_t> tail = {0x42, 0x01, 0x40, 0x01, 0x78, 0x01, 0x01};
  ASSERT_GE(payload.size(), tail.size());
  EXPECT_TRUE(SameBytes(tail, std::span(payload).last(tail.size())));
}

TEST(BinaryXmlWriterTest, RejectsCallsOutOfOrderAndBadArguments) {
  BinaryXmlWriter writer;
  std::vector<std::uint8_t> payload;
  // nothing to end, no text outside an element
  EXPECT_EQ(WS_E_INVALID_OPERATION, writer.WriteEndElement());
  EXPECT_EQ(WS_E_INVALID_OPERATION, writer.WriteInt64(1));
  // names
  EXPECT_EQ(E_INVALIDARG, writer.WriteStartElement("", "", ""));
  EXPECT_EQ(E_INVALIDARG, writer.WriteStartElement("p", "a", ""));
  EXPECT_EQ(E_INVALIDARG, writer.WriteStartElement("xmlns", "a", "urn:a"));
  EXPECT_EQ(E_INVALIDARG, writer.WriteStartElement("", "\xC3", ""));

  ASSERT_EQ(S_OK, writer.WriteStartElement("", "v", ""));
  EXPECT_EQ(E_INVALIDARG, writer.WriteStartAttribute("", "b", "urn:b"));
  EXPECT_EQ(E_INVALIDARG, writer.WriteXmlnsAttribute("p", ""));
  ASSERT_EQ(S_OK, writer.WriteStartAttribute("", "b", ""));
  // an open attribute takes one value and no element
  EXPECT_EQ(WS_E_INVALID_OPERATION, writer.WriteStartElement("", "c", ""));
  EXPECT_EQ(WS_E_INVALID_OPERATION, writer.WriteEndElement());
  ASSERT_EQ(S_OK, writer.WriteInt64(5));
  EXPECT_EQ(WS_E_INVALID_OPERATION, writer.WriteInt64(6));
  EXPECT_EQ(WS_E_INVALID_OPERATION, writer.EndMessage(&payload));
  ASSERT_EQ(S_OK, writer.WriteEndAttribute());
  // text that is not UTF-8 or UTF-16, and values out of range
  EXPECT_EQ(E_INVALIDARG, writer.WriteUtf8Text("\xFF"));
  EXPECT_EQ(E_INVALIDARG, writer.WriteText(u"\xD800"));
  EXPECT_EQ(E_INVALIDARG, writer.WriteDecimal({29, false, 0, 1}));
  EXPECT_EQ(E_INVALIDARG, writer.WriteDateTime({kMaxDateTimeTicks + 1, DateTimeKind::kUtc}));
  // after content, attributes are too late
  ASSERT_EQ(S_OK, writer.WriteInt64(7));
  EXPECT_EQ(WS_E_INVALID_OPERATION, writer.WriteStartAttribute("", "d", ""));
  EXPECT_EQ(WS_E_INVALID_OPERATION, writer.WriteXmlnsAttribute("p", "urn:p"));
  EXPECT_EQ(WS_E_INVALID_OPERATION, writer.EndMessage(&payload));
  ASSERT_EQ(S_OK, writer.WriteEndElement());
  ASSERT_EQ(S_OK, writer.EndMessage(&payload));
  // none of the failed calls wrote a byte
  EXPECT_TRUE(SameBytes({0x40, 0x01, 0x76, 0x04, 0x01, 0x62, 0x88, 0x05, 0x89, 0x07}, payload));
}

TEST(BinaryXmlWriterTest, PrefixBindsOneNamespacePerElement) {
  BinaryXmlWriter writer;
  ASSERT_EQ(S_OK, writer.WriteStartElement("p", "f", "urn:a"));
  EXPECT_EQ(E_INVALIDARG, writer.WriteStartAttribute("p", "x", "urn:b"));
  EXPECT_EQ(E_INVALIDARG, writer.WriteXmlnsAttribute("p", "urn:b"));
  EXPECT_EQ(S_OK, writer.WriteXmlnsAttribute("p", "urn:a"));  // the same binding again
  // an unprefixed attribute is in no namespace, whatever the default
  ASSERT_EQ(S_OK, writer.WriteXmlnsAttribute("", "urn:d"));
  ASSERT_EQ(S_OK, writer.WriteStartAttribute("", "y", ""));
  ASSERT_EQ(S_OK, writer.WriteEndAttribute());
  // a child may bind it anew
  ASSERT_EQ(S_OK, writer.WriteStartElement("", "g", ""));
  ASSERT_EQ(S_OK, writer.WriteStartAttribute("p", "x", "urn:b"));
  ASSERT_EQ(S_OK, writer.WriteEndAttribute());
  ASSERT_EQ(S_OK, writer.WriteEndElement());
  ASSERT_EQ(S_OK, writer.WriteEndElement());
  std::vector<std::uint8_t> payload;
  ASSERT_EQ(S_OK, writer.EndMessage(&payload));
  // the child undeclares the default namespace for its own name
  EXPECT_TRUE(SameBytes(Join({{0x5E + 15, 0x01, 0x66, 0x09, 0x01, 0x70, 0x05},
                              Bytes("urn:a"),
                              {0x08, 0x05},
                              Bytes("urn:d"),
                              {0x04, 0x01, 0x79, 0xA8},
                              {0x40, 0x01, 0x67, 0x08, 0x00, 0x09, 0x01, 0x70, 0x05},
                              Bytes("urn:b"),
                              {0x26 + 15, 0x01, 0x78, 0xA8, 0x01, 0x01}}),
                        payload));
}

TEST(BinaryXmlWriterTest, NestingIsBounded) {
  BinaryXmlWriter writer;
  for (std::size_t i = 0; i < kMaxDepth; ++i)
    ASSERT_EQ(S_OK, writer.WriteStartElement("", "a", ""));
  EXPECT_EQ(WS_E_QUOTA_EXCEEDED, writer.WriteStartElement("", "a", ""));
}

}  // namespace
}  // namespace soap
