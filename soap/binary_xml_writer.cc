// Writes binary XML records: one function per record family, each choosing the most compact
// record that holds its value (see the reader for the same families in the same order).

#include "soap/binary_xml_writer.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "soap/binary_xml_format.h"
#include "soap/multi_byte_int31.h"
#include "soap/same_text.h"
#include "soap/static_dictionary.h"
#include "soap/utf.h"

namespace soap {
namespace {

// Turns calls for elements, attributes and typed values into records appended to out_. state_
// decides which calls are legal, frames_ holds the open elements, and bindings_ the namespace
// declarations in scope, innermost last. Names pass through a cache that remembers their check and
// their id, which comes from the static dictionary or else from the session. last_text_ marks a
// text record that can still absorb its element's end. Arguments are checked before bytes are
// added, so a refused call leaves out_ as it was. EndMessage puts the session's new strings ahead
// of the body and resets the writer.
constexpr std::uint8_t Record(RecordType type) {
  return static_cast<std::uint8_t>(type);
}

// The index of a one-letter prefix "a".."z", which has records of its own; -1 for any other.
int LetterIndex(std::string_view prefix) {
  // The size test comes first, so an empty prefix is never indexed. "s" gives 18, while "xml"
  // gives -1 and is spelled out in its record.
  if (prefix.size() != 1 || prefix[0] < 'a' || prefix[0] > 'z') return -1;
  return prefix[0] - 'a';
}

}  // namespace

// The session may be null, in which case names get ids from the static dictionary alone. It is
// kept by pointer and has to outlive its use here.
BinaryXmlWriter::BinaryXmlWriter(WriterSession* session) : session_(session) {}

// Drops a half-written message, or clears up after a finished one. Cached names stay valid,
// because their UTF-8 check cannot go stale; their ids can, and are looked up again.
void BinaryXmlWriter::Reset() {
  out_.clear();
  state_ = State::kContent;
  frames_.clear();
  bindings_.clear();
  last_text_ = std::string::npos;
  if (session_ != nullptr) session_->Rollback();
  // Ids of strings the session just forgot, and room it just regained, are out of date.
  for (CachedName& cached : name_cache_) cached.looked_up = false;
}

// Scalars

void BinaryXmlWriter::WriteRecord(std::uint8_t record) {
  out_.push_back(record);
}

void BinaryXmlWriter::WriteString(std::string_view text) {
  // The length counts bytes, not characters. The cast loses nothing, as callers pass text already
  // held to kMaxMultiByteInt31.
  AppendMultiByteInt31(static_cast<std::uint32_t>(text.size()), &out_);
  out_.insert(out_.end(), text.begin(), text.end());
}

void BinaryXmlWriter::WriteFixed(std::uint8_t record, const void* bytes, std::size_t size) {
  // Numbers are copied straight from memory, so the host's byte order becomes the record's: an
  // int16 of 300 goes out as 2C 01.
  static_assert(std::endian::native == std::endian::little);
  out_.push_back(record);
  // Byte by byte: values are 1 to 16 bytes, for which a range insertion costs more.
  const auto* begin = static_cast<const std::uint8_t*>(bytes);
  for (std::size_t i = 0; i < size; ++i) out_.push_back(begin[i]);
}

// Names and namespaces repeat, mostly from the same constants: a small two-way cache, keyed by
// where the text lives and checked by what it says, spares checking them and looking them up
// again. Two ways, so that two names in constant use that share a set do not evict each other.
// Answers the entry holding `text`, or an invalid one to fill (the set's older entry).
[[gnu::always_inline]] inline BinaryXmlWriter::CachedName& BinaryXmlWriter::CacheSlot(
    std::string_view text) {
  auto key = (reinterpret_cast<std::uintptr_t>(text.data()) ^ text.size()) * 0x9E3779B97F4A7C15u;
  // The high bits are taken because the multiplication mixes the whole key into them. Clearing the
  // lowest bit selects a pair of entries: an index of 7 gives set 6, made of entries 6 and 7.
  std::size_t set = (key >> (64 - kNameCacheBits)) & ~std::size_t{1};
  CachedName& recent = name_cache_[set];
  if (recent.valid && SameText(recent.text, text)) return recent;
  CachedName& older = name_cache_[set + 1];
  if (older.valid && SameText(older.text, text)) return older;
  // With A in the first entry and B in the second, a miss on C moves A to the second and offers
  // B's place for C. Entries change content here, so a reference from an earlier lookup may now
  // show another name.
  std::swap(recent, older);
  recent.valid = false;
  return recent;
}

[[gnu::always_inline]] inline BinaryXmlWriter::CachedName* BinaryXmlWriter::FindName(
    std::string_view text) {
  CachedName& cached = CacheSlot(text);
  // A valid entry has already passed the length and UTF-8 checks below, so a hit skips both.
  if (cached.valid) return &cached;
  if (text.size() > kMaxMultiByteInt31 || !IsValidUtf8(text)) return nullptr;
  cached.valid = true;
  // The entry may still carry the id of the name it held before, which must not be used for this
  // one.
  cached.looked_up = false;
  cached.text.assign(text);
  return &cached;
}

[[gnu::always_inline]] inline bool BinaryXmlWriter::IsValidName(std::string_view text) {
  // An empty prefix or namespace is legitimate and needs no cache entry. Where emptiness is not
  // allowed, as for a local name, the caller has to test it.
  return text.empty() || FindName(text) != nullptr;
}

bool BinaryXmlWriter::ValidNames(std::string_view prefix, std::string_view local_name,
                                 std::string_view ns) {
  // These lookups can displace one another's entries, so only the verdict is returned; a caller
  // that needs the entry fetches it again.
  return !local_name.empty() && IsValidName(prefix) && IsValidName(local_name) && IsValidName(ns);
}

[[gnu::always_inline]] inline bool BinaryXmlWriter::DictionaryId(CachedName& name,
                                                                 std::uint32_t* id) {
  // Empty text never gets an id; a declaration of the empty namespace is therefore written inline,
  // as a String of length zero.
  if (name.text.empty()) return false;
  if (!name.looked_up) {
    std::optional<std::uint32_t> found = StaticDictionaryId(name.text);
    // The static dictionary is asked first, so a string that it knows takes no room in the
    // session.
    if (!found && session_ != nullptr) found = session_->Intern(name.text);
    // A miss is remembered as well: a name that got no id stays inline until Reset clears the
    // mark.
    name.looked_up = true;
    name.dictionary = found.has_value();
    name.id = found.value_or(0);
  }
  *id = name.id;
  return name.dictionary;
}

bool BinaryXmlWriter::FindDictionaryId(std::string_view text, std::uint32_t* id) {
  return DictionaryId(*FindName(text), id);  // callers pass checked text only
}

// Writes the inline or the dictionary form of a record, an optional String prefix, and then
// the name's text as a String or a DictionaryString.
void BinaryXmlWriter::WriteNamed(RecordType inline_form, RecordType dictionary_form, int letter,
                                 std::string_view prefix, CachedName& name) {
  std::uint32_t id = 0;
  bool dictionary = DictionaryId(name, &id);
  // The letter is an offset from the record for "a", so prefix "s" gives that record plus 18.
  // Callers using the other forms pass 0.
  WriteRecord(
      static_cast<std::uint8_t>(Record(dictionary ? dictionary_form : inline_form) + letter));
  // The letter forms pass an empty prefix, because their record number already tells it.
  if (!prefix.empty()) WriteString(prefix);
  if (dictionary) {
    AppendMultiByteInt31(id, &out_);
  } else {
    WriteString(name.text);
  }
}

// Namespaces

std::optional<std::string_view> BinaryXmlWriter::LookupNamespace(std::string_view prefix) const {
  // Searched from the end, so that an inner declaration hides an outer one of the same prefix. The
  // view returned points into bindings_ and is good only until that changes.
  for (std::size_t i = bindings_.size(); i-- > 0;) {
    if (SameText(bindings_[i].prefix, prefix)) return bindings_[i].ns;
  }
  // Without a declaration the empty prefix means no namespace, which is an answer; an unknown
  // prefix yields nullopt instead. This is why an unprefixed root element without a namespace
  // needs no xmlns record.
  if (prefix.empty()) return std::string_view();
  if (prefix == "xml") return kXmlNamespace;
  return std::nullopt;
}

void BinaryXmlWriter::WriteXmlns(std::string_view prefix, std::string_view ns) {
  CachedName& name = *FindName(ns);  // callers pass checked text only
  if (prefix.empty()) {
    WriteNamed(RecordType::kShortXmlnsAttribute, RecordType::kShortDictionaryXmlnsAttribute, 0, {},
               name);
  } else {
    WriteNamed(RecordType::kXmlnsAttribute, RecordType::kDictionaryXmlnsAttribute, 0, prefix, name);
  }
  // The strings are copied, as the caller's views may be gone before the element ends. The
  // element's frame must already be pushed, or the binding would be counted to its parent.
  bindings_.push_back({std::string(prefix), std::string(ns)});
}

const BinaryXmlWriter::Binding* BinaryXmlWriter::ElementBinding(std::string_view prefix) const {
  // Starts at the innermost element's own declarations. An element must be open; callers ensure
  // that by requiring the start-tag state first.
  for (std::size_t i = frames_.back().bindings_begin; i < bindings_.size(); ++i) {
    if (SameText(bindings_[i].prefix, prefix)) return &bindings_[i];
  }
  return nullptr;
}

bool BinaryXmlWriter::IsBound(std::string_view prefix, std::string_view ns) const {
  std::optional<std::string_view> bound = LookupNamespace(prefix);
  return bound && SameText(*bound, ns);
}

// Elements and attributes

HRESULT BinaryXmlWriter::WriteStartElement(std::string_view prefix, std::string_view local_name,
                                           std::string_view ns) {
  if (state_ == State::kAttribute || state_ == State::kAttributeValue) {
    return WS_E_INVALID_OPERATION;
  }
  // A namespace in scope was checked when it was declared.
  bool bound = IsBound(prefix, ns);
  // "xmlns" is reserved, "xml" belongs to one namespace, and a prefix cannot stand for the empty
  // namespace. The last rule leaves the default namespace as the one that can be undeclared.
  if (!IsValidName(prefix) || (!bound && !IsValidName(ns)) || prefix == "xmlns" ||
      (prefix == "xml" && ns != kXmlNamespace) || (!prefix.empty() && ns.empty())) {
    return E_INVALIDARG;
  }
  // The name's entry is found last, so that no other lookup moves it before it is written.
  CachedName* name = local_name.empty() ? nullptr : FindName(local_name);
  if (name == nullptr) return E_INVALIDARG;
  if (frames_.size() == kMaxDepth) return WS_E_QUOTA_EXCEEDED;
  // Records how many bindings were in scope before this element. If there were two,
  // WriteEndElement cuts the list back to two, however many were declared inside.
  frames_.push_back({bindings_.size()});
  if (prefix.empty()) {
    WriteNamed(RecordType::kShortElement, RecordType::kShortDictionaryElement, 0, {}, *name);
  } else if (int letter = LetterIndex(prefix); letter >= 0) {
    WriteNamed(RecordType::kPrefixElementA, RecordType::kPrefixDictionaryElementA, letter, {},
               *name);
  } else {
    WriteNamed(RecordType::kElement, RecordType::kDictionaryElement, 0, prefix, *name);
  }
  state_ = State::kStartTag;
  // Text written before this child can no longer take an end: the next end to be written is the
  // child's, not the parent's.
  last_text_ = std::string::npos;
  // The declaration goes after the element record that it belongs to. Its lookup may displace the
  // entry behind `name`, which has been written by now.
  if (!bound) WriteXmlns(prefix, ns);
  return S_OK;
}

HRESULT BinaryXmlWriter::WriteEndElement() {
  if (frames_.empty() || state_ == State::kAttribute || state_ == State::kAttributeValue) {
    return WS_E_INVALID_OPERATION;
  }
  // The end is folded into the last text record by setting a bit in its type, which saves a byte:
  // <a>true</a> ends with a single TrueText in its WithEndElement form. An offset is kept rather
  // than a pointer because out_ may move as it grows.
  if (last_text_ != std::string::npos) {
    out_[last_text_] |= kWithEndElement;
  } else {
    WriteRecord(Record(RecordType::kEndElement));
  }
  bindings_.resize(frames_.back().bindings_begin);
  frames_.pop_back();
  state_ = State::kContent;
  // Without this the parent's end would set the same bit a second time and vanish from the output.
  last_text_ = std::string::npos;
  return S_OK;
}

HRESULT BinaryXmlWriter::WriteXmlnsAttribute(std::string_view prefix, std::string_view ns) {
  if (state_ != State::kStartTag) return WS_E_INVALID_OPERATION;
  if (prefix == "xml" && ns == kXmlNamespace) return S_OK;  // bound without a declaration
  if (!IsValidName(prefix) || !IsValidName(ns) || prefix == "xml" || prefix == "xmlns" ||
      (!prefix.empty() && ns.empty())) {
    return E_INVALIDARG;
  }
  // Repeating a declaration is harmless and writes nothing, including the one that
  // WriteStartElement added by itself. A second namespace for the same prefix on one element is
  // refused.
  if (const Binding* own = ElementBinding(prefix)) return own->ns == ns ? S_OK : E_INVALIDARG;
  WriteXmlns(prefix, ns);
  return S_OK;
}

HRESULT BinaryXmlWriter::WriteStartAttribute(std::string_view prefix, std::string_view local_name,
                                             std::string_view ns) {
  if (state_ != State::kStartTag) return WS_E_INVALID_OPERATION;
  bool xml = prefix == "xml";
  // An attribute without a prefix is in no namespace, since the default namespace does not apply
  // to it. Prefix and namespace must therefore be both empty or both given.
  if (!ValidNames(prefix, local_name, ns) || prefix == "xmlns" || (prefix.empty() != ns.empty()) ||
      (xml && ns != kXmlNamespace)) {
    return E_INVALIDARG;
  }
  if (!prefix.empty()) {
    // The element cannot bind the prefix twice (the default namespace is no attribute's).
    if (const Binding* own = ElementBinding(prefix); own != nullptr && own->ns != ns) {
      return E_INVALIDARG;
    }
    if (!IsBound(prefix, ns)) WriteXmlns(prefix, ns);
  }
  CachedName& name = *FindName(local_name);  // after the declaration's own lookup
  if (prefix.empty()) {
    WriteNamed(RecordType::kShortAttribute, RecordType::kShortDictionaryAttribute, 0, {}, name);
  } else if (int letter = LetterIndex(prefix); letter >= 0) {
    WriteNamed(RecordType::kPrefixAttributeA, RecordType::kPrefixDictionaryAttributeA, letter, {},
               name);
  } else {
    WriteNamed(RecordType::kAttribute, RecordType::kDictionaryAttribute, 0, prefix, name);
  }
  state_ = State::kAttribute;
  return S_OK;
}

HRESULT BinaryXmlWriter::WriteEndAttribute() {
  if (state_ == State::kAttribute) {
    // An attribute record has to be followed by a value, so one that was given none gets an
    // EmptyText.
    WriteRecord(Record(RecordType::kEmptyText));
  } else if (state_ != State::kAttributeValue) {
    return WS_E_INVALID_OPERATION;
  }
  state_ = State::kStartTag;
  return S_OK;
}

// Text

HRESULT BinaryXmlWriter::BeginValue() {
  switch (state_) {
    case State::kAttribute:
      state_ = State::kAttributeValue;
      return S_OK;
    case State::kAttributeValue:
      return WS_E_INVALID_OPERATION;  // an attribute holds one value
    case State::kStartTag:
    case State::kContent:
      if (frames_.empty()) return WS_E_INVALID_OPERATION;  // text lives inside an element
      // Content closes the start tag: from here on, attributes and declarations for this element
      // are refused. More values may follow, each with records of its own.
      state_ = State::kContent;
      return S_OK;
  }
  return WS_E_INVALID_OPERATION;
}

void BinaryXmlWriter::EndValue(std::size_t record_offset) {
  // Only element content may end with the value's WithEndElement form.
  last_text_ = state_ == State::kContent ? record_offset : std::string::npos;
}

// Calls `write` between BeginValue and EndValue, with the offset of the first record written.
template <typename Write>
HRESULT BinaryXmlWriter::WriteValueRecords(Write write) {
  HRESULT hr = BeginValue();
  if (FAILED(hr)) return hr;
  // The offset must be that of the record ending the value, since WriteEndElement may mark it. For
  // a single record that is where it starts; WriteBytes returns its last one.
  std::size_t offset = write();
  EndValue(offset);
  return S_OK;
}

HRESULT BinaryXmlWriter::WriteBool(bool value) {
  return WriteValueRecords([&] {
    std::size_t offset = out_.size();
    WriteRecord(Record(value ? RecordType::kTrueText : RecordType::kFalseText));
    return offset;
  });
}

HRESULT BinaryXmlWriter::WriteInt64(std::int64_t value) {
  return WriteValueRecords([&] {
    std::size_t offset = out_.size();
    // Zero and one take a single byte, and other values the narrowest width that holds them: 127
    // takes two bytes, 128 three, and -32769 five.
    if (value == 0) {
      WriteRecord(Record(RecordType::kZeroText));
    } else if (value == 1) {
      WriteRecord(Record(RecordType::kOneText));
    } else if (value >= std::numeric_limits<std::int8_t>::min() &&
               value <= std::numeric_limits<std::int8_t>::max()) {
      auto narrow = static_cast<std::int8_t>(value);
      WriteFixed(Record(RecordType::kInt8Text), &narrow, sizeof narrow);
    } else if (value >= std::numeric_limits<std::int16_t>::min() &&
               value <= std::numeric_limits<std::int16_t>::max()) {
      auto narrow = static_cast<std::int16_t>(value);
      WriteFixed(Record(RecordType::kInt16Text), &narrow, sizeof narrow);
    } else if (value >= std::numeric_limits<std::int32_t>::min() &&
               value <= std::numeric_limits<std::int32_t>::max()) {
      auto narrow = static_cast<std::int32_t>(value);
      WriteFixed(Record(RecordType::kInt32Text), &narrow, sizeof narrow);
    } else {
      WriteFixed(Record(RecordType::kInt64Text), &value, sizeof value);
    }
    return offset;
  });
}

HRESULT BinaryXmlWriter::WriteUInt64(std::uint64_t value) {
  // UInt64Text is left for values from 2^63 up. A 5 passed here takes two bytes instead of nine.
  if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return WriteInt64(static_cast<std::int64_t>(value));
  }
  return WriteValueRecords([&] {
    std::size_t offset = out_.size();
    WriteFixed(Record(RecordType::kUInt64Text), &value, sizeof value);
    return offset;
  });
}

