// Reads binary XML one node at a time: a dispatch on the record byte, one function per record
// family (elements, attributes, text, arrays), then the typed readers of element content.

#include "soap/binary_xml_reader.h"

#include <bit>
#include <cstring>
#include <limits>

#include "soap/binary_xml_format.h"
#include "soap/multi_byte_int31.h"
#include "soap/same_text.h"
#include "soap/static_dictionary.h"
#include "soap/utf.h"
#include "soap/xml_lexical.h"

namespace soap {
namespace {

// Prefixes given as a letter are views into this static array, so they stay valid however long a
// frame, attribute or QName keeps them.
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";

// The index must already be within 0 to 25. Callers derive it from a record byte whose range is
// known, or compare it with kLetters.size() first. Index 2 gives "c".
std::string_view Letter(std::size_t index) {
  return kLetters.substr(index, 1);
}

bool InRange(std::uint8_t record, RecordType first, RecordType last) {
  return record >= static_cast<std::uint8_t>(first) && record <= static_cast<std::uint8_t>(last);
}

// The element, attribute and text ranges do not overlap, so a loop over attribute records stops by
// itself at the first byte of the element's content.
bool IsElementRecord(std::uint8_t record) {
  return InRange(record, RecordType::kShortElement, RecordType::kPrefixElementZ);
}

bool IsAttributeRecord(std::uint8_t record) {
  return InRange(record, RecordType::kShortAttribute, RecordType::kPrefixAttributeZ);
}

// Covers both parities, so 0x98 and 0x99 both pass. Callers that accept only plain records must
// test the kWithEndElement bit themselves.
bool IsTextRecord(std::uint8_t record) {
  return record >= kFirstTextRecord && record <= kLastTextRecord;
}

// The size of one value of an array record's value type, or 0 for a type arrays cannot hold.
std::size_t ArrayValueSize(std::uint8_t record) {
  // Arrays name their value type by its WithEndElement form, so one is subtracted to reach the
  // enumerator: 0x8D becomes kInt32Text (0x8C), size 4. An even byte such as 0x8C becomes 0x8B,
  // matches no case and yields 0.
  switch (static_cast<RecordType>(record - kWithEndElement)) {
    case RecordType::kBoolText:
      return 1;
    case RecordType::kInt16Text:
      return 2;
    case RecordType::kInt32Text:
    case RecordType::kFloatText:
      return 4;
    case RecordType::kInt64Text:
    case RecordType::kDoubleText:
    case RecordType::kDateTimeText:
    case RecordType::kTimeSpanText:
      return 8;
    case RecordType::kDecimalText:
    case RecordType::kUuidText:
      return 16;
    default:
      return 0;
  }
}

// The text a value stands for, as UTF-16.
void AppendAsUtf16(const TextValue& value, std::string* scratch, std::u16string* out) {
  if (value.kind == TextKind::kUtf8) {
    AppendUtf8AsUtf16(value.utf8, out);
  } else if (value.kind == TextKind::kUtf16) {
    // Joins each little-endian pair into one unit, so 41 00 becomes 0x0041. Going byte by byte
    // avoids any need for the view to be aligned for char16_t.
    for (std::size_t i = 0; i + 1 < value.bytes.size(); i += 2) {
      out->push_back(static_cast<char16_t>(value.bytes[i] | value.bytes[i + 1] << 8));
    }
  } else {
    // The remaining kinds have no character data of their own, so their text form is built first.
    // The scratch string belongs to the caller so its storage can serve many values, and whatever
    // it held is lost.
    scratch->clear();
    AppendText(value, scratch);
    AppendUtf8AsUtf16(*scratch, out);
  }
}

}  // namespace

// A null session is allowed: SetInput then expects no string table, and odd dictionary ids are
// rejected. Otherwise the session must outlive the reader, which goes back to it for each odd id.
BinaryXmlReader::BinaryXmlReader(ReaderSession* session, const ReaderQuotas& quotas)
    : session_(session), quotas_(quotas) {}

// Makes a failure permanent for the current document: Read refuses to go on until SetDocument
// resets the flag. Clearing the kind also makes Skip and CollectContent refuse, since both need a
// start element. Every code except the quota one is folded into WS_E_INVALID_FORMAT.
HRESULT BinaryXmlReader::Fail(HRESULT hr) {
  failed_ = true;
  kind_ = NodeKind::kNone;
  return hr == WS_E_QUOTA_EXCEEDED ? hr : WS_E_INVALID_FORMAT;
}

// Only notes which quota was hit and does not mark the reader failed. During parsing, Read passes
// the code on to Fail. The ReadElementValue overloads return it directly after the content is
// consumed, so there the reader stays on the element's end and can continue.
HRESULT BinaryXmlReader::Exceed(ReaderQuota quota) {
  exceeded_ = quota;
  return WS_E_QUOTA_EXCEEDED;
}

// Takes a whole payload, string table first. The payload's bytes must stay alive and unchanged
// while names and values are in use, because most of them are views into it.
HRESULT BinaryXmlReader::SetInput(std::span<const std::uint8_t> payload) {
  // Cleared before the table is read, so that if the table fails, Read answers
  // WS_E_INVALID_OPERATION instead of continuing with the previous document.
  has_input_ = false;
  kind_ = NodeKind::kNone;
  if (session_ != nullptr) {
    // Has to come before the document, whose odd ids may name strings that this very table adds.
    // The call also moves the payload's start past the table, leaving only the document.
    HRESULT hr = session_->ReadStringTable(&payload);
    if (FAILED(hr)) return hr;
  }
  SetDocument(payload);
  return S_OK;
}

// Starts on a document that has no string table in front and resets the state of the previous one,
// a sticky failure included.
void BinaryXmlReader::SetDocument(std::span<const std::uint8_t> document) {
  has_input_ = false;
  failed_ = false;
  kind_ = NodeKind::kNone;
  depth_ = 0;
  items_ = 0;
  exceeded_ = ReaderQuota::kNone;
  end_pending_ = false;
  frames_.clear();
  namespaces_.clear();
  // Only the count is reset. The slots in attributes_ remain and are filled again by later
  // elements, which saves allocating them anew.
  attribute_count_ = 0;
  list_texts_.clear();
  array_ = {};
  input_ = document;
  position_ = 0;
  has_input_ = true;
}

// Scalars
//
// The scalar and text readers are inlined into their callers (always_inline): every node passes
// through several, and a call with its stores through out-parameters costs more than the reading.

[[gnu::always_inline]] inline HRESULT BinaryXmlReader::Take(std::size_t size,
                                                            std::span<const std::uint8_t>* bytes) {
  // Compares with what is left rather than adding size to position_, so a huge length cannot wrap
  // around. This relies on position_ never passing the end of the input.
  if (size > input_.size() - position_) return WS_E_INVALID_FORMAT;
  *bytes = input_.subspan(position_, size);
  // Advances only on success, so a failed Take leaves the position where it was.
  position_ += size;
  return S_OK;
}

[[gnu::always_inline]] inline HRESULT BinaryXmlReader::ReadInt31(std::uint32_t* value) {
  if (position_ < input_.size() && input_[position_] < 0x80) {  // the common one-byte form
    *value = input_[position_++];
    return S_OK;
  }
  // Longer forms, and the end of input, go to the general decoder, which reports failure as 0
  // bytes taken. For example AC 02 gives 0x2C + (2 << 7) = 300 and takes two bytes.
  std::size_t taken = DecodeMultiByteInt31(input_.subspan(position_), value);
  if (taken == 0) return WS_E_INVALID_FORMAT;
  position_ += taken;
  return S_OK;
}

// Yields a view into the input, not a copy. Checking the UTF-8 here means that names and
// namespaces read this way need no later check. The view may be set even when the call fails, so
// callers must look at the result first.
[[gnu::always_inline]] inline HRESULT BinaryXmlReader::ReadString(std::string_view* text) {
  std::uint32_t length = 0;
  std::span<const std::uint8_t> bytes;
  HRESULT hr = ReadInt31(&length);
  if (SUCCEEDED(hr)) hr = Take(length, &bytes);
  if (FAILED(hr)) return hr;
  *text = AsChars(bytes);
  return IsValidUtf8(*text) ? S_OK : WS_E_INVALID_FORMAT;
}

[[gnu::always_inline]] inline HRESULT BinaryXmlReader::ReadDictionaryString(
    std::string_view* text) {
  std::uint32_t id = 0;
  HRESULT hr = ReadInt31(&id);
  if (FAILED(hr)) return hr;
  // Indexed here rather than through the optional of a lookup: this is on every name's path.
  std::span<const std::string_view> strings;
  // The low bit picks the table and the rest is the index: id 6 is static string 3, id 7 is
  // session string 3.
  if (id % 2 == 0) {
    strings = kStaticDictionaryStrings;
  } else if (session_ != nullptr) {
    strings = session_->strings();
  }
  // Also catches an odd id without a session, since the span is then still empty and index 0 is
  // already out of range.
  if (id / 2 >= strings.size()) return WS_E_INVALID_FORMAT;
  *text = strings[id / 2];
  return S_OK;
}

// Elements and attributes

HRESULT BinaryXmlReader::ReadElement(std::uint8_t record) {
  // Tested before the new frame is pushed, so a max_depth of 2 admits a root and its child but not
  // a grandchild.
  if (frames_.size() >= quotas_.max_depth) return Exceed(ReaderQuota::kDepth);
  // Counting before the comparison guarantees items_ <= max_items whenever this method succeeds.
  // ReadArray depends on that for its subtraction.
  if (++items_ > quotas_.max_items) return Exceed(ReaderQuota::kItems);
  std::string_view prefix;
  std::string_view local_name;
  HRESULT hr = S_OK;
  auto type = static_cast<RecordType>(record);
  if (type == RecordType::kShortElement) {
    hr = ReadString(&local_name);
  } else if (type == RecordType::kElement) {
    hr = ReadString(&prefix);
    // Records that spell out a prefix must have a non-empty one; an element without a prefix has
    // its own short records.
    if (SUCCEEDED(hr)) hr = prefix.empty() ? WS_E_INVALID_FORMAT : ReadString(&local_name);
  } else if (type == RecordType::kShortDictionaryElement) {
    hr = ReadDictionaryString(&local_name);
  } else if (type == RecordType::kDictionaryElement) {
    hr = ReadString(&prefix);
    if (SUCCEEDED(hr)) {
      hr = prefix.empty() ? WS_E_INVALID_FORMAT : ReadDictionaryString(&local_name);
    }
  } else if (record <= static_cast<std::uint8_t>(RecordType::kPrefixDictionaryElementZ)) {
    // The four explicit forms are handled above and the caller has checked the element range, so
    // only the two letter ranges remain. Record 0x45 is 0x45 - 0x44 = 1, prefix "b".
    prefix = Letter(record - static_cast<std::uint8_t>(RecordType::kPrefixDictionaryElementA));
    hr = ReadDictionaryString(&local_name);
  } else {
    prefix = Letter(record - static_cast<std::uint8_t>(RecordType::kPrefixElementA));
    hr = ReadString(&local_name);
  }
  if (FAILED(hr)) return hr;
  // Either string source can deliver an empty string, so the name is checked here once for all
  // record forms.
  if (local_name.empty() || prefix == "xmlns") return WS_E_INVALID_FORMAT;

  // Values read from lists view these strings, so a list value of an earlier element or its text
  // is no longer valid once the next element starts. Lists within one element's content survive
  // until its end.
  if (!list_texts_.empty()) list_texts_.clear();
  attribute_count_ = 0;
  // Remembers where this element's declarations begin. ReadNode cuts namespaces_ back to this size
  // when the element's scope ends, and ReadAttribute looks for duplicate declarations only from
  // here on.
  std::size_t namespaces_begin = namespaces_.size();
  if (position_ < input_.size() && IsAttributeRecord(input_[position_])) {
    hr = ReadAttributes(namespaces_begin);
    if (FAILED(hr)) return hr;
  }
  // The element's own declarations are in scope for its name and its attributes.
  std::string_view ns;
  // An empty prefix always resolves, to no namespace if no default is declared. Only an undeclared
  // prefix fails.
  if (!FindNamespace(prefix, &ns)) return WS_E_INVALID_FORMAT;
  // Built in place: a frame built whole on the stack and copied stalls on its own stores.
  frames_.emplace_back(prefix, local_name, ns, namespaces_begin);
  // The frame is already pushed, so the depth includes this element. The root's start, its own
  // text and its end all report depth 1.
  kind_ = NodeKind::kStartElement;
  depth_ = frames_.size();
  return S_OK;
}

// Works in three passes: read all records, resolve the prefixes, then look for duplicates. The
// order matters because a declaration may follow the attribute that uses it, and duplicates can
// only be judged by resolved namespaces.
HRESULT BinaryXmlReader::ReadAttributes(std::size_t namespaces_begin) {
  std::size_t count = 0;
  while (position_ < input_.size() && IsAttributeRecord(input_[position_])) {
    // Counts declarations together with ordinary attributes, so the 129th record of either sort
    // fails.
    if (++count > kMaxAttributes) return WS_E_INVALID_FORMAT;
    HRESULT hr = ReadAttribute(input_[position_++], namespaces_begin);
    if (FAILED(hr)) return hr;
  }
  // Prefixes resolve once every declaration of the element is read.
  std::span<Attribute> attributes = std::span(attributes_).first(attribute_count_);
  // An attribute without a prefix is in no namespace, even where a default namespace is declared,
  // so its ns stays empty as ReadAttribute left it.
  for (Attribute& attribute : attributes) {
    if (!attribute.prefix.empty() && !FindNamespace(attribute.prefix, &attribute.ns)) {
      return WS_E_INVALID_FORMAT;
    }
  }
  // Compares each pair, which the record limit keeps to at most 128 * 127 / 2 = 8128 comparisons.
  // Two different prefixes bound to the same namespace still make a duplicate when the local names
  // match.
  for (std::size_t i = 1; i < attributes.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (attributes[i].local_name == attributes[j].local_name &&
          attributes[i].ns == attributes[j].ns) {
        return WS_E_INVALID_FORMAT;
      }
    }
  }
  return S_OK;
}

