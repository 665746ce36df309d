// The .NET Message Framing format [MC-NMF] for a duplex session: the records, their bytes and
// the limits this stack holds a peer to. The encoder and the decoder both read this header.
//
// A client sends (MC-NMF 2.2.3, duplex session):
//
//   preamble  := version mode via encoding upgrade* preamble-end
//   version   := 0x00 major minor                     (1.0)
//   mode      := 0x01 0x02                            (duplex)
//   via       := 0x02 length utf8-bytes               (the endpoint URL)
//   encoding  := 0x03 0x08                            (binary with session dictionary)
//   upgrade   := 0x09 length utf8-bytes  <- 0x0A      ("application/negotiate", then the
//                                                      upgraded stream carries the rest)
//   preamble-end := 0x0C                  <- 0x0B or fault
//   session   := sized-envelope* end
//   sized-envelope := 0x06 length payload-bytes
//   end       := 0x07
//
// A server answers: upgrade-response* (preamble-ack | fault), then sized-envelope* and end or
// fault.
//
//   fault     := 0x08 length utf8-bytes               (a well-known fault string)
//
// Every `length` is a multi-byte int31 (MC-NMF 2.2.2), the same integer binary XML uses
// (multi_byte_int31.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "soap/binary_xml_format.h"

namespace soap::framing {

// Record types (MC-NMF 2.2.3), in the document's order.
enum class RecordType : std::uint8_t {
  kVersion = 0x00,
  kMode = 0x01,
  kVia = 0x02,
  kKnownEncoding = 0x03,
  kExtensibleEncoding = 0x04,
  kUnsizedEnvelope = 0x05,
  kSizedEnvelope = 0x06,
  kEnd = 0x07,
  kFault = 0x08,
  kUpgradeRequest = 0x09,
  kUpgradeResponse = 0x0A,
  kPreambleAck = 0x0B,
  kPreambleEnd = 0x0C,
};

// Communication modes (MC-NMF 2.2.3.2).
enum class Mode : std::uint8_t {
  kSingletonUnsized = 0x01,
  kDuplex = 0x02,
  kSimplex = 0x03,
  kSingletonSized = 0x04,
};

// Known encodings (MC-NMF 2.2.3.4); this stack speaks only the binary session encoding.
enum class KnownEncoding : std::uint8_t {
  kSoap11Utf8 = 0x00,
  kSoap11Utf16 = 0x01,
  kSoap11Utf16LittleEndian = 0x02,
  kSoap12Utf8 = 0x03,
  kSoap12Utf16 = 0x04,
  kSoap12Utf16LittleEndian = 0x05,
  kSoap12Mtom = 0x06,
  kSoap12Binary = 0x07,
  kSoap12BinarySession = 0x08,
};

inline constexpr std::uint8_t kMajorVersion = 1;
inline constexpr std::uint8_t kMinorVersion = 0;

// The upgrade to the Negotiate stream [MS-NNS].
inline constexpr std::string_view kNegotiateUpgrade = "application/negotiate";

// Limits on what a peer may send. A via is a URL and an upgrade a content type; fault strings
// are URIs of a few dozen bytes. An envelope may be as large as its length field allows; the
// decoder never holds more of it than has arrived.
inline constexpr std::size_t kMaxViaLength = 2048;
inline constexpr std::size_t kMaxUpgradeLength = 256;
inline constexpr std::size_t kMaxFaultLength = 1024;
inline constexpr std::uint32_t kMaxEnvelopeSize = kMaxMultiByteInt31;

}  // namespace soap::framing
