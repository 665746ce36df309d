// The wire rules of the contract's records where they are easy to get wrong.
#include "server/contract/records.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "server/contract/service_namespace.h"
#include "soap/binary_xml_reader.h"
#include "soap/binary_xml_writer.h"
#include "soap/data_contract_reader.h"
#include "soap/data_contract_writer.h"

namespace RuvuvOdorazazavOD::contract {
namespace {

using Content = std::function<void(soap::BinaryXmlWriter&)>;

// <Name xmlns="service" xmlns:i="...instance">content</Name>
std::vector<std::uint8_t> Document(std::string_view name, const Content& content) {
  soap::BinaryXmlWriter writer;
  writer.WriteStartElement("", name, kServiceNamespace);
  writer.WriteXmlnsAttribute("i", soap::kXmlSchemaInstanceNamespace);
  content(writer);
  writer.WriteEndElement();
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(writer.EndMessage(&bytes), S_OK);
  return bytes;
}

Content Element(std::string_view name, Content content = {}) {
  return [=](soap::BinaryXmlWriter& writer) {
    writer.WriteStartElement("", name, kServiceNamespace);
    if (content) content(writer);
    writer.WriteEndElement();
  };
}
Content Text(std::string_view text) {
  return [=](soap::BinaryXmlWriter& writer) { writer.WriteUtf8Text(text); };
}
Content Attribute(std::string_view name, std::string_view value, Content then = {}) {
  return [=](soap::BinaryXmlWriter& writer) {
    writer.WriteStartAttribute("i", name, soap::kXmlSchemaInstanceNamespace);
    writer.WriteUtf8Text(value);
    writer.WriteEndAttribute();
    if (then) then(writer);
  };
}
Content Sequence(std::vector<Content> parts) {
  return [=](soap::BinaryXmlWriter& writer) {
    for (const Content& part : parts) part(writer);
  };
}

template <typename Record>
HRESULT Read(const std::vector<std::uint8_t>& bytes, Record* record) {
  soap::BinaryXmlReader reader;
  HRESULT hr = reader.SetInput(bytes);
  if (SUCCEEDED(hr)) hr = reader.Read();
  if (SUCCEEDED(hr)) hr = soap::ReadRecord(reader, soap::DataContract<Record>::kRecord, record);
  return hr;
}

template <typename Record>
Record RoundTrip(const Record& record) {
  auto bytes = Document(soap::DataContract<Record>::kRecord.type_name, [&](auto& writer) {
    EXPECT_EQ(soap::WriteRecord(writer, soap::DataContract<Record>::kRecord, &record), S_OK);
  });
  Record read;
  EXPECT_EQ(Read(bytes, &read), S_OK);
  return read;
}

TEST(RecordsTest, AnItemWithoutIconReadsAsOneWithANilIcon) {
  ShellItemWcf missing, nil;
  ASSERT_EQ(Read(Document("ShellItemWcf", Element("Name", Text("a"))), &missing), S_OK);
  ASSERT_EQ(Read(Document("ShellItemWcf", Sequence({Element("Icon", Attribute("nil", "true")),
                                                    Element("Name", Text("a"))})),
                 &nil),
            S_OK);
  EXPECT_FALSE(missing.Icon.has_value());
  EXPECT_EQ(missing, nil);
}

TEST(RecordsTest, AnEmptySubMenuIsNotANilOne) {
  ShellGetMenuItemsMenuWcf empty, nil, missing;
  ASSERT_EQ(Read(Document("ShellGetMenuItemsMenuWcf", Element("SubMenu")), &empty), S_OK);
  ASSERT_EQ(Read(Document("ShellGetMenuItemsMenuWcf", Element("SubMenu", Attribute("nil", "true"))),
                 &nil),
            S_OK);
  ASSERT_EQ(Read(Document("ShellGetMenuItemsMenuWcf", Element("Verb", Text("open"))), &missing),
            S_OK);
  ASSERT_TRUE(empty.SubMenu.has_value());
  EXPECT_TRUE(empty.SubMenu->empty());
  EXPECT_FALSE(nil.SubMenu.has_value());
  EXPECT_FALSE(missing.SubMenu.has_value());
}

TEST(RecordsTest, NestedSubMenusRoundTrip) {
  ShellGetMenuItemsMenuWcf leaf;
  leaf.Caption = u"Leaf";
  leaf.Verb = u"leaf";
  ShellGetMenuItemsMenuWcf menu;
  menu.Caption = u"&New";
  menu.Enabled = true;
  menu.SubMenu = List<ShellGetMenuItemsMenuWcf>{leaf, std::nullopt};
  menu.SubMenu->front()->SubMenu = List<ShellGetMenuItemsMenuWcf>{};
  EXPECT_EQ(RoundTrip(menu), menu);
}

TEST(RecordsTest, AnItemTypedAsADataSourceReadsLikeAnyItem) {
  auto bytes = Document("ShellItemWcf", Attribute("type", "ShellDatasourceItemWcf",
                                                  Element("Name", Text("Documents"))));
  ShellItemWcf item;
  ASSERT_EQ(Read(bytes, &item), S_OK);
  EXPECT_EQ(item.Name, u"Documents");
}

TEST(RecordsTest, TheDesktopIsTwoZeroBytes) {
  ShellIdListAbsoluteWcf desktop{Bytes{0, 0}};
  EXPECT_EQ(RoundTrip(desktop), desktop);
}

TEST(RecordsTest, ReadersRejectWhatTheTablesDoNotList) {
  ShellItemWcf item;
  EXPECT_EQ(Read(Document("ShellItemWcf", Element("Size", Text("1"))), &item), WS_E_INVALID_FORMAT);
  ShellColumnWcf column;
  EXPECT_EQ(Read(Document("ShellColumnWcf", Element("Fmt", Text("Justified"))), &column),
            WS_E_INVALID_FORMAT);
  ShellCommandResultWcf result;
  EXPECT_EQ(Read(Document("ShellCommandResultWcf", Element("Status", Text("2"))), &result),
            WS_E_INVALID_FORMAT);
}

TEST(RecordsTest, EnumerationsTravelByName) {
  ShellColumnWcf column;
  ASSERT_EQ(Read(Document("ShellColumnWcf", Sequence({Element("DataType", Text("String")),
                                                      Element("Fmt", Text("Right"))})),
                 &column),
            S_OK);
  EXPECT_EQ(column.DataType, ShellColumnWcf::DataTypeWcf::String);
  EXPECT_EQ(column.Fmt, ShellColumnWcf::FormatWcf::Right);
  EXPECT_EQ(soap::DataContract<CommandStatus>::kEnumeration.ns,
            "http://www.venmark.com/ws/FelsparService/v1");
  EXPECT_EQ(soap::DataContract<ShellColumnWcf::FormatWcf>::kEnumeration.type_name,
            "ShellColumnWcf.FormatWcf");
}

}  // namespace
}  // namespace RuvuvOdorazazavOD::contract