HRESULT BinaryXmlReader::ReadAttribute(std::uint8_t record, std::size_t namespaces_begin) {
  auto type = static_cast<RecordType>(record);
  // Declarations and ordinary attributes store their strings alike, so the switch reads both and
  // this flag decides afterwards whether the second string is a namespace or a local name.
  bool xmlns =
      InRange(record, RecordType::kShortXmlnsAttribute, RecordType::kDictionaryXmlnsAttribute);
  std::string_view prefix;
  std::string_view text;  // the local name, or the namespace of a declaration
  HRESULT hr = S_OK;
  switch (type) {
    case RecordType::kShortAttribute:
    case RecordType::kShortXmlnsAttribute:
      hr = ReadString(&text);
      break;
    case RecordType::kShortDictionaryAttribute:
    case RecordType::kShortDictionaryXmlnsAttribute:
      hr = ReadDictionaryString(&text);
      break;
    case RecordType::kAttribute:
    case RecordType::kXmlnsAttribute:
      hr = ReadString(&prefix);
      if (SUCCEEDED(hr)) hr = prefix.empty() ? WS_E_INVALID_FORMAT : ReadString(&text);
      break;
    case RecordType::kDictionaryAttribute:
    case RecordType::kDictionaryXmlnsAttribute:
      hr = ReadString(&prefix);
      if (SUCCEEDED(hr)) hr = prefix.empty() ? WS_E_INVALID_FORMAT : ReadDictionaryString(&text);
      break;
    default:
      // What remains are the two letter ranges, dictionary names first: 0x0C is prefix "a" with a
      // dictionary name, 0x26 is prefix "a" with an inline name.
      if (record <= static_cast<std::uint8_t>(RecordType::kPrefixDictionaryAttributeZ)) {
        prefix =
            Letter(record - static_cast<std::uint8_t>(RecordType::kPrefixDictionaryAttributeA));
        hr = ReadDictionaryString(&text);
      } else {
        prefix = Letter(record - static_cast<std::uint8_t>(RecordType::kPrefixAttributeA));
        hr = ReadString(&text);
      }
      break;
  }
  if (FAILED(hr)) return hr;

  if (xmlns) {
    // "xmlns" is never declared, "xml" only for its own namespace, and a prefix (unlike the
    // default namespace) cannot be undeclared.
    bool valid = prefix != "xmlns" && (prefix != "xml" || text == kXmlNamespace) &&
                 (prefix.empty() || !text.empty());
    // Checks only this element's own declarations. Declaring a prefix again that an outer element
    // declared is legal and hides the outer one.
    for (std::size_t i = namespaces_begin; valid && i < namespaces_.size(); ++i) {
      valid = namespaces_[i].prefix != prefix;
    }
    // Lookups scan the scope, so its size is bounded too.
    if (!valid || namespaces_.size() == kMaxNamespacesInScope) return WS_E_INVALID_FORMAT;
    namespaces_.push_back({prefix, text});
    return S_OK;
  }
  if (text.empty() || prefix == "xmlns") return WS_E_INVALID_FORMAT;
  // Adds a slot only when all existing ones are taken by this element. Slots are reused, so each
  // member must be set again for every attribute.
  if (attribute_count_ == attributes_.size()) attributes_.emplace_back();
  Attribute& attribute = attributes_[attribute_count_++];
  attribute.prefix = prefix;
  attribute.local_name = text;
  // Clears what an earlier element left in the slot. ReadAttributes fills it only for prefixed
  // attributes, so an old namespace would otherwise show through on unprefixed ones.
  attribute.ns = {};
  if (position_ == input_.size()) return WS_E_INVALID_FORMAT;
  std::uint8_t value_record = input_[position_++];
  // An attribute's value is one text record, never one that ends an element.
  if (!IsTextRecord(value_record) || (value_record & kWithEndElement) != 0) {
    return WS_E_INVALID_FORMAT;
  }
  return ReadText(value_record, &attribute.value);
}

