/*
 * These tests pass values to the display formatter and compare the resulting text, and also check
 * the canonical names of keys. Small helpers build a PROPVARIANT of one kind, and any string or
 * array in it is allocated the way PropVariantClear frees it. Display takes such a value, formats
 * it, clears it and turns either the text or the failure code into a std::string, so one
 * comparison covers both outcomes. Because Display clears what it is given, a value that owns
 * memory can be shown once.
 */
#include "platform/property_description.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com_memory.h"
#include "platform/errors.h"
#include "platform/property_keys.h"
#include "platform/text.h"
#include "platform/time_zone.h"

namespace {

// The whole record is zeroed before the kind is set, so a pointer kind starts out null until the
// caller fills it in.
PROPVARIANT Value(VARTYPE vt) {
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = vt;
  return value;
}

PROPVARIANT Size(ULONGLONG bytes) {
  PROPVARIANT value = Value(VT_UI8);
  value.uhVal = bytes;
  return value;
}

PROPVARIANT Unsigned(ULONG number) {
  PROPVARIANT value = Value(VT_UI4);
  value.ulVal = number;
  return value;
}

// The returned value owns the BSTR, and Display frees it through PropVariantClear.
PROPVARIANT Text(const char16_t* text) {
  PROPVARIANT value = Value(VT_BSTR);
  value.bstrVal = SysAllocString(text);
  return value;
}

// The display text, or the failure's name.
std::string Display(const PROPERTYKEY& key, PROPVARIANT value) {
  PWSTR text = nullptr;
  const HRESULT hr = PSFormatForDisplayAlloc(key, value, PDFF_NOAUTOREADINGORDER, &text);
  // The parameter is a shallow copy, so this frees the very memory the caller's PROPVARIANT points
  // to. It comes before the failure check so that both paths release it.
  PropVariantClear(&value);
  if (FAILED(hr)) {
    EXPECT_EQ(text, nullptr);
    return "failed " + std::to_string(static_cast<DWORD>(hr));
  }
  std::string display = platform::Utf16ToUtf8(text);
  CoTaskMemFree(text);
  return display;
}

TEST(PropertyDescription, NamesTheKeysItKnows) {
  PWSTR name = nullptr;
  ASSERT_EQ(PSGetNameFromPropertyKey(PKEY_Size, &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"System.Size");
  CoTaskMemFree(name);
  ASSERT_EQ(PSGetNameFromPropertyKey(PKEY_PropList_PreviewTitle, &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"System.PropList.PreviewTitle");
  CoTaskMemFree(name);

  // It shares its format id with PKEY_Size and differs in the property id alone, so a lookup that
  // ignored pid would wrongly find it.
  const PROPERTYKEY unknown{PKEY_Size.fmtid, 1006};
  EXPECT_EQ(PSGetNameFromPropertyKey(unknown, &name), TYPE_E_ELEMENTNOTFOUND);
  // The pointer still held the address freed above, so null here shows that the failing call
  // itself wrote it.
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(Display(unknown, Size(1)), "failed " + std::to_string(DWORD(TYPE_E_ELEMENTNOTFOUND)));
}

TEST(PropertyDescription, WritesSizesAsTheShellDoes) {
  // Digits are cut: 23,506 / 1024 = 22.95 gives "22.9 KB". A unit holds up to 999, so 1,024,000
  // bytes, exactly 1000 KB, moves on to 1000 / 1024 = 0.976, "0.97 MB".
  const struct {
    ULONGLONG bytes;
    const char* text;
  } rows[] = {
      {0, "0 bytes"},          {532, "532 bytes"},
      {1023, "1023 bytes"},    {1024, "1.00 KB"},
      {1340, "1.30 KB"},       {23'506, "22.9 KB"},
      {1'023'999, "999 KB"},   {1'024'000, "0.97 MB"},
      {2'400'016, "2.28 MB"},  {2'400'000'000, "2.23 GB"},
      {UINT64_MAX, "15.9 EB"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bytes);
    EXPECT_EQ(Display(PKEY_Size, Size(row.bytes)), row.text);
  }
}

TEST(PropertyDescription, ShowsDatesInLocalTime) {
  platform::ScopedTimeZone zone("Europe/Berlin");
  // 2024-07-01 19:05:59 UTC, in summer.
  PROPVARIANT moment = Value(VT_FILETIME);
  moment.filetime = FILETIME{0xB5470580, 0x01DACBE9};
  // Checks the hand-written FILETIME constant first, so a wrong constant is not mistaken for a
  // formatting failure.
  SYSTEMTIME check{};
  ASSERT_TRUE(FileTimeToSystemTime(&moment.filetime, &check));
  ASSERT_EQ(check.wHour, 19);
  ASSERT_EQ(check.wMinute, 5);
  EXPECT_EQ(Display(PKEY_DateModified, moment), "7/1/2024 9:05 PM");

  // The offset follows the date shown: two hours in July above, one hour in January here.
  PROPVARIANT date = Value(VT_DATE);
  date.date = 45292.0;  // 2024-01-01 00:00 UTC, an hour later in winter
  EXPECT_EQ(Display(PKEY_DateCreated, date), "1/1/2024 1:00 AM");
}

TEST(PropertyDescription, WritesEachKindOfValue) {
  PROPVARIANT kinds = Value(VT_VECTOR | VT_LPWSTR);
  kinds.calpwstr.cElems = 2;
  // The array and each string need their own CoTaskMemAlloc block, because PropVariantClear frees
  // every element and then the array.
  kinds.calpwstr.pElems = static_cast<LPWSTR*>(CoTaskMemAlloc(2 * sizeof(LPWSTR)));
  for (ULONG i = 0; i < 2; ++i) {
    const char16_t* text = i == 0 ? u"document" : u"folder";
    kinds.calpwstr.pElems[i] =
        static_cast<LPWSTR>(CoTaskMemAlloc((std::char_traits<char16_t>::length(text) + 1) * 2));
    std::char_traits<char16_t>::copy(kinds.calpwstr.pElems[i], text,
                                     std::char_traits<char16_t>::length(text) + 1);
  }
  PROPVARIANT yes = Value(VT_BOOL);
  yes.boolVal = VARIANT_TRUE;
  PROPVARIANT id = Value(VT_CLSID);
  id.puuid = static_cast<CLSID*>(CoTaskMemAlloc(sizeof(CLSID)));
  *id.puuid = PKEY_Size.fmtid;

  // Attributes 0x21 are 0x20 (archive) plus 0x01 (read-only), hence "RA". PKEY_Title appears with
  // a boolean because its text follows the kind of the value.
  const struct {
    const char* name;
    PROPERTYKEY key;
    PROPVARIANT value;
    std::string text;
  } rows[] = {
      {"text", PKEY_ItemTypeText, Text(u"Text Document"), "Text Document"},
      {"nothing", PKEY_Title, Value(VT_EMPTY), ""},
      {"a number with thousands", PKEY_OfflineStatus, Unsigned(1'234'567), "1,234,567"},
      {"attributes", PKEY_FileAttributes, Unsigned(0x21), "RA"},
      {"a folder's attributes", PKEY_FileAttributes, Unsigned(0x10), "D"},
      {"a kind", PKEY_Kind, Text(u"folder"), "Folder"},
      {"kinds", PKEY_Kind, kinds, "Document; Folder"},
      {"a boolean", PKEY_Title, yes, "Yes"},
      {"a GUID", PKEY_NamespaceCLSID, id, "{B725F130-47EF-101A-A5F1-02608C9EEBAC}"},
      {"null", PKEY_Title, Value(VT_NULL), "failed " + std::to_string(DWORD(DISP_E_TYPEMISMATCH))},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Display(row.key, row.value), row.text);
  }
}

TEST(PropertyDescription, RefusesFlagsItDoesNotFollow) {
  PWSTR text = nullptr;
  // Size(1) owns no memory, so it can be passed directly without being cleared afterwards.
  EXPECT_EQ(PSFormatForDisplayAlloc(PKEY_Size, Size(1), 0x4, &text), E_INVALIDARG);
  EXPECT_EQ(text, nullptr);
}

}  // namespace
