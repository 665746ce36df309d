#include "platform/propsys.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "platform/com_memory.h"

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

TEST(PropertyKey, ComparesByFormatThenId) {
  const PROPERTYKEY a{GUID{1, 0, 0, {}}, 10};
  const PROPERTYKEY b{GUID{1, 0, 0, {}}, 11};
  const PROPERTYKEY c{GUID{2, 0, 0, {}}, 2};
  EXPECT_TRUE(a < b && b < c);
  EXPECT_EQ(a, (PROPERTYKEY{GUID{1, 0, 0, {}}, 10}));
}

}  // namespace
