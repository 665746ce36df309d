// The conversion rules, on records built here: the cases a well-behaved service does not send.
#include "server/conversions.h"

#include <gtest/gtest.h>

#include "platform/debug_output.h"
#include "server/wcf_server_test_util.h"

namespace RuvuvOdorazazavOD {
namespace {

using contract::ShellItemWcf;
using contract::ShellVariantWcf;

constexpr std::int64_t k1601 = 504911232000000000;  // ticks from 0001 to 1601
constexpr std::int64_t kTicksPerDay = 864000000000;
constexpr std::int64_t k1899_12_30 = k1601 + 109205 * kTicksPerDay;

ShellVariantWcf DateValue(std::int64_t ticks, soap::DateTimeKind kind = soap::DateTimeKind::kUtc) {
  ShellVariantWcf value;
  value.Type = VT_DATE;
  value.DateTimeValue = {ticks, kind};
  return value;
}

ShellVariantWcf Typed(UINT type, std::optional<std::u16string> string = std::nullopt) {
  ShellVariantWcf value;
  value.Type = type;
  value.StringValue = std::move(string);
  value.BooleanValue = true;
  return value;
}

ShellItemWcf DatedItem(std::u16string name) {
  ShellItemWcf item;
  item.Name = std::move(name);
  item.LastModifiedDate = DateValue(k1601 + 1);
  return item;
}

TEST(Conversions, WindowHandlesTravelSignExtendedFromTheirLow32Bits) {
  EXPECT_EQ(ToWcf(reinterpret_cast<HWND>(std::uintptr_t{0x80001234})), -0x7FFFEDCCll);
  EXPECT_EQ(ToWcf(reinterpret_cast<HWND>(std::uintptr_t{0x7FFFFFFF})), 0x7FFFFFFFll);
  EXPECT_EQ(ToWcf(reinterpret_cast<HWND>(std::uintptr_t{0x100000005})), 5);
  EXPECT_EQ(ToWcf(HWND{}), 0);
}

TEST(Conversions, IdListsTravelWithTheirTerminator) {
  EXPECT_EQ(AbsoluteIdList(testing::IdList().get()).Value, (soap::Bytes{0, 0}));
  EXPECT_EQ(ChildIdList(testing::IdList(u"a").get()).Value, (soap::Bytes{4, 0, 'a', 0, 0, 0}));
  const IServer::OwnedIDLists lists = [] {
    IServer::OwnedIDLists made;
    made.push_back(testing::IdList(u"a", u"b"));
    made.push_back(testing::IdList());
    return made;
  }();
  const soap::List<contract::ShellIdListAbsoluteWcf> records = AbsoluteIdLists(lists);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]->Value, (soap::Bytes{4, 0, 'a', 0, 4, 0, 'b', 0, 0, 0}));
  EXPECT_EQ(RequireIdLists(lists, lists[0]), S_OK);
  EXPECT_EQ(RequireIdLists(lists[0], std::vector<PCUITEMID_CHILD>{nullptr}), E_INVALIDARG);
}

TEST(Conversions, AttributesAreRewrittenAsItemsCarryThem) {
  const struct Row {
    const char* name;
    DWORD attributes;
    bool deleted;
    DWORD expected;
  } rows[] = {
      {"has subfolders only", 0x80000000, false, 0xAA000000},
      {"link and encrypted, deleted", 0x00012000, true, 0x02100000},
      {"a folder is browsable", 0x20000000, false, 0x2A000000},
      {"compressed and shared are dropped", 0x04020000, false, 0x02000000},
      {"nothing", 0, false, 0x02000000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ItemAttributes(row.attributes, row.deleted), row.expected);
  }
}

TEST(Conversions, DatesCountFrom1601WhateverTheirKind) {
  FILETIME time{};
  EXPECT_EQ(FromWcf(soap::DateTime{k1601, soap::DateTimeKind::kUtc}, &time), S_OK);
  EXPECT_EQ(time.dwLowDateTime | time.dwHighDateTime, 0u);
  EXPECT_EQ(FromWcf(soap::DateTime{k1601 + (5ll << 32) + 7, soap::DateTimeKind::kLocal}, &time),
            S_OK);
  EXPECT_EQ(time.dwHighDateTime, 5u);
  EXPECT_EQ(time.dwLowDateTime, 7u);
  EXPECT_EQ(FromWcf(soap::DateTime{k1601 - 1, soap::DateTimeKind::kUtc}, &time),
            WS_E_INVALID_FORMAT);
}

