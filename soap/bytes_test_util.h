// Test helpers for byte vectors: hex text and a comparison that prints both sides in hex.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace soap::testing {

inline std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X ", byte);
    text += digits;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

inline std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace soap::testing

// Compares two byte sequences and, when they differ, prints both in hex.
#define EXPECT_BYTES_EQ(expected, actual) \
  EXPECT_EQ(::soap::testing::Hex(expected), ::soap::testing::Hex(actual))
