// A streaming pull reader of binary XML (MC-NBFX with the dictionaries of MC-NBFS and
// MC-NBFSE) over one message held in a contiguous buffer. No tree is built: each Read moves to
// the next node, and names and text are views into the buffer or the dictionaries.
//
// The bytes come from another process and are checked before use: every length against what
// remains, every dictionary id against the dictionaries, every text as UTF-8 (or UTF-16). Any
// malformed input fails with WS_E_INVALID_FORMAT, a message beyond the reader's quotas with
// WS_E_QUOTA_EXCEEDED, and the reader then stays failed. Comments are skipped; an array record
// reads as its elements, one by one. One thread at a time.
#pragma once

#include <cstdint>
#include <deque>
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

// How much of one message a reader takes: the reader quotas of a WCF binding, with its
// defaults. A service reads its clients' requests within them; a client reads its service's
// replies with kUnboundedReader, as the size of a reply is not limited.
struct ReaderQuotas {
  std::size_t max_depth = 32;                    // nested elements
  std::size_t max_string_content_length = 8192;  // UTF-16 units of one string value
  std::size_t max_array_length = 16384;          // bytes of one bytes value, values of one array
  std::size_t max_items = 65536;                 // elements of one message (its object graph)
};
inline constexpr ReaderQuotas kUnboundedReader = {kMaxDepth, SIZE_MAX, SIZE_MAX, SIZE_MAX};

// The quota a message went beyond.
enum class ReaderQuota : std::uint8_t { kNone, kDepth, kStringContentLength, kArrayLength, kItems };

enum class NodeKind : std::uint8_t {
  kNone,           // before the first Read, and after a failure
  kStartElement,   // an element, with its attributes and namespace declarations
  kText,           // one text record (consecutive records are consecutive nodes)
  kEndElement,     // the end of the element named by prefix(), local_name(), ns()
  kEndOfDocument,  // the payload is read to its end
};

// One attribute of the current start element, its namespace resolved ("" when unprefixed).
struct Attribute {
  std::string_view prefix;
  std::string_view local_name;
  std::string_view ns;
  TextValue value;
};

// One xmlns declaration of the current start element; `prefix` is "" for the default namespace.
struct XmlnsDeclaration {
  std::string_view prefix;
  std::string_view ns;
};

class BinaryXmlReader {
 public:
  // `session`, when given, resolves odd dictionary ids and takes the string table that starts
  // every payload of a session; it must outlive the reader. Without it the payload is a bare
  // document and an odd id is malformed.
  explicit BinaryXmlReader(ReaderSession* session = nullptr,
                           const ReaderQuotas& quotas = kUnboundedReader);
  BinaryXmlReader(const BinaryXmlReader&) = delete;
  BinaryXmlReader& operator=(const BinaryXmlReader&) = delete;

  // Starts reading one message payload; the bytes must stay unchanged and alive while the reader
  // reads them. With a session, reads the payload's string table into it first and fails as
  // ReaderSession::ReadStringTable does. Any earlier state (and failure) is dropped.
  HRESULT SetInput(std::span<const std::uint8_t> payload);

  // Starts reading the document of a payload whose string table the session has already taken
  // (ReaderSession::ReadStringTable), as SetInput does but reading no table: lets a document be
  // read more than once.
  void SetDocument(std::span<const std::uint8_t> document);

  // Moves to the next node. WS_E_INVALID_FORMAT for malformed input, WS_E_INVALID_OPERATION
  // without input. At the end of the payload the node is kEndOfDocument, and stays so; a payload
  // that ends inside an element is malformed.
  HRESULT Read();

  NodeKind kind() const { return kind_; }

  // After WS_E_QUOTA_EXCEEDED, the quota the message went beyond; else kNone.
  ReaderQuota exceeded_quota() const { return exceeded_; }

  // Nesting of the current node: 1 for the root element, its end and its direct text.
  std::size_t depth() const { return depth_; }

  // The name of the current start or end element (of a text node, the element that holds it).
  std::string_view prefix() const { return name().prefix; }
  std::string_view local_name() const { return name().local_name; }
  std::string_view ns() const { return name().ns; }

  // True on a start element named `local_name` in `ns`.
  bool IsStartElement(std::string_view local_name, std::string_view ns) const;

  // The current start element's attributes and namespace declarations, in record order.
  // (Defined here: a writer of the document as text asks for both at every element.)
  std::span<const Attribute> attributes() const {
    if (kind_ != NodeKind::kStartElement) return {};
    return std::span(attributes_).first(attribute_count_);
  }
  std::span<const XmlnsDeclaration> namespace_declarations() const {
    if (kind_ != NodeKind::kStartElement) return {};
    return std::span(namespaces_).subspan(frames_.back().namespaces_begin);
  }

  // The attribute `local_name` in `ns` of the current start element, or null.
  const Attribute* FindAttribute(std::string_view local_name, std::string_view ns) const;

  // True when the current start element carries xsi:nil="true" (or "1").
  bool IsNil() const;

  // The current text node's value.
  const TextValue& text() const { return text_; }

  // The namespace bound to `prefix` at the current node ("" for the default namespace when none
  // is declared), or nullopt when `prefix` is not bound.
  std::optional<std::string_view> LookupNamespace(std::string_view prefix) const;

