// A small XML text reader for the decoder's own output (elements, attributes, namespace
// declarations, text with the five entities and character references; white space between
// tags is indentation), driving the binary XML writer node by node.
#include "wire/xml_encoder.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "soap/binary_xml_writer.h"
#include "soap/framing_encoder.h"
#include "soap/xml_lexical.h"
#include "wire/xml_text.h"

namespace wire {
namespace {

using soap::TextKind;
using soap::TextValue;

// Both parts are views into the name that was split, so they last only as long as that text.
struct Name {
  std::string_view prefix;
  std::string_view local_name;
};

// Splits at the first colon: "p:b" gives "p" and "b", while "b" gives an empty prefix and "b".
Name SplitName(std::string_view qualified) {
  const std::size_t colon = qualified.find(':');
  if (colon == std::string_view::npos) return {{}, qualified};
  return {qualified.substr(0, colon), qualified.substr(colon + 1)};
}

// Works by exclusion, so a colon counts as a name character and ReadName returns a prefixed name
// whole, for SplitName to divide later.
bool IsNameChar(char c) {
  return !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=' || c == '>' || c == '/' ||
           c == '<' || c == '"' || c == '\'');
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Appends the UTF-8 of code point `code`; false for one XML cannot hold.
bool AppendCodePoint(std::uint32_t code, std::string* out) {
  // Zero, the surrogate range and values past the last Unicode code point are refused before
  // anything is appended.
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | code >> 6));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    // For U+20AC the shifts give 0xE2, 0x82, 0xAC: the top 4 bits, then two groups of 6. The shift
    // binds tighter than the mask and the or.
    out->push_back(static_cast<char>(0xE0 | code >> 12));
    out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | code >> 18));
    out->push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
  return true;
}

// Text with its entities and character references replaced.
bool Unescape(std::string_view text, std::string* out) {
  // The output is emptied first, so it must not be the storage `text` views; after a false return
  // it holds only the part done so far.
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out->push_back(text[i]);
      continue;
    }
    // In "a&lt;b" the ampersand is at 1 and the semicolon at 4, so the entity is the 2 characters
    // "lt". Setting i to the semicolon at the end of the pass lets the loop's increment step over
    // it.
    const std::size_t end = text.find(';', i);
    if (end == std::string_view::npos) return false;
    const std::string_view entity = text.substr(i + 1, end - i - 1);
    constexpr std::pair<std::string_view, char> kEntities[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    auto named = std::find_if(std::begin(kEntities), std::end(kEntities),
                              [&](const auto& e) { return e.first == entity; });
    if (named != std::end(kEntities)) {
      out->push_back(named->second);
    } else if (entity.size() > 1 && entity[0] == '#') {
      const bool hex = entity[1] == 'x';
      std::string_view digits = entity.substr(hex ? 2 : 1);
      std::uint32_t code = 0;
      auto [ptr, ec] =
          std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
      // The whole reference must be digits: "#x41" gives 65, while "#x", "#12z" and a number too
      // large for 32 bits all fail here.
      if (ec != std::errc{} || ptr != digits.data() + digits.size()) return false;
      // The decoder writes control characters as references; they are the text's own bytes.
      if (code < 0x20) {
        out->push_back(static_cast<char>(code));
      } else if (!AppendCodePoint(code, out)) {
        return false;
      }
    } else {
      return false;
    }
    i = end;
  }
  return true;
}