// Floats keep their own record even when whole: 2.0f takes five bytes here, whereas WriteDouble
// would send 2.0 as a two-byte integer.
HRESULT BinaryXmlWriter::WriteFloat(float value) {
  return WriteValueRecords([&] {
    std::size_t offset = out_.size();
    WriteFixed(Record(RecordType::kFloatText), &value, sizeof value);
    return offset;
  });
}

HRESULT BinaryXmlWriter::WriteDouble(double value) {
  // -0 keeps its sign in a DoubleText; 2^63 itself does not fit.
  constexpr double kTwoTo63 = 9223372036854775808.0;
  // NaN fails the first comparison, and infinity passes it but fails the range. The range must be
  // tested before the cast, because converting a double that does not fit is undefined behaviour.
  if (std::trunc(value) == value && value >= -kTwoTo63 && value < kTwoTo63 &&
      !(value == 0 && std::signbit(value))) {
    return WriteInt64(static_cast<std::int64_t>(value));
  }
  return WriteValueRecords([&] {
    std::size_t offset = out_.size();
    WriteFixed(Record(RecordType::kDoubleText), &value, sizeof value);
    return offset;
  });
}

HRESULT BinaryXmlWriter::WriteDecimal(const Decimal& value) {
  if (value.scale > kMaxDecimalScale) return E_INVALIDARG;
  return WriteValueRecords([&] {
    std::size_t offset = out_.size();
    // Two zero bytes, the scale, the sign, then the high and the low part of the number. -1.5 has
    // scale 1 and lo64 15, so it starts 00 00 01 80, followed by four zero bytes and 0F.
    std::uint8_t bytes[16] = {0, 0, value.scale,
                              static_cast<std::uint8_t>(value.negative ? 0x80 : 0)};
    std::memcpy(bytes + 4, &value.hi32, sizeof value.hi32);
    std::memcpy(bytes + 8, &value.lo64, sizeof value.lo64);
    WriteFixed(Record(RecordType::kDecimalText), bytes, sizeof bytes);
    return offset;
  });
}

