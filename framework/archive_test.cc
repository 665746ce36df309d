#include "framework/archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/exceptions.h"
#include "platform/errors.h"

namespace {

using ::testing::ElementsAreArray;

std::vector<BYTE> Stored(void (*store)(CArchive&)) {
  std::vector<BYTE> bytes;
  CArchive archive(&bytes);
  store(archive);
  return bytes;
}

TEST(Archive, IntegersAreLittleEndianWithWindowsSizes) {
  const std::vector<BYTE> bytes = Stored([](CArchive& ar) {
    ar << BYTE{0x12} << WORD{0x3456} << DWORD{0x789ABCDE} << -2 << true << false;
  });
  EXPECT_THAT(bytes, ElementsAreArray<BYTE>({0x12, 0x56, 0x34, 0xDE, 0xBC, 0x9A, 0x78, 0xFE, 0xFF,
                                             0xFF, 0xFF, 0x01, 0x00}));

  CArchive loading(bytes);
  BYTE b = 0;
  WORD w = 0;
  DWORD d = 0;
  int i = 0;
  bool yes = false, no = true;
  loading >> b >> w >> d >> i >> yes >> no;
  EXPECT_EQ(b, 0x12);
  EXPECT_EQ(w, 0x3456);
  EXPECT_EQ(d, 0x789ABCDEu);
  EXPECT_EQ(i, -2);
  EXPECT_TRUE(yes);
  EXPECT_FALSE(no);
}

TEST(Archive, StringLengthTakesEachForm) {
  struct Row {
    const char* name;
    ULONGLONG length;
    std::vector<BYTE> bytes;  // after the UTF-16 mark FF FE FF
  };
  const Row rows[] = {
      {"empty", 0, {0x00}},
      {"largest one-byte form", 0xFE, {0xFE}},
      {"smallest two-byte form", 0xFF, {0xFF, 0xFF, 0x00}},
      {"largest two-byte form", 0xFFFD, {0xFF, 0xFD, 0xFF}},
      {"0xFFFE would read as the mark", 0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {"largest four-byte form", 0xFFFFFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"eight-byte form",
       0x123456789A,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x9A, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<BYTE> bytes;
    CArchive storing(&bytes);
    storing.WriteStringLength(row.length, true);
    std::vector<BYTE> expected{0xFF, 0xFE, 0xFF};
    expected.insert(expected.end(), row.bytes.begin(), row.bytes.end());
    EXPECT_THAT(bytes, ElementsAreArray(expected));

    CArchive loading(bytes);
    bool unicode = false;
    EXPECT_EQ(loading.ReadStringLength(&unicode), row.length);
    EXPECT_TRUE(unicode);
  }
}

TEST(Archive, LengthWithoutMarkIsEightBit) {
  const std::vector<BYTE> bytes{0xFF, 0x00, 0x01};
  CArchive loading(bytes);
  bool unicode = true;
  EXPECT_EQ(loading.ReadStringLength(&unicode), 0x100u);
  EXPECT_FALSE(unicode);
}

TEST(Archive, StringsRoundTripWithEmbeddedNul) {
  const CString text(std::u16string(u"a\0\u00E9\U0001F600", 5));
  std::vector<BYTE> bytes;
  CArchive storing(&bytes);
  storing << text << CString();
  EXPECT_THAT(bytes,
              ElementsAreArray<BYTE>({0xFF, 0xFE, 0xFF, 0x05, 0x61, 0x00, 0x00, 0x00, 0xE9, 0x00,
                                      0x3D, 0xD8, 0x00, 0xDE, 0xFF, 0xFE, 0xFF, 0x00}));
  CArchive loading(bytes);
  CString first, second(u"x");
  loading >> first >> second;
  EXPECT_EQ(first, text);
  EXPECT_TRUE(second.IsEmpty());
}

TEST(Archive, EightBitStringsGoThroughTheAnsiCodePage) {
  // "€ü" in Windows-1252.
  const std::vector<BYTE> bytes{0x02, 0x80, 0xFC};
  CArchive loading(bytes);
  CString text;
  loading >> text;
  EXPECT_EQ(text, u"\u20AC\u00FC");
}

HRESULT OleFailureOf(const std::vector<BYTE>& bytes) {
  CArchive loading(bytes);
  CString text;
  try {
    loading >> text;
  } catch (const COleException& e) {
    return e.m_sc;
  }
  return S_OK;
}

bool EndOfFileOn(const std::vector<BYTE>& bytes) {
  CArchive loading(bytes);
  CString text;
  try {
    loading >> text;
  } catch (const CArchiveException& e) {
    return e.m_cause == CArchiveException::endOfFile;
  }
  return false;
}

TEST(Archive, UnicodeLengthOf2To31Overflows) {
  // mark, four-byte form 0x80000000
  EXPECT_EQ(OleFailureOf({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80}),
            HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW), MakeHresult(0x80070216));
}

TEST(Archive, LengthBeyondTheBytesIsEndOfFileBeforeAllocating) {
  const std::vector<std::vector<BYTE>> rows{
      {0xFF, 0xFE, 0xFF, 0x02, 0x61, 0x00, 0x62},                    // one byte short
      {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},  // 2^31 - 1 units
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
       0x7F},        // 8-bit, 2^63 - 1 bytes
      {0xFF, 0xFE},  // cut inside the mark
  };
  for (const std::vector<BYTE>& row : rows) EXPECT_TRUE(EndOfFileOn(row));
}

TEST(Archive, ReadingPastTheEndRaisesEndOfFile) {
  const std::vector<BYTE> bytes{0x01, 0x02, 0x03};
  CArchive loading(bytes);
  DWORD value = 0;
  EXPECT_THROW(loading >> value, CArchiveException);
  WORD fits = 0;
  loading >> fits;  // the failed read consumed nothing
  EXPECT_EQ(fits, 0x0201);
  BYTE tail[4];
  EXPECT_EQ(loading.Read(tail, 4), 1u);
}

TEST(Archive, UsingAnArchiveAgainstItsModeRaises) {
  std::vector<BYTE> bytes{0x01};
  CArchive storing(&bytes);
  BYTE value = 0;
  try {
    storing >> value;
    ADD_FAILURE();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
  }
  CArchive loading(bytes);
  try {
    loading << CString(u"x");
    ADD_FAILURE();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
  }
}

}  // namespace
