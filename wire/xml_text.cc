// Binary XML to XML text: the reader's nodes in order, a start tag left open until the next node
// shows whether the element is empty, and a new line before every tag that follows a tag.
#include "wire/xml_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "soap/xml_lexical.h"

namespace wire {
namespace {

using soap::NodeKind;
using soap::TextKind;
using soap::TextValue;

constexpr ExactKind kExactKinds[] = {
    {"chars", TextKind::kUtf8, false},        {"dictionary", TextKind::kUtf8, true},
    {"empty", TextKind::kEmpty, false},       {"bool", TextKind::kBool, false},
    {"int", TextKind::kInt64, false},         {"uint64", TextKind::kUInt64, false},
    {"float", TextKind::kFloat, false},       {"double", TextKind::kDouble, false},
    {"decimal", TextKind::kDecimal, false},   {"dateTime", TextKind::kDateTime, false},
    {"timeSpan", TextKind::kTimeSpan, false}, {"uuid", TextKind::kUuid, false},
    {"uniqueId", TextKind::kUniqueId, false}, {"bytes", TextKind::kBytes, false},
    {"qname", TextKind::kQName, false},
};

// Bytes shown in full up to this many, else this many and an ellipsis.
constexpr std::size_t kShortBytes = 32;

// Appends to a string through a length of its own, growing the string ahead of need: the
// writer's many small pieces then cost a bounds check and a copy each, not a call.
class TextBuffer {
 public:
  // Names, indentation and markup are a few bytes each: copied in place by two fixed-size
  // copies that overlap (which the compiler turns into moves), not by a call.
  static char* Copy(std::string_view piece, char* at) {
    const char* from = piece.data();
    const std::size_t size = piece.size();
    if (size >= 16 && size <= 32) {
      std::memcpy(at, from, 16);
      std::memcpy(at + size - 16, from + size - 16, 16);
    } else if (size >= 8 && size < 16) {
      std::memcpy(at, from, 8);
      std::memcpy(at + size - 8, from + size - 8, 8);
    } else if (size >= 4 && size < 8) {
      std::memcpy(at, from, 4);
      std::memcpy(at + size - 4, from + size - 4, 4);
    } else if (size < 4) {
      for (std::size_t i = 0; i < size; ++i) at[i] = from[i];
    } else {
      std::memcpy(at, from, size);
    }
    return at + size;
  }

  // Takes the room the string has reserved.
  explicit TextBuffer(std::string* out) : out_(out), length_(out->size()) {
    out_->resize(std::max(out_->capacity(), length_ + 256));
  }
  ~TextBuffer() { out_->resize(length_); }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  [[gnu::always_inline]] void Append(std::string_view text) {
    Reserve(text.size());
    Copy(text, out_->data() + length_);
    length_ += text.size();
  }
  // The pieces one after the other, with one check for room.
  [[gnu::always_inline]] void Append(std::initializer_list<std::string_view> pieces) {
    std::size_t total = 0;
    for (std::string_view piece : pieces) total += piece.size();
    Reserve(total);
    char* at = out_->data() + length_;
    for (std::string_view piece : pieces) at = Copy(piece, at);
    length_ += total;
  }
  // Room for `size` bytes at the end, written in place and then taken with Commit.
  [[gnu::always_inline]] char* Room(std::size_t size) {
    Reserve(size);
    return out_->data() + length_;
  }
  [[gnu::always_inline]] void Commit(const char* end) { length_ = end - out_->data(); }
  [[gnu::always_inline]] void Push(char c) {
    Reserve(1);
    (*out_)[length_++] = c;
  }
  bool empty() const { return length_ == 0; }
  char back() const { return (*out_)[length_ - 1]; }

 private:
  [[gnu::always_inline]] void Reserve(std::size_t size) {
    if (length_ + size > out_->size()) Grow(size);
  }
  [[gnu::noinline]] void Grow(std::size_t size) {
    out_->resize(std::max(2 * out_->size(), length_ + size));
  }

