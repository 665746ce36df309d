// The MD4 digest [RFC 1320], which NTLM keys a password by (its NT hash is the MD4 of the
// password in UTF-16LE). The system's crypto library offers it only among its legacy algorithms.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace soap {

std::array<std::uint8_t, 16> Md4(std::span<const std::uint8_t> message);

}  // namespace soap
