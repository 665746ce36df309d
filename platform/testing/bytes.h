// Byte helpers for the tests of every layer: byte vectors written inline, ID lists made of
// them and read back, and a comparison that prints both sides in hex with the offset of the
// first difference. Use as EXPECT_TRUE(SameBytes(expected, actual)).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/idlist.h"

namespace platform::testing {

// "40 01 61": each byte in hex, separated by spaces.
inline std::string Hex(std::span<const BYTE> bytes) {
  std::string text;
  char digits[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += digits;
  }
  return text;
}

inline ::testing::AssertionResult SameBytes(const std::vector<BYTE>& expected,
                                            std::span<const BYTE> actual) {
  if (std::ranges::equal(expected, actual)) return ::testing::AssertionSuccess();
  const auto [first, ignored] = std::ranges::mismatch(expected, actual);
  return ::testing::AssertionFailure()
         << "first difference at byte " << (first - expected.begin())
         << "\n  expected: " << Hex(expected) << "\n    actual: " << Hex(actual);
}

// The bytes of a string literal, for text inside byte vectors.
inline std::vector<BYTE> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Concatenates byte pieces: Join({{0x40, 0x01}, Bytes("a"), {0x01}}).
inline std::vector<BYTE> Join(std::initializer_list<std::vector<BYTE>> pieces) {
  std::vector<BYTE> out;
  for (const auto& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

// The bytes as an ID list, read in place: they must hold the terminator and outlive the list.
inline PCUIDLIST_RELATIVE AsIdList(std::span<const BYTE> bytes) {
  return reinterpret_cast<PCUIDLIST_RELATIVE>(bytes.data());
}

// The bytes an ID list is made of, its terminator included; none for null.
inline std::vector<BYTE> IdListBytes(PCUIDLIST_RELATIVE list) {
  const auto* bytes = reinterpret_cast<const BYTE*>(list);
  return {bytes, bytes + ILGetSize(list)};
}

}  // namespace platform::testing
