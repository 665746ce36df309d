// The Negotiate stream [MS-NNS]: the handshake messages that carry the security tokens, and the
// data messages that carry the protected bytes once the handshake is done.
//
//   handshake  := message-id major minor payload-size payload
//     message-id    1 byte: 0x16 in progress, 0x14 done, 0x15 error     (MS-NNS 2.2.1)
//     major, minor  1, 0 (receivers ignore them)
//     payload-size  2 bytes, high byte first
//     payload       a security token; for an error, 8 bytes (or more, the rest ignored)
//                   holding the HRESULT or Win32 error code (written little-endian; older
//                   peers write it big-endian)
//
//   data       := size wrapped-bytes                                    (MS-NNS 2.2.2)
//     size          4 bytes, little-endian, at most kMaxDataPayload
//     wrapped-bytes the sender's plain bytes sealed and signed by the security context
//
// The client speaks first; each side answers the other's token until the server sends done
// (its last token, possibly empty). A side that fails sends an error message and closes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace soap::negotiate {

enum class MessageId : std::uint8_t {
  kHandshakeDone = 0x14,
  kHandshakeError = 0x15,
  kHandshakeInProgress = 0x16,
};

inline constexpr std::uint8_t kMajorVersion = 1;
inline constexpr std::uint8_t kMinorVersion = 0;

inline constexpr std::size_t kHandshakeHeaderSize = 5;
inline constexpr std::size_t kMaxHandshakePayload = 0xFFFF;
inline constexpr std::size_t kErrorPayloadSize = 8;

inline constexpr std::size_t kDataHeaderSize = 4;
inline constexpr std::size_t kMaxDataPayload = 0xFC30;
// Plain bytes a sender puts in one data message, leaving room for the context's trailer.
inline constexpr std::size_t kMaxPlainPerMessage = 0xFC00;

// Error codes carried in a handshake error: the client's credential was refused, a token was
// malformed, and the protection asked for (sign and encrypt) was not granted.
inline constexpr std::uint32_t kLogonDenied = 0x8009030C;
inline constexpr std::uint32_t kInvalidToken = 0x80090308;
inline constexpr std::uint32_t kProtectionLevelMismatch = 0x000006FE;

}  // namespace soap::negotiate
