// Binary XML to XML text: the reader's nodes in order, a start tag left open until the next node
// shows whether the element is empty, and a new line before every tag that follows a tag.
#include "wire/xml_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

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
  [[gnu::always_inline]] void Push(char c) {
    Reserve(1);
    (*out_)[length_++] = c;
  }
  void Fill(std::size_t count, char c) {
    Reserve(count);
    std::memset(out_->data() + length_, c, count);
    length_ += count;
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

void AppendEscaped(std::string_view text, bool in_attribute, TextBuffer& out) {
  const std::uint8_t mask = in_attribute ? kInAttribute : kInText;
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((kEscapes[byte] & mask) == 0) continue;
    out.Append(text.substr(plain, i - plain));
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
        out.Append(std::string_view(reference,
                                    std::snprintf(reference, sizeof reference, "&#x%X;", byte)));
        break;
      }
    }
    plain = i + 1;
  }
  out.Append(text.substr(plain));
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
  XmlTextWriter(XmlStyle style, std::string_view indent, std::string* out)
      : style_(style), indent_(indent), out_(out) {}

  void StartElement(const soap::BinaryXmlReader& reader) {
    CloseStartTag();
    const std::string_view open = LineStart(reader.depth() - 1, "<");
    if (reader.prefix().empty()) {
      out_.Append({open, reader.local_name()});
    } else {
      out_.Append({open, reader.prefix(), ":", reader.local_name()});
    }
    for (const soap::XmlnsDeclaration& declaration : reader.namespace_declarations()) {
      out_.Append(declaration.prefix.empty() ? " xmlns" : " xmlns:");
      out_.Append(declaration.prefix);
      out_.Append("=\"");
      AppendEscaped(declaration.ns, true, out_);
      out_.Push('"');
    }
    for (const soap::Attribute& attribute : reader.attributes()) {
      out_.Append({" ", attribute.prefix, Colon(attribute.prefix), attribute.local_name, "=\""});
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
      const std::string_view close = after_tag_ ? LineStart(reader.depth() - 1, "</") : "</";
      if (reader.prefix().empty()) {
        out_.Append({close, reader.local_name(), ">"});
      } else {
        out_.Append({close, reader.prefix(), ":", reader.local_name(), ">"});
      }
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

  // A new line (none before the first tag), the indentation of `level` and `tag` ("<" or
  // "</"), from strings made once per level.
  std::string_view LineStart(std::size_t level, std::string_view tag) {
    std::vector<std::string>& lines = tag.size() == 1 ? opening_lines_ : closing_lines_;
    while (lines.size() <= level) {
      lines.push_back("\n" + std::string(indent_) + std::string(2 * lines.size(), ' ') +
                      std::string(tag));
    }
    const std::string_view line = lines[level];
    const bool first = !started_;
    started_ = true;
    return first ? line.substr(1) : line;
  }

  static std::string_view Colon(std::string_view prefix) { return prefix.empty() ? "" : ":"; }

  void AppendValue(const TextValue& value, bool in_attribute) {
    if (value.kind == TextKind::kUtf8 && style_ == XmlStyle::kReadable) {
      AppendEscaped(value.utf8, in_attribute, out_);  // the common case, without a copy
      return;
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
  std::vector<std::string> opening_lines_;
  std::vector<std::string> closing_lines_;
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