HRESULT BinaryXmlWriter::WriteDateTime(const DateTime& value) {
  // A negative count would reach into the bits that hold the kind, so the range check is also what
  // keeps the two apart.
  if (value.ticks < 0 || value.ticks > kMaxDateTimeTicks || value.kind > DateTimeKind::kLocal) {
    return E_INVALIDARG;
  }
  return WriteValueRecords([&] {
    std::size_t offset = out_.size();
    // The largest tick count is below 2^62, which leaves the top two bits free. kUtc sets bit 62
    // and kLocal bit 63.
    std::uint64_t raw =
        static_cast<std::uint64_t>(value.ticks) | static_cast<std::uint64_t>(value.kind) << 62;
    WriteFixed(Record(RecordType::kDateTimeText), &raw, sizeof raw);
    return offset;
  });
}

// Any 64-bit value is accepted, negative ones included. The record stays at full width even for
// small values, so a span is not mistaken for an integer.
HRESULT BinaryXmlWriter::WriteTimeSpan(std::int64_t ticks) {
  return WriteValueRecords([&] {
    std::size_t offset = out_.size();
    WriteFixed(Record(RecordType::kTimeSpanText), &ticks, sizeof ticks);
    return offset;
  });
}

// Both callers write the same 16 bytes; the record type alone tells a reader which kind of value
// it has.
HRESULT BinaryXmlWriter::WriteGuidRecord(RecordType type, const GUID& value) {
  return WriteValueRecords([&] {
    std::size_t offset = out_.size();
    BYTE bytes[16];
    platform::GuidToBytes(value, bytes);
    WriteFixed(Record(type), bytes, sizeof bytes);
    return offset;
  });
}