// Text: one function per family of records, each reading the payload after the record byte
// and setting the value's kind and the members it names (the others keep what they held).

template <typename T>
[[gnu::always_inline]] inline HRESULT BinaryXmlReader::TakeValue(T* value) {
  // Values are copied as they stand in the message, which gives the right number only where the
  // machine is little-endian too. Copying with memcpy also allows for payloads at any alignment.
  static_assert(std::endian::native == std::endian::little);
  std::span<const std::uint8_t> bytes;
  HRESULT hr = Take(sizeof(T), &bytes);
  if (SUCCEEDED(hr)) std::memcpy(value, bytes.data(), sizeof(T));
  return hr;
}

// A payload after a length of `length_size` bytes (1, 2 or 4; an Int32 in the last case).
[[gnu::always_inline]] inline HRESULT BinaryXmlReader::TakeSized(
    std::size_t length_size, std::span<const std::uint8_t>* bytes) {
  std::uint32_t length = 0;
  HRESULT hr = S_OK;
  if (length_size == 1) {
    std::uint8_t narrow = 0;
    hr = TakeValue(&narrow);
    length = narrow;
  } else if (length_size == 2) {
    std::uint16_t narrow = 0;
    hr = TakeValue(&narrow);
    length = narrow;
  } else {
    hr = TakeValue(&length);
    // The 32-bit length is signed on the wire, so a value with the top bit set is negative. FF FF
    // FF FF is -1 and is rejected rather than taken as about 4 GB.
    if (length > kMaxMultiByteInt31) hr = WS_E_INVALID_FORMAT;
  }
  return SUCCEEDED(hr) ? Take(length, bytes) : hr;
}

