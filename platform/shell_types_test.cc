#include "platform/shell_types.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "platform/com_memory.h"
#include "platform/shell_folder.h"

namespace {

static_assert(offsetof(FILEDESCRIPTORW, clsid) == 4 && offsetof(FILEDESCRIPTORW, sizel) == 20 &&
              offsetof(FILEDESCRIPTORW, dwFileAttributes) == 36 &&
              offsetof(FILEDESCRIPTORW, ftLastWriteTime) == 56 &&
              offsetof(FILEDESCRIPTORW, nFileSizeLow) == 68 &&
              offsetof(FILEDESCRIPTORW, cFileName) == 72);

TEST(ShellIids, HaveTheirPublishedValues) {
  struct Row {
    const IID& iid;
    const char16_t* text;
  } rows[] = {
      {IID_IUnknown, u"{00000000-0000-0000-C000-000000000046}"},
      {IID_IClassFactory, u"{00000001-0000-0000-C000-000000000046}"},
      {IID_IPersist, u"{0000010C-0000-0000-C000-000000000046}"},
      {IID_IPersistFolder, u"{000214EA-0000-0000-C000-000000000046}"},
      {IID_IPersistFolder2, u"{1AC3D9F0-175C-11D1-95BE-00609797EA4F}"},
      {IID_IEnumIDList, u"{000214F2-0000-0000-C000-000000000046}"},
      {IID_IShellFolder, u"{000214E6-0000-0000-C000-000000000046}"},
      {IID_IShellFolder2, u"{93F2F68C-1D1B-11D3-A30E-00C04F79ABD1}"},
  };
  for (const Row& row : rows) EXPECT_EQ(platform::GuidToString(row.iid), row.text);
}

LPWSTR TaskString(const char16_t* text) {
  LPWSTR copy = nullptr;
  EXPECT_EQ(SHStrDupW(text, &copy), S_OK);
  return copy;
}

TEST(StrRet, EveryFormGivesItsText) {
  STRRET wide{};
  wide.uType = STRRET_WSTR;
  wide.pOleStr = TaskString(u"wide \u4E2D");
  LPWSTR text = nullptr;
  ASSERT_EQ(StrRetToStrW(&wide, nullptr, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"wide \u4E2D");
  EXPECT_EQ(wide.pOleStr, nullptr);  // taken over
  CoTaskMemFree(text);

  STRRET narrow{};
  narrow.uType = STRRET_CSTR;
  std::strcpy(narrow.cStr, "caf\xE9");
  ASSERT_EQ(StrRetToStrW(&narrow, nullptr, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"caf\u00e9");
  CoTaskMemFree(text);

  // An ID of cb 8 holding "name" from offset 2; the offset form reads no further than cb.
  const BYTE id[] = {0x08, 0x00, 'n', 'a', 'm', 'e', '!', '!', 0x00, 0x00};
  STRRET offset{};
  offset.uType = STRRET_OFFSET;
  offset.uOffset = 2;
  WCHAR buffer[5];
  ASSERT_EQ(StrRetToBufW(&offset, reinterpret_cast<PCUITEMID_CHILD>(id), buffer, 5), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"name");  // cut to the buffer
  offset.uOffset = 8;
  EXPECT_EQ(StrRetToBufW(&offset, reinterpret_cast<PCUITEMID_CHILD>(id), buffer, 5), E_INVALIDARG);
}

TEST(StrRet, BufferFormFreesTheWideString) {
  STRRET wide{};
  wide.uType = STRRET_WSTR;
  wide.pOleStr = TaskString(u"freed by the call");
  WCHAR buffer[MAX_PATH];
  ASSERT_EQ(StrRetToBufW(&wide, nullptr, buffer, MAX_PATH), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"freed by the call");
  EXPECT_EQ(wide.pOleStr, nullptr);

  LPWSTR copy = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(SHStrDupW(nullptr, &copy), E_INVALIDARG);
  EXPECT_EQ(copy, nullptr);
}

}  // namespace