TEST(Conversions, AnItemIsFilledBeforeItsDateIsChecked) {
  const struct Row {
    const char* name;
    std::optional<ShellVariantWcf> date;
    HRESULT hr;
  } rows[] = {
      {"a date", DateValue(k1601 + 9), S_OK},
      {"no date", std::nullopt, E_FAIL},
      {"not a date", Typed(VT_I8), E_FAIL},
      {"a date before 1601", DateValue(k1601 - 1), WS_E_INVALID_FORMAT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ShellItemWcf from = DatedItem(u"n");
    from.LastModifiedDate = row.date;
    ITEMDATA item = DefaultItemData();
    EXPECT_EQ(FromWcf(from, &item), row.hr);
    EXPECT_EQ(item.Name, u"n");
    EXPECT_FALSE(item.Deleted);
  }
}

TEST(Conversions, TypedValuesBecomeVariants) {
  const struct Row {
    const char* name;
    ShellVariantWcf from;
    HRESULT hr;
    VARTYPE vt;
  } rows[] = {
      {"empty", Typed(0), S_OK, VT_EMPTY},
      {"boolean", Typed(11), S_OK, VT_BOOL},
      {"a string", Typed(31, u"s"), S_OK, VT_BSTR},
      {"a string value without its string", Typed(31), E_POINTER, VT_EMPTY},
      {"type 8", Typed(8, u"s"), E_FAIL, VT_EMPTY},
      {"above 31", Typed(64), E_FAIL, VT_EMPTY},
      {"a date before 1601", DateValue(k1601 - 1), WS_E_INVALID_FORMAT, VT_EMPTY},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(FromWcf(row.from, &value), row.hr);
    EXPECT_EQ(value.vt, row.vt);
    VariantClear(&value);
  }
}

TEST(Conversions, VariantDatesCountDaysFrom1899) {
  const struct Row {
    const char* name;
    std::int64_t ticks;
    DATE expected;
  } rows[] = {
      {"day zero", k1899_12_30, 0.0},
      {"noon two days on", k1899_12_30 + 5 * kTicksPerDay / 2, 2.5},
      {"six o'clock the day before", k1899_12_30 - 3 * kTicksPerDay / 4, -1.25},
      {"1601", k1601, -109205.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(FromWcf(DateValue(row.ticks), &value), S_OK);
    EXPECT_EQ(value.vt, VT_DATE);
    EXPECT_DOUBLE_EQ(value.date, row.expected);
  }
}

TEST(Conversions, AColumnOutsideItsEnumerationsFailsWithTheirNames) {
  IServer::GetShellColumnsResult column;
  contract::ShellColumnWcf from;
  from.Fmt = static_cast<contract::ShellColumnWcf::FormatWcf>(3);
  InvokeResult result = FromWcf(from, &column);
  EXPECT_EQ(result.hr, E_FAIL);
  EXPECT_EQ(result.message, u"toFormat()");
  from.Fmt = contract::ShellColumnWcf::FormatWcf::Right;
  from.DataType = static_cast<contract::ShellColumnWcf::DataTypeWcf>(-1);
  result = FromWcf(from, &column);
  EXPECT_EQ(result.hr, E_FAIL);
  EXPECT_EQ(result.message, u"toDataType()");
}

TEST(Conversions, ACommandResultStopsAtItsFirstFailure) {
  IServer::OnExecuteMenuItemResult result;
  result.ItemsDeleted = {DefaultItemData()};
  contract::ShellCommandResultWcf from;
  from.Status = static_cast<contract::CommandStatus>(3);
  from.ItemsCreated = soap::List<ShellItemWcf>{DatedItem(u"a")};
  EXPECT_EQ(FromWcf(from, &result), E_INVALIDARG);
  EXPECT_TRUE(result.ItemsCreated.empty());  // nothing after the status

  from.Status = contract::CommandStatus::Success;
  from.ItemsCreated = soap::List<ShellItemWcf>{DatedItem(u"a"), ShellItemWcf{}, DatedItem(u"c")};
  EXPECT_EQ(FromWcf(from, &result), E_FAIL);
  ASSERT_EQ(result.ItemsCreated.size(), 1u);
  EXPECT_EQ(result.ItemsCreated[0].Name, u"a");
  EXPECT_EQ(result.ItemsDeleted.size(), 1u);  // the later lists untouched
}

TEST(Conversions, FileDescriptorsTakeNamesBelow260AndTheTimesTheirFlagsName) {
  FILEDESCRIPTORW descriptor{};
  contract::ShellFileDescriptorWcf from;
  EXPECT_EQ(FromWcf(from, &descriptor), E_POINTER);
  from.Name = std::u16string(260, u'n');
  EXPECT_EQ(FromWcf(from, &descriptor), E_FAIL);

  // No time named: the descriptor carries name, attributes, flags and size alone.
  from.Name = std::u16string(259, u'n');
  from.Flags = FD_FILESIZE;
  from.Size = 0x100000002;
  descriptor.ftLastWriteTime = {1, 1};
  EXPECT_EQ(FromWcf(from, &descriptor), S_OK);
  EXPECT_EQ(std::u16string(descriptor.cFileName), *from.Name);
  EXPECT_EQ(descriptor.nFileSizeHigh, 1u);
  EXPECT_EQ(descriptor.nFileSizeLow, 2u);
  EXPECT_EQ(descriptor.ftLastWriteTime.dwLowDateTime, 1u);

  // A time that cannot be converted ends the descriptor there.
  from.Flags = FD_WRITESTIME | FD_FILESIZE;
  from.Size = 0;
  EXPECT_EQ(FromWcf(from, &descriptor), WS_E_INVALID_FORMAT);
  EXPECT_EQ(descriptor.nFileSizeLow, 2u);
}

TEST(Conversions, DataObjectsTravelOnlyThePartsTheyHold) {
  IServer::ShellDataObject data;
  data.HDROPData = {u"Z:\\a"};
  data.StringData = u"s";
  data.HasFileData = true;
  contract::ShellDataObjectWcf record = ToWcf(data);
  EXPECT_FALSE(record.HDROPData.has_value());
  EXPECT_FALSE(record.StringData.has_value());
  EXPECT_FALSE(record.HasFileData);  // never offered to the service
  data.HasHDROPData = data.HasStringData = true;
  record = ToWcf(data);
  EXPECT_EQ(record.HDROPData, (soap::List<std::u16string>{u"Z:\\a"}));
  EXPECT_EQ(record.StringData, u"s");

  // Back: an empty path list leaves the paths; a list of nil paths replaces them with none.
  IServer::ShellDataObject back;
  back.HDROPData = {u"kept"};
  FromWcf(contract::ShellDataObjectWcf{.HDROPData = soap::List<std::u16string>{},
                                       .HasFileData = false,
                                       .StringData = std::nullopt},
          &back);
  EXPECT_EQ(back.HDROPData, std::vector<std::u16string>{u"kept"});
  EXPECT_FALSE(back.HasHDROPData || back.HasStringData || back.HasFileData);
  FromWcf(contract::ShellDataObjectWcf{.HDROPData = soap::List<std::u16string>{std::nullopt},
                                       .HasFileData = true,
                                       .StringData = u""},
          &back);
  EXPECT_TRUE(back.HDROPData.empty());
  EXPECT_TRUE(back.HasHDROPData && back.HasStringData && back.HasFileData);
}

TEST(Conversions, AChosenMenuEntryIsSentByCaptionAndVerbAlone) {
  IServer::GetMenuItemsMenu entry;
  entry.Caption = u"&Open";
  entry.Verb = u"open";
  entry.HelpString = u"help";
  entry.Bitmap = {1};
  entry.Checked = entry.Enabled = true;
  entry.SubMenu.push_back(std::make_shared<IServer::GetMenuItemsMenu>());
  const contract::ShellGetMenuItemsMenuWcf record = ToWcf(entry);
  contract::ShellGetMenuItemsMenuWcf expected;
  expected.Caption = u"&Open";
  expected.Verb = u"open";
  expected.Bitmap = soap::Bytes{};
  EXPECT_EQ(record, expected);
}

TEST(Conversions, DragStateCarriesItsFieldsAndData) {
  IServer::DragEventArgs args(0x80000001, 0x9, -3, 4,
                              reinterpret_cast<HWND>(std::uintptr_t{0xFFFFFFFE}));
  args.Data.HasStringData = true;
  const contract::DragEventArgsWcf record = ToWcf(args);
  EXPECT_EQ(record.AllowedEffect, 0x80000001u);
  EXPECT_EQ(record.KeyState, 9);
  EXPECT_EQ(record.X, -3);
  EXPECT_EQ(record.Y, 4);
  EXPECT_EQ(record.WindowHandle, -2);
  ASSERT_TRUE(record.Data.has_value());
  EXPECT_EQ(record.Data->StringData, u"");
}

TEST(Conversions, PropertyValuesNeedTheirItem) {
  platform::DebugOutputListener debug;
  IServer::GetPropertiesResult values;
  EXPECT_EQ(FromWcf(contract::ShellItemPropertyValues{}, &values), E_INVALIDARG);
  EXPECT_EQ(debug.Messages(), std::vector<std::u16string>{u"Convert\n"});
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