// These records have no payload, so nothing is consumed and the value comes from the record type
// alone.
[[gnu::always_inline]] inline HRESULT BinaryXmlReader::ReadConstantText(RecordType type,
                                                                        TextValue* value) {
  if (type == RecordType::kEmptyText) {
    value->kind = TextKind::kEmpty;
  } else if (type == RecordType::kFalseText || type == RecordType::kTrueText) {
    value->kind = TextKind::kBool;
    value->boolean = type == RecordType::kTrueText;
  } else {
    // Only ZeroText and OneText get here, and the comparison converts to 0 or 1.
    value->kind = TextKind::kInt64;
    value->int64 = type == RecordType::kOneText;
  }
  return S_OK;
}

// Narrow integers are widened with their sign, so an Int8 payload of FF becomes -1. After this,
// consumers handle one signed kind whatever width the sender chose.
[[gnu::always_inline]] inline HRESULT BinaryXmlReader::ReadIntegerText(RecordType type,
                                                                       TextValue* value) {
  HRESULT hr = S_OK;
  value->kind = TextKind::kInt64;
  if (type == RecordType::kInt8Text) {
    std::int8_t narrow = 0;
    hr = TakeValue(&narrow);
    value->int64 = narrow;
  } else if (type == RecordType::kInt16Text) {
    std::int16_t narrow = 0;
    hr = TakeValue(&narrow);
    value->int64 = narrow;
  } else if (type == RecordType::kInt32Text) {
    std::int32_t narrow = 0;
    hr = TakeValue(&narrow);
    value->int64 = narrow;
  } else if (type == RecordType::kInt64Text) {
    hr = TakeValue(&value->int64);
  } else if (type == RecordType::kUInt64Text) {
    // Needs a kind of its own, because values above 9223372036854775807 do not fit the signed
    // member.
    value->kind = TextKind::kUInt64;
    hr = TakeValue(&value->uint64);
  } else {
    std::uint8_t byte = 0;
    hr = TakeValue(&byte);
    if (SUCCEEDED(hr) && byte > 1) hr = WS_E_INVALID_FORMAT;  // BoolText is 0 or 1
    value->kind = TextKind::kBool;
    value->boolean = byte == 1;
  }
  return hr;
}

[[gnu::always_inline]] inline HRESULT BinaryXmlReader::ReadNumberText(RecordType type,
                                                                      TextValue* value) {
  if (type == RecordType::kFloatText) {
    float narrow = 0;
    value->kind = TextKind::kFloat;
    HRESULT hr = TakeValue(&narrow);
    // A float shares the double's member, and the conversion is exact. The kind still tells that
    // the value came from a float.
    value->real = narrow;
    return hr;
  }
  if (type == RecordType::kDoubleText) {
    value->kind = TextKind::kDouble;
    return TakeValue(&value->real);
  }
  // DecimalText: wReserved (ignored), scale, sign, Hi32, Lo64.
  std::span<const std::uint8_t> bytes;
  HRESULT hr = Take(16, &bytes);
  if (FAILED(hr)) return hr;
  std::uint8_t scale = bytes[2];
  std::uint8_t sign = bytes[3];
  // The sign byte has two legal values, 0 and 0x80. With scale 2 and a low part of 12345 the
  // number is 123.45, or -123.45 when the sign byte is 0x80.
  if (scale > kMaxDecimalScale || (sign != 0 && sign != 0x80)) return WS_E_INVALID_FORMAT;
  value->kind = TextKind::kDecimal;
  value->decimal.scale = scale;
  value->decimal.negative = sign != 0;
  std::memcpy(&value->decimal.hi32, bytes.data() + 4, sizeof value->decimal.hi32);
  std::memcpy(&value->decimal.lo64, bytes.data() + 8, sizeof value->decimal.lo64);
  return S_OK;
}

[[gnu::always_inline]] inline HRESULT BinaryXmlReader::ReadTimeText(RecordType type,
                                                                    TextValue* value) {
  // A time span is a plain signed tick count and may be negative, so unlike a date it needs no
  // range check.
  if (type == RecordType::kTimeSpanText) {
    value->kind = TextKind::kTimeSpan;
    return TakeValue(&value->int64);
  }
  // DateTimeText: ticks in the low 62 bits, the kind in the top two.
  std::uint64_t raw = 0;
  HRESULT hr = TakeValue(&raw);
  if (FAILED(hr)) return hr;
  // Splits the raw value: 0x4000000000000064 gives kind 1 and 100 ticks. Once masked, the ticks
  // cannot be negative, so an upper bound is check enough.
  auto ticks = static_cast<std::int64_t>(raw & ((std::uint64_t{1} << 62) - 1));
  auto kind = static_cast<std::uint8_t>(raw >> 62);
  // Must precede the cast to DateTimeKind below, since two bits can also hold a value beyond
  // kLocal.
  if (kind > static_cast<std::uint8_t>(DateTimeKind::kLocal) || ticks > kMaxDateTimeTicks) {
    return WS_E_INVALID_FORMAT;
  }
  value->kind = TextKind::kDateTime;
  value->date_time = {ticks, static_cast<DateTimeKind>(kind)};
  return S_OK;
}

[[gnu::always_inline]] inline HRESULT BinaryXmlReader::ReadGuidText(RecordType type,
                                                                    TextValue* value) {
  std::span<const std::uint8_t> bytes;
  HRESULT hr = Take(16, &bytes);
  if (FAILED(hr)) return hr;
  // Both records carry the same 16 bytes. The kind is all that later tells a unique id from a
  // plain UUID.
  value->kind = type == RecordType::kUuidText ? TextKind::kUuid : TextKind::kUniqueId;
  value->guid = platform::GuidFromBytes(bytes.data());
  return S_OK;
}

