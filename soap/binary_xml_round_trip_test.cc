// Writer to reader: every value kind, and a session carried over two messages.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/testing/bytes.h"
#include "soap/binary_xml_reader.h"
#include "soap/binary_xml_writer.h"

namespace soap {
namespace {

using platform::testing::SameBytes;

// Writes values with BinaryXmlWriter, hands the finished payload to BinaryXmlReader and compares
// what comes out with what went in. One test drives WriteValue with a table of TextValues, both as
// element content and as an attribute's value. Another uses the typed writing calls and
// ReadElementValue, where the record written may be of another kind than the caller's type. The
// last two pair a WriterSession with a ReaderSession, which must hold the same strings in the same
// order for their ids to agree.
TextValue Value(TextKind kind) {
  TextValue value;
  value.kind = kind;
  return value;
}

bool SameValue(const TextValue& a, const TextValue& b) {
  // The kind is part of the result: a whole double such as 2.0 goes out as an integer record and
  // comes back as kInt64, so it would not count as equal here.
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TextKind::kEmpty:
      return true;
    case TextKind::kBool:
      return a.boolean == b.boolean;
    case TextKind::kInt64:
    case TextKind::kTimeSpan:
      return a.int64 == b.int64;
    case TextKind::kUInt64:
      return a.uint64 == b.uint64;
    case TextKind::kFloat:
    case TextKind::kDouble:
      // NaN differs from itself under ==, so two NaNs are matched by isnan. 0.0 and -0.0 do
      // compare equal; a lost sign would show in the kind instead, since the writer sends a plain
      // zero as an integer.
      return a.real == b.real || (std::isnan(a.real) && std::isnan(b.real));
    case TextKind::kDecimal:
      return a.decimal == b.decimal;
    case TextKind::kDateTime:
      return a.date_time == b.date_time;
    case TextKind::kUuid:
    case TextKind::kUniqueId:
      return a.guid == b.guid;
    case TextKind::kUtf8:
      // Comparing the flag too makes a fall back from a dictionary id to inline characters fail,
      // though the text would be the same.
      return a.utf8 == b.utf8 && a.dictionary == b.dictionary;
    case TextKind::kUtf16:
    case TextKind::kBytes:
      return std::equal(a.bytes.begin(), a.bytes.end(), b.bytes.begin(), b.bytes.end());
    case TextKind::kQName:
      return a.qname_prefix == b.qname_prefix && a.utf8 == b.utf8;
  }
  return false;
}

TEST(BinaryXmlRoundTripTest, EveryValueKindReadsBackAsWritten) {
  // The entries hold views, so long_text and blob below must stay alive and unchanged until the
  // loops at the end have run.
  std::vector<TextValue> values;
  auto add = [&](TextValue value) { values.push_back(value); };
  add(Value(TextKind::kEmpty));
  for (bool b : {false, true}) {
    TextValue value = Value(TextKind::kBool);
    value.boolean = b;
    add(value);
  }
  // The numbers sit on both sides of the record widths: 127 and -128 fit Int8Text, 128 needs
  // Int16Text, -32769 Int32Text and -2147483649 Int64Text. Whatever the width, the kind read back
  // has to be kInt64.
  for (std::int64_t n :
       std::initializer_list<std::int64_t>{0, 1, -1, 127, -128, 128, 32767, -32769, 2147483647,
                                           -2147483649, INT64_MAX, INT64_MIN}) {
    TextValue value = Value(TextKind::kInt64);
    value.int64 = n;
    add(value);
  }
  TextValue uint64 = Value(TextKind::kUInt64);
  // A value up to INT64_MAX would be written as a signed record and read as kInt64, so one above
  // it is needed here.
  uint64.uint64 = UINT64_MAX;
  add(uint64);
  // WriteDouble cannot turn these into integer records: 0.5 has a fraction, 1e19 and -1e300 are
  // whole but outside the signed 64-bit range, and -0.0 would lose its sign.
  for (double d : std::initializer_list<double>{0.5, -1e300, INFINITY, NAN, -0.0, 1e19}) {
    TextValue value = Value(TextKind::kDouble);
    value.real = d;
    add(value);
  }
  TextValue real32 = Value(TextKind::kFloat);
  // 0.25 is exact as a float, so narrowing it for the record and widening it again changes
  // nothing.
  real32.real = 0.25;
  add(real32);
  TextValue decimal = Value(TextKind::kDecimal);
  decimal.decimal = {28, true, 0xFFFFFFFF, 42};
  add(decimal);
  for (DateTimeKind kind : {DateTimeKind::kUnspecified, DateTimeKind::kUtc, DateTimeKind::kLocal}) {
    TextValue value = Value(TextKind::kDateTime);
    value.date_time = {kMaxDateTimeTicks, kind};
    add(value);
  }
  TextValue timespan = Value(TextKind::kTimeSpan);
  timespan.int64 = INT64_MIN;
  add(timespan);
  GUID guid{0xDEADBEEF, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  for (TextKind kind : {TextKind::kUuid, TextKind::kUniqueId}) {
    TextValue value = Value(kind);
    value.guid = guid;
    add(value);
  }
  // At 70000 bytes the length no longer fits 16 bits, which calls for Chars32Text; the four-byte
  // text beside it takes Chars8Text.
  std::string long_text(70000, 'z');
  for (std::string_view text : {std::string_view("a\xE2\x82\xAC"), std::string_view(long_text)}) {
    TextValue value = Value(TextKind::kUtf8);
    value.utf8 = text;
    add(value);
  }
  TextValue dictionary_text = Value(TextKind::kUtf8);
  // The writers below have no session, so this comes back flagged only if the static dictionary
  // knows the word.
  dictionary_text.utf8 = "Envelope";
  dictionary_text.dictionary = true;
  add(dictionary_text);
  std::vector<std::uint8_t> blob(300, 0xAB);
  TextValue bytes = Value(TextKind::kBytes);
  bytes.bytes = blob;
  add(bytes);
  TextValue qname = Value(TextKind::kQName);
  qname.qname_prefix = "s";
  qname.utf8 = "Envelope";
  add(qname);

  // In content the text record also carries the end of the element, while in an attribute it must
  // not. The reader has to report a separate end element either way.
  for (bool in_attribute : {false, true}) {
    for (const TextValue& value : values) {
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(value.kind)
                                      << (in_attribute ? " in an attribute" : ""));
      BinaryXmlWriter writer;
      ASSERT_EQ(S_OK, writer.WriteStartElement("", "a", ""));
      if (in_attribute) {
        ASSERT_EQ(S_OK, writer.WriteStartAttribute("", "v", ""));
        ASSERT_EQ(S_OK, writer.WriteValue(value));
        ASSERT_EQ(S_OK, writer.WriteEndAttribute());
      } else {
        ASSERT_EQ(S_OK, writer.WriteValue(value));
      }
      ASSERT_EQ(S_OK, writer.WriteEndElement());
      std::vector<std::uint8_t> payload;
      ASSERT_EQ(S_OK, writer.EndMessage(&payload));

      BinaryXmlReader reader;
      ASSERT_EQ(S_OK, reader.SetInput(payload));
      ASSERT_EQ(S_OK, reader.Read());
      TextValue read;
      if (in_attribute) {
        ASSERT_EQ(1u, reader.attributes().size());
        read = reader.attributes()[0].value;
      } else {
        ASSERT_EQ(S_OK, reader.Read());
        ASSERT_EQ(NodeKind::kText, reader.kind());
        read = reader.text();
      }
      EXPECT_TRUE(SameValue(value, read));
      ASSERT_EQ(S_OK, reader.Read());
      EXPECT_EQ(NodeKind::kEndElement, reader.kind());
      ASSERT_EQ(S_OK, reader.Read());
      EXPECT_EQ(NodeKind::kEndOfDocument, reader.kind());
    }
  }
}

TEST(BinaryXmlRoundTripTest, TypedContentReadsBack) {
  BinaryXmlWriter writer;
  GUID guid{0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
  std::vector<std::uint8_t> blob = {0, 1, 2, 0xFF};
  ASSERT_EQ(S_OK, writer.WriteStartElement("", "r", "urn:r"));
  // Runs `write` between the start and the end of a fresh <f>, so each value is the whole content
  // of its element.
  auto field = [&](auto write) {
    ASSERT_EQ(S_OK, writer.WriteStartElement("", "f", "urn:r"));
    ASSERT_EQ(S_OK, write());
    ASSERT_EQ(S_OK, writer.WriteEndElement());
  };
  // Above 2147483647, so it travels as an Int64Text and must still be accepted for a uint32
  // target.
  field([&] { return writer.WriteUInt64(4000000000u); });
  field([&] { return writer.WriteInt64(-5); });
  field([&] { return writer.WriteText(u"name \U0001F600"); });
  field([&] { return writer.WriteUuid(guid); });
  field([&] { return writer.WriteBytes(blob); });
  field([&] { return writer.WriteDateTime({637'000'000'000'000'000, DateTimeKind::kUtc}); });
  // Written as an Int8Text holding 2, so reading it as a double has to convert an integer record.
  field([&] { return writer.WriteDouble(2.0); });
  ASSERT_EQ(S_OK, writer.WriteEndElement());
  std::vector<std::uint8_t> payload;
  ASSERT_EQ(S_OK, writer.EndMessage(&payload));

  BinaryXmlReader reader;
  ASSERT_EQ(S_OK, reader.SetInput(payload));
  ASSERT_EQ(S_OK, reader.Read());
  // Relies on ReadElementValue having consumed the field's end: a single Read then reaches the
  // next <f>.
  auto next = [&] {
    ASSERT_EQ(S_OK, reader.Read());
    ASSERT_TRUE(reader.IsStartElement("f", "urn:r"));
  };
  std::uint32_t uint32 = 0;
  next();
  ASSERT_EQ(S_OK, reader.ReadElementValue(&uint32));
  EXPECT_EQ(4000000000u, uint32);
  std::int32_t int32 = 0;
  next();
  ASSERT_EQ(S_OK, reader.ReadElementValue(&int32));
  EXPECT_EQ(-5, int32);
  std::u16string text;
  next();
  ASSERT_EQ(S_OK, reader.ReadElementValue(&text));
  EXPECT_EQ(u"name \U0001F600", text);
  GUID read_guid{};
  next();
  ASSERT_EQ(S_OK, reader.ReadElementValue(&read_guid));
  EXPECT_EQ(guid, read_guid);
  std::vector<std::uint8_t> read_blob;
  next();
  ASSERT_EQ(S_OK, reader.ReadElementValue(&read_blob));
  EXPECT_EQ(blob, read_blob);
  DateTime date_time;
  next();
  ASSERT_EQ(S_OK, reader.ReadElementValue(&date_time));
  EXPECT_EQ((DateTime{637'000'000'000'000'000, DateTimeKind::kUtc}), date_time);
  double real = 0;
  next();
  ASSERT_EQ(S_OK, reader.ReadElementValue(&real));
  EXPECT_EQ(2.0, real);
  ASSERT_EQ(S_OK, reader.Read());
  EXPECT_EQ(NodeKind::kEndElement, reader.kind());
}

// Writes <Items xmlns="urn:t"><Item>name</Item></Items> as one message of a session.
std::vector<std::uint8_t> SessionMessage(BinaryXmlWriter& writer, std::string_view name) {
  std::vector<std::uint8_t> payload;
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
  // compile in a function that returns one.
  EXPECT_EQ(S_OK, writer.WriteStartElement("", "Items", "urn:t"));
  EXPECT_EQ(S_OK, writer.WriteStartElement("", "Item", "urn:t"));
  EXPECT_EQ(S_OK, writer.WriteUtf8Text(name));
  EXPECT_EQ(S_OK, writer.WriteEndElement());
  EXPECT_EQ(S_OK, writer.WriteEndElement());
  EXPECT_EQ(S_OK, writer.EndMessage(&payload));
  return payload;
}

TEST(BinaryXmlRoundTripTest, SessionCarriesOverMessagesOfOneConnection) {
  WriterSession writer_session;
  ReaderSession reader_session;
  BinaryXmlWriter writer(&writer_session);
  BinaryXmlReader reader(&reader_session);
  // Both messages are written before either is read. The reader must take them in the same order,
  // since the second uses ids that the first introduced.
  std::vector<std::uint8_t> first = SessionMessage(writer, "one");
  std::vector<std::uint8_t> second = SessionMessage(writer, "two");
  // the second message announces nothing and names everything by id
  EXPECT_TRUE(SameBytes({0x00, 0x42, 0x01, 0x0A, 0x03, 0x42, 0x05, 0x99, 0x03, 't', 'w', 'o', 0x01},
                        second));
  for (const auto& [payload, name] : {std::pair{first, u"one"}, std::pair{second, u"two"}}) {
    ASSERT_EQ(S_OK, reader.SetInput(payload));
    ASSERT_EQ(S_OK, reader.Read());
    EXPECT_TRUE(reader.IsStartElement("Items", "urn:t"));
    ASSERT_EQ(S_OK, reader.Read());
    EXPECT_TRUE(reader.IsStartElement("Item", "urn:t"));
    std::u16string text;
    ASSERT_EQ(S_OK, reader.ReadElementValue(&text));
    EXPECT_EQ(name, text);
  }
  // Later ids depend on both sides having counted the same number of strings.
  EXPECT_EQ(writer_session.size(), reader_session.size());
}

// A tool that reads a document twice (its headers, then all of it) takes its strings once.
TEST(BinaryXmlRoundTripTest, ADocumentIsReadAgainWithoutItsStringTable) {
  WriterSession writer_session;
  BinaryXmlWriter writer(&writer_session);
  std::vector<std::uint8_t> payload = SessionMessage(writer, "one");
  ReaderSession reader_session;
  std::span<const std::uint8_t> document = payload;
  // Takes the span by address; what it leaves there is the document handed to both passes.
  ASSERT_EQ(S_OK, reader_session.ReadStringTable(&document));
  BinaryXmlReader reader(&reader_session);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    reader.SetDocument(document);
    ASSERT_EQ(S_OK, reader.Read());
    EXPECT_TRUE(reader.IsStartElement("Items", "urn:t"));
  }
  // A second pass that added the strings again would leave the reader's session larger than the
  // writer's.
  EXPECT_EQ(writer_session.size(), reader_session.size());
}

}  // namespace
}  // namespace soap
