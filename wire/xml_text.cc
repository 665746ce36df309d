// Binary XML to XML text: the reader's nodes in order, a start tag left open until the next node
// shows whether the element is empty, and a new line before every tag that follows a tag.
#include "wire/xml_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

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

void AppendEscaped(std::string_view text, bool in_attribute, std::string* out) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        if (in_attribute) entity = "&quot;";
        break;
      default:
        break;
    }
    // Control characters as references, so that a message cannot steer the terminal.
    const auto byte = static_cast<unsigned char>(text[i]);
    char reference[8];
    if (entity == nullptr &&
        (byte == 0x7F || (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r'))) {
      std::snprintf(reference, sizeof reference, "&#x%X;", byte);
      entity = reference;
    }
    if (entity == nullptr) continue;
    out->append(text.substr(plain, i - plain));
    out->append(entity);
    plain = i + 1;
  }
  out->append(text.substr(plain));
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
    NewLine(reader.depth() - 1);
    out_->push_back('<');
    AppendName(reader.prefix(), reader.local_name());
    for (const soap::XmlnsDeclaration& declaration : reader.namespace_declarations()) {
      out_->append(declaration.prefix.empty() ? " xmlns" : " xmlns:");
      out_->append(declaration.prefix);
      out_->append("=\"");
      AppendEscaped(declaration.ns, true, out_);
      out_->push_back('"');
    }
    for (const soap::Attribute& attribute : reader.attributes()) {
      out_->push_back(' ');
      AppendName(attribute.prefix, attribute.local_name);
      out_->append("=\"");
      AppendValue(attribute.value, true);
      out_->push_back('"');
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
      out_->append("/>");
      start_tag_open_ = false;
    } else {
      if (after_tag_) NewLine(reader.depth() - 1);
      out_->append("</");
      AppendName(reader.prefix(), reader.local_name());
      out_->push_back('>');
    }
    after_tag_ = true;
  }

  void Finish() {
    CloseStartTag();
    if (!out_->empty() && out_->back() != '\n') out_->push_back('\n');
  }

 private:
  void CloseStartTag() {
    if (!start_tag_open_) return;
    out_->push_back('>');
    start_tag_open_ = false;
    after_tag_ = false;  // the element's content follows on the same line until a child starts
  }

  void NewLine(std::size_t level) {
    if (started_) out_->push_back('\n');
    started_ = true;
    out_->append(indent_);
    out_->append(2 * level, ' ');
  }

  void AppendName(std::string_view prefix, std::string_view local_name) {
    if (!prefix.empty()) {
      out_->append(prefix);
      out_->push_back(':');
    }
    out_->append(local_name);
  }

  void AppendValue(const TextValue& value, bool in_attribute) {
    scratch_.clear();
    if (style_ == XmlStyle::kExact) {
      AppendExactValue(value);
    } else if (value.kind == TextKind::kBytes) {
      AppendShortBytes(value.bytes, &scratch_);
    } else {
      soap::AppendText(value, &scratch_);
    }
    AppendEscaped(scratch_, in_attribute, out_);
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
  std::string* out_;
  std::string scratch_;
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