[[gnu::always_inline]] inline HRESULT BinaryXmlReader::ReadCharsText(RecordType type,
                                                                     TextValue* value) {
  // Chars8/16/32Text hold UTF-8, UnicodeChars8/16/32Text UTF-16LE; lengths count bytes.
  bool utf16 = type >= RecordType::kUnicodeChars8Text;
  auto first = utf16 ? RecordType::kUnicodeChars8Text : RecordType::kChars8Text;
  // Records of a family are two apart, so half the distance from the first is the power of two:
  // Chars8Text gives 1 byte, Chars16Text (0x9A - 0x98) / 2 = 1 gives 2, Chars32Text gives 4. The
  // type must come without its end bit, as ReadText passes it.
  std::size_t length_size = std::size_t{1}
                            << ((static_cast<int>(type) - static_cast<int>(first)) / 2);
  std::span<const std::uint8_t> bytes;
  HRESULT hr = TakeSized(length_size, &bytes);
  if (FAILED(hr)) return hr;
  // UTF-16 stays as raw bytes in the member that Bytes records use too, so the kind must be looked
  // at before `bytes` is interpreted.
  if (utf16) {
    value->kind = TextKind::kUtf16;
    value->bytes = bytes;
    return IsValidUtf16Le(bytes) ? S_OK : WS_E_INVALID_FORMAT;
  }
  value->kind = TextKind::kUtf8;
  value->utf8 = AsChars(bytes);
  return IsValidUtf8(value->utf8) ? S_OK : WS_E_INVALID_FORMAT;
}

[[gnu::always_inline]] inline HRESULT BinaryXmlReader::ReadBytesText(RecordType type,
                                                                     TextValue* value) {
  // Same reckoning as for characters: Bytes32Text is (0xA2 - 0x9E) / 2 = 2, so its length takes 4
  // bytes.
  std::size_t length_size =
      std::size_t{1} << ((static_cast<int>(type) - static_cast<int>(RecordType::kBytes8Text)) / 2);
  value->kind = TextKind::kBytes;
  return TakeSized(length_size, &value->bytes);
}

[[gnu::always_inline]] inline HRESULT BinaryXmlReader::ReadDictionaryText(RecordType type,
                                                                          TextValue* value) {
  if (type == RecordType::kDictionaryText) {
    value->kind = TextKind::kUtf8;
    return ReadDictionaryString(&value->utf8);
  }
  // QNameDictionaryText: the prefix as a letter index, then the local name.
  std::uint8_t letter = 0;
  HRESULT hr = TakeValue(&letter);
  if (FAILED(hr)) return hr;
  // The byte comes straight from the message, so it must be checked before Letter uses it as an
  // index; 25 is "z" and 26 is refused.
  if (letter >= kLetters.size()) return WS_E_INVALID_FORMAT;
  // The QName's local name goes into utf8 and its prefix into a separate member. Code that reads
  // utf8 without testing the kind would lose the prefix.
  value->kind = TextKind::kQName;
  value->qname_prefix = Letter(letter);
  hr = ReadDictionaryString(&value->utf8);
  if (FAILED(hr)) return hr;
  return value->utf8.empty() ? WS_E_INVALID_FORMAT : S_OK;
}

// Reads the payload of a text record whose record byte has been consumed. The end bit is masked
// off, so 0x98 and 0x99 read alike; closing the element is left to the caller.
HRESULT BinaryXmlReader::ReadText(std::uint8_t record, TextValue* value) {
  auto type = static_cast<RecordType>(record & ~kWithEndElement);
  // Set for every record, because the value object may be reused and would otherwise keep the flag
  // of its last text.
  value->dictionary = type == RecordType::kDictionaryText;
  switch (type) {
    case RecordType::kZeroText:
    case RecordType::kOneText:
    case RecordType::kFalseText:
    case RecordType::kTrueText:
    case RecordType::kEmptyText:
      return ReadConstantText(type, value);
    case RecordType::kInt8Text:
    case RecordType::kInt16Text:
    case RecordType::kInt32Text:
    case RecordType::kInt64Text:
    case RecordType::kUInt64Text:
    case RecordType::kBoolText:
      return ReadIntegerText(type, value);
    case RecordType::kFloatText:
    case RecordType::kDoubleText:
    case RecordType::kDecimalText:
      return ReadNumberText(type, value);
    case RecordType::kDateTimeText:
    case RecordType::kTimeSpanText:
      return ReadTimeText(type, value);
    case RecordType::kUuidText:
    case RecordType::kUniqueIdText:
      return ReadGuidText(type, value);
    case RecordType::kChars8Text:
    case RecordType::kChars16Text:
    case RecordType::kChars32Text:
    case RecordType::kUnicodeChars8Text:
    case RecordType::kUnicodeChars16Text:
    case RecordType::kUnicodeChars32Text:
      return ReadCharsText(type, value);
    case RecordType::kBytes8Text:
    case RecordType::kBytes16Text:
    case RecordType::kBytes32Text:
      return ReadBytesText(type, value);
    case RecordType::kDictionaryText:
    case RecordType::kQNameDictionaryText:
      return ReadDictionaryText(type, value);
    case RecordType::kStartListText:
      if ((record & kWithEndElement) != 0) return WS_E_INVALID_FORMAT;  // no such form
      return ReadList(value);
    default:  // EndListText outside a list, and its odd neighbour
      return WS_E_INVALID_FORMAT;
  }
}

// Reads up to the EndListText record. A list of OneText and an Int8Text of 5 becomes the text "1
// 5", and a list without items becomes empty text. Each list gets its own string, because
// attribute values read before may still view earlier ones.
HRESULT BinaryXmlReader::ReadList(TextValue* value) {
  // The items, each a plain text record, read as their texts separated by spaces.
  std::string& text = list_texts_.emplace_back();
  for (bool first = true;; first = false) {
    if (position_ == input_.size()) return WS_E_INVALID_FORMAT;
    std::uint8_t record = input_[position_++];
    if (record == static_cast<std::uint8_t>(RecordType::kEndListText)) break;
    // Refusing a list inside a list keeps the recursion into ReadText one level deep, whatever the
    // input holds.
    if (!IsTextRecord(record) || (record & kWithEndElement) != 0 ||
        record == static_cast<std::uint8_t>(RecordType::kStartListText)) {
      return WS_E_INVALID_FORMAT;
    }
    TextValue item;
    HRESULT hr = ReadText(record, &item);
    if (FAILED(hr)) return hr;
    if (!first) text.push_back(' ');
    AppendText(item, &text);
  }
  value->kind = TextKind::kUtf8;
  // A view of the string kept in list_texts_, valid until the next element record is read or a new
  // document is set.
  value->utf8 = text;
  return S_OK;
}

// Arrays

