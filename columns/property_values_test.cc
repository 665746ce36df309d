/*
 * Tests of how a property value is answered: from the item itself, by the service through the
 * value cache, or by a fallback when the service fails. Each test builds items under a root
 * folder, scripts the fake service's replies or failures, then checks the value and often how many
 * column requests were made. The value cache and the table of type names outlive a test, so the
 * fixture empties both after each one.
 */
#include "columns/property_values.h"

#include <gtest/gtest.h>

#include "columns/value_cache.h"
#include "folder/testing/namespace_fixture.h"
#include "platform/debug_output.h"
#include "platform/property_keys.h"
#include "platform/time_zone.h"

namespace RuvuvOdorazazavOD {
namespace {

using testing::FileRecord;
using testing::FolderRecord;
using PropertyValue = IServer::GetPropertiesResult::PropertyValue;

// Builds a one-value reply as the service would send it. DisplayValue is not set, so a display
// text made from this reply has to come from the value itself.
IServer::GetPropertiesResult Reply(const std::u16string& name, const PROPERTYKEY& key,
                                   const char16_t* text) {
  IServer::GetPropertiesResult reply;
  reply.Item.Name = name;
  PropertyValue& value = reply.Values.emplace_back();
  value.Key = key;
  value.Value.vt = VT_BSTR;
  value.Value.bstrVal = SysAllocString(text);
  return reply;
}

class PropertyValuesTest : public testing::NamespaceTest {
 protected:
  // Values are cached by folder and item name, and a key answered with E_NOTIMPL is not asked
  // again of that data source. Left in place, either could keep a later test's request from
  // reaching its scripted service.
  ~PropertyValuesTest() override {
    Server::Cache::testing::ResetValueCache();
    RuvuvOdorazazavOD::testing::ResetItemTypeTexts();
  }

  // The item's local answer for `key`, as "VT text" ("8 .Txt", "3 -1", "0" for VT_EMPTY).
  static std::string Local(CNSEItem& item, const PROPERTYKEY& key) {
    // GetLocalPropertyValue expects VT_EMPTY on entry and sets the value only on success, so the
    // failure path has nothing to clear.
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = GetLocalPropertyValue(item, key, value);
    if (FAILED(hr)) return "failed " + std::to_string(hr);
    std::string text = std::to_string(value.vt);
    if (value.vt == VT_BSTR) text += " " + platform::Utf16ToUtf8(value.bstrVal);
    if (value.vt == VT_I4) text += " " + std::to_string(value.lVal);
    if (value.vt == VT_UI4) text += " " + std::to_string(value.ulVal);
    // The text already holds its own copy of the string, so the BSTR can be freed here.
    VariantClear(&value);
    return text;
  }

  size_t Calls() const { return server_->CallsTo("GetColumnValues").size(); }