  std::string* out_;
  std::size_t length_;
};

// Which bytes text cannot carry as they are: the markup characters (the quote only in an
// attribute), and control characters, written as references so that a message cannot steer
// the terminal.
enum Escape : std::uint8_t { kPlain = 0, kInText = 1, kInAttribute = 2 };
constexpr std::array<std::uint8_t, 256> kEscapes = [] {
  std::array<std::uint8_t, 256> escapes{};
  for (int c = 0; c < 0x20; ++c) escapes[c] = kInText | kInAttribute;
  escapes['\t'] = escapes['\n'] = escapes['\r'] = kPlain;
  escapes[0x7F] = escapes['&'] = escapes['<'] = escapes['>'] = kInText | kInAttribute;
  escapes['"'] = kInAttribute;
  return escapes;
}();

// Bytes of a word whose top bit marks a byte below `n` (at most 0x80): set for each such byte,
// perhaps also for a byte above one, and for no byte of a word that has none.
constexpr std::uint64_t kEachByte = 0x0101010101010101;
constexpr std::uint64_t BytesBelow(std::uint64_t word, std::uint8_t n) {
  return (word - n * kEachByte) & ~word & (0x80 * kEachByte);
}
constexpr std::uint64_t BytesEqual(std::uint64_t word, char c) {
  return BytesBelow(word ^ (static_cast<std::uint8_t>(c) * kEachByte), 1);
}

// How many bytes at the front of `text` need no escaping: eight at a time while a word holds
// none that might (in text or an attribute), then byte by byte.
std::size_t PlainPrefix(std::string_view text, std::uint8_t mask) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if ((BytesBelow(word, 0x20) | BytesEqual(word, '\x7F') | BytesEqual(word, '&') |
         BytesEqual(word, '<') | BytesEqual(word, '>') | BytesEqual(word, '"')) != 0) {
      break;
    }
  }
  while (i < text.size() && (kEscapes[static_cast<unsigned char>(text[i])] & mask) == 0) ++i;
  return i;
}

void AppendReference(unsigned char byte, TextBuffer& out) {
  switch (byte) {
    case '&':
      out.Append("&amp;");
      break;
    case '<':
      out.Append("&lt;");
      break;
    case '>':
      out.Append("&gt;");
      break;
    case '"':
      out.Append("&quot;");
      break;
    default: {
      char reference[32];  // room for the fixed-size copies of TextBuffer::Copy
      out.Append(
          std::string_view(reference, std::snprintf(reference, sizeof reference, "&#x%X;", byte)));
      break;
    }
  }
}

void AppendEscaped(std::string_view text, bool in_attribute, TextBuffer& out) {
  const std::uint8_t mask = in_attribute ? kInAttribute : kInText;
  std::size_t plain = 0;  // the first byte not yet appended
  for (;;) {
    const std::size_t escaped = plain + PlainPrefix(text.substr(plain), mask);
    out.Append(text.substr(plain, escaped - plain));
    if (escaped == text.size()) return;
    AppendReference(static_cast<unsigned char>(text[escaped]), out);
    plain = escaped + 1;
  }
}

void AppendHex(std::span<const std::uint8_t> bytes, std::string* out) {
  constexpr char kDigits[] = "0123456789abcdef";
  for (std::uint8_t byte : bytes) {
    out->push_back(kDigits[byte >> 4]);
    out->push_back(kDigits[byte & 0x0F]);
  }
}

// "[24 bytes 1400…]": the count, then the bytes in hex, the first kShortBytes of a longer value.
void AppendShortBytes(std::span<const std::uint8_t> bytes, std::string* out) {
  char count[24];
  auto end = std::to_chars(count, count + sizeof count, bytes.size()).ptr;
  out->push_back('[');
  out->append(count, end);
  out->append(bytes.size() == 1 ? " byte" : " bytes");
  if (!bytes.empty()) out->push_back(' ');
  AppendHex(bytes.first(std::min(bytes.size(), kShortBytes)), out);
  if (bytes.size() > kShortBytes) out->append("\xE2\x80\xA6");  // an ellipsis
  out->push_back(']');
}

bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view MarkerOf(const TextValue& value) {
  for (const ExactKind& kind : kExactKinds) {
    if (kind.kind == value.kind &&
        (kind.kind != TextKind::kUtf8 || kind.dictionary == value.dictionary)) {
      return kind.name;
    }
  }
  return {};
}

class XmlTextWriter {
 public:
  static constexpr std::size_t kLineBlock = 64;

  XmlTextWriter(XmlStyle style, std::string_view indent, std::string* out)
      : style_(style), indent_(indent), out_(out), line_("\n" + std::string(indent)) {}

  void StartElement(const soap::BinaryXmlReader& reader) {
    CloseStartTag();
    const std::size_t level = reader.depth() - 1;
    char* at = out_.Room(LineRoom(level) + NameRoom(reader.prefix(), reader.local_name()) + 1);
    at = WriteLineStart(level, at);
    *at++ = '<';
    out_.Commit(WriteName(reader.prefix(), reader.local_name(), at));
    for (const soap::XmlnsDeclaration& declaration : reader.namespace_declarations()) {
      out_.Append(declaration.prefix.empty() ? " xmlns" : " xmlns:");
      out_.Append(declaration.prefix);
      out_.Append("=\"");
      AppendEscaped(declaration.ns, true, out_);
      out_.Push('"');
    }
    for (const soap::Attribute& attribute : reader.attributes()) {
      char* cursor = out_.Room(NameRoom(attribute.prefix, attribute.local_name) + 3);
      *cursor++ = ' ';
      cursor = WriteName(attribute.prefix, attribute.local_name, cursor);
      *cursor++ = '=';
      *cursor++ = '"';
      out_.Commit(cursor);
      AppendValue(attribute.value, true);
      out_.Push('"');
    }
    start_tag_open_ = true;
    after_tag_ = true;
  }

  void Text(const TextValue& value) {
    CloseStartTag();
    AppendValue(value, false);
    after_tag_ = false;
  }

  void EndElement(const soap::BinaryXmlReader& reader) {
    if (start_tag_open_) {
      out_.Append("/>");
      start_tag_open_ = false;
    } else {
      const std::size_t level = reader.depth() - 1;
      char* at = out_.Room(LineRoom(level) + NameRoom(reader.prefix(), reader.local_name()) + 3);
      if (after_tag_) at = WriteLineStart(level, at);
      *at++ = '<';
      *at++ = '/';
      at = WriteName(reader.prefix(), reader.local_name(), at);
      *at++ = '>';
      out_.Commit(at);
    }
    after_tag_ = true;
  }

  void Finish() {
    CloseStartTag();
    if (!out_.empty() && out_.back() != '\n') out_.Push('\n');
  }

 private:
  void CloseStartTag() {
    if (!start_tag_open_) return;
    out_.Push('>');
    start_tag_open_ = false;
    after_tag_ = false;  // the element's content follows on the same line until a child starts
  }

  // The room WriteLineStart needs at `level`.
  std::size_t LineRoom(std::size_t level) const {
    return std::max(kLineBlock, 1 + indent_.size() + 2 * level);
  }

  // Writes a line break (none before the first tag) and the indentation of `level` at `at`, and
  // answers the end. They are cut from line_, a line break, the caller's indentation and a run of
  // spaces kLineBlock longer than any level's so far: the usual line is one fixed-size copy
  // whose tail the tag then overwrites.
  char* WriteLineStart(std::size_t level, char* at) {
    const std::size_t size = 1 + indent_.size() + 2 * level;
    if (size + kLineBlock > line_.size()) line_.resize(size + kLineBlock, ' ');
    const std::size_t skip = started_ ? 0 : 1;
    started_ = true;
    if (size <= kLineBlock) {
      std::memcpy(at, line_.data() + skip, kLineBlock);
    } else {
      std::memcpy(at, line_.data() + skip, size - skip);
    }
    return at + size - skip;
  }