HRESULT BinaryXmlWriter::WriteUuid(const GUID& value) {
  return WriteGuidRecord(RecordType::kUuidText, value);
}

HRESULT BinaryXmlWriter::WriteUniqueId(const GUID& value) {
  return WriteGuidRecord(RecordType::kUniqueIdText, value);
}

void BinaryXmlWriter::WriteCharsHeader(std::size_t size) {
  // 255 bytes still fit Chars8Text, 256 need Chars16Text and 65536 Chars32Text. The caller must
  // append exactly `size` bytes afterwards, or the records that follow will be misread.
  if (size == 0) {
    WriteRecord(Record(RecordType::kEmptyText));
  } else if (size <= 0xFF) {
    auto length = static_cast<std::uint8_t>(size);
    WriteFixed(Record(RecordType::kChars8Text), &length, sizeof length);
  } else if (size <= 0xFFFF) {
    auto length = static_cast<std::uint16_t>(size);
    WriteFixed(Record(RecordType::kChars16Text), &length, sizeof length);
  } else {
    auto length = static_cast<std::uint32_t>(size);
    WriteFixed(Record(RecordType::kChars32Text), &length, sizeof length);
  }
}

void BinaryXmlWriter::WriteChars(std::string_view utf8) {
  WriteCharsHeader(utf8.size());
  out_.insert(out_.end(), utf8.begin(), utf8.end());
}