HRESULT BinaryXmlReader::ReadArray() {
  // The array record must be followed directly by an element record; a comment or text here is
  // malformed.
  if (position_ == input_.size() || !IsElementRecord(input_[position_])) {
    return WS_E_INVALID_FORMAT;
  }
  // Pushes a single frame that all elements of the array share, and leaves the reader on the first
  // one's start. The remaining header is checked before that start is reported.
  HRESULT hr = ReadElement(input_[position_++]);
  if (FAILED(hr)) return hr;
  std::span<const std::uint8_t> header;
  hr = Take(2, &header);
  if (FAILED(hr)) return hr;
  // A result of 0 has to be turned away before the division below.
  std::size_t value_size = ArrayValueSize(header[1]);
  if (header[0] != static_cast<std::uint8_t>(RecordType::kEndElement) || value_size == 0 ||
      (header[1] & kWithEndElement) == 0) {
    return WS_E_INVALID_FORMAT;
  }
  std::uint32_t count = 0;
  hr = ReadInt31(&count);
  if (FAILED(hr)) return hr;
  // Dividing the bytes left avoids a product that could overflow: with 9 bytes left and 4-byte
  // values, at most 2 fit. Zero is refused because the first start is already set up, and because
  // remaining == 0 means that no array is active.
  if (count == 0 || count > (input_.size() - position_) / value_size) return WS_E_INVALID_FORMAT;
  if (count > quotas_.max_array_length) return Exceed(ReaderQuota::kArrayLength);
  // The array record is its first element; each further one counts as an element too.
  if (count - 1 > quotas_.max_items - items_) return Exceed(ReaderQuota::kItems);
  items_ += count - 1;
  array_.remaining = count;
  array_.value_record = header[1];
  // The first start is reported by this very call, so the next node is that element's text.
  array_.next = ArrayState::Step::kText;
  return S_OK;  // on the first element's start
}

// Steps through start, text and end for each value without reading any record bytes. A count of 2
// gives start (from ReadArray), text, end, start, text, end.
HRESULT BinaryXmlReader::ReadArrayNode() {
  switch (array_.next) {
    case ArrayState::Step::kStart:
      // Each element repeats the array's element record: its name, attributes and scope.
      kind_ = NodeKind::kStartElement;
      depth_ = frames_.size();
      array_.next = ArrayState::Step::kText;
      return S_OK;
    case ArrayState::Step::kText: {
      // The values follow one another without record bytes, so the type saved from the header is
      // used each time. Its end bit is not turned into end_pending_; the kEnd step reports the end
      // instead.
      HRESULT hr = ReadText(array_.value_record, &text_);
      if (FAILED(hr)) return hr;
      kind_ = NodeKind::kText;
      array_.next = ArrayState::Step::kEnd;
      return S_OK;
    }
    case ArrayState::Step::kEnd:
      // Lowered before the end is reported. After the last element it is 0, which lets the next
      // ReadNode drop the shared frame; until then the frame and its namespaces stay.
      --array_.remaining;
      array_.next = ArrayState::Step::kStart;
      return EndElement();
  }
  return WS_E_INVALID_FORMAT;
}

// Nodes

HRESULT BinaryXmlReader::EndElement() {
  kind_ = NodeKind::kEndElement;
  depth_ = frames_.size();
  return S_OK;
}

// Comments never become nodes, but their length and UTF-8 are still checked, so a malformed one
// fails the document.
HRESULT BinaryXmlReader::SkipComment() {
  std::string_view text;
  return ReadString(&text);
}

[[gnu::always_inline]] inline HRESULT BinaryXmlReader::ReadNode() {
  // An element's scope ends once its end has been seen (an array's after its last element).
  if (kind_ == NodeKind::kEndElement && array_.remaining == 0) {
    namespaces_.resize(frames_.back().namespaces_begin);
    frames_.pop_back();
  }
  // Reading on after the end is allowed and keeps reporting the end.
  if (kind_ == NodeKind::kEndOfDocument) return S_OK;
  // Second half of a WithEndElement text: record 0x99 first yields a text node, then this end node
  // without consuming input.
  if (end_pending_) {
    end_pending_ = false;
    return EndElement();
  }
  // Must come before the record loop, which would take the array's raw values for record bytes.
  if (array_.remaining != 0) return ReadArrayNode();
  // Repeats only to pass over comments; every other record returns.
  for (;;) {
    if (position_ == input_.size()) {
      // Running out of input is a proper end only when each element has been closed; otherwise the
      // document is cut short.
      if (!frames_.empty()) return WS_E_INVALID_FORMAT;
      kind_ = NodeKind::kEndOfDocument;
      depth_ = 0;
      return S_OK;
    }
    std::uint8_t record = input_[position_++];
    if (record == static_cast<std::uint8_t>(RecordType::kComment)) {
      HRESULT hr = SkipComment();
      if (FAILED(hr)) return hr;
      continue;
    }
    if (IsElementRecord(record)) return ReadElement(record);
    if (record == static_cast<std::uint8_t>(RecordType::kArray)) return ReadArray();
    // Text and end records belong inside an element.
    if (frames_.empty()) return WS_E_INVALID_FORMAT;
    if (record == static_cast<std::uint8_t>(RecordType::kEndElement)) return EndElement();
    // Attribute records are consumed along with their element, so one met here, for instance after
    // text, is an error.
    if (!IsTextRecord(record)) return WS_E_INVALID_FORMAT;
    HRESULT hr = ReadText(record, &text_);
    if (FAILED(hr)) return hr;
    kind_ = NodeKind::kText;
    depth_ = frames_.size();
    end_pending_ = (record & kWithEndElement) != 0;
    return S_OK;
  }
}

// The public step, and the one place where ReadNode's errors become permanent. After any failure,
// later calls return WS_E_INVALID_FORMAT, even if the first was a quota; exceeded_ still names
// that quota.
HRESULT BinaryXmlReader::Read() {
  if (!has_input_) return WS_E_INVALID_OPERATION;
  if (failed_) return WS_E_INVALID_FORMAT;
  HRESULT hr = ReadNode();
  return FAILED(hr) ? Fail(hr) : S_OK;
}

// Queries

[[gnu::always_inline]] inline bool BinaryXmlReader::FindNamespace(std::string_view prefix,
                                                                  std::string_view* ns) const {
  // Searches from the newest declaration back, so an inner one hides an outer one with the same
  // prefix.
  for (std::size_t i = namespaces_.size(); i-- > 0;) {
    if (SameText(namespaces_[i].prefix, prefix)) return *ns = namespaces_[i].ns, true;
  }
  // Reached when no default namespace is declared: the lookup succeeds with an empty namespace.
  // The built-in prefixes below likewise need no declaration.
  if (prefix.empty()) return *ns = {}, true;
  if (prefix == "xml") return *ns = kXmlNamespace, true;
  if (prefix == "xmlns") return *ns = kXmlnsNamespace, true;
  return false;
}

