/*
 * Feeds hand-built binary XML to BinaryXmlReader and checks the nodes, typed values and HRESULTs
 * that come back. ReadAll drives a new reader through a whole payload and joins what Describe
 * prints, so a case is a byte list against one line of text. Typed values are tested by placing a
 * reader on a start element and calling ReadElementValue. The reader can hand out views into the
 * caller's bytes, so the buffer has to outlive its use. WS_E_INVALID_FORMAT stands for malformed
 * input, WS_E_QUOTA_EXCEEDED for a limit in ReaderQuotas, and WS_E_INVALID_OPERATION for a call in
 * the wrong state.
 */
#include "soap/binary_xml_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/testing/bytes.h"
#include "soap/binary_xml_format.h"
#include "soap/xml_lexical.h"

namespace soap {
namespace {

using platform::testing::Bytes;
using platform::testing::Join;

// The nodes of a document as one line: <name@ns attribute@ns="text"> "text" </name>.
std::string Describe(const BinaryXmlReader& reader) {
  std::string out;
  // The "@ns" part is left out when the namespace is empty, so <a> in the expected text also
  // asserts that the element is in no namespace.
  auto name = [&](std::string_view local_name, std::string_view ns) {
    out.append(local_name);
    if (!ns.empty()) out.append("@").append(ns);
  };
  switch (reader.kind()) {
    case NodeKind::kStartElement:
      out.append("<");
      name(reader.local_name(), reader.ns());
      for (const Attribute& attribute : reader.attributes()) {
        out.append(" ");
        name(attribute.local_name, attribute.ns);
        out.append("=\"");
        // AppendText turns a typed value into its lexical form, so the expected text shows an Int8
        // record FE as -2 and not as raw bytes.
        AppendText(attribute.value, &out);
        out.append("\"");
      }
      out.append(">");
      break;
    case NodeKind::kText:
      out.append("\"");
      AppendText(reader.text(), &out);
      out.append("\"");
      break;
    case NodeKind::kEndElement:
      out.append("</");
      name(reader.local_name(), reader.ns());
      out.append(">");
      break;
    // Other kinds add nothing to the line. ReadAll stops at kEndOfDocument before it gets here.
    default:
      break;
  }
  return out;
}

// The result of reading one payload. After a failure, nodes still holds what was read before it,
// so a test that needs success has to check hr as well.
struct Outcome {
  HRESULT hr;
  std::string nodes;
};

// With no session, a payload starts directly with its first record. With one, it starts with the
// table of strings that the message adds to the session.
Outcome ReadAll(std::span<const std::uint8_t> payload, ReaderSession* session = nullptr,
                const ReaderQuotas& quotas = kUnboundedReader) {
  BinaryXmlReader reader(session, quotas);
  // If SetInput itself fails, the loop below is skipped and its HRESULT becomes the outcome.
  Outcome outcome{reader.SetInput(payload), ""};
  while (SUCCEEDED(outcome.hr)) {
    outcome.hr = reader.Read();
    // This check comes before the separator and Describe, so neither a failure nor the end of the
    // document leaves a trailing space in nodes.
    if (FAILED(outcome.hr) || reader.kind() == NodeKind::kEndOfDocument) break;
    if (!outcome.nodes.empty()) outcome.nodes += " ";
    outcome.nodes += Describe(reader);
  }
  return outcome;
}

// One well-formed payload and the exact line ReadAll has to produce for it.
struct ReadCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  const char* nodes;
};

TEST(BinaryXmlReaderTest, ReadsEachRecordFamily) {
  // Lengths and numbers are little-endian, and names and strings carry their length first: 40 01
  // 61 opens <a>. An odd text record type is the even one below it plus the end of the element, so
  // B3 in "integers" gives the value and closes <a> with no 01 after it. Prefix letters are
  // counted from a = 0, so 5E + 15 is an element with prefix p. In "datetime", 80 96 98 00 is
  // 10,000,000 ticks of 100 ns, which is one second after 0001-01-01T00:00:00.
  const std::vector<ReadCase> cases = {
      // ShortElement, EndElement
      {"short element", {0x40, 0x01, 0x61, 0x01}, "<a> </a>"},
      // Element with prefix p, XmlnsAttribute p
      {"prefixed element",
       Join({{0x41, 0x01, 0x70, 0x01, 0x61, 0x09, 0x01, 0x70, 0x03}, Bytes("u:p"), {0x01}}),
       "<a@u:p> </a@u:p>"},
      // PrefixDictionaryElementS Envelope, DictionaryXmlnsAttribute s
      {"dictionary element",
       {0x56, 0x02, 0x0B, 0x01, 0x73, 0x04, 0x01},
       "<Envelope@http://www.w3.org/2003/05/soap-envelope> "
       "</Envelope@http://www.w3.org/2003/05/soap-envelope>"},
      // ShortDictionaryElement Body in the default namespace (ShortDictionaryXmlnsAttribute)
      {"default namespace",
       {0x42, 0x0E, 0x0A, 0x06, 0x01},
       "<Body@http://www.w3.org/2005/08/addressing> </Body@http://www.w3.org/2005/08/addressing>"},
      // DictionaryElement with a long prefix
      {"dictionary element with prefix",
       Join({{0x43, 0x02}, Bytes("pp"), {0x0E, 0x09, 0x02}, Bytes("pp"), {0x01, 0x75, 0x01}}),
       "<Body@u> </Body@u>"},
      // the prefix of a nested element resolves in its parent's scope
      {"inherited prefix",
       Join({{0x5E + 15, 0x01, 0x61, 0x09, 0x01, 0x70, 0x01, 0x75, 0x5E + 15, 0x01, 0x62, 0x01,
              0x01}}),
       "<a@u> <b@u> </b@u> </a@u>"},
      // ShortAttribute, Attribute, ShortDictionaryAttribute, DictionaryAttribute,
      // PrefixDictionaryAttributeP, PrefixAttributeP
      {"attributes",
       Join({{0x40, 0x01, 0x61, 0x09, 0x01, 0x70, 0x01, 0x75},
             {0x04, 0x01, 0x62, 0x86},
             {0x05, 0x01, 0x70, 0x01, 0x63, 0x84},
             {0x06, 0x1C, 0x80},
             {0x07, 0x01, 0x70, 0x1C, 0x82},
             {0x0C + 15, 0x0A, 0xA8},
             {0x26 + 15, 0x01, 0x64, 0x98, 0x01, 0x78},
             {0x01}}),
       "<a b=\"true\" c@u=\"false\" Id=\"0\" Id@u=\"1\" Action@u=\"\" d@u=\"x\"> </a>"},
      // xml:lang needs no declaration
      {"xml prefix",
       Join({{0x40, 0x01, 0x61, 0x05, 0x03},
             Bytes("xml"),
             {0x04},
             Bytes("lang"),
             {0x98, 0x02},
             Bytes("en"),
             {0x01}}),
       "<a lang@http://www.w3.org/XML/1998/namespace=\"en\"> </a>"},
      // each text record, plain and WithEndElement
      {"integers",
       {0x40, 0x01, 0x61, 0x80, 0x82, 0x88, 0xFE, 0x8A, 0x00, 0x80, 0x8C,
        0xFF, 0xFF, 0xFF, 0x7F, 0x8E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x80, 0xB3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       "<a> \"0\" \"1\" \"-2\" \"-32768\" \"2147483647\" \"-9223372036854775808\" "
       "\"18446744073709551615\" </a>"},
      {"booleans",
       {0x40, 0x01, 0x61, 0x86, 0x84, 0xB4, 0x01, 0xB5, 0x00},
       "<a> \"true\" \"false\" \"true\" \"false\" </a>"},
      {"floating point",
       {0x40, 0x01, 0x61, 0x90, 0x00, 0x00, 0xC0, 0x3F, 0x92, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0xF0, 0x7F, 0x93, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0xBF},
       "<a> \"1.5\" \"INF\" \"-0.5\" </a>"},
      {"decimal",
       {0x40, 0x01, 0x61, 0x95, 0x00, 0x00, 0x02, 0x80, 0x00, 0x00,
        0x00, 0x00, 0x39, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       "<a> \"-123.45\" </a>"},
      // 2024-05-01T10:00:00Z and a tenth of a second unspecified
      {"datetime",
       {0x40, 0x01, 0x61, 0x96, 0x00, 0x90, 0xA8, 0x76, 0xC5, 0x69, 0xDC,
        0x48, 0x97, 0x80, 0x96, 0x98, 0x00, 0x00, 0x00, 0x00, 0x00},
       "<a> \"2024-05-01T10:00:00Z\" \"0001-01-01T00:00:01\" </a>"},
      {"timespan",
       {0x40, 0x01, 0x61, 0xAF, 0x00, 0x5E, 0xD0, 0xB2, 0x00, 0x00, 0x00, 0x00},
       "<a> \"PT5M\" </a>"},
      {"guids",
       {0x40, 0x01, 0x61, 0xB0, 0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88,
        0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0xAD, 0x33, 0x22, 0x11, 0x00, 0x55,
        0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
       "<a> \"00112233-4455-6677-8899-aabbccddeeff\" "
       "\"urn:uuid:00112233-4455-6677-8899-aabbccddeeff\" </a>"},
      {"characters",
       Join({{0x40, 0x01, 0x61, 0x98, 0x01},
             Bytes("x"),
             {0x9A, 0x02, 0x00},
             Bytes("yz"),
             {0x9C, 0x01, 0x00, 0x00, 0x00},
             Bytes("w"),
             {0xB6, 0x02, 0xE9, 0x00},
             {0xB8, 0x04, 0x00, 0x3D, 0xD8, 0x00, 0xDE},
             {0xBB, 0x00, 0x00, 0x00, 0x00}}),
       "<a> \"x\" \"yz\" \"w\" \"\xC3\xA9\" \"\xF0\x9F\x98\x80\" \"\" </a>"},
      {"bytes",
       {0x40, 0x01, 0x61, 0x9E, 0x01, 0xFF, 0xA0, 0x02, 0x00, 0x00, 0x01, 0xA3, 0x00, 0x00, 0x00,
        0x00},
       "<a> \"/w==\" \"AAE=\" \"\" </a>"},
      {"empty, dictionary and qname",
       {0x40, 0x01, 0x61, 0xA8, 0xAA, 0x14, 0xBC, 0x12, 0x86, 0x01, 0xA9},
       "<a> \"\" \"http://www.w3.org/2005/08/addressing/anonymous\" \"s:Fault\" \"\" </a>"},
      // StartListText: its items as one text, separated by spaces
      {"list",
       {0x40, 0x01, 0x61, 0x04, 0x01, 0x62, 0xA4, 0x82, 0x86, 0xA6, 0x01},
       "<a b=\"1 true\"> </a>"},
      // comments are skipped anywhere
      {"comments", Join({{0x02, 0x01}, Bytes("c"), {0x40, 0x01, 0x61, 0x02, 0x00, 0x01}}),
       "<a> </a>"},
      // Array of Int32TextWithEndElement: element by element
      {"array",
       {0x03, 0x40, 0x01, 0x61, 0x01, 0x8D, 0x02, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00},
       "<a> \"1\" </a> <a> \"2\" </a>"},
      // an array inside an element, with an attribute repeated on each element
      {"nested array",
       {0x40, 0x01, 0x72, 0x03, 0x40, 0x01, 0x61, 0x04, 0x01, 0x6B, 0x86, 0x01, 0xB5, 0x02, 0x01,
        0x00, 0x01},
       "<r> <a k=\"true\"> \"true\" </a> <a k=\"true\"> \"false\" </a> </r>"},
  };
  for (const ReadCase& row : cases) {
    // The assertions are the same lines for all rows, so the row's name is what tells failures
    // apart.
    SCOPED_TRACE(row.name);
    Outcome outcome = ReadAll(row.bytes);
    EXPECT_EQ(S_OK, outcome.hr);
    EXPECT_EQ(row.nodes, outcome.nodes);
  }
}

// Has no expected nodes, because a malformed payload is judged by its HRESULT alone.
struct BadCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

TEST(BinaryXmlReaderTest, RejectsMalformedInput) {
  std::vector<std::uint8_t> too_many_attributes = {0x40, 0x01, 0x61};
  // The <= makes one attribute more than kMaxAttributes. Two letters built from i keep the names
  // distinct, so that the rule against repeated attributes does not come into play: i = 1 gives
  // "ba", i = 26 gives "ab" and i = 27 gives "bb".
  for (std::size_t i = 0; i <= kMaxAttributes; ++i) {
    too_many_attributes.insert(too_many_attributes.end(),
                               {0x04, 0x02, static_cast<std::uint8_t>('a' + i % 26),
                                static_cast<std::uint8_t>('a' + i / 26), 0x80});
  }
  // Several rows sit just past a limit. E8 07 is 0x68 + 7 * 128 = 1000, an even and therefore
  // static dictionary id. FF FF FF FF 08 decodes to 0x8FFFFFFF, more than 31 bits can hold. QName
  // prefix 1A is 26, one past z = 25. A last DateTime byte of C0 sets the top two bits, which hold
  // the kind, to 3. An odd id such as 01 belongs to a session, and ReadAll passes none here.
  const std::vector<BadCase> cases = {
      {"unknown record 00", {0x00}},
      {"unknown record 78", {0x40, 0x01, 0x61, 0x78}},
      {"unknown record BE", {0x40, 0x01, 0x61, 0xBE}},
      {"unknown record FF", {0x40, 0x01, 0x61, 0xFF}},
      {"end element at the top", {0x01}},
      {"text at the top", {0x80}},
      {"attribute at the top", {0x04, 0x01, 0x62, 0x80}},
      {"document ends inside an element", {0x40, 0x01, 0x61}},
      {"name longer than the message", {0x40, 0x05, 0x61}},
      {"empty element name", {0x40, 0x00, 0x01}},
      {"empty prefix of Element", {0x41, 0x00, 0x01, 0x61, 0x01}},
      {"name that is not UTF-8", {0x40, 0x01, 0xC3, 0x01}},
      {"text that is not UTF-8", {0x40, 0x01, 0x61, 0x99, 0x02, 0xC0, 0xAF}},
      {"surrogate in UTF-8", {0x40, 0x01, 0x61, 0x99, 0x03, 0xED, 0xA0, 0x80}},
      {"odd UTF-16 length", {0x40, 0x01, 0x61, 0xB7, 0x01, 0x41}},
      {"unpaired surrogate in UTF-16", {0x40, 0x01, 0x61, 0xB7, 0x02, 0x00, 0xD8}},
      {"static id beyond the table", {0x42, 0xE8, 0x07, 0x01}},
      {"session id without a session", {0x42, 0x01, 0x01}},
      {"six-byte MultiByteInt31", {0x42, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x01}},
      {"MultiByteInt31 beyond 31 bits", {0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0x08}},
      {"Chars32Text longer than Int32", {0x40, 0x01, 0x61, 0x9D, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"Bytes16Text past the end", {0x40, 0x01, 0x61, 0xA1, 0x10, 0x00, 0x01}},
      {"truncated Int32Text", {0x40, 0x01, 0x61, 0x8D, 0x01, 0x00}},
      {"BoolText other than 0 or 1", {0x40, 0x01, 0x61, 0xB5, 0x02}},
      {"DateTimeText of kind 3", {0x40, 0x01, 0x61, 0x97, 0, 0, 0, 0, 0, 0, 0, 0xC0}},
      {"DateTimeText past year 9999",
       {0x40, 0x01, 0x61, 0x97, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F}},
      {"DecimalText scale 29",
       {0x40, 0x01, 0x61, 0x95, 0, 0, 29, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"DecimalText sign 1",
       {0x40, 0x01, 0x61, 0x95, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"QName prefix beyond z", {0x40, 0x01, 0x61, 0xBC, 0x1A, 0x02, 0x01}},
      {"EndListText outside a list", {0x40, 0x01, 0x61, 0xA6, 0x01}},
      {"list without its end", {0x40, 0x01, 0x61, 0x04, 0x01, 0x62, 0xA4, 0x80}},
      {"list in a list", {0x40, 0x01, 0x61, 0x04, 0x01, 0x62, 0xA4, 0xA4, 0xA6, 0xA6, 0x01}},
      {"attribute value that ends the element", {0x40, 0x01, 0x61, 0x04, 0x01, 0x62, 0x81}},
      {"attribute without value", {0x40, 0x01, 0x61, 0x04, 0x01, 0x62}},
      {"undeclared element prefix", {0x41, 0x01, 0x70, 0x01, 0x61, 0x01}},
      {"undeclared attribute prefix", {0x40, 0x01, 0x61, 0x26 + 15, 0x01, 0x62, 0x80, 0x01}},
      {"prefix declared twice",
       {0x40, 0x01, 0x61, 0x09, 0x01, 0x70, 0x01, 0x75, 0x09, 0x01, 0x70, 0x01, 0x76, 0x01}},
      {"prefix bound to no namespace", {0x40, 0x01, 0x61, 0x09, 0x01, 0x70, 0x00, 0x01}},
      {"xmlns declared",
       Join({{0x40, 0x01, 0x61, 0x09, 0x05}, Bytes("xmlns"), {0x01, 0x75, 0x01}})},
      {"attribute twice", {0x40, 0x01, 0x61, 0x04, 0x01, 0x62, 0x80, 0x04, 0x01, 0x62, 0x82, 0x01}},
      {"array of zero elements", {0x03, 0x40, 0x01, 0x61, 0x01, 0x8D, 0x00}},
      {"array of characters", {0x03, 0x40, 0x01, 0x61, 0x01, 0x99, 0x01, 0x01, 0x78}},
      {"array of plain records", {0x03, 0x40, 0x01, 0x61, 0x01, 0x8C, 0x01, 0x01, 0, 0, 0}},
      {"array without its end record", {0x03, 0x40, 0x01, 0x61, 0x8D, 0x01, 0x01, 0, 0, 0}},
      {"array longer than the message", {0x03, 0x40, 0x01, 0x61, 0x01, 0x8D, 0x02, 0x01, 0, 0, 0}},
      {"array of no element", {0x03, 0x8D}},
      {"too many attributes", too_many_attributes},
  };
  for (const BadCase& row : cases) {
    SCOPED_TRACE(row.name);
    // Fixed limits such as kMaxAttributes count as malformed input too. WS_E_QUOTA_EXCEEDED is
    // kept for the limits in ReaderQuotas.
    EXPECT_EQ(WS_E_INVALID_FORMAT, ReadAll(row.bytes).hr);
  }
}

// Nested elements declaring `count` distinct prefixes in all, 8 to an element.
// <a> nested `count` deep, the innermost holding `content`.
std::vector<std::uint8_t> Nested(std::size_t count, const std::vector<std::uint8_t>& content = {}) {
  std::vector<std::uint8_t> bytes;
  // All the starts come first, then the content, then as many end records. A count of 2 gives 40
  // 01 61 40 01 61, the content, and 01 01, so content must not close the innermost <a> itself.
  for (std::size_t i = 0; i < count; ++i) bytes.insert(bytes.end(), {0x40, 0x01, 0x61});
  bytes.insert(bytes.end(), content.begin(), content.end());
  bytes.insert(bytes.end(), count, 0x01);
  return bytes;
}

// <a> holding `count` empty <b/> children.
std::vector<std::uint8_t> Children(std::size_t count) {
  // The outer <a> counts as an element too, so Children(3) makes four elements in all.
  std::vector<std::uint8_t> bytes = {0x40, 0x01, 0x61};
  for (std::size_t i = 0; i < count; ++i) bytes.insert(bytes.end(), {0x40, 0x01, 0x62, 0x01});
  bytes.push_back(0x01);
  return bytes;
}

// An array record of `count` <b> elements of one Int16 each, inside <a>.
std::vector<std::uint8_t> Int16Array(std::uint8_t count) {
  // In an array record the element is written once, closed by 01, and followed by the value record
  // type, the count and the bare values. 8B is Int16 with its end element, the form an array
  // requires. The count is written as a single byte of a variable-length integer, so it must stay
  // below 128.
  std::vector<std::uint8_t> bytes = {0x40, 0x01, 0x61, 0x03, 0x40, 0x01, 0x62, 0x01, 0x8B, count};
  // Two bytes for each value, so every item is 0x0707, or 1799.
  bytes.insert(bytes.end(), 2 * count, 0x07);
  bytes.push_back(0x01);
  return bytes;
}

TEST(BinaryXmlReaderTest, QuotasTakeAMessageAtThemAndRefuseOneJustOver) {
  // A pair of payloads around one limit: at_quota has to be read to the end, and over_quota has to
  // fail and name the quota in exceeded.
  struct QuotaCase {
    const char* name;
    ReaderQuotas quotas;
    std::vector<std::uint8_t> at_quota;
    std::vector<std::uint8_t> over_quota;
    ReaderQuota exceeded;
  };
  // Each of these sets one limit and leaves the other members at the defaults ReaderQuotas gives
  // them.
  const ReaderQuotas depth_3 = {.max_depth = 3};
  const ReaderQuotas items_4 = {.max_items = 4};
  const ReaderQuotas array_3 = {.max_array_length = 3};
  // The item quota counts elements, including those an array expands to, but not texts or end
  // nodes. Under items_4, Int16Array(3) is <a> plus three <b>, exactly 4, and Int16Array(4) makes
  // 5. Under array_3 the same two payloads are measured by their number of values, 3 and 4.
  const std::vector<QuotaCase> cases = {
      {"nesting", depth_3, Nested(3), Nested(4), ReaderQuota::kDepth},
      {"the unbounded reader's nesting", kUnboundedReader, Nested(kMaxDepth), Nested(kMaxDepth + 1),
       ReaderQuota::kDepth},
      {"elements", items_4, Children(3), Children(4), ReaderQuota::kItems},
      {"elements of an array", items_4, Int16Array(3), Int16Array(4), ReaderQuota::kItems},
      {"values of an array", array_3, Int16Array(3), Int16Array(4), ReaderQuota::kArrayLength},
  };
  for (const QuotaCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(S_OK, ReadAll(row.at_quota, nullptr, row.quotas).hr);
    // ReadAll would destroy its reader before exceeded_quota could be asked, so this payload is
    // read by hand.
    BinaryXmlReader reader(nullptr, row.quotas);
    ASSERT_EQ(S_OK, reader.SetInput(row.over_quota));
    // The loop also ends at kEndOfDocument, so a reader that missed the quota would fail the
    // expectation below instead of being read past its end.
    HRESULT hr = S_OK;
    while (SUCCEEDED(hr) && reader.kind() != NodeKind::kEndOfDocument) hr = reader.Read();
    EXPECT_EQ(WS_E_QUOTA_EXCEEDED, hr);
    EXPECT_EQ(row.exceeded, reader.exceeded_quota());
    // The call that crosses the limit returns the quota error, and calls after it return the
    // general one, so a caller has to act on the first HRESULT.
    EXPECT_EQ(WS_E_INVALID_FORMAT, reader.Read());  // and the reader stays failed
  }
}

TEST(BinaryXmlReaderTest, ContentQuotasBoundOneStringOrBytesValueWhateverItsRecords) {
  // Strings are measured in UTF-16 code units and bytes in decoded bytes, summed over all the
  // records that make up the value.
  const ReaderQuotas quotas = {.max_string_content_length = 3, .max_array_length = 3};
  // Wraps content in a single <a>, moves onto its start and reads the value. The auto* parameter
  // lets the same lambda serve strings and byte vectors.
  const auto read = [&](const std::vector<std::uint8_t>& content, auto* value) {
    const std::vector<std::uint8_t> bytes = Nested(1, content);
    BinaryXmlReader reader(nullptr, quotas);
    EXPECT_EQ(S_OK, reader.SetInput(bytes));
    EXPECT_EQ(S_OK, reader.Read());
    const HRESULT hr = reader.ReadElementValue(value);
    // Both parts are returned by value, since the reader ends with this call.
    return std::pair(hr, reader.exceeded_quota());
  };
  std::u16string text;
  // "ab" then UTF-16 "c": three units, then "ab" and "cd"
  EXPECT_EQ(std::pair(S_OK, ReaderQuota::kNone),
            read({0x98, 0x02, 'a', 'b', 0xB6, 0x02, 'c', 0x00}, &text));
  EXPECT_EQ(u"abc", text);
  EXPECT_EQ(std::pair(WS_E_QUOTA_EXCEEDED, ReaderQuota::kStringContentLength),
            read({0x98, 0x02, 'a', 'b', 0x98, 0x02, 'c', 'd'}, &text));
  EXPECT_EQ(u"abc", text);  // untouched by the refused value
  std::vector<std::uint8_t> bytes;
  // two Bytes8 records of 2 and 1 bytes, then of 2 and 2; base64 of 4 bytes
  EXPECT_EQ(std::pair(S_OK, ReaderQuota::kNone), read({0x9E, 0x02, 1, 2, 0x9E, 0x01, 3}, &bytes));
  EXPECT_EQ(std::pair(WS_E_QUOTA_EXCEEDED, ReaderQuota::kArrayLength),
            read({0x9E, 0x02, 1, 2, 0x9E, 0x02, 3, 4}, &bytes));
  // The eight characters decode to the bytes 1, 2, 3, 4. They are over the string limit of 3 as
  // well, but for a byte value the decoded size is what counts, so kArrayLength is the quota
  // reported.
  EXPECT_EQ(std::pair(WS_E_QUOTA_EXCEEDED, ReaderQuota::kArrayLength),
            read({0x98, 0x08, 'A', 'Q', 'I', 'D', 'B', 'A', '=', '='}, &bytes));
}

// Builds nested <a> elements that declare count distinct prefixes, eight to an element, all bound
// to "u". The elements are nested and not siblings, so that all the declarations are in scope
// together at the innermost one.
std::vector<std::uint8_t> NestedDeclarations(std::size_t count) {
  std::vector<std::uint8_t> bytes;
  std::size_t elements = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // A new element opens at i = 0, 8, 16 and so on. For a count of 10, the first <a> declares
    // eight prefixes and the second two, and elements ends up as 2.
    if (i % 8 == 0) {
      bytes.insert(bytes.end(), {0x40, 0x01, 0x61});
      ++elements;
    }
    bytes.insert(bytes.end(), {0x09, 0x02, static_cast<std::uint8_t>('a' + i % 26),
                               static_cast<std::uint8_t>('a' + i / 26), 0x01, 0x75});
  }
  // One end record for each element opened, since the closing records depend on the elements and
  // not on the declarations.
  bytes.insert(bytes.end(), elements, 0x01);
  return bytes;
}

// The limit applies to the sum over an element and its ancestors, not to one element's own
// declarations. Going over it is reported as malformed input and not as a quota.
TEST(BinaryXmlReaderTest, NamespacesInScopeAreBounded) {
  EXPECT_EQ(S_OK, ReadAll(NestedDeclarations(kMaxNamespacesInScope)).hr);
  EXPECT_EQ(WS_E_INVALID_FORMAT, ReadAll(NestedDeclarations(kMaxNamespacesInScope + 1)).hr);
}

TEST(BinaryXmlReaderTest, EveryTruncationFailsCleanly) {
  // A document with one record of most families; each of its proper prefixes is malformed.
  std::vector<std::uint8_t> document = Join(
      {{0x56, 0x02, 0x0B, 0x01, 0x73, 0x04, 0x09, 0x01, 0x69, 0x03},
       Bytes("u:i"),
       {0x42, 0x0E, 0x04, 0x01, 0x62, 0xA4, 0x82, 0x86, 0xA6},
       {0x70, 0x01, 0x61, 0x2E, 0x01, 0x6E, 0x98, 0x01, 0x78},
       {0x98, 0x02},
       Bytes("ab"),
       {0x8B, 0x00, 0x01},
       {0x03, 0x40, 0x01, 0x63, 0x01, 0x8D, 0x02, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00},
       {0x40, 0x01, 0x64, 0x97, 0, 0, 0, 0, 0, 0, 0, 0x40},
       {0x40, 0x01, 0x65, 0xB1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       {0x02, 0x01, 0x7A, 0x01, 0x01}});
  // The whole document has to be readable first. Otherwise the failures below could come from a
  // mistake in the bytes and would say nothing about truncation.
  ASSERT_EQ(S_OK, ReadAll(document).hr);
  // The last byte closes the outermost element, so any shorter prefix leaves at least that element
  // open, even when the cut falls exactly between two records. The empty prefix is left out.
  for (std::size_t size = 1; size < document.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_EQ(WS_E_INVALID_FORMAT, ReadAll(std::span(document).first(size)).hr);
  }
}

TEST(BinaryXmlReaderTest, FailureIsFinal) {
  std::vector<std::uint8_t> bytes = {0x40, 0x01, 0x61, 0xFF};
  BinaryXmlReader reader;
  // Reading before any SetInput is a wrong call and not bad data, so it has its own error code.
  EXPECT_EQ(WS_E_INVALID_OPERATION, reader.Read());
  ASSERT_EQ(S_OK, reader.SetInput(bytes));
  // The start of <a> is delivered although the record after it is unknown. The error comes from
  // the Read that has to deliver that record.
  ASSERT_EQ(S_OK, reader.Read());
  EXPECT_EQ(WS_E_INVALID_FORMAT, reader.Read());
  // After a failure the reader stands on no node, so the <a> read earlier is no longer visible
  // through it.
  EXPECT_EQ(NodeKind::kNone, reader.kind());
  EXPECT_EQ(WS_E_INVALID_FORMAT, reader.Read());
  // a new input starts afresh
  std::vector<std::uint8_t> good = {0x40, 0x01, 0x61, 0x01};
  // SetInput clears the failed state, which lets one reader be used again after a bad message.
  ASSERT_EQ(S_OK, reader.SetInput(good));
  EXPECT_EQ(S_OK, reader.Read());
  EXPECT_EQ(NodeKind::kStartElement, reader.kind());
}

TEST(BinaryXmlReaderTest, SessionStringsAccumulateAcrossMessages) {
  // The session holds the string table between messages. ReadAll makes a new reader each time, so
  // what the second message knows of the first can come only from here. New strings take the odd
  // ids 1, 3, 5 in order of arrival. The leading byte of a message is the size of its table: 0B is
  // 11, for 1 + 4 bytes of "Item" and 1 + 5 of "urn:x".
  ReaderSession session;
  // first message: strings "Item" (id 1) and "urn:x" (id 3), then <Item xmlns="urn:x"/>
  std::vector<std::uint8_t> first =
      Join({{0x0B, 0x04}, Bytes("Item"), {0x05}, Bytes("urn:x"), {0x42, 0x01, 0x0A, 0x03, 0x01}});
  // second message: one new string "Name" (id 5), and uses of all three
  std::vector<std::uint8_t> second =
      Join({{0x05, 0x04}, Bytes("Name"), {0x42, 0x01, 0x0A, 0x03, 0x42, 0x05, 0x01, 0x01}});
  Outcome outcome = ReadAll(first, &session);
  EXPECT_EQ(S_OK, outcome.hr);
  EXPECT_EQ("<Item@urn:x> </Item@urn:x>", outcome.nodes);
  // This has to come after the first message: its own table adds only "Name", and ids 1 and 3
  // resolve through what was stored before.
  outcome = ReadAll(second, &session);
  EXPECT_EQ(S_OK, outcome.hr);
  EXPECT_EQ("<Item@urn:x> <Name@urn:x> </Name@urn:x> </Item@urn:x>", outcome.nodes);
  // an id the peer never announced
  std::vector<std::uint8_t> third = {0x00, 0x42, 0x07, 0x01};
  // The leading 00 is an empty string table. Ids 1, 3 and 5 are known by now, so 7 is the first
  // odd id with no string.
  EXPECT_EQ(WS_E_INVALID_FORMAT, ReadAll(third, &session).hr);
}

TEST(BinaryXmlReaderTest, ResolvesNamespacesAndNil) {
  // <a xmlns:i="xsi" xmlns="urn:d" i:nil="true"><b/></a>
  std::vector<std::uint8_t> bytes = {0x40, 0x01, 0x61, 0x0B, 0x01, 0x69, 0xF2, 0x06,
                                     0x08, 0x05, 'u',  'r',  'n',  ':',  'd',  0x14,
                                     0xF6, 0x06, 0x86, 0x40, 0x01, 0x62, 0x01, 0x01};
  BinaryXmlReader reader;
  ASSERT_EQ(S_OK, reader.SetInput(bytes));
  ASSERT_EQ(S_OK, reader.Read());
  EXPECT_TRUE(reader.IsStartElement("a", "urn:d"));
  EXPECT_TRUE(reader.IsNil());
  // The two are the prefix i and the default namespace. The built-in xml prefix is not listed
  // among them.
  EXPECT_EQ(2u, reader.namespace_declarations().size());
  EXPECT_EQ(std::optional<std::string_view>(kXmlSchemaInstanceNamespace),
            reader.LookupNamespace("i"));
  EXPECT_EQ(std::nullopt, reader.LookupNamespace("q"));
  ASSERT_EQ(S_OK, reader.Read());
  // <b> has no declaration of its own and takes the default namespace from <a>. The nil attribute
  // is not inherited, as the next check shows.
  EXPECT_TRUE(reader.IsStartElement("b", "urn:d"));
  EXPECT_FALSE(reader.IsNil());
  EXPECT_EQ(2u, reader.depth());
  // The first of these two reads reaches </b> and the second </a>, where the element's name can
  // still be read.
  ASSERT_EQ(S_OK, reader.Read());
  ASSERT_EQ(S_OK, reader.Read());
  EXPECT_EQ(NodeKind::kEndElement, reader.kind());
  EXPECT_EQ("a", reader.local_name());
  ASSERT_EQ(S_OK, reader.Read());
  EXPECT_EQ(NodeKind::kEndOfDocument, reader.kind());
  // the scope ended with the element
  EXPECT_EQ(std::nullopt, reader.LookupNamespace("i"));
}

// Positions a reader on the start of <a> whose content is `content`.
class ElementValueTest : public ::testing::Test {
 protected:
  // Closes <a> with its own 01, so content must use the plain text records and not the forms that
  // end the element.
  void Load(const std::vector<std::uint8_t>& content) {
    bytes_ = Join({{0x40, 0x01, 0x61}, content, {0x01}});
    ASSERT_EQ(S_OK, reader_.SetInput(bytes_));
    ASSERT_EQ(S_OK, reader_.Read());
  }

  // Loads a new message for each value, so a failed read in one check does not affect the next.
  template <typename T>
  HRESULT ReadAs(const std::vector<std::uint8_t>& content, T* value) {
    Load(content);
    HRESULT hr = reader_.ReadElementValue(value);
    if (SUCCEEDED(hr)) {
      // A successful read consumes the whole content and stops on </a>, without stepping past it.
      EXPECT_EQ(NodeKind::kEndElement, reader_.kind());
    }
    return hr;
  }

  // Keeps the message alive while reader_ works on it. Being declared first, it is also destroyed
  // after the reader.
  std::vector<std::uint8_t> bytes_;
  BinaryXmlReader reader_;
};

// Makes a Chars8 record, whose length is a single byte, so text can be at most 255 bytes long.
std::vector<std::uint8_t> Chars(std::string_view text) {
  return Join({{0x98, static_cast<std::uint8_t>(text.size())}, Bytes(text)});
}

TEST_F(ElementValueTest, IntegersFromEveryRecordThatCarriesThem) {
  std::int32_t int32 = 0;
  EXPECT_EQ(S_OK, ReadAs({0x82}, &int32));
  EXPECT_EQ(1, int32);
  EXPECT_EQ(S_OK, ReadAs({0x88, 0xFB}, &int32));
  EXPECT_EQ(-5, int32);
  // White space around a number in character content is ignored.
  EXPECT_EQ(S_OK, ReadAs(Chars(" -42 "), &int32));
  EXPECT_EQ(-42, int32);
  // out of range, not a number, empty
  EXPECT_EQ(WS_E_INVALID_FORMAT, ReadAs({0x8E, 0, 0, 0, 0, 1, 0, 0, 0}, &int32));
  EXPECT_EQ(WS_E_INVALID_FORMAT, ReadAs(Chars("4x"), &int32));
  EXPECT_EQ(WS_E_INVALID_FORMAT, ReadAs({}, &int32));
  EXPECT_EQ(-42, int32);  // untouched by failures

  std::uint32_t uint32 = 0;
  // A negative value is refused for an unsigned target and does not wrap round to 4294967295.
  EXPECT_EQ(WS_E_INVALID_FORMAT, ReadAs({0x8C, 0xFF, 0xFF, 0xFF, 0xFF}, &uint32));  // -1
  // What counts is the value and not the width of its record: this Int64 record holds 4294967295,
  // which fits exactly.
  EXPECT_EQ(S_OK, ReadAs({0x8E, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, &uint32));
  EXPECT_EQ(0xFFFFFFFFu, uint32);
  EXPECT_EQ(WS_E_INVALID_FORMAT, ReadAs({0x88, 0xFF}, &uint32));

  std::uint64_t uint64 = 0;
  EXPECT_EQ(S_OK, ReadAs({0xB2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, &uint64));
  EXPECT_EQ(0xFFFFFFFFFFFFFFFFu, uint64);
  EXPECT_EQ(S_OK, ReadAs(Chars("18446744073709551615"), &uint64));
  // One more than the largest 64-bit value, so the overflow has to be noticed while the digits are
  // parsed.
  EXPECT_EQ(WS_E_INVALID_FORMAT, ReadAs(Chars("18446744073709551616"), &uint64));

  std::int64_t int64 = 0;
  EXPECT_EQ(S_OK, ReadAs({0x80}, &int64));
  EXPECT_EQ(0, int64);
  EXPECT_EQ(WS_E_INVALID_FORMAT,
            ReadAs({0xB2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, &int64));
}

TEST_F(ElementValueTest, OtherValueTypes) {
  bool boolean = false;
  EXPECT_EQ(S_OK, ReadAs({0x86}, &boolean));
  EXPECT_TRUE(boolean);
  EXPECT_EQ(S_OK, ReadAs(Chars("0"), &boolean));
  EXPECT_FALSE(boolean);
  EXPECT_EQ(WS_E_INVALID_FORMAT, ReadAs(Chars("yes"), &boolean));

  double real = 0;
  // An integer record is accepted where a double is asked for.
  EXPECT_EQ(S_OK, ReadAs({0x88, 0x03}, &real));
  EXPECT_EQ(3.0, real);
  EXPECT_EQ(S_OK, ReadAs(Chars("-INF"), &real));
  EXPECT_TRUE(std::isinf(real) && real < 0);
  // The spelling is case-sensitive, as in XML Schema, where infinity is written INF.
  EXPECT_EQ(WS_E_INVALID_FORMAT, ReadAs(Chars("inf"), &real));

  Decimal decimal;
  EXPECT_EQ(S_OK, ReadAs(Chars("-1.50"), &decimal));
  // The scale is kept as written: -1.50 is 150 with scale 2 and is not reduced to 15 with scale 1.
  EXPECT_EQ((Decimal{2, true, 0, 150}), decimal);

  DateTime date_time;
  EXPECT_EQ(S_OK, ReadAs(Chars("0001-01-01T00:00:00.5Z"), &date_time));
  // Ticks are 100 ns and count from 0001-01-01, so half a second is 5,000,000.
  EXPECT_EQ((DateTime{5'000'000, DateTimeKind::kUtc}), date_time);

  // The record stores the first three fields little-endian, so 33 22 11 00 is 0x00112233, and the
  // last eight bytes in plain order.
  GUID expected{0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
  GUID guid{};
  EXPECT_EQ(S_OK, ReadAs({0xB0, 0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA,
                          0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
                         &guid));
  EXPECT_EQ(expected, guid);
  // Cleared so that the next comparison cannot pass on the value left from the record above.
  guid = {};
  EXPECT_EQ(S_OK, ReadAs(Chars("00112233-4455-6677-8899-AABBCCDDEEFF"), &guid));
  EXPECT_EQ(expected, guid);
}

TEST_F(ElementValueTest, StringsAndBytesJoinConsecutiveRecords) {
  std::u16string text;
  // The Int8 record between the two character records adds its lexical form, the character 7, to
  // the string.
  EXPECT_EQ(S_OK, ReadAs(Join({Chars("ab"), {0x88, 0x07}, {0xB6, 0x02, 0xE9, 0x00}}), &text));
  EXPECT_EQ(u"ab7\u00e9", text);
  // Empty content is a valid string and replaces the previous text, whereas for an integer it is
  // an error.
  EXPECT_EQ(S_OK, ReadAs({}, &text));
  EXPECT_EQ(u"", text);

  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(S_OK, ReadAs({0x9E, 0x02, 0x01, 0x02, 0x9E, 0x01, 0x03}, &bytes));
  EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3}), bytes);
  // base64 characters, split over two records
  EXPECT_EQ(S_OK, ReadAs(Join({Chars("AQ"), Chars("ID")}), &bytes));
  EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3}), bytes);
  // Three characters do not make a full base64 group of four, and the padding is not assumed.
  EXPECT_EQ(WS_E_INVALID_FORMAT, ReadAs(Chars("AQI"), &bytes));
}

// The form writers use: the one text record of the content also ends the element.
TEST(ElementValueWithEndTest, TheRecordThatEndsTheElementIsTheValue) {
  // The limit of 3 lets "Red" through and stops the four-character strings further down.
  const ReaderQuotas quotas = {.max_string_content_length = 3};
  std::vector<std::uint8_t> bytes;
  BinaryXmlReader reader(nullptr, quotas);
  // <a> with `content`, then <b/> after it; the reader on <a>
  const auto load = [&](const std::vector<std::uint8_t>& content) {
    // There is no 01 after content, so its record has to be one that ends <a>. <b/> then shows
    // whether the reader stopped at the right place.
    bytes = Join({{0x40, 0x01, 0x61}, content, {0x40, 0x01, 0x62, 0x01}});
    EXPECT_EQ(S_OK, reader.SetInput(bytes));
    EXPECT_EQ(S_OK, reader.Read());
  };
  // Checks that the value's record was also taken as </a>: the end node still has depth 1, and the
  // next Read goes on to <b>.
  const auto at_end_of_a = [&] {
    EXPECT_EQ(NodeKind::kEndElement, reader.kind());
    EXPECT_EQ("a", reader.local_name());
    EXPECT_EQ(1u, reader.depth());
    EXPECT_EQ(S_OK, reader.Read());
    EXPECT_TRUE(reader.IsStartElement("b", ""));
  };

  std::int32_t int32 = 0;
  load({0x89, 0xFB});  // Int8Text -5, with end
  EXPECT_EQ(S_OK, reader.ReadElementValue(&int32));
  EXPECT_EQ(-5, int32);
  at_end_of_a();

  std::u16string text;
  load({0xB7, 0x02, 0xE9, 0x00});  // UnicodeChars8Text "é", with end
  EXPECT_EQ(S_OK, reader.ReadElementValue(&text));
  EXPECT_EQ(u"\u00e9", text);
  at_end_of_a();

  std::string_view view;
  load({0x99, 0x03, 'R', 'e', 'd'});  // Chars8Text "Red", with end: read in place
  EXPECT_EQ(S_OK, reader.ReadElementValue(&view));
  EXPECT_EQ("Red", view);
  // The text starts at offset 5, after three bytes for <a>, the record type and the length. The
  // view points into bytes, so it is good only until load replaces them.
  EXPECT_EQ(bytes.data() + 5, reinterpret_cast<const std::uint8_t*>(view.data()));
  at_end_of_a();

  // four units, one over the quota, whichever way the string is read
  load({0x99, 0x04, 'a', 'b', 'c', 'd'});
  EXPECT_EQ(WS_E_QUOTA_EXCEEDED, reader.ReadElementValue(&text));
  EXPECT_EQ(ReaderQuota::kStringContentLength, reader.exceeded_quota());
  // The refused read left the reader failed, so the message is loaded again before the string_view
  // overload is tried.
  load({0x99, 0x04, 'a', 'b', 'c', 'd'});
  EXPECT_EQ(WS_E_QUOTA_EXCEEDED, reader.ReadElementValue(&view));
  EXPECT_EQ(u"\u00e9", text);  // untouched by the refused values

  // not UTF-8: malformed, and the reader stays failed
  load({0x99, 0x01, 0xFF});
  EXPECT_EQ(WS_E_INVALID_FORMAT, reader.ReadElementValue(&text));
  // Unlike an ordinary end of the value, the failure leaves no </a> to stand on.
  EXPECT_EQ(NodeKind::kNone, reader.kind());
  EXPECT_EQ(WS_E_INVALID_FORMAT, reader.Read());
}

// EmptyText carries no bytes, whatever an earlier Bytes record left in the reader.
TEST_F(ElementValueTest, EmptyTextAddsNoBytesToBytesContent) {
  std::vector<std::uint8_t> bytes;
  // The empty record follows one with two bytes. If the reader added the bytes it still held, the
  // result would be 1, 2, 1, 2.
  EXPECT_EQ(S_OK, ReadAs({0x9E, 0x02, 0x01, 0x02, 0xA8}, &bytes));
  EXPECT_EQ((std::vector<std::uint8_t>{1, 2}), bytes);
  // a new message, whose element holds only EmptyText
  EXPECT_EQ(S_OK, ReadAs({0xA8}, &bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST_F(ElementValueTest, ChildElementIsNotAValue) {
  std::u16string text;
  // The content is <b/>, so the reader meets a start element where it needs text or the end of
  // <a>.
  EXPECT_EQ(WS_E_INVALID_FORMAT, ReadAs({0x40, 0x01, 0x62, 0x01}, &text));
  BinaryXmlReader reader;
  // A reader with no input is not on a start element, which is a wrong call and not malformed
  // data.
  EXPECT_EQ(WS_E_INVALID_OPERATION, reader.ReadElementValue(&text));
}

TEST_F(ElementValueTest, SkipPassesOverTheElement) {
  // The content is <b> holding "x", followed by a text of 1, so there is both a nested element and
  // a later sibling to pass over.
  Load({0x40, 0x01, 0x62, 0x98, 0x01, 0x78, 0x01, 0x82});
  ASSERT_EQ(S_OK, reader_.Skip());
  // Skip stops on the end of the element it started from, so one more Read is needed to move past
  // it.
  EXPECT_EQ(NodeKind::kEndElement, reader_.kind());
  EXPECT_EQ("a", reader_.local_name());
  ASSERT_EQ(S_OK, reader_.Read());
  EXPECT_EQ(NodeKind::kEndOfDocument, reader_.kind());
}

}  // namespace
}  // namespace soap