HRESULT BinaryXmlWriter::WriteUtf8Text(std::string_view text) {
  if (text.size() > kMaxMultiByteInt31 || !IsValidUtf8(text)) return E_INVALIDARG;
  return WriteValueRecords([&] {
    std::size_t offset = out_.size();
    WriteChars(text);
    return offset;
  });
}

HRESULT BinaryXmlWriter::WriteText(std::u16string_view text) {
  // Straight into the buffer: the length first, for the record's length prefix.
  std::optional<std::size_t> length = Utf8Length(text);
  if (!length || *length > kMaxMultiByteInt31) return E_INVALIDARG;
  return WriteValueRecords([&] {
    std::size_t offset = out_.size();
    WriteCharsHeader(*length);
    std::size_t at = out_.size();
    // The buffer is grown before its address is taken, because resizing may move it. EncodeUtf8
    // then fills exactly the bytes counted above.
    out_.resize(at + *length);
    EncodeUtf8(text, out_.data() + at);
    return offset;
  });
}

HRESULT BinaryXmlWriter::WriteDictionaryText(std::string_view text) {
  if (!IsValidName(text)) return E_INVALIDARG;
  return WriteValueRecords([&] {
    std::size_t offset = out_.size();
    std::uint32_t id = 0;
    // Text without an id goes out as ordinary characters, so a reader will not see it flagged as
    // dictionary text. Looking it up inside the callback means that a call refused for its state
    // interns nothing.
    if (FindDictionaryId(text, &id)) {
      WriteRecord(Record(RecordType::kDictionaryText));
      AppendMultiByteInt31(id, &out_);
    } else {
      WriteChars(text);
    }
    return offset;
  });
}