  // Reads the text content of the current start element as one value, and moves to its end
  // element. Any text record that can carry the type is taken (an int from ZeroText, Int8Text ...
  // or characters; a GUID from UuidText, UniqueIdText or characters); consecutive text records
  // are joined first (bytes to bytes, anything else as text). WS_E_INVALID_OPERATION when not on
  // a start element; WS_E_INVALID_FORMAT for a child element, or text that is not a valid value
  // of the type or is out of its range; WS_E_QUOTA_EXCEEDED for a string or bytes longer than
  // the reader's quota. Empty content is "" for a string, no bytes for bytes,
  // and malformed for every other type. Outputs are set only on success.
  HRESULT ReadElementValue(bool* value);
  HRESULT ReadElementValue(std::int32_t* value);
  HRESULT ReadElementValue(std::uint32_t* value);
  HRESULT ReadElementValue(std::int64_t* value);
  HRESULT ReadElementValue(std::uint64_t* value);
  HRESULT ReadElementValue(double* value);
  HRESULT ReadElementValue(Decimal* value);
  HRESULT ReadElementValue(DateTime* value);
  HRESULT ReadElementValue(GUID* value);
  HRESULT ReadElementValue(std::u16string* value);
  // The text as UTF-8, valid until the next call on the reader: the message's own bytes where
  // the content is one record of UTF-8, else the reader's conversion. Quota as for std::u16string.
  HRESULT ReadElementValue(std::string_view* value);
  HRESULT ReadElementValue(std::vector<std::uint8_t>* value);

  // From a start element, moves to its end element, passing over everything inside.
  // WS_E_INVALID_OPERATION when not on a start element.
  HRESULT Skip();

 private:
  struct Name {
    std::string_view prefix;
    std::string_view local_name;
    std::string_view ns;
  };
  struct Frame {
    Frame(std::string_view prefix, std::string_view local_name, std::string_view ns,
          std::size_t declarations_begin)
        : name{prefix, local_name, ns}, namespaces_begin(declarations_begin) {}

    Name name;
    std::size_t namespaces_begin;  // this element's declarations in namespaces_
  };
  // An array record being handed out element by element.
  struct ArrayState {
    std::uint32_t remaining = 0;
    std::uint8_t value_record = 0;
    enum class Step : std::uint8_t { kStart, kText, kEnd } next = Step::kStart;
  };

  // The innermost open element's name: a start or end node's own, as an element's frame stays
  // until the node after its end.
  const Name& name() const { return frames_.empty() ? kNoName : frames_.back().name; }
  static constexpr Name kNoName{};

  HRESULT Fail(HRESULT hr);
  HRESULT Exceed(ReaderQuota quota);
  HRESULT ReadNode();
  HRESULT ReadElement(std::uint8_t record);
  HRESULT ReadAttributes(std::size_t namespaces_begin);
  HRESULT ReadAttribute(std::uint8_t record, std::size_t namespaces_begin);
  HRESULT ReadText(std::uint8_t record, TextValue* value);
  HRESULT ReadConstantText(RecordType type, TextValue* value);
  HRESULT ReadIntegerText(RecordType type, TextValue* value);
  HRESULT ReadNumberText(RecordType type, TextValue* value);
  HRESULT ReadTimeText(RecordType type, TextValue* value);
  HRESULT ReadGuidText(RecordType type, TextValue* value);
  HRESULT ReadCharsText(RecordType type, TextValue* value);
  HRESULT ReadBytesText(RecordType type, TextValue* value);
  HRESULT ReadDictionaryText(RecordType type, TextValue* value);
  HRESULT ReadList(TextValue* value);
  HRESULT ReadArray();
  HRESULT ReadArrayNode();
  HRESULT EndElement();
  HRESULT SkipComment();
  bool FindNamespace(std::string_view prefix, std::string_view* ns) const;
  HRESULT ReadString(std::string_view* text);
  HRESULT ReadDictionaryString(std::string_view* text);
  HRESULT ReadInt31(std::uint32_t* value);
  HRESULT Take(std::size_t size, std::span<const std::uint8_t>* bytes);
  HRESULT TakeSized(std::size_t length_size, std::span<const std::uint8_t>* bytes);
  template <typename T>
  HRESULT TakeValue(T* value);

  // Element content: the text records up to the end element, then one value of them.
  HRESULT CollectContent();
  const TextValue* SingleContent();
  std::string_view ContentText(const TextValue& value);
  template <typename Convert>
  HRESULT ReadContent(Convert convert);

  ReaderSession* session_;
  const ReaderQuotas quotas_;
  ReaderQuota exceeded_ = ReaderQuota::kNone;
  std::size_t items_ = 0;  // elements read of this document
  std::span<const std::uint8_t> input_;
  std::size_t position_ = 0;
  bool has_input_ = false;
  bool failed_ = false;
  NodeKind kind_ = NodeKind::kNone;
  std::size_t depth_ = 0;
  bool end_pending_ = false;  // the text just read closes its element
  TextValue text_;
  // The current element's attributes are the first attribute_count_; the slots after them are
  // kept from earlier elements, so that an attribute's large value is not cleared on every one.
  std::vector<Attribute> attributes_;
  std::size_t attribute_count_ = 0;
  std::vector<XmlnsDeclaration> namespaces_;  // in scope, outermost first
  std::vector<Frame> frames_;
  ArrayState array_;
  std::deque<std::string> list_texts_;       // list values of the current node
  std::vector<TextValue> content_;           // scratch of ReadElementValue
  std::span<const TextValue> content_view_;  // the content read: content_, or text_ alone
  std::string content_text_;                 // scratch of ReadElementValue
  TextValue joined_;                         // scratch of ReadElementValue
};

}  // namespace soap