// The value a text stands for: a "{kind}" marker names its record kind, none is characters.
class ValueParser {
 public:
  // Resets the value, picks the kind from the marker, then reads the remaining characters by that
  // kind's own rule. A false return can leave the value partly filled, so callers use it only on
  // success.
  bool Parse(std::string_view text, TextValue* value) {
    *value = {};
    std::string_view rest = text;
    const ExactKind* kind = nullptr;
    // A leading brace always starts a marker: "{int}96" splits into the name "int" and the rest
    // "96". Without a closing brace, or with a name not in ExactKinds(), the text is refused
    // rather than taken as characters.
    if (text.starts_with('{')) {
      const std::size_t close = text.find('}');
      if (close == std::string_view::npos) return false;
      const std::string_view name = text.substr(1, close - 1);
      for (const ExactKind& candidate : ExactKinds()) {
        if (candidate.name == name) kind = &candidate;
      }
      if (kind == nullptr) return false;
      rest = text.substr(close + 1);
    }
    value->kind = kind ? kind->kind : TextKind::kUtf8;
    value->dictionary = kind && kind->dictionary;
    switch (value->kind) {
      case TextKind::kUtf8:
        value->utf8 = rest;
        return true;
      // This kind carries no characters, so anything after its marker is an error.
      case TextKind::kEmpty:
        return rest.empty();
      case TextKind::kBool:
        return soap::ParseBool(rest, &value->boolean);
      case TextKind::kInt64:
      case TextKind::kTimeSpan:
        return soap::ParseInt64(rest, &value->int64);
      case TextKind::kUInt64:
        return soap::ParseUInt64(rest, &value->uint64);
      case TextKind::kFloat:
      case TextKind::kDouble:
        return soap::ParseDouble(rest, &value->real);
      case TextKind::kDecimal:
        return soap::ParseDecimal(rest, &value->decimal);
      case TextKind::kDateTime:
        return soap::ParseDateTime(rest, &value->date_time);
      case TextKind::kUuid:
        return soap::ParseGuid(rest, &value->guid);
      case TextKind::kUniqueId:
        // The prefix is 9 characters long, and what follows it must parse as a GUID.
        return rest.starts_with("urn:uuid:") && soap::ParseGuid(rest.substr(9), &value->guid);
      case TextKind::kBytes:
        // The decoded bytes sit in a member rather than a local, so they outlast this call; the
        // next value of this kind overwrites them.
        bytes_.clear();
        if (!soap::ParseBase64(rest, &bytes_)) return false;
        value->bytes = bytes_;
        return true;
      // Both halves are required, so "p:b" passes and "b" fails. Whether the prefix is declared is
      // not checked here.
      case TextKind::kQName: {
        const Name name = SplitName(rest);
        value->qname_prefix = name.prefix;
        value->utf8 = name.local_name;
        return !name.prefix.empty() && !name.local_name.empty();
      }
      case TextKind::kUtf16:
        break;
    }
    return false;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads documents from the text and writes each through the writer.
class DocumentReader {
 public:
  DocumentReader(std::string_view text, soap::BinaryXmlWriter& writer)
      : text_(text), writer_(writer) {}

  // Skips to the next document; false at the end of the text.
  bool NextDocument() {
    // False means either the end of the text or a failure, and the caller tells them apart with
    // failed(). On true the position is at a '<', which WriteDocument relies on.
    for (;;) {
      SkipSpace();
      if (Done()) return false;
      if (text_.substr(pos_).starts_with("<?") || text_.substr(pos_).starts_with("<!--")) {
        const std::size_t end = text_.find(text_[pos_ + 1] == '?' ? "?>" : "-->", pos_);
        if (end == std::string_view::npos) return Fail("an unterminated declaration or comment");
        // The right side still reads the old position, so the character after '<' picks the length
        // of the terminator to skip: 2 for "?>", 3 for "-->".
        pos_ = end + (text_[pos_ + 1] == '?' ? 2 : 3);
        continue;
      }
      if (text_[pos_] != '<') return Fail("text outside an element");
      return true;
    }
  }

  // Writes the document at the reader's position (its root element and everything in it).
  bool WriteDocument() {
    // The body must run once before the test, since no scope is open until the root's start tag is
    // read. A self-closing root opens and closes its scope in that one pass, which ends the loop.
    do {
      if (!WriteNode()) return false;
    } while (!scopes_.empty());
    return true;
  }

  // An empty message stands for no failure, so every message given to Fail must be non-empty.
  bool failed() const { return !error_.empty(); }
  std::string Error() const {
    const auto line = 1 + std::count(text_.begin(), text_.begin() + error_at_, '\n');
    return "line " + std::to_string(line) + ": " + error_;
  }

 private:
  struct Declaration {
    std::string prefix;
    std::string ns;
  };
  struct Scope {
    std::string name;  // as written, to match its end tag
    // The size of declarations_ before this element added its own, so cutting back to it removes
    // just this element's bindings.
    std::size_t declarations_begin;
  };

  bool Done() const { return pos_ >= text_.size(); }
  void SkipSpace() {
    while (!Done() && IsSpace(text_[pos_])) ++pos_;
  }
  // Keeps the first failure and its position. It returns false so that callers can report and
  // leave in one expression.
  bool Fail(std::string why) {
    if (error_.empty()) {
      error_ = std::move(why);
      error_at_ = std::min(pos_, text_.size());
    }
    return false;
  }
  bool Check(HRESULT hr, const char* what) { return SUCCEEDED(hr) || Fail(what); }

  std::string_view ReadName() {
    const std::size_t start = pos_;
    while (!Done() && IsNameChar(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // Searches from the newest declaration back, so an inner element's binding hides an outer one
  // for the same prefix. With no match, the empty prefix means no namespace, "xml" is bound
  // without a declaration, and any other prefix yields nullopt. The result can view a string in
  // declarations_, so use it before that vector changes.
  std::optional<std::string_view> Lookup(std::string_view prefix) const {
    for (auto it = declarations_.rbegin(); it != declarations_.rend(); ++it) {
      if (it->prefix == prefix) return it->ns;
    }
    if (prefix.empty()) return std::string_view();
    if (prefix == "xml") return soap::kXmlNamespace;
    return std::nullopt;
  }

  // Handles one run of text and the tag after it. A run of nothing but white space is dropped as
  // indentation; any other run is written whole, with the spaces around it. The test comes before
  // entities are replaced, so a space written as "&#32;" counts as text.
  bool WriteNode() {
    const std::size_t start = pos_;
    while (!Done() && text_[pos_] != '<') ++pos_;
    const std::string_view run = text_.substr(start, pos_ - start);
    if (!run.empty() && !std::all_of(run.begin(), run.end(), IsSpace)) {
      if (!WriteText(run)) return false;
    }
    if (Done()) return Fail("the text ends inside an element");
    if (text_.substr(pos_).starts_with("</")) return WriteEnd();
    return WriteStart();
  }

  bool WriteText(std::string_view run) {
    if (scopes_.empty()) return Fail("text outside an element");
    TextValue value;
    // Each step runs only if the one before succeeded, and Fail supplies the false that stops the
    // chain. Entities are replaced before the marker is looked for.
    return (Unescape(run, &scratch_) || Fail("a malformed entity")) &&
           (values_.Parse(scratch_, &value) || Fail("a value its kind cannot hold: " + scratch_)) &&
           Check(writer_.WriteValue(value), "a value the writer refuses");
  }

  // The name is a view into the source text, but the value is owned because replacing entities
  // makes a new string.
  struct Attribute {
    std::string_view name;
    std::string value;
  };

  // Reads the whole tag before writing any of it, because a declaration may come after the names
  // that use it, as in <p:b xmlns:p="u">. The writer then gets the element, its declarations and
  // its other attributes, in that order.
  bool WriteStart() {
    ++pos_;
    const std::string_view qualified = ReadName();
    if (qualified.empty()) return Fail("a tag without a name");
    std::vector<Attribute> attributes;
    const std::size_t declarations_begin = declarations_.size();
    bool empty = false;
    for (;;) {
      SkipSpace();
      if (Done()) return Fail("the text ends inside a tag");
      if (text_.substr(pos_).starts_with("/>")) {
        pos_ += 2;
        empty = true;
        break;
      }
      if (text_[pos_] == '>') {
        ++pos_;
        break;
      }
      Attribute attribute;
      attribute.name = ReadName();
      SkipSpace();
      if (attribute.name.empty() || Done() || text_[pos_] != '=')
        return Fail("a malformed attribute");
      ++pos_;
      SkipSpace();
      if (Done() || (text_[pos_] != '"' && text_[pos_] != '\''))
        return Fail("an unquoted attribute value");
      // Looks for the same quote character that opened the value, so the other kind may appear
      // inside it.
      const std::size_t end = text_.find(text_[pos_], pos_ + 1);
      if (end == std::string_view::npos) return Fail("an unterminated attribute value");
      if (!Unescape(text_.substr(pos_ + 1, end - pos_ - 1), &attribute.value)) {
        return Fail("a malformed entity");
      }
      pos_ = end + 1;
      if (attribute.name == "xmlns" || attribute.name.starts_with("xmlns:")) {
        // "xmlns:" is 6 characters, so "xmlns:p" binds "p". Plain "xmlns" has only 5, and the
        // minimum keeps substr within range and yields the empty prefix, the default namespace.
        declarations_.push_back(
            {std::string(attribute.name.substr(std::min<std::size_t>(6, attribute.name.size()))),
             attribute.value});
      } else {
        attributes.push_back(std::move(attribute));
      }
    }
    const Name name = SplitName(qualified);
    // The tag's own declarations are already on the list, so they take part in this lookup.
    const std::optional<std::string_view> ns = Lookup(name.prefix);
    if (!ns) return Fail("the prefix " + std::string(name.prefix) + " is not declared");
    if (!Check(writer_.WriteStartElement(name.prefix, name.local_name, *ns),
               "an element the writer refuses")) {
      return false;
    }
    for (std::size_t i = declarations_begin; i < declarations_.size(); ++i) {
      if (!Check(writer_.WriteXmlnsAttribute(declarations_[i].prefix, declarations_[i].ns),
                 "a declaration the writer refuses")) {
        return false;
      }
    }
    for (const Attribute& attribute : attributes) {
      if (!WriteAttribute(attribute)) return false;
    }
    // The scope must be pushed even for a self-closing tag, since EndScope reads the last scope to
    // know what to remove.
    scopes_.push_back({std::string(qualified), declarations_begin});
    return empty ? EndScope() : true;
  }

  bool WriteAttribute(const Attribute& attribute) {
    const Name name = SplitName(attribute.name);
    // An attribute without a prefix is in no namespace; unlike an element, it does not take the
    // default one, so Lookup is bypassed.
    const std::optional<std::string_view> ns =
        name.prefix.empty() ? std::string_view() : Lookup(name.prefix);
    if (!ns) return Fail("the prefix " + std::string(name.prefix) + " is not declared");
    TextValue value;
    return Check(writer_.WriteStartAttribute(name.prefix, name.local_name, *ns),
                 "an attribute the writer refuses") &&
           (values_.Parse(attribute.value, &value) ||
            Fail("a value its kind cannot hold: " + attribute.value)) &&
           Check(writer_.WriteValue(value), "a value the writer refuses") &&
           Check(writer_.WriteEndAttribute(), "an attribute the writer refuses");
  }

  bool WriteEnd() {
    pos_ += 2;
    const std::string_view qualified = ReadName();
    SkipSpace();
    if (Done() || text_[pos_] != '>') return Fail("a malformed end tag");
    ++pos_;
    // Names are compared as written, prefix included, so two prefixes bound to one namespace do
    // not match each other.
    if (scopes_.empty() || scopes_.back().name != qualified) {
      return Fail("an end tag that closes no open element: " + std::string(qualified));
    }
    return EndScope();
  }

  // Needs an open scope: WriteEnd checks for one, and WriteStart has just pushed it. The
  // declarations are cut back before the pop, while the scope still holds their starting index.
  bool EndScope() {
    declarations_.resize(scopes_.back().declarations_begin);
    scopes_.pop_back();
    return Check(writer_.WriteEndElement(), "an element the writer refuses");
  }

  std::string_view text_;
  // Borrowed from Encode, which creates it before the reader so that it outlives it.
  soap::BinaryXmlWriter& writer_;
  std::size_t pos_ = 0;
  std::vector<Declaration> declarations_;
  std::vector<Scope> scopes_;
  // The unescaped characters of the current text run, kept as a member so that its buffer is
  // reused from one run to the next.
  std::string scratch_;
  ValueParser values_;
  std::string error_;
  std::size_t error_at_ = 0;
};

}  // namespace

bool XmlEncoder::Encode(std::string_view text, std::vector<std::uint8_t>* records,
                        std::string* error) {
  soap::BinaryXmlWriter writer(&session_);
  DocumentReader reader(text, writer);
  std::vector<std::uint8_t> payload;
  while (reader.NextDocument()) {
    payload.clear();
    writer.Reset();
    // A document that fails midway leaves here before anything of it reaches `records`; the reader
    // holds the reason, reported after the loop.
    if (!reader.WriteDocument()) break;
    if (FAILED(writer.EndMessage(&payload)) ||
        FAILED(soap::framing::AppendSizedEnvelope(payload, records))) {
      *error = "a message the writer cannot end";
      return false;
    }
  }
  // The loop also ends normally at the end of the text, so only failed() tells success from an
  // error. Text with no documents succeeds and appends nothing.
  if (!reader.failed()) return true;
  *error = reader.Error();
  return false;
}

}  // namespace wire
