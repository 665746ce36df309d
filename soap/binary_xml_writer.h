// A writer of binary XML (MC-NBFX with the dictionaries of MC-NBFS and MC-NBFSE) in the compact
// form a Windows peer writes: names and namespaces as dictionary strings (the static dictionary,
// else the session's), integers in the smallest record that holds them, the WithEndElement form
// of the last text of an element, and namespace declarations written where a prefix needs one.
//
// Calls follow the document: WriteStartElement, then any attributes, then content (values and
// child elements), then WriteEndElement. A call out of order fails with WS_E_INVALID_OPERATION
// and a bad argument (an empty local name, text that is not UTF-8 or UTF-16) with E_INVALIDARG;
// neither writes anything. The writer appends to one buffer that it keeps between messages.
// One thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/guid.h"
#include "soap/binary_xml_format.h"
#include "soap/binary_xml_value.h"
#include "soap/session_dictionary.h"
#include "soap/xml_names.h"

namespace soap {

class BinaryXmlWriter {
 public:
  // `session`, when given, takes the names and namespaces the static dictionary lacks, and its
  // string table starts every payload; it must outlive the writer, and no other writer may use
  // it.
  explicit BinaryXmlWriter(WriterSession* session = nullptr);
  BinaryXmlWriter(const BinaryXmlWriter&) = delete;
  BinaryXmlWriter& operator=(const BinaryXmlWriter&) = delete;

  // Starts a new message, dropping an unfinished one (and its new session strings).
  void Reset();

  // An element; declares `prefix` for `ns` when the scope binds it otherwise. "xmlns" is
  // reserved, and "xml" bound to its own namespace (E_INVALIDARG otherwise).
  HRESULT WriteStartElement(std::string_view prefix, std::string_view local_name,
                            std::string_view ns);
  // Ends the innermost open element (turning its last text record into the WithEndElement form).
  HRESULT WriteEndElement();

  // A namespace declaration on the element just started; `prefix` "" declares the default.
  // Declaring a prefix the element already declared for another namespace is E_INVALIDARG.
  HRESULT WriteXmlnsAttribute(std::string_view prefix, std::string_view ns);

  // An attribute of the element just started: its value is the one value written before
  // WriteEndAttribute (none: empty). An unprefixed attribute has no namespace; "xml" is bound to
  // its namespace; any other prefix is declared when the scope binds it otherwise, unless the
  // element itself binds it otherwise (E_INVALIDARG).
  HRESULT WriteStartAttribute(std::string_view prefix, std::string_view local_name,
                              std::string_view ns);
  HRESULT WriteEndAttribute();

  // Values, as element content or as the open attribute's value.
  HRESULT WriteBool(bool value);
  HRESULT WriteInt64(std::int64_t value);
  HRESULT WriteUInt64(std::uint64_t value);
  HRESULT WriteFloat(float value);
  HRESULT WriteDouble(double value);  // integral values that fit go as integer records
  HRESULT WriteDecimal(const Decimal& value);
  HRESULT WriteDateTime(const DateTime& value);
  HRESULT WriteTimeSpan(std::int64_t ticks);
  HRESULT WriteUuid(const GUID& value);      // UuidText
  HRESULT WriteUniqueId(const GUID& value);  // UniqueIdText: "urn:uuid:..." to a reader
  HRESULT WriteText(std::u16string_view text);
  HRESULT WriteUtf8Text(std::string_view text);
  // Text that is a dictionary string (a static one, else the session's when there is room),
  // written inline otherwise.
  HRESULT WriteDictionaryText(std::string_view text);
  // "prefix:local_name": a QNameDictionaryText when the prefix is one letter a-z and the name a
  // dictionary string, characters otherwise.
  HRESULT WriteQName(std::string_view prefix, std::string_view local_name);
  HRESULT WriteBytes(std::span<const std::uint8_t> bytes);
  // Any value, by its kind (a list read as text goes as text; dictionary text as dictionary
  // text).
  HRESULT WriteValue(const TextValue& value);

  HRESULT WriteComment(std::string_view text);

  // Ends the message: appends the session's string table (with a session) and then the document
  // to `payload`, commits the session's new strings, and starts a new message.
  // WS_E_INVALID_OPERATION while an element or attribute is open.
  HRESULT EndMessage(std::vector<std::uint8_t>* payload);

  // The document written so far, without the string table.
  std::span<const std::uint8_t> document() const { return out_; }

 private:
  struct Binding {
    std::string prefix;
    std::string ns;
  };
  struct Frame {
    std::size_t bindings_begin;
  };
  enum class State : std::uint8_t { kContent, kStartTag, kAttribute, kAttributeValue };
  struct CachedName {
    bool valid = false;      // `text` is UTF-8 of a length records can hold
    bool looked_up = false;  // `dictionary` and `id` are known
    bool dictionary = false;
    std::uint32_t id = 0;
    std::string text;
  };
  static constexpr int kNameCacheBits = 8;

  HRESULT BeginValue();
  void EndValue(std::size_t record_offset);
  template <typename Write>
  HRESULT WriteValueRecords(Write write);
  HRESULT WriteGuidRecord(RecordType type, const GUID& value);
  void WriteRecord(std::uint8_t record);
  void WriteString(std::string_view text);
  void WriteFixed(std::uint8_t record, const void* bytes, std::size_t size);
  void WriteCharsHeader(std::size_t size);
  void WriteChars(std::string_view utf8);
  void WriteNamed(RecordType inline_form, RecordType dictionary_form, int letter,
                  std::string_view prefix, CachedName& name);
  CachedName& CacheSlot(std::string_view text);
  // The entry of `text`, checked when new; null for text no record can hold. Valid until the
  // next lookup.
  CachedName* FindName(std::string_view text);
  bool IsValidName(std::string_view text);
  bool ValidNames(std::string_view prefix, std::string_view local_name, std::string_view ns);
  bool DictionaryId(CachedName& name, std::uint32_t* id);
  bool FindDictionaryId(std::string_view text, std::uint32_t* id);
  std::optional<std::string_view> LookupNamespace(std::string_view prefix) const;
  const Binding* ElementBinding(std::string_view prefix) const;
  bool IsBound(std::string_view prefix, std::string_view ns) const;
  void WriteXmlns(std::string_view prefix, std::string_view ns);

  WriterSession* session_;
  std::vector<std::uint8_t> out_;
  State state_ = State::kContent;
  std::vector<Frame> frames_;
  std::vector<Binding> bindings_;  // in scope, outermost first
  // Offset of the element's last text record while nothing followed it, else npos.
  std::size_t last_text_ = std::string::npos;
  std::string scratch_;
  std::array<CachedName, std::size_t{1} << kNameCacheBits> name_cache_;
};

}  // namespace soap
