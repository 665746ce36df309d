#include "platform/guid.h"

#include <gtest/gtest.h>

#include "platform/errors.h"

namespace {

constexpr GUID kSample{
    0xD3C4BAA9, 0xB191, 0x4B93, {0xBA, 0x41, 0x13, 0x51, 0xEF, 0xD3, 0x87, 0x5F}};

TEST(Guid, BracedTextRoundTrips) {
  char16_t text[39];
  ASSERT_EQ(StringFromGUID2(kSample, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{D3C4BAA9-B191-4B93-BA41-1351EFD3875F}");
  GUID parsed{};
  ASSERT_EQ(IIDFromString(u"{d3c4baa9-b191-4b93-ba41-1351efd3875f}", &parsed), S_OK);
  EXPECT_EQ(parsed, kSample);
}

TEST(Guid, ShortBufferWritesNothing) {
  char16_t text[38] = {u'x'};
  EXPECT_EQ(StringFromGUID2(kSample, text, 38), 0);
  EXPECT_EQ(text[0], u'x');
}

TEST(Guid, MalformedTextIsRejected) {
  const char16_t* rows[] = {
      u"",
      u"D3C4BAA9-B191-4B93-BA41-1351EFD3875F",     // no braces
      u"{D3C4BAA9-B191-4B93-BA41-1351EFD3875}",    // one digit short
      u"{D3C4BAA9-B191-4B93-BA41-1351EFD3875FF}",  // one digit long
      u"{D3C4BAA9+B191-4B93-BA41-1351EFD3875F}",   // wrong separator
      u"{D3C4BAA9-B191-4B93-BA41-1351EFD3875G}",   // not hex
  };
  for (const char16_t* row : rows) {
    GUID parsed = kSample;
    EXPECT_EQ(IIDFromString(row, &parsed), E_INVALIDARG);
    EXPECT_EQ(parsed, kSample);
  }
}

TEST(Guid, BytesAreInMemoryOrder) {
  BYTE bytes[16];
  platform::GuidToBytes(kSample, bytes);
  const BYTE expected[16] = {0xA9, 0xBA, 0xC4, 0xD3, 0x91, 0xB1, 0x93, 0x4B,
                             0xBA, 0x41, 0x13, 0x51, 0xEF, 0xD3, 0x87, 0x5F};
  EXPECT_EQ(0, memcmp(bytes, expected, 16));
  EXPECT_EQ(platform::GuidFromBytes(bytes), kSample);
}

TEST(GuidTest, NewGuidsAreRandomOfVersionFour) {
  GUID first{}, second{};
  ASSERT_EQ(CoCreateGuid(&first), S_OK);
  ASSERT_EQ(CoCreateGuid(&second), S_OK);
  EXPECT_NE(first, second);
  for (const GUID& guid : {first, second}) {
    EXPECT_EQ(guid.Data3 >> 12, 4);
    EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
  }
  EXPECT_EQ(CoCreateGuid(nullptr), E_POINTER);
}

}  // namespace
