#include "soap/session_dictionary.h"

#include <gtest/gtest.h>

#include "platform/testing/bytes.h"
#include "soap/binary_xml_format.h"
#include "soap/multi_byte_int31.h"

namespace soap {
namespace {

using platform::testing::Bytes;
using platform::testing::Join;
using platform::testing::SameBytes;

TEST(ReaderSessionTest, TableAddsStringsAndMovesPastItself) {
  ReaderSession session;
  std::vector<std::uint8_t> payload =
      Join({{0x07, 0x02}, Bytes("ab"), {0x03}, Bytes("cde"), {0x40}});
  std::span<const std::uint8_t> rest = payload;
  ASSERT_EQ(S_OK, session.ReadStringTable(&rest));
  EXPECT_TRUE(SameBytes({0x40}, rest));
  EXPECT_EQ(std::optional<std::string_view>("ab"), session.Find(1));
  EXPECT_EQ(std::optional<std::string_view>("cde"), session.Find(3));
  EXPECT_EQ(std::nullopt, session.Find(5));
  EXPECT_EQ(std::nullopt, session.Find(2));  // even ids are static
}

TEST(ReaderSessionTest, MalformedTableAddsNothing) {
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
      {"empty payload", {}},
      {"table longer than the payload", {0x05, 0x01, 0x61}},
      {"string longer than the table", Join({{0x03, 0x01}, Bytes("a"), {0x05}, Bytes("bcdef")})},
      {"string that is not UTF-8", {0x02, 0x01, 0xFF}},
      {"truncated length", {0x01, 0x80}},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    ReaderSession session;
    std::span<const std::uint8_t> rest = bytes;
    EXPECT_EQ(WS_E_INVALID_FORMAT, session.ReadStringTable(&rest));
    EXPECT_EQ(bytes.size(), rest.size());
    EXPECT_EQ(0u, session.size());
  }
}

TEST(ReaderSessionTest, QuotasBoundTheConnection) {
  // one string too many, as empty strings
  std::vector<std::uint8_t> many;
  AppendMultiByteInt31(static_cast<std::uint32_t>(kMaxSessionStrings + 1), &many);
  many.resize(many.size() + kMaxSessionStrings + 1, 0x00);
  ReaderSession session;
  std::span<const std::uint8_t> rest = many;
  EXPECT_EQ(WS_E_QUOTA_EXCEEDED, session.ReadStringTable(&rest));
  EXPECT_EQ(0u, session.size());

  // one byte too many, over two messages
  auto table_of = [](std::size_t length) {
    std::vector<std::uint8_t> table;
    std::vector<std::uint8_t> entry;
    AppendMultiByteInt31(static_cast<std::uint32_t>(length), &entry);
    entry.resize(entry.size() + length, 'x');
    AppendMultiByteInt31(static_cast<std::uint32_t>(entry.size()), &table);
    table.insert(table.end(), entry.begin(), entry.end());
    return table;
  };
  std::vector<std::uint8_t> first = table_of(kMaxSessionBytes);
  std::vector<std::uint8_t> second = table_of(1);
  rest = first;
  ASSERT_EQ(S_OK, session.ReadStringTable(&rest));
  rest = second;
  EXPECT_EQ(WS_E_QUOTA_EXCEEDED, session.ReadStringTable(&rest));
  EXPECT_EQ(1u, session.size());
}

TEST(WriterSessionTest, InternsOncePerConnection) {
  WriterSession session;
  EXPECT_EQ(std::optional<std::uint32_t>(1), session.Intern("a"));
  EXPECT_EQ(std::optional<std::uint32_t>(3), session.Intern("b"));
  EXPECT_EQ(std::optional<std::uint32_t>(1), session.Intern("a"));
  std::vector<std::uint8_t> table;
  session.AppendStringTable(&table);
  EXPECT_TRUE(SameBytes({0x04, 0x01, 0x61, 0x01, 0x62}, table));
  session.Commit();
  table.clear();
  session.AppendStringTable(&table);
  EXPECT_TRUE(SameBytes({0x00}, table));
  EXPECT_EQ(std::optional<std::uint32_t>(3), session.Intern("b"));
}

}  // namespace
}  // namespace soap
