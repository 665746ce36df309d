#include "soap/data_contract.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "soap/binary_xml_reader.h"
#include "soap/binary_xml_writer.h"
#include "soap/data_contract_dump.h"
#include "soap/data_contract_reader.h"
#include "soap/data_contract_writer.h"

namespace soap {
namespace {

constexpr std::string_view kNs = "urn:test";

enum class Color { Red, Green };

struct Inner {
  std::int32_t Number = 0;
  std::optional<std::u16string> Text;

  friend bool operator==(const Inner&, const Inner&) = default;
};

// One field of every shape.
struct Sample {
  bool Flag = false;
  std::int32_t Int = 0;
  std::uint32_t UInt = 0;
  std::int64_t Long = 0;
  std::uint64_t ULong = 0;
  double Real = 0;
  Decimal Money;
  DateTime When;
  GUID Id{};
  std::optional<std::u16string> Text;
  std::optional<Bytes> Data;
  Color Shade = Color::Red;
  std::optional<Inner> Child;
  std::optional<List<Inner>> Children;
  std::optional<List<std::u16string>> Names;

  friend bool operator==(const Sample&, const Sample&) = default;
};

}  // namespace

template <>
const EnumerationDescription DataContract<Color>::kEnumeration;
template <>
const RecordDescription DataContract<Inner>::kRecord;

constexpr std::array<std::string_view, 2> kColorNames{"Red", "Green"};
template <>
const EnumerationDescription DataContract<Color>::kEnumeration = Enumeration<Color>("Color", kNs,
                                                                                    kColorNames);

constexpr std::array kInnerFields{Field<&Inner::Number>("Number"), Field<&Inner::Text>("Text")};
constexpr std::array<std::string_view, 1> kInnerDerived{"DerivedInner"};
template <>
const RecordDescription DataContract<Inner>::kRecord{"Inner", kNs, kInnerFields, kInnerDerived};

namespace {

constexpr std::array kSampleFields{
    Field<&Sample::Flag>("Flag"),   Field<&Sample::Int>("Int"),
    Field<&Sample::UInt>("UInt"),   Field<&Sample::Long>("Long"),
    Field<&Sample::ULong>("ULong"), Field<&Sample::Real>("Real"),
    Field<&Sample::Money>("Money"), Field<&Sample::When>("When"),
    Field<&Sample::Id>("Id"),       Field<&Sample::Text>("Text"),
    Field<&Sample::Data>("Data"),   Field<&Sample::Shade>("Shade"),
    Field<&Sample::Child>("Child"), Field<&Sample::Children>("Children"),
    Field<&Sample::Names>("Names"),
};
const RecordDescription kSample{"Sample", kNs, kSampleFields};

constexpr GUID kGuid{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

using Content = std::function<void(BinaryXmlWriter&)>;

// <Sample xmlns="urn:test" xmlns:i="...instance">content</Sample> as a bare document.
std::vector<std::uint8_t> Document(const Content& content) {
  BinaryXmlWriter writer;
  EXPECT_EQ(writer.WriteStartElement("", "Sample", kNs), S_OK);
  EXPECT_EQ(writer.WriteXmlnsAttribute("i", kXmlSchemaInstanceNamespace), S_OK);
  content(writer);
  EXPECT_EQ(writer.WriteEndElement(), S_OK);
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(writer.EndMessage(&bytes), S_OK);
  return bytes;
}

// An element holding one value written by `value`.
Content Element(std::string_view name, std::function<void(BinaryXmlWriter&)> value) {
  return [=](BinaryXmlWriter& writer) {
    writer.WriteStartElement("", name, kNs);
    value(writer);
    writer.WriteEndElement();
  };
}
Content Text(std::string_view name, std::string_view text) {
  return Element(name, [=](BinaryXmlWriter& writer) { writer.WriteUtf8Text(text); });
}
Content Nil(std::string_view name) {
  return Element(name, [](BinaryXmlWriter& writer) {
    writer.WriteStartAttribute("i", "nil", kXmlSchemaInstanceNamespace);
    writer.WriteBool(true);
    writer.WriteEndAttribute();
  });
}
Content Sequence(std::vector<Content> parts) {
  return [=](BinaryXmlWriter& writer) {
    for (const Content& part : parts) part(writer);
  };
}

HRESULT Read(const std::vector<std::uint8_t>& bytes, Sample* sample) {
  BinaryXmlReader reader;
  HRESULT hr = reader.SetInput(bytes);
  if (SUCCEEDED(hr)) hr = reader.Read();
  if (SUCCEEDED(hr)) hr = ReadRecord(reader, kSample, sample);
  return hr;
}

std::vector<std::uint8_t> Write(const Sample& sample) {
  return Document(
      [&](BinaryXmlWriter& writer) { EXPECT_EQ(WriteRecord(writer, kSample, &sample), S_OK); });
}

Sample Extremes() {
  Sample sample;
  sample.Flag = true;
  sample.Int = std::numeric_limits<std::int32_t>::min();
  sample.UInt = std::numeric_limits<std::uint32_t>::max();
  sample.Long = std::numeric_limits<std::int64_t>::min();
  sample.ULong = std::numeric_limits<std::uint64_t>::max();
  sample.Real = -1.5e300;
  sample.Money = {.scale = 2, .negative = true, .hi32 = 0xFFFFFFFF, .lo64 = ~0ull};
  sample.When = {kMaxDateTimeTicks, DateTimeKind::kLocal};
  sample.Id = kGuid;
  sample.Text = u"\u00e9t\u00e9 \U0001F600 \"q\" \\ \t";
  sample.Data = Bytes{0, 1, 2, 0xFF};
  sample.Shade = Color::Green;
  sample.Child = Inner{7, u""};
  sample.Children = List<Inner>{Inner{1, std::nullopt}, std::nullopt, Inner{-2, u"b"}};
  sample.Names = List<std::u16string>{u"a", std::nullopt, u""};
  return sample;
}

TEST(DataContractTest, EveryShapeRoundTrips) {
  for (const Sample& sample : {Sample{}, Extremes()}) {
    Sample read;
    ASSERT_EQ(Read(Write(sample), &read), S_OK);
    EXPECT_EQ(read, sample);
  }
}

TEST(DataContractTest, EmptyAndNilListsStayApart) {
  Sample sample;
  sample.Children = List<Inner>{};
  Sample read;
  ASSERT_EQ(Read(Write(sample), &read), S_OK);
  ASSERT_TRUE(read.Children.has_value());
  EXPECT_TRUE(read.Children->empty());
  EXPECT_FALSE(read.Names.has_value());
}

TEST(DataContractTest, MissingFieldsKeepTheirDefaults) {
  Sample read;
  ASSERT_EQ(Read(Document(Sequence({Text("Long", "-5"), Text("Shade", "Green")})), &read), S_OK);
  Sample expected;
  expected.Long = -5;
  expected.Shade = Color::Green;
  EXPECT_EQ(read, expected);
}

TEST(DataContractTest, NilAndMissingReadAlike) {
  Sample nil;
  ASSERT_EQ(
      Read(Document(Sequence({Nil("Text"), Nil("Data"), Nil("Child"), Nil("Children")})), &nil),
      S_OK);
  EXPECT_EQ(nil, Sample{});
}

// Values in the text forms other writers use: characters, split records, other records.
TEST(DataContractTest, ReadsValuesInEveryTextForm) {
  Sample read;
  auto bytes = Document(Sequence({
      Text("Flag", "1"),
      Text("Int", " 42 "),
      Element("UInt", [](BinaryXmlWriter& w) { w.WriteInt64(4000000000); }),
      Text("ULong", "18446744073709551615"),
      Element("Real", [](BinaryXmlWriter& w) { w.WriteInt64(3); }),
      Text("When", "2014-02-11T10:00:00Z"),
      Text("Id", "01234567-89ab-cdef-0123-456789abcdef"),
      Element("Text",
              [](BinaryXmlWriter& w) {
                w.WriteUtf8Text("sp");
                w.WriteUtf8Text("lit");
              }),
      Element("Data",
              [](BinaryXmlWriter& w) {
                const std::uint8_t first[] = {1, 2};
                const std::uint8_t second[] = {3};
                w.WriteBytes(first);
                w.WriteBytes(second);
              }),
  }));
  ASSERT_EQ(Read(bytes, &read), S_OK);
  EXPECT_TRUE(read.Flag);
  EXPECT_EQ(read.Int, 42);
  EXPECT_EQ(read.UInt, 4000000000u);
  EXPECT_EQ(read.ULong, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(read.Real, 3.0);
  EXPECT_EQ(read.When.kind, DateTimeKind::kUtc);
  EXPECT_EQ(read.Id, kGuid);
  EXPECT_EQ(read.Text, u"split");
  EXPECT_EQ(read.Data, (Bytes{1, 2, 3}));
}

// An xsi:type naming the declared type or a type derived from it.
TEST(DataContractTest, AcceptsTypeAttributesOfTheDeclaredType) {
  for (std::string_view type_name : {"Inner", "DerivedInner"}) {
    SCOPED_TRACE(type_name);
    auto bytes = Document(Element("Child", [&](BinaryXmlWriter& w) {
      w.WriteXmlnsAttribute("t", kNs);
      w.WriteStartAttribute("i", "type", kXmlSchemaInstanceNamespace);
      w.WriteQName("t", type_name);
      w.WriteEndAttribute();
      Text("Number", "3")(w);
    }));
    Sample read;
    ASSERT_EQ(Read(bytes, &read), S_OK);
    EXPECT_EQ(read.Child, (Inner{3, std::nullopt}));
  }
}

TEST(DataContractTest, RejectsContentOutsideTheDescription) {
  struct Case {
    const char* name;
    Content content;
  };
  const Case cases[] = {
      {"unknown element", Text("Colour", "Red")},
      {"field out of order", Sequence({Text("Int", "1"), Text("Flag", "true")})},
      {"field repeated", Sequence({Text("Int", "1"), Text("Int", "2")})},
      {"element in another namespace",
       [](BinaryXmlWriter& w) {
         w.WriteStartElement("o", "Int", "urn:other");
         w.WriteUtf8Text("1");
         w.WriteEndElement();
       }},
      {"text between fields", [](BinaryXmlWriter& w) { w.WriteUtf8Text("stray"); }},
      {"nil where nil is not allowed", Nil("Int")},
      {"nil element with content", Element("Text",
                                           [](BinaryXmlWriter& w) {
                                             w.WriteStartAttribute("i", "nil",
                                                                   kXmlSchemaInstanceNamespace);
                                             w.WriteBool(true);
                                             w.WriteEndAttribute();
                                             w.WriteUtf8Text("x");
                                           })},
      {"enumeration name not listed", Text("Shade", "Blue")},
      {"enumeration name in another case", Text("Shade", "green")},
      {"value out of range", Text("Int", "2147483648")},
      {"value of another type", Text("Flag", "yes")},
      {"list item misnamed", Element("Children", Text("Outer", ""))},
      {"unknown field inside a nested record", Element("Child", Text("Numbers", "1"))},
      {"type attribute naming another type",
       Element("Child",
               [](BinaryXmlWriter& w) {
                 w.WriteStartAttribute("i", "type", kXmlSchemaInstanceNamespace);
                 w.WriteUtf8Text("Sample");
                 w.WriteEndAttribute();
               })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sample read;
    EXPECT_EQ(Read(Document(c.content), &read), WS_E_INVALID_FORMAT);
  }
}

// Fields are found through the description's table, only from the one given on; a record with
// more fields than the table holds is searched instead, with the same answers.
TEST(DataContractTest, FieldsAreFoundByNameFromTheOneGiven) {
  static int sink = 0;
  static const std::vector<std::string> names = [] {
    std::vector<std::string> made;
    for (int i = 0; i < 100; ++i) made.push_back("Field" + std::to_string(i));
    return made;
  }();
  std::vector<FieldDescription> many;
  for (const std::string& name : names) {
    many.push_back({name, &kTypeOf<std::int32_t>, false, [](void*) -> void* { return &sink; }});
  }
  for (const RecordDescription& record :
       {kSample, RecordDescription("Many", kNs, std::span(many).first(40)),
        RecordDescription("Many", kNs, many)}) {
    SCOPED_TRACE(record.fields.size());
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
      EXPECT_EQ(i, record.FindField(record.fields[i].name, 0));
      EXPECT_EQ(i, record.FindField(record.fields[i].name, i));
      EXPECT_EQ(record.fields.size(), record.FindField(record.fields[i].name, i + 1));
    }
    EXPECT_EQ(record.fields.size(), record.FindField("Colour", 0));
    EXPECT_EQ(record.fields.size(), record.FindField("", 0));
  }
}

TEST(DataContractTest, WriterRefusesAnEnumerationValueNotListed) {
  Sample sample;
  sample.Shade = static_cast<Color>(2);
  BinaryXmlWriter writer;
  ASSERT_EQ(writer.WriteStartElement("", "Sample", kNs), S_OK);
  EXPECT_EQ(WriteRecord(writer, kSample, &sample), E_INVALIDARG);
}

TEST(DataContractDumpTest, DumpsEachShapeCanonically) {
  Sample sample = Extremes();
  EXPECT_EQ(DumpRecord(kSample, &sample),
            "Flag=true\n"
            "Int=-2147483648\n"
            "UInt=4294967295\n"
            "Long=-9223372036854775808\n"
            "ULong=18446744073709551615\n"
            "Real=fe41eb2d66005835\n"
            "Money=-792281625142643375935439503.35\n"
            "When=3155378975999999999:Local\n"
            "Id=01234567-89ab-cdef-0123-456789abcdef\n"
            "Text=\"\u00e9t\u00e9 \U0001F600 \\\"q\\\" \\\\ \\u0009\"\n"
            "Data=AAEC/w==\n"
            "Shade=Green\n"
            "Child.Number=7\n"
            "Child.Text=\"\"\n"
            "Children=list(3)\n"
            "Children[0].Number=1\n"
            "Children[0].Text=nil\n"
            "Children[1]=nil\n"
            "Children[2].Number=-2\n"
            "Children[2].Text=\"b\"\n"
            "Names=list(3)\n"
            "Names[0]=\"a\"\n"
            "Names[1]=nil\n"
            "Names[2]=\"\"\n");
}

TEST(DataContractDumpTest, DecimalsKeepTheirScale) {
  struct Case {
    Decimal value;
    const char* text;
  };
  const Case cases[] = {
      {{.scale = 0}, "0"},
      {{.scale = 2}, "0.00"},
      {{.scale = 2, .lo64 = 5}, "0.05"},
      {{.scale = 2, .lo64 = 150}, "1.50"},
      {{.negative = true, .lo64 = 7}, "-7"},
      {{.scale = 28, .lo64 = 1}, "0.0000000000000000000000000001"},
  };
  for (const Case& c : cases) {
    Sample sample;
    sample.Money = c.value;
    std::string dump = DumpRecord(kSample, &sample);
    EXPECT_NE(dump.find(std::string("\nMoney=") + c.text + "\n"), std::string::npos) << c.text;
  }
}

}  // namespace
}  // namespace soap
