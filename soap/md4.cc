#include "soap/md4.h"

#include <vector>

namespace soap {
namespace {

std::uint32_t Rotate(std::uint32_t x, int s) {
  return (x << s) | (x >> (32 - s));
}

// One 64-byte block into the state (RFC 1320, 3.4): three rounds of sixteen steps.
void Transform(std::uint32_t state[4], const std::uint8_t* block) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    x[i] = block[4 * i] | block[4 * i + 1] << 8 | block[4 * i + 2] << 16 |
           static_cast<std::uint32_t>(block[4 * i + 3]) << 24;
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  const auto f = [](std::uint32_t u, std::uint32_t v, std::uint32_t w) { return (u & v) | (~u & w); };
  const auto g = [](std::uint32_t u, std::uint32_t v, std::uint32_t w) {
    return (u & v) | (u & w) | (v & w);
  };
  const auto h = [](std::uint32_t u, std::uint32_t v, std::uint32_t w) { return u ^ v ^ w; };
  static constexpr int kShift1[4] = {3, 7, 11, 19};
  static constexpr int kShift2[4] = {3, 5, 9, 13};
  static constexpr int kShift3[4] = {3, 9, 11, 15};
  static constexpr int kOrder2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  static constexpr int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  // Each step updates one of a, b, c, d in turn, the others shifting round.
  const auto step = [&](auto mix, std::uint32_t word, std::uint32_t constant, int shift) {
    const std::uint32_t next = Rotate(a + mix(b, c, d) + word + constant, shift);
    a = d;
    d = c;
    c = b;
    b = next;
  };
  for (int i = 0; i < 16; ++i) step(f, x[i], 0, kShift1[i % 4]);
  for (int i = 0; i < 16; ++i) step(g, x[kOrder2[i]], 0x5A827999, kShift2[i % 4]);
  for (int i = 0; i < 16; ++i) step(h, x[kOrder3[i]], 0x6ED9EBA1, kShift3[i % 4]);
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

std::array<std::uint8_t, 16> Md4(std::span<const std::uint8_t> message) {
  std::uint32_t state[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  // The message, a one bit, zeros up to 56 bytes past a multiple of 64, and the length in bits.
  std::vector<std::uint8_t> padded(message.begin(), message.end());
  padded.push_back(0x80);
  while (padded.size() % 64 != 56) padded.push_back(0);
  const std::uint64_t bits = static_cast<std::uint64_t>(message.size()) * 8;
  for (int i = 0; i < 8; ++i) padded.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  for (std::size_t block = 0; block < padded.size(); block += 64) {
    Transform(state, padded.data() + block);
  }
  std::array<std::uint8_t, 16> digest{};
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (8 * (i % 4)));
  return digest;
}

}  // namespace soap
