// The binary XML format: records of MC-NBFX, strings of the static dictionary (MC-NBFS) and of
// a session's dictionary (MC-NBFSE). Shared by the reader and the writer.
//
// A message payload of a session (MC-NBFSE 2.1):
//   payload      := string-table document
//   string-table := MultiByteInt31(size in bytes) String*        ; new session strings, in order
// A document (MC-NBFX 2):
//   document     := node*
//   node         := element | text | comment | array
//   element      := element-record attribute* node* end-element
//                 | element-record attribute* text-with-end-element
//   attribute    := attribute-record text | xmlns-record
//   array        := 0x03 element-record attribute* 0x01 value-type MultiByteInt31(count) value*
// Scalars:
//   MultiByteInt31    7 bits a byte, least significant group first, high bit = more; 1-5 bytes
//   String            MultiByteInt31(byte length) UTF-8
//   DictionaryString  MultiByteInt31(id): even ids name static strings (id/2), odd ids the
//                     session's (id = 2n+1 for the connection's n-th string, from 0)
// Fixed-size values are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace soap {

// MC-NBFX 2.2, in the document's order. A text record's WithEndElement form is the record + 1
// and also closes the element that holds it.
enum class RecordType : std::uint8_t {
  kEndElement = 0x01,
  kComment = 0x02,
  kArray = 0x03,

  // Attributes (MC-NBFX 2.2.2).
  kShortAttribute = 0x04,
  kAttribute = 0x05,
  kShortDictionaryAttribute = 0x06,
  kDictionaryAttribute = 0x07,
  kShortXmlnsAttribute = 0x08,
  kXmlnsAttribute = 0x09,
  kShortDictionaryXmlnsAttribute = 0x0A,
  kDictionaryXmlnsAttribute = 0x0B,
  kPrefixDictionaryAttributeA = 0x0C,  // ... through Z = 0x25
  kPrefixDictionaryAttributeZ = 0x25,
  kPrefixAttributeA = 0x26,  // ... through Z = 0x3F
  kPrefixAttributeZ = 0x3F,

  // Elements (MC-NBFX 2.2.1).
  kShortElement = 0x40,
  kElement = 0x41,
  kShortDictionaryElement = 0x42,
  kDictionaryElement = 0x43,
  kPrefixDictionaryElementA = 0x44,  // ... through Z = 0x5D
  kPrefixDictionaryElementZ = 0x5D,
  kPrefixElementA = 0x5E,  // ... through Z = 0x77
  kPrefixElementZ = 0x77,

  // Text (MC-NBFX 2.2.3); each also as WithEndElement (+1).
  kZeroText = 0x80,
  kOneText = 0x82,
  kFalseText = 0x84,
  kTrueText = 0x86,
  kInt8Text = 0x88,
  kInt16Text = 0x8A,
  kInt32Text = 0x8C,
  kInt64Text = 0x8E,
  kFloatText = 0x90,
  kDoubleText = 0x92,
  kDecimalText = 0x94,
  kDateTimeText = 0x96,
  kChars8Text = 0x98,
  kChars16Text = 0x9A,
  kChars32Text = 0x9C,
  kBytes8Text = 0x9E,
  kBytes16Text = 0xA0,
  kBytes32Text = 0xA2,
  kStartListText = 0xA4,  // no WithEndElement form
  kEndListText = 0xA6,    // no WithEndElement form
  kEmptyText = 0xA8,
  kDictionaryText = 0xAA,
  kUniqueIdText = 0xAC,
  kTimeSpanText = 0xAE,
  kUuidText = 0xB0,
  kUInt64Text = 0xB2,
  kBoolText = 0xB4,
  kUnicodeChars8Text = 0xB6,
  kUnicodeChars16Text = 0xB8,
  kUnicodeChars32Text = 0xBA,
  kQNameDictionaryText = 0xBC,
};

constexpr std::uint8_t kWithEndElement = 0x01;
constexpr std::uint8_t kFirstTextRecord = 0x80;
constexpr std::uint8_t kLastTextRecord = 0xBD;

// Limits of what the reader accepts from a peer, whatever its quotas.
constexpr std::size_t kMaxDepth = 64;               // nested elements, without a quota of its own
constexpr std::size_t kMaxAttributes = 128;         // attribute and xmlns records per element
constexpr std::size_t kMaxNamespacesInScope = 256;  // xmlns declarations of all open elements
constexpr std::size_t kMaxMultiByteInt31Bytes = 5;  // 5th byte holds the top 3 bits
constexpr std::uint32_t kMaxMultiByteInt31 = 0x7FFFFFFF;
constexpr std::size_t kMaxSessionStrings = 65536;  // per connection and direction
constexpr std::size_t kMaxSessionBytes = 1 << 20;  // UTF-8 bytes, per connection and direction

// What the writer puts in its session dictionary, per connection: the default session size of
// a Windows peer, so that any peer's reader takes it.
constexpr std::size_t kMaxWriterSessionBytes = 2048;

}  // namespace soap