HRESULT BinaryXmlWriter::WriteQName(std::string_view prefix, std::string_view local_name) {
  if (!ValidNames(prefix, local_name, {})) return E_INVALIDARG;
  std::uint32_t id = 0;
  int letter = LetterIndex(prefix);
  // The letter is tested first, so a longer prefix never adds the local name to the session. "s"
  // and "Envelope" can become a letter and an id, while "soap" and "Envelope" become the text
  // "soap:Envelope".
  if (letter < 0 || !FindDictionaryId(local_name, &id)) {
    scratch_.assign(prefix);
    if (!prefix.empty()) scratch_.push_back(':');
    scratch_.append(local_name);
    return WriteUtf8Text(scratch_);
  }
  return WriteValueRecords([&] {
    std::size_t offset = out_.size();
    WriteRecord(Record(RecordType::kQNameDictionaryText));
    WriteRecord(static_cast<std::uint8_t>(letter));
    AppendMultiByteInt31(id, &out_);
    return offset;
  });
}

HRESULT BinaryXmlWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
  // An attribute's value is one record, so it cannot be split.
  bool in_attribute = state_ == State::kAttribute || state_ == State::kAttributeValue;
  if (in_attribute && bytes.size() > kMaxMultiByteInt31) return E_INVALIDARG;
  return WriteValueRecords([&] {
    std::size_t offset = out_.size();
    // The loop runs once even for no bytes, giving a Bytes8Text of length zero; the value keeps
    // its kind and there is a record to take the end.
    do {
      std::size_t chunk = std::min<std::size_t>(bytes.size(), kMaxMultiByteInt31);
      // Moved on with each chunk, since marking an earlier one would end the element before the
      // rest of its bytes.
      offset = out_.size();
      if (chunk <= 0xFF) {
        auto length = static_cast<std::uint8_t>(chunk);
        WriteFixed(Record(RecordType::kBytes8Text), &length, sizeof length);
      } else if (chunk <= 0xFFFF) {
        auto length = static_cast<std::uint16_t>(chunk);
        WriteFixed(Record(RecordType::kBytes16Text), &length, sizeof length);
      } else {
        auto length = static_cast<std::uint32_t>(chunk);
        WriteFixed(Record(RecordType::kBytes32Text), &length, sizeof length);
      }
      out_.insert(out_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(chunk));
      bytes = bytes.subspan(chunk);
    } while (!bytes.empty());
    return offset;  // the last record, which may take the element's end
  });
}

