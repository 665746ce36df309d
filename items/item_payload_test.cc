#include "items/item_payload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/exceptions.h"
#include "items/item_test_data.h"
#include "platform/errors.h"

namespace RuvuvOdorazazavOD {
namespace {

using ::testing::ElementsAreArray;
using testing::ExampleFile;
using testing::kExamplePayload;

void ExpectSameStoredFields(const ITEMDATA& actual, const ITEMDATA& expected) {
  EXPECT_EQ(actual.Deleted, expected.Deleted);
  EXPECT_EQ(actual.Attributes, expected.Attributes);
  EXPECT_EQ(actual.Id, expected.Id);
  EXPECT_EQ(actual.Name, expected.Name);
  EXPECT_EQ(actual.IconPath, expected.IconPath);
  EXPECT_EQ(actual.IconIndex, expected.IconIndex);
  EXPECT_EQ(actual.IconDontCache, expected.IconDontCache);
  EXPECT_EQ(actual.TarnId, expected.TarnId);
}

TEST(ItemPayload, ExampleFileWritesItsKnownBytes) {
  std::vector<BYTE> bytes;
  CArchive storing(&bytes);
  WriteItemPayload(storing, kItemKindFile, ExampleFile());
  EXPECT_THAT(bytes, ElementsAreArray(kExamplePayload));
}

TEST(ItemPayload, ExampleBytesReadBackAsTheExampleFile) {
  ITEMDATA stored = ExampleFile();
  stored.LastModified = {1, 2};
  stored.LastModifiedText = std::make_shared<std::u16string>(u"yesterday");

  std::vector<BYTE> bytes;
  CArchive storing(&bytes);
  WriteItemPayload(storing, kItemKindFile, stored);
  CArchive loading(bytes);
  EXPECT_EQ(ReadItemPayloadHeader(loading), kItemKindFile);
  const ITEMDATA read = ReadItemRecord(loading);
  ExpectSameStoredFields(read, stored);
  EXPECT_EQ(read.LastModified.dwLowDateTime, 0u);  // times are not stored
  EXPECT_EQ(read.LastModified.dwHighDateTime, 0u);
  EXPECT_EQ(read.LastModifiedText, nullptr);
}

TEST(ItemPayload, ForeignHeadersAreNotItems) {
  struct Row {
    const char* name;
    std::size_t offset;
    BYTE value;
  };
  const Row rows[] = {
      {"other format GUID", 15, 0x5E},
      {"version 6", 16, 6},
      {"version 8", 16, 8},
      {"kind 1", 17, 1},
      {"kind 4", 17, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<BYTE> bytes = kExamplePayload;
    bytes[row.offset] = row.value;
    CArchive loading(bytes);
    EXPECT_EQ(ReadItemPayloadHeader(loading), std::nullopt);
  }
  const std::vector<BYTE> too_short(kExamplePayload.begin(), kExamplePayload.begin() + 10);
  CArchive loading(too_short);
  EXPECT_EQ(ReadItemPayloadHeader(loading), std::nullopt);
}

// The record part of a payload (after the 18-byte header) with `name` in place of "abc".
std::vector<BYTE> RecordWithName(const std::vector<BYTE>& name) {
  const std::span<const BYTE> payload(kExamplePayload);
  std::vector<BYTE> bytes;
  for (std::span<const BYTE> part :
       {payload.subspan(18, 11), std::span<const BYTE>(name), payload.subspan(39)}) {
    for (BYTE byte : part) bytes.push_back(byte);
  }
  return bytes;
}

TEST(ItemPayload, EightBitStringsDecodeThroughTheAnsiCodePage) {
  // "Caf\xE9 \x80" without the UTF-16 mark
  const std::vector<BYTE> bytes = RecordWithName({0x06, 0x43, 0x61, 0x66, 0xE9, 0x20, 0x80});
  CArchive loading(bytes);
  EXPECT_EQ(ReadItemRecord(loading).Name, u"Caf\u00E9 \u20AC");
}

TEST(ItemPayload, EmbeddedNulCutsTheString) {
  const std::vector<BYTE> bytes =
      RecordWithName({0xFF, 0xFE, 0xFF, 0x03, 0x61, 0x00, 0x00, 0x00, 0x63, 0x00});
  CArchive loading(bytes);
  const ITEMDATA read = ReadItemRecord(loading);
  EXPECT_EQ(read.Name, u"a");
  EXPECT_EQ(read.IconIndex, -1);  // the fields after it are read in place
}

TEST(ItemPayload, LongNamesUseTheLongerLengthForms) {
  for (std::size_t length : {254u, 255u, 300u, 0xFFFEu}) {
    SCOPED_TRACE(length);
    ITEMDATA item = ExampleFile();
    item.Name.assign(length, u'n');
    std::vector<BYTE> bytes;
    CArchive storing(&bytes);
    WriteItemPayload(storing, kItemKindFolder, item);
    CArchive loading(bytes);
    EXPECT_EQ(ReadItemPayloadHeader(loading), kItemKindFolder);
    EXPECT_EQ(ReadItemRecord(loading).Name, item.Name);
  }
}

TEST(ItemPayload, DamagedRecordsRaiseTheArchiveExceptions) {
  // A UTF-16 Name of 2^31 units.
  const std::vector<BYTE> overflow =
      RecordWithName({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80});
  CArchive loading(overflow);
  try {
    ReadItemRecord(loading);
    ADD_FAILURE();
  } catch (const COleException& e) {
    EXPECT_EQ(e.m_sc, MakeHresult(0x80070216));
  }

  const std::vector<BYTE> record(kExamplePayload.begin() + 18, kExamplePayload.end());
  for (std::size_t cut = 0; cut < record.size(); ++cut) {
    SCOPED_TRACE(cut);
    CArchive short_record(std::span<const BYTE>(record).first(cut));
    EXPECT_THROW(ReadItemRecord(short_record), CArchiveException);
  }
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