  static std::size_t NameRoom(std::string_view prefix, std::string_view local_name) {
    return prefix.size() + 1 + local_name.size();
  }
  // "prefix:local_name", or "local_name" without a prefix.
  static char* WriteName(std::string_view prefix, std::string_view local_name, char* at) {
    if (!prefix.empty()) {
      at = TextBuffer::Copy(prefix, at);
      *at++ = ':';
    }
    return TextBuffer::Copy(local_name, at);
  }

  template <typename Number>
  void AppendNumber(Number number) {
    constexpr std::size_t kDigits = 20;  // the longest 64-bit number, with its sign
    char* at = out_.Room(kDigits);
    out_.Commit(std::to_chars(at, at + kDigits, number).ptr);
  }

  void AppendValue(const TextValue& value, bool in_attribute) {
    // The common kinds straight into the text, without a copy.
    if (style_ == XmlStyle::kReadable) {
      switch (value.kind) {
        case TextKind::kUtf8:
          AppendEscaped(value.utf8, in_attribute, out_);
          return;
        case TextKind::kBool:
          out_.Append(value.boolean ? "true" : "false");
          return;
        case TextKind::kInt64:
          AppendNumber(value.int64);
          return;
        case TextKind::kUInt64:
          AppendNumber(value.uint64);
          return;
        case TextKind::kDateTime:
          out_.Commit(soap::WriteDateTime(value.date_time, out_.Room(soap::kDateTimeTextRoom)));
          return;
        default:
          break;
      }
    }
    scratch_.clear();
    if (style_ == XmlStyle::kExact) {
      AppendExactValue(value);
    } else if (value.kind == TextKind::kBytes) {
      AppendShortBytes(value.bytes, &scratch_);
    } else {
      soap::AppendText(value, &scratch_);
    }
    // Numbers, dates, GUIDs and the short form of bytes hold nothing to escape.
    if (style_ == XmlStyle::kReadable && value.kind != TextKind::kUtf16 &&
        value.kind != TextKind::kQName) {
      out_.Append(scratch_);
    } else {
      AppendEscaped(scratch_, in_attribute, out_);
    }
  }

  void AppendExactValue(const TextValue& value) {
    std::string_view marker = MarkerOf(value);
    bool plain = value.kind == TextKind::kUtf8 && !value.dictionary;
    if (plain) {
      bool blank = std::all_of(value.utf8.begin(), value.utf8.end(), IsXmlSpace);
      if (!blank && !value.utf8.starts_with('{')) marker = {};
    }
    if (!marker.empty()) {
      scratch_.push_back('{');
      scratch_.append(marker);
      scratch_.push_back('}');
    }
    if (value.kind == TextKind::kTimeSpan) {  // ticks: the duration form is not read back
      char digits[24];
      scratch_.append(digits, std::to_chars(digits, digits + sizeof digits, value.int64).ptr);
    } else {
      soap::AppendText(value, &scratch_);
    }
  }

  const XmlStyle style_;
  const std::string_view indent_;
  TextBuffer out_;
  std::string scratch_;
  std::string line_;  // a line break, the caller's indentation, then spaces
  bool started_ = false;
  bool start_tag_open_ = false;
  bool after_tag_ = false;  // the last thing written was a tag, not text
};

}  // namespace

std::span<const ExactKind> ExactKinds() {
  return kExactKinds;
}

HRESULT AppendXmlText(soap::BinaryXmlReader& reader, XmlStyle style, std::string_view indent,
                      std::string* out) {
  XmlTextWriter writer(style, indent, out);
  for (;;) {
    HRESULT hr = reader.Read();
    if (FAILED(hr)) {
      writer.Finish();
      return hr;
    }
    switch (reader.kind()) {
      case NodeKind::kStartElement:
        writer.StartElement(reader);
        break;
      case NodeKind::kText:
        writer.Text(reader.text());
        break;
      case NodeKind::kEndElement:
        writer.EndElement(reader);
        break;
      case NodeKind::kEndOfDocument:
      case NodeKind::kNone:
        writer.Finish();
        return S_OK;
    }
  }
}

}  // namespace wire
