// The XML text of a document, to the byte: line breaks and indentation, empty elements, text
// beside child elements, prefixes and declarations, escaping, and each kind of value in both
// styles.
#include "wire/xml_text.h"

#include <gtest/gtest.h>

#include <functional>

#include "soap/binary_xml_writer.h"

namespace wire {
namespace {

using Write = std::function<void(soap::BinaryXmlWriter&)>;

// The text of the document `write` makes, appended after `before` with `indent`.
std::string TextOf(const Write& write, XmlStyle style, std::string_view indent = "",
                   std::string before = {}) {
  soap::BinaryXmlWriter writer;
  // An ASSERT that fails inside `write` only leaves that callback, so the steps below still run on
  // whatever was written. They use EXPECT because ASSERT needs a function that returns void.
  write(writer);
  std::vector<std::uint8_t> payload;
  EXPECT_EQ(writer.EndMessage(&payload), S_OK);
  soap::BinaryXmlReader reader;
  EXPECT_EQ(reader.SetInput(payload), S_OK);
  // `before` is both the starting text and the output: the writer counts its length from the
  // string's current size, and the string is cut back to the written length before this call
  // returns.
  EXPECT_EQ(AppendXmlText(reader, style, indent, &before), S_OK);
  return before;
}

// An element named `local_name` holding what `content` writes.
void Element(soap::BinaryXmlWriter& writer, std::string_view local_name,
             const std::function<void()>& content = nullptr) {
  // The empty namespace matters under a parent with a default one: the element then has to carry
  // xmlns="".
  ASSERT_EQ(writer.WriteStartElement("", local_name, ""), S_OK);
  if (content) content();
  ASSERT_EQ(writer.WriteEndElement(), S_OK);
}

// A document of nested, empty and mixed elements, attributes and declarations, with a value of
// every common kind.
void Mixed(soap::BinaryXmlWriter& w) {
  ASSERT_EQ(w.WriteStartElement("s", "Envelope", "urn:s"), S_OK);
  // No element here uses this default namespace, so each direct child of the envelope undeclares
  // it with xmlns="", and the grandchildren inherit that without repeating it. The ampersand and
  // quotes test escaping in a declaration.
  ASSERT_EQ(w.WriteXmlnsAttribute("", "urn:default&\"more\""), S_OK);
  ASSERT_EQ(w.WriteStartAttribute("", "plain", ""), S_OK);
  ASSERT_EQ(w.WriteUtf8Text("a<b>&\"c\"\x01"), S_OK);
  ASSERT_EQ(w.WriteEndAttribute(), S_OK);
  // Attribute values take the same path as element text, so the exact style marks this one too:
  // "{int}-42".
  ASSERT_EQ(w.WriteStartAttribute("s", "count", "urn:s"), S_OK);
  ASSERT_EQ(w.WriteInt64(-42), S_OK);
  ASSERT_EQ(w.WriteEndAttribute(), S_OK);
  Element(w, "Empty");
  // The tab in the first eight bytes stops the word scan, then the byte loop accepts it as plain.
  // The quote also stays as it is, since only attributes escape it, while 0x7F becomes a
  // reference.
  Element(w, "Text", [&] { ASSERT_EQ(w.WriteUtf8Text("tab\tline\nquote\" <&>\x7F"), S_OK); });
  Element(w, "Values", [&] {
    Element(w, "Bool", [&] { ASSERT_EQ(w.WriteBool(false), S_OK); });
    // The literal 9223372036854775808 does not fit a signed 64-bit type, hence the subtraction.
    // This value and the unsigned maximum below are 20 characters each, all the room AppendNumber
    // asks for.
    Element(w, "Int", [&] { ASSERT_EQ(w.WriteInt64(-9223372036854775807 - 1), S_OK); });
    Element(w, "UInt", [&] { ASSERT_EQ(w.WriteUInt64(18446744073709551615u), S_OK); });
    Element(w, "Double", [&] { ASSERT_EQ(w.WriteDouble(0.25), S_OK); });
    // 1234 with scale 2 and the negative flag reads -12.34.
    Element(w, "Decimal",
            [&] { ASSERT_EQ(w.WriteDecimal({.scale = 2, .negative = true, .lo64 = 1234}), S_OK); });
    Element(w, "Date", [&] {
      ASSERT_EQ(w.WriteDateTime({638448479991234567, soap::DateTimeKind::kUtc}), S_OK);
    });
    // Ticks are 100 ns, so 36,000,000,000 of them make one hour and the 5 adds 0.0000005 s. The
    // exact style writes the bare count, 36000000005.
    Element(w, "Span", [&] { ASSERT_EQ(w.WriteTimeSpan(36'000'000'000 + 5), S_OK); });
    Element(w, "Uuid", [&] {
      ASSERT_EQ(w.WriteUuid({0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}}), S_OK);
    });
    Element(w, "Short", [&] { ASSERT_EQ(w.WriteBytes(std::vector<std::uint8_t>{0xAB}), S_OK); });
    // 40 bytes pass the limit of 32: the readable style shows 32 hex pairs and an ellipsis after
    // the full count, the exact style all 40 in base64.
    Element(w, "Long", [&] { ASSERT_EQ(w.WriteBytes(std::vector<std::uint8_t>(40, 0x5A)), S_OK); });
    Element(w, "Dictionary", [&] { ASSERT_EQ(w.WriteDictionaryText("Envelope"), S_OK); });
    Element(w, "Name", [&] { ASSERT_EQ(w.WriteQName("s", "Body"), S_OK); });
    Element(w, "Utf16", [&] { ASSERT_EQ(w.WriteText(u"wide <text>"), S_OK); });
    // Two spaces are only white space, so the exact style marks them "{chars}".
    Element(w, "Blank", [&] { ASSERT_EQ(w.WriteUtf8Text("  "), S_OK); });
  });
  // A start tag goes on a new line even after text, but an end tag does so only after another tag:
  // <Child/> moves down, while </Mixed> stays beside "after".
  Element(w, "Mixed", [&] {
    ASSERT_EQ(w.WriteUtf8Text("before"), S_OK);
    Element(w, "Child");
    ASSERT_EQ(w.WriteUtf8Text("after"), S_OK);
  });
  ASSERT_EQ(w.WriteEndElement(), S_OK);
}

TEST(XmlTextTest, ReadableTextIsIndentedEscapedAndShort) {
  EXPECT_EQ(TextOf(Mixed, XmlStyle::kReadable),
            "<s:Envelope xmlns:s=\"urn:s\" xmlns=\"urn:default&amp;&quot;more&quot;\" "
            "plain=\"a&lt;b&gt;&amp;&quot;c&quot;&#x1;\" s:count=\"-42\">\n"
            "  <Empty xmlns=\"\"/>\n"
            "  <Text xmlns=\"\">tab\tline\n"
            "quote\" &lt;&amp;&gt;&#x7F;</Text>\n"
            "  <Values xmlns=\"\">\n"
            "    <Bool>false</Bool>\n"
            "    <Int>-9223372036854775808</Int>\n"
            "    <UInt>18446744073709551615</UInt>\n"
            "    <Double>0.25</Double>\n"
            "    <Decimal>-12.34</Decimal>\n"
            "    <Date>2024-02-29T23:59:59.1234567Z</Date>\n"
            "    <Span>PT1H0.0000005S</Span>\n"
            "    <Uuid>01020304-0506-0708-090a-0b0c0d0e0f10</Uuid>\n"
            "    <Short>[1 byte ab]</Short>\n"
            "    <Long>[40 bytes "
            "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a\xE2\x80\xA6"
            "]</Long>\n"
            "    <Dictionary>Envelope</Dictionary>\n"
            "    <Name>s:Body</Name>\n"
            "    <Utf16>wide &lt;text&gt;</Utf16>\n"
            "    <Blank>  </Blank>\n"
            "  </Values>\n"
            "  <Mixed xmlns=\"\">before\n"
            "    <Child/>after</Mixed>\n"
            "</s:Envelope>\n");
}

TEST(XmlTextTest, ExactTextMarksEveryValueThatIsNotPlainCharacters) {
  EXPECT_EQ(TextOf(Mixed, XmlStyle::kExact),
            "<s:Envelope xmlns:s=\"urn:s\" xmlns=\"urn:default&amp;&quot;more&quot;\" "
            "plain=\"a&lt;b&gt;&amp;&quot;c&quot;&#x1;\" s:count=\"{int}-42\">\n"
            "  <Empty xmlns=\"\"/>\n"
            "  <Text xmlns=\"\">tab\tline\n"
            "quote\" &lt;&amp;&gt;&#x7F;</Text>\n"
            "  <Values xmlns=\"\">\n"
            "    <Bool>{bool}false</Bool>\n"
            "    <Int>{int}-9223372036854775808</Int>\n"
            "    <UInt>{uint64}18446744073709551615</UInt>\n"
            "    <Double>{double}0.25</Double>\n"
            "    <Decimal>{decimal}-12.34</Decimal>\n"
            "    <Date>{dateTime}2024-02-29T23:59:59.1234567Z</Date>\n"
            "    <Span>{timeSpan}36000000005</Span>\n"
            "    <Uuid>{uuid}01020304-0506-0708-090a-0b0c0d0e0f10</Uuid>\n"
            "    <Short>{bytes}qw==</Short>\n"
            "    <Long>{bytes}WlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWg==</Long>\n"
            "    <Dictionary>{dictionary}Envelope</Dictionary>\n"
            "    <Name>{qname}s:Body</Name>\n"
            "    <Utf16>wide &lt;text&gt;</Utf16>\n"
            "    <Blank>{chars}  </Blank>\n"
            "  </Values>\n"
            "  <Mixed xmlns=\"\">before\n"
            "    <Child/>after</Mixed>\n"
            "</s:Envelope>\n");
}

// Levels past any run of spaces made so far, the caller's indentation on every line (the
// first without a line break), and text already in the string kept.
TEST(XmlTextTest, DeepDocumentsAreIndentedAtEveryLevel) {
  // With three spaces of indentation a line start takes 4 + 2 * level bytes: 64 at level 30, the
  // last to fit the fixed-size copy, and 92 at level 44. Fewer than 32 levels would miss the
  // longer copy.
  constexpr int kLevels = 45;
  const Write deep = [](soap::BinaryXmlWriter& w) {
    for (int level = 0; level < kLevels; ++level) {
      ASSERT_EQ(w.WriteStartElement("", "e" + std::to_string(level), ""), S_OK);
    }
    ASSERT_EQ(w.WriteInt64(7), S_OK);
    for (int level = 0; level < kLevels; ++level) ASSERT_EQ(w.WriteEndElement(), S_OK);
  };
  std::string expected = "kept\n";
  for (int level = 0; level < kLevels; ++level) {
    expected += (level == 0 ? "   " : "\n   ") + std::string(2 * level, ' ');
    expected += "<e" + std::to_string(level) + ">";
  }
  expected += "7";
  for (int level = kLevels; level-- > 0;) {
    // The innermost end tag follows the text 7 and stays on its line; the others follow an end
    // tag.
    if (level != kLevels - 1) expected += "\n   " + std::string(2 * level, ' ');
    expected += "</e" + std::to_string(level) + ">";
  }
  EXPECT_EQ(TextOf(deep, XmlStyle::kReadable, "   ", "kept\n"), expected + "\n");
}

}  // namespace
}  // namespace wire