// No value means an undeclared prefix, while an empty one means that no namespace applies. The
// answer fits the current node only, since scopes change as reading goes on.
std::optional<std::string_view> BinaryXmlReader::LookupNamespace(std::string_view prefix) const {
  std::string_view ns;
  if (!FindNamespace(prefix, &ns)) return std::nullopt;
  return ns;
}

// Compares the resolved namespace and not the prefix, which a sender may choose freely.
bool BinaryXmlReader::IsStartElement(std::string_view local_name, std::string_view ns) const {
  return kind_ == NodeKind::kStartElement && this->local_name() == local_name && this->ns() == ns;
}

const Attribute* BinaryXmlReader::FindAttribute(std::string_view local_name,
                                                std::string_view ns) const {
  // At most one can match, because duplicates were refused on reading. The pointer returned is
  // good until the next element record is read, which reuses the slots. Attributes without a
  // prefix are found with an empty ns.
  for (const Attribute& attribute : attributes()) {
    if (SameText(attribute.local_name, local_name) && SameText(attribute.ns, ns)) return &attribute;
  }
  return nullptr;
}

// Looks at the attributes of the element read last, so ask while on its start, before a child
// replaces them.
bool BinaryXmlReader::IsNil() const {
  const Attribute* nil = FindAttribute("nil", kXmlSchemaInstanceNamespace);
  return nil != nullptr && TextIsTrue(nil->value);
}

// Element content

HRESULT BinaryXmlReader::Skip() {
  if (kind_ != NodeKind::kStartElement) return WS_E_INVALID_OPERATION;
  std::size_t depth = frames_.size();
  for (;;) {
    HRESULT hr = Read();
    if (FAILED(hr)) return hr;
    // A child's end still has the child's frame on the stack, so its count is higher by one and
    // does not match.
    if (kind_ == NodeKind::kEndElement && frames_.size() == depth) return S_OK;
  }
}

// Gathers the text of the current element into content_view_ and leaves the reader on its end.
// Each ReadElementValue starts here, directly or through another one.
HRESULT BinaryXmlReader::CollectContent() {
  if (kind_ != NodeKind::kStartElement) return WS_E_INVALID_OPERATION;
  // Most content is one text record that also ends the element: it is read here, leaving the
  // reader as the Reads of its text and of the end would, and stays where it was read.
  if (array_.remaining == 0 && position_ < input_.size()) {
    std::uint8_t record = input_[position_];
    if (IsTextRecord(record) && (record & kWithEndElement) != 0) {
      ++position_;
      HRESULT hr = ReadText(record, &text_);
      // This path goes around Read, so it has to record the failure itself.
      if (FAILED(hr)) return Fail(hr);
      // Refers to text_ itself without a copy, so the view holds only until the next text is read.
      content_view_ = std::span(&text_, 1);
      // The record's end bit is used up here, so end_pending_ stays false and the next Read goes
      // on after the element.
      return EndElement();
    }
  }
  // Content in several records, such as text interrupted by a comment, is copied, because each
  // Read overwrites text_.
  content_.clear();
  for (;;) {
    HRESULT hr = Read();
    if (FAILED(hr)) return hr;
    if (kind_ == NodeKind::kEndElement) {
      // Set only when the list is complete, since adding values may move its storage. An element
      // without text gives an empty view.
      content_view_ = content_;
      return S_OK;
    }
    if (kind_ != NodeKind::kText) return WS_E_INVALID_FORMAT;  // a child element
    content_.push_back(text_);
  }
}

// A single record keeps its type, so a number needs no detour through text. Otherwise the texts
// are joined: "12" and "34" around a comment read as "1234", and no records at all give empty
// text.
const TextValue* BinaryXmlReader::SingleContent() {
  if (content_view_.size() == 1) return &content_view_[0];
  content_text_.clear();
  for (const TextValue& value : content_view_) AppendText(value, &content_text_);
  joined_.kind = TextKind::kUtf8;
  joined_.dictionary = false;
  joined_.utf8 = content_text_;
  return &joined_;
}

std::string_view BinaryXmlReader::ContentText(const TextValue& value) {
  // Returning early is also needed for joined values: their utf8 views content_text_, which the
  // next line would clear.
  if (value.kind == TextKind::kUtf8) return value.utf8;
  content_text_.clear();
  AppendText(value, &content_text_);
  return content_text_;
}

// Runs a conversion over the element's content. The converters assign to the caller's value only
// when they succeed, so it is unchanged on failure. A failed conversion still leaves the reader on
// the element's end.
template <typename Convert>
HRESULT BinaryXmlReader::ReadContent(Convert convert) {
  HRESULT hr = CollectContent();
  if (FAILED(hr)) return hr;
  return convert(*SingleContent()) ? S_OK : WS_E_INVALID_FORMAT;
}

HRESULT BinaryXmlReader::ReadElementValue(bool* value) {
  return ReadContent([&](const TextValue& text) {
    // Other kinds are judged by their text. OneText, for example, arrives as an integer and is
    // parsed from its text form.
    if (text.kind == TextKind::kBool) return *value = text.boolean, true;
    bool result;
    if (!ParseBool(ContentText(text), &result)) return false;
    return *value = result, true;
  });
}

HRESULT BinaryXmlReader::ReadElementValue(std::int64_t* value) {
  return ReadContent([&](const TextValue& text) {
    std::int64_t result;
    if (text.kind == TextKind::kInt64) {
      result = text.int64;
    } else if (text.kind == TextKind::kUInt64) {
      // The largest value that fits is 9223372036854775807; one more is refused instead of turning
      // negative.
      if (text.uint64 > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return false;
      }
      result = static_cast<std::int64_t>(text.uint64);
    } else if (!ParseInt64(ContentText(text), &result)) {
      return false;
    }
    return *value = result, true;
  });
}

HRESULT BinaryXmlReader::ReadElementValue(std::uint64_t* value) {
  return ReadContent([&](const TextValue& text) {
    std::uint64_t result;
    if (text.kind == TextKind::kUInt64) {
      result = text.uint64;
    } else if (text.kind == TextKind::kInt64) {
      // Without this check -1 would become 18446744073709551615.
      if (text.int64 < 0) return false;
      result = static_cast<std::uint64_t>(text.int64);
    } else if (!ParseUInt64(ContentText(text), &result)) {
      return false;
    }
    return *value = result, true;
  });
}