HRESULT BinaryXmlWriter::WriteValue(const TextValue& value) {
  switch (value.kind) {
    case TextKind::kEmpty:
      return WriteUtf8Text({});
    case TextKind::kBool:
      return WriteBool(value.boolean);
    case TextKind::kInt64:
      return WriteInt64(value.int64);
    case TextKind::kUInt64:
      return WriteUInt64(value.uint64);
    case TextKind::kFloat:
      // Exact for a value that came from a FloatText; other doubles are rounded to float
      // precision.
      return WriteFloat(static_cast<float>(value.real));
    case TextKind::kDouble:
      return WriteDouble(value.real);
    case TextKind::kDecimal:
      return WriteDecimal(value.decimal);
    case TextKind::kDateTime:
      return WriteDateTime(value.date_time);
    case TextKind::kTimeSpan:
      return WriteTimeSpan(value.int64);
    case TextKind::kUuid:
      return WriteUuid(value.guid);
    case TextKind::kUniqueId:
      return WriteUniqueId(value.guid);
    case TextKind::kUtf8:
      return value.dictionary ? WriteDictionaryText(value.utf8) : WriteUtf8Text(value.utf8);
    case TextKind::kUtf16:
      // UTF-16 is sent as UTF-8, so such a value reads back as kUtf8. scratch_ is cleared first
      // because the conversion appends to it.
      if (!IsValidUtf16Le(value.bytes)) return E_INVALIDARG;
      scratch_.clear();
      AppendUtf16LeAsUtf8(value.bytes, &scratch_);
      return WriteUtf8Text(scratch_);
    case TextKind::kBytes:
      return WriteBytes(value.bytes);
    case TextKind::kQName:
      return WriteQName(value.qname_prefix, value.utf8);
  }
  return E_INVALIDARG;
}

