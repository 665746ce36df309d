// Test helper: compares byte vectors and, on a mismatch, prints both sides in hex with the
// offset of the first difference. Use as EXPECT_TRUE(SameBytes(expected, actual)).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace soap {

inline std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  char digits[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += digits;
  }
  return text;
}

inline ::testing::AssertionResult SameBytes(const std::vector<std::uint8_t>& expected,
                                            std::span<const std::uint8_t> actual) {
  if (expected.size() == actual.size() &&
      std::equal(expected.begin(), expected.end(), actual.begin())) {
    return ::testing::AssertionSuccess();
  }
  std::size_t first = 0;
  while (first < expected.size() && first < actual.size() && expected[first] == actual[first]) {
    ++first;
  }
  return ::testing::AssertionFailure()
         << "first difference at byte " << first << "\n  expected: " << Hex(expected)
         << "\n    actual: " << Hex(actual);
}

// The bytes of a string literal, for text inside byte vectors.
inline std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Concatenates byte pieces: Join({{0x40, 0x01}, Bytes("a"), {0x01}}).
inline std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> pieces) {
  std::vector<std::uint8_t> out;
  for (const auto& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

}  // namespace soap
