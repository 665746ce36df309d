#include "platform/propsys.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "platform/automation.h"
#include "platform/com_memory.h"
#include "platform/time_zone.h"

namespace {

static_assert(offsetof(DECIMAL, scale) == 2 && offsetof(DECIMAL, sign) == 3 &&
              offsetof(DECIMAL, Hi32) == 4 && offsetof(DECIMAL, Lo32) == 8 &&
              offsetof(DECIMAL, Mid32) == 12);
static_assert(offsetof(VARIANT, llVal) == 8 && offsetof(PROPVARIANT, filetime) == 8);

LPWSTR TaskString(const char16_t* text) {
  size_t bytes = (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  std::memcpy(copy, text, bytes);
  return copy;
}

TEST(Variant, CopyDuplicatesTheStringAndClearFreesIt) {
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = SysAllocStringLen(u"x\0y", 3);

  VARIANT copy;
  VariantInit(&copy);
  copy.vt = VT_I4;
  copy.lVal = 7;
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_EQ(copy.vt, VT_BSTR);
  EXPECT_NE(copy.bstrVal, source.bstrVal);
  EXPECT_EQ(SysStringLen(copy.bstrVal), 3u);

  EXPECT_EQ(VariantClear(&source), S_OK);
  EXPECT_EQ(source.vt, VT_EMPTY);
  EXPECT_EQ(copy.bstrVal[2], u'y');  // the copy is its own
  EXPECT_EQ(VariantClear(&copy), S_OK);

  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_BSTR;
  EXPECT_EQ(VariantClear(&array), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(&copy, &array), DISP_E_BADVARTYPE);
}

TEST(PropVariant, DeepCopiesOwnedKinds) {
  PROPVARIANT text;
  PropVariantInit(&text);
  text.vt = VT_LPWSTR;
  text.pwszVal = TaskString(u"name");

  PROPVARIANT list;
  PropVariantInit(&list);
  list.vt = VT_VECTOR | VT_LPWSTR;
  list.calpwstr.cElems = 2;
  list.calpwstr.pElems = static_cast<LPWSTR*>(CoTaskMemAlloc(2 * sizeof(LPWSTR)));
  list.calpwstr.pElems[0] = TaskString(u"a");
  list.calpwstr.pElems[1] = TaskString(u"b");

  PROPVARIANT id;
  PropVariantInit(&id);
  id.vt = VT_CLSID;
  id.puuid = static_cast<CLSID*>(CoTaskMemAlloc(sizeof(CLSID)));
  *id.puuid = CLSID{1, 2, 3, {4}};

  for (PROPVARIANT* source : {&text, &list, &id}) {
    PROPVARIANT copy;
    ASSERT_EQ(PropVariantCopy(&copy, source), S_OK);
    EXPECT_EQ(copy.vt, source->vt);
    EXPECT_EQ(PropVariantClear(source), S_OK);  // the copy must outlive its source
    EXPECT_EQ(source->vt, VT_EMPTY);
    *source = copy;
  }
  EXPECT_EQ(std::u16string(text.pwszVal), u"name");
  EXPECT_EQ(std::u16string(list.calpwstr.pElems[1]), u"b");
  EXPECT_EQ(id.puuid->Data3, 3);
  for (PROPVARIANT* value : {&text, &list, &id}) EXPECT_EQ(PropVariantClear(value), S_OK);
}

TEST(Variant, CopyRefusesWhatAVariantCannotHold) {
  VARIANT copy;
  VariantInit(&copy);
  copy.vt = VT_I4;
  for (VARTYPE kind :
       std::initializer_list<VARTYPE>{VT_CLSID, VT_FILETIME, VT_LPWSTR, VT_HRESULT, 15}) {
    VARIANT source;
    VariantInit(&source);
    source.vt = kind;
    EXPECT_EQ(VariantCopy(&copy, &source), DISP_E_BADVARTYPE) << kind;
    EXPECT_EQ(copy.vt, VT_I4);
  }
  VARIANT decimal;
  VariantInit(&decimal);
  decimal.vt = VT_DECIMAL;
  decimal.decVal = DECIMAL{0, 2, DECIMAL_NEG, 0, 12345, 0};
  ASSERT_EQ(VariantCopy(&copy, &decimal), S_OK);
  EXPECT_EQ(copy.vt, VT_DECIMAL);  // the whole value, its kind included
  EXPECT_EQ(copy.decVal.Lo32, 12345u);
  EXPECT_EQ(copy.decVal.sign, DECIMAL_NEG);
}

TEST(PropVariant, ConvertsToKindsAVariantHolds) {
  PROPVARIANT id;
  PropVariantInit(&id);
  id.vt = VT_CLSID;
  id.puuid = static_cast<CLSID*>(CoTaskMemAlloc(sizeof(CLSID)));
  *id.puuid = CLSID{0x28636AA6, 0x953D, 0x11D2, {0xB5, 0xD6, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
  VARIANT text;
  ASSERT_EQ(PropVariantToVariant(&id, &text), S_OK);
  ASSERT_EQ(text.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(text.bstrVal), u"{28636AA6-953D-11D2-B5D6-00C04FD918D0}");
  VARIANT copy;  // a copy of the converted value needs no more than VariantCopy
  VariantInit(&copy);
  EXPECT_EQ(VariantCopy(&copy, &text), S_OK);
  VariantClear(&copy);
  VariantClear(&text);
  PropVariantClear(&id);

  id.vt = VT_CLSID;  // without its GUID
  EXPECT_EQ(PropVariantToVariant(&id, &text), E_INVALIDARG);
  EXPECT_EQ(text.vt, VT_EMPTY);

  PROPVARIANT name;
  PropVariantInit(&name);
  name.vt = VT_LPWSTR;
  name.pwszVal = TaskString(u"notes.txt");
  ASSERT_EQ(PropVariantToVariant(&name, &text), S_OK);
  EXPECT_EQ(std::u16string(text.bstrVal), u"notes.txt");
  VariantClear(&text);
  PropVariantClear(&name);

  PROPVARIANT blob;
  PropVariantInit(&blob);
  blob.vt = VT_BLOB;
  EXPECT_EQ(PropVariantToVariant(&blob, &text), DISP_E_TYPEMISMATCH);

  PROPVARIANT size;
  PropVariantInit(&size);
  size.vt = VT_UI8;
  size.uhVal = 0x1'0000'0001;
  ASSERT_EQ(PropVariantToVariant(&size, &text), S_OK);
  EXPECT_EQ(text.vt, VT_UI8);
  EXPECT_EQ(text.ullVal, 0x1'0000'0001u);
}

TEST(PropVariant, FileTimeBecomesTheDateOfTheSameMoment) {
  const FILETIME moment{0x0BBEA000, 0x01DA3CAA};  // 2024-01-01 12:00:00 UTC
  PROPVARIANT time;
  ASSERT_EQ(InitPropVariantFromFileTime(&moment, &time), S_OK);
  ASSERT_EQ(time.vt, VT_FILETIME);
  VARIANT date;
  ASSERT_EQ(PropVariantToVariant(&time, &date), S_OK);
  ASSERT_EQ(date.vt, VT_DATE);
  EXPECT_DOUBLE_EQ(date.date, 45292.5);

  FILETIME back{};
  ASSERT_EQ(VariantToFileTime(date, PSTF_UTC, &back), S_OK);
  EXPECT_EQ(back.dwLowDateTime, moment.dwLowDateTime);
  EXPECT_EQ(back.dwHighDateTime, moment.dwHighDateTime);

  platform::ScopedTimeZone zone("XST-2");
  ASSERT_EQ(VariantToFileTime(date, PSTF_LOCAL, &back), S_OK);  // 12:00 here is 10:00 UTC
  SYSTEMTIME utc{};
  ASSERT_TRUE(FileTimeToSystemTime(&back, &utc));
  EXPECT_EQ(utc.wHour, 10);

  VARIANT text;
  VariantInit(&text);
  EXPECT_EQ(VariantToFileTime(text, PSTF_UTC, &back), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(back.dwHighDateTime, 0u);
}

TEST(PropVariant, FromVariantKeepsTheKind) {
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = SysAllocString(u"Title");
  PROPVARIANT copy;
  ASSERT_EQ(VariantToPropVariant(&source, &copy), S_OK);
  ASSERT_EQ(copy.vt, VT_BSTR);
  EXPECT_NE(copy.bstrVal, source.bstrVal);
  EXPECT_EQ(std::u16string(copy.bstrVal), u"Title");
  PropVariantClear(&copy);
  VariantClear(&source);

  source.vt = VT_BYREF | VT_I4;
  EXPECT_EQ(VariantToPropVariant(&source, &copy), DISP_E_TYPEMISMATCH);
  source.vt = VT_FILETIME;
  EXPECT_EQ(VariantToPropVariant(&source, &copy), DISP_E_BADVARTYPE);
  EXPECT_EQ(copy.vt, VT_EMPTY);
}

TEST(PropertyKey, ComparesByFormatThenId) {
  const PROPERTYKEY a{GUID{1, 0, 0, {}}, 10};
  const PROPERTYKEY b{GUID{1, 0, 0, {}}, 11};
  const PROPERTYKEY c{GUID{2, 0, 0, {}}, 2};
  EXPECT_TRUE(a < b && b < c);
  EXPECT_EQ(a, (PROPERTYKEY{GUID{1, 0, 0, {}}, 10}));
}

}  // namespace