// Reads the wide type first, so 2147483648 is seen as it is and refused, not cut down to a
// negative number.
HRESULT BinaryXmlReader::ReadElementValue(std::int32_t* value) {
  std::int64_t wide = 0;
  HRESULT hr = ReadElementValue(&wide);
  if (FAILED(hr)) return hr;
  if (wide < std::numeric_limits<std::int32_t>::min() ||
      wide > std::numeric_limits<std::int32_t>::max()) {
    return WS_E_INVALID_FORMAT;
  }
  *value = static_cast<std::int32_t>(wide);
  return S_OK;
}

// Goes through the unsigned reader, which already refuses negative values; 4294967296 is the first
// one too large.
HRESULT BinaryXmlReader::ReadElementValue(std::uint32_t* value) {
  std::uint64_t wide = 0;
  HRESULT hr = ReadElementValue(&wide);
  if (FAILED(hr)) return hr;
  if (wide > std::numeric_limits<std::uint32_t>::max()) return WS_E_INVALID_FORMAT;
  *value = static_cast<std::uint32_t>(wide);
  return S_OK;
}

HRESULT BinaryXmlReader::ReadElementValue(double* value) {
  return ReadContent([&](const TextValue& text) {
    double result;
    if (text.kind == TextKind::kDouble || text.kind == TextKind::kFloat) {
      result = text.real;
    } else if (text.kind == TextKind::kInt64) {
      // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
      result = static_cast<double>(text.int64);
    } else if (text.kind == TextKind::kUInt64) {
      result = static_cast<double>(text.uint64);
    } else if (!ParseDouble(ContentText(text), &result)) {
      return false;
    }
    return *value = result, true;
  });
}

HRESULT BinaryXmlReader::ReadElementValue(Decimal* value) {
  return ReadContent([&](const TextValue& text) {
    // Taken over whole, scale included. Every other kind, integers too, is parsed from its text.
    if (text.kind == TextKind::kDecimal) return *value = text.decimal, true;
    Decimal result;
    if (!ParseDecimal(ContentText(text), &result)) return false;
    return *value = result, true;
  });
}

HRESULT BinaryXmlReader::ReadElementValue(DateTime* value) {
  return ReadContent([&](const TextValue& text) {
    if (text.kind == TextKind::kDateTime) return *value = text.date_time, true;
    DateTime result;
    if (!ParseDateTime(ContentText(text), &result)) return false;
    return *value = result, true;
  });
}

HRESULT BinaryXmlReader::ReadElementValue(GUID* value) {
  return ReadContent([&](const TextValue& text) {
    // Accepts either record, as both hold the same 16 bytes; only text has to be parsed.
    if (text.kind == TextKind::kUuid || text.kind == TextKind::kUniqueId) {
      return *value = text.guid, true;
    }
    GUID result;
    if (!ParseGuid(ContentText(text), &result)) return false;
    return *value = result, true;
  });
}

// Calls CollectContent itself instead of ReadContent, whose converters can only report a format
// error and not a quota. The quota counts UTF-16 units of the whole content.
HRESULT BinaryXmlReader::ReadElementValue(std::u16string* value) {
  HRESULT hr = CollectContent();
  if (FAILED(hr)) return hr;
  // One record of ASCII, the common case, is widened straight into a string of its size.
  if (content_view_.size() == 1 && content_view_[0].kind == TextKind::kUtf8 &&
      IsAscii(content_view_[0].utf8)) {
    std::string_view text = content_view_[0].utf8;
    // In ASCII each byte becomes one unit, so the byte count can be compared with the quota before
    // anything is allocated.
    if (text.size() > quotas_.max_string_content_length) {
      return Exceed(ReaderQuota::kStringContentLength);
    }
    *value = std::u16string(text.begin(), text.end());
    return S_OK;
  }
  std::u16string result;
  // Converts record by record, with content_text_ only as scratch space. A character outside the
  // basic plane adds two units to the length checked next.
  for (const TextValue& text : content_view_) AppendAsUtf16(text, &content_text_, &result);
  if (result.size() > quotas_.max_string_content_length) {
    return Exceed(ReaderQuota::kStringContentLength);
  }
  *value = std::move(result);
  return S_OK;
}

// The result is borrowed: it may view the message, a dictionary, a list's text or content_text_.
// Copy it before reading more content or replacing the input.
HRESULT BinaryXmlReader::ReadElementValue(std::string_view* value) {
  HRESULT hr = CollectContent();
  if (FAILED(hr)) return hr;
  std::string_view text = ContentText(*SingleContent());
  // A UTF-16 unit takes at least one byte, so only long text needs counting.
  if (text.size() > quotas_.max_string_content_length &&
      Utf16Length(text) > quotas_.max_string_content_length) {
    // Both tests must fail the text: with a quota of 4, four letters of two bytes each are 8 bytes
    // but only 4 units, and are accepted.
    return Exceed(ReaderQuota::kStringContentLength);
  }
  *value = text;
  return S_OK;
}

HRESULT BinaryXmlReader::ReadElementValue(std::vector<std::uint8_t>* value) {
  HRESULT hr = CollectContent();
  if (FAILED(hr)) return hr;
  std::vector<std::uint8_t> result;
  // Stays true for an element without content, which thus gives an empty array and not a base64
  // error.
  bool all_bytes = true;
  for (const TextValue& text : content_view_) {
    all_bytes = all_bytes && (text.kind == TextKind::kBytes || text.kind == TextKind::kEmpty);
  }
  if (all_bytes) {
    // Only a Bytes record's `bytes` is its own: an EmptyText value keeps what the reader's
    // text held before, possibly a view of an earlier message.
    for (const TextValue& text : content_view_) {
      // Several Bytes records are put together in order, so data sent in chunks comes out as one
      // array.
      if (text.kind == TextKind::kBytes) {
        result.insert(result.end(), text.bytes.begin(), text.bytes.end());
      }
    }
  } else if (!ParseBase64(ContentText(*SingleContent()), &result)) {
    return WS_E_INVALID_FORMAT;
  }
  // Applies to the decoded size, the same for raw and base64 content: 8 base64 characters without
  // padding count as 6 bytes. The caller's vector is replaced only after this check.
  if (result.size() > quotas_.max_array_length) return Exceed(ReaderQuota::kArrayLength);
  *value = std::move(result);
  return S_OK;
}

}  // namespace soap