  const std::unique_ptr<COrvikTarnEZMFCFolder> root_ = MakeRoot();
};

TEST_F(PropertyValuesTest, TheItemsOwnKeysAreAnsweredLocally) {
  const auto notes = MakeFile(*root_, FileRecord(u"notes.Txt"));
  const auto plain = MakeFile(*root_, FileRecord(u"README"));
  const auto docs = MakeFolder(*root_, FolderRecord(u"docs"));
  const std::string kNotImplemented = "failed " + std::to_string(E_NOTIMPL);
  // A row with an empty name continues the subject of the named row above it.
  struct Row {
    const char* name;
    CNSEItem* item;
    PROPERTYKEY key;
    std::string expected;
  };
  // The leading numbers are variant types: 8 is VT_BSTR, 19 VT_UI4, 3 VT_I4 and 0 VT_EMPTY. So "19
  // 128" is an unsigned value holding FILE_ATTRIBUTE_NORMAL, and "19 16" holds
  // FILE_ATTRIBUTE_DIRECTORY. An empty value is still a success, unlike E_NOTIMPL, which passes
  // the key on to the service.
  const Row rows[] = {
      {"an extension keeps its case", notes.get(), PKEY_ItemType, "8 .Txt"},
      {"", notes.get(), PKEY_FileExtension, "8 .Txt"},
      {"", notes.get(), PKEY_FileName, "8 notes.Txt"},
      {"", notes.get(), PKEY_FileAttributes, "19 128"},
      {"", notes.get(), PKEY_Kind, "8 document"},
      {"no dot: nothing to tell", plain.get(), PKEY_ItemType, "0"},
      {"", plain.get(), PKEY_ItemTypeText, "0"},
      {"", plain.get(), PKEY_FileExtension, "0"},
      {"", plain.get(), PKEY_PerceivedType, "3 0"},
      {"a folder", docs.get(), PKEY_ItemType, "8 Directory"},
      {"", docs.get(), PKEY_PerceivedType, "3 -1"},
      {"", docs.get(), PKEY_FileAttributes, "19 16"},
      {"", docs.get(), PKEY_Kind, "8 folder"},
      {"a folder's file name is the service's", docs.get(), PKEY_FileName, kNotImplemented},
      {"a zero modification time is the service's", notes.get(), PKEY_DateModified,
       kNotImplemented},
      {"any other key", notes.get(), PKEY_Size, kNotImplemented},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Local(*row.item, row.key), row.expected);
  }
  // Even the E_NOTIMPL rows make no request: the local step only reports that the key is not its
  // own, and asking is left to its caller.
  EXPECT_EQ(Calls(), 0u);
}

TEST_F(PropertyValuesTest, OfflineKeysAreZeroWithoutAsking) {
  const auto notes = MakeFile(*root_, FileRecord(u"notes.txt"));
  for (const PROPERTYKEY& key : {PKEY_OfflineAvailability, PKEY_OfflineStatus}) {
    Server::Cache::CachedValue value;
    ASSERT_EQ(GetPropertyValue(*notes, key, value), S_OK);
    EXPECT_EQ(value.Value.vt, VT_UI4);
    EXPECT_EQ(value.Value.ulVal, 0u);
  }
  EXPECT_TRUE(server_->calls().empty() || Calls() == 0);
}

TEST_F(PropertyValuesTest, ADisplayNameStandsInWhenNoOneNamesTheItem) {
  // E_FAIL, unlike E_NOTIMPL, does not mark the key as unsupported in the value cache.
  server_->Fail("GetColumnValues", InvokeResult(E_FAIL, u""));
  const auto notes = MakeFile(*root_, FileRecord(u"notes.txt"));
  Server::Cache::CachedValue value;
  ASSERT_EQ(GetPropertyValue(*notes, PKEY_ItemNameDisplay, value), S_OK);
  EXPECT_EQ(std::u16string(value.Value.bstrVal), u"notes.txt");
}

TEST_F(PropertyValuesTest, TheServiceNamesATypeOncePerProcessInAnyCase) {
  server_->answers().column_values = {Reply(u"notes.Txt", PKEY_ItemTypeText, u"Notes")};
  const auto first = MakeFile(*root_, FileRecord(u"notes.Txt"));
  // A different file name, so the value cached for the first item cannot answer for this one; only
  // the table keyed by extension can.
  const auto second = MakeFile(*root_, FileRecord(u"other.TXT"));
  EXPECT_EQ(Local(*first, PKEY_ItemTypeText), "8 Notes");
  EXPECT_EQ(Local(*second, PKEY_ItemTypeText), "8 Notes");  // keyed .TXT
  EXPECT_EQ(Calls(), 1u);
}

TEST_F(PropertyValuesTest, ATypeTheServiceCannotNameIsNamedByTheShellFromThenOn) {
  server_->Fail("GetColumnValues", InvokeResult(E_NOTIMPL, u""));
  const auto first = MakeFile(*root_, FileRecord(u"a.zzq"));
  const auto second = MakeFile(*root_, FileRecord(u"b.zzq"));
  const std::string shell_name = Local(*first, PKEY_ItemTypeText);
  // The shell's wording depends on the machine, so only the string type is checked here, and below
  // that both items get the same text.
  EXPECT_EQ(shell_name.substr(0, 2), "8 ");
  EXPECT_EQ(Local(*second, PKEY_ItemTypeText), shell_name);
  EXPECT_EQ(Calls(), 1u);
}

TEST_F(PropertyValuesTest, ADisplayTextIsTheServicesElseTheFormattedValue) {
  ITEMDATA record = FileRecord(u"a.txt");
  // The low half comes first; the time counts 100 ns steps since 1601. It must not be zero, as a
  // zero time is left to the service.
  record.LastModified = {0x7689C000, 0x01DA3C45};  // 2024-01-01 00:00 UTC
  const auto file = MakeFile(*root_, record);
  server_->answers().column_values = {Reply(u"a.txt", PKEY_Title, u"The title")};
  CShellColumn title;
  title.Key = PKEY_Title;
  title.Index = 5;
  std::u16string text;
  ASSERT_EQ(GetPropertyDisplayText(*file, title, text), S_OK);
  EXPECT_EQ(text, u"The title");

  // Dates are shown in local time, so the zone is pinned: one hour west of UTC, the same instant
  // would read 11:00 PM on 12/31/2023.
  platform::ScopedTimeZone utc("UTC");
  CShellColumn date;
  date.Key = PKEY_DateModified;
  date.Index = 2;
  ASSERT_EQ(GetPropertyDisplayText(*file, date, text), S_OK);
  EXPECT_EQ(text, u"1/1/2024 12:00 AM");
  CShellColumn name;
  name.Index = 0;  // the name column never comes here
  EXPECT_EQ(GetPropertyDisplayText(*file, name, text), E_INVALIDARG);
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