HRESULT BinaryXmlWriter::WriteComment(std::string_view text) {
  if (state_ == State::kAttribute || state_ == State::kAttributeValue) {
    return WS_E_INVALID_OPERATION;
  }
  if (text.size() > kMaxMultiByteInt31 || !IsValidUtf8(text)) return E_INVALIDARG;
  // A comment closes the start tag like text does, but is also allowed outside the root element.
  state_ = State::kContent;
  WriteRecord(Record(RecordType::kComment));
  WriteString(text);
  // Text before the comment must not take the element's end, which would then come ahead of the
  // comment.
  last_text_ = std::string::npos;
  return S_OK;
}

// Messages

HRESULT BinaryXmlWriter::EndMessage(std::vector<std::uint8_t>* payload) {
  if (!frames_.empty() || state_ != State::kContent) return WS_E_INVALID_OPERATION;
  if (session_ != nullptr) {
    // The strings go in front of the body, so that a reader knows their ids before meeting them.
    // Bytes already in the payload are kept.
    session_->AppendStringTable(payload);
    // Must precede Reset, whose Rollback would otherwise forget the strings just announced and
    // leave the reader's ids out of step.
    session_->Commit();
  }
  payload->insert(payload->end(), out_.begin(), out_.end());
  Reset();
  return S_OK;
}

}  // namespace soap
