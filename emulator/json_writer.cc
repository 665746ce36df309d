#include "emulator/json_writer.h"

#include <cassert>

#include "platform/text.h"

namespace emulator {
namespace {

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

void AppendEscape(std::string& out, char16_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

}  // namespace

std::string JsonQuote(std::u16string_view value) {
  std::string out = "\"";
  size_t run_start = 0;  // start of the units not yet written: plain text goes out in runs
  auto flush = [&](size_t end) {
    out += platform::Utf16ToUtf8(value.substr(run_start, end - run_start));
  };
  for (size_t i = 0; i < value.size(); ++i) {
    char16_t c = value[i];
    if (IsHighSurrogate(c) && i + 1 < value.size() && IsLowSurrogate(value[i + 1])) {
      ++i;  // a pair: stays in the run
      continue;
    }
    const char* short_form = nullptr;
    switch (c) {
      case u'"':
        short_form = "\\\"";
        break;
      case u'\\':
        short_form = "\\\\";
        break;
      case u'\b':
        short_form = "\\b";
        break;
      case u'\f':
        short_form = "\\f";
        break;
      case u'\n':
        short_form = "\\n";
        break;
      case u'\r':
        short_form = "\\r";
        break;
      case u'\t':
        short_form = "\\t";
        break;
      default:
        if (c >= 0x20 && !IsHighSurrogate(c) && !IsLowSurrogate(c)) continue;
    }
    flush(i);
    if (short_form != nullptr) {
      out += short_form;
    } else {
      AppendEscape(out, c);  // a control character or an unpaired surrogate
    }
    run_start = i + 1;
  }
  flush(value.size());
  out += '"';
  return out;
}

void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_members_.empty()) return;
  if (has_members_.back()) out_ += one_line_ ? ", " : ",";
  has_members_.back() = true;
  if (one_line_) return;
  out_ += '\n';
  out_.append(2 * has_members_.size(), ' ');
}

void JsonWriter::Open(char bracket) {
  BeforeValue();
  out_ += bracket;
  has_members_.push_back(false);
}

void JsonWriter::Close(char bracket) {
  assert(!has_members_.empty() && !after_key_);
  bool had_members = has_members_.back();
  has_members_.pop_back();
  if (had_members && !one_line_) {
    out_ += '\n';
    out_.append(2 * has_members_.size(), ' ');
  }
  out_ += bracket;
}

void JsonWriter::BeginObject() {
  Open('{');
}
void JsonWriter::EndObject() {
  Close('}');
}
void JsonWriter::BeginArray() {
  Open('[');
}
void JsonWriter::EndArray() {
  Close(']');
}

void JsonWriter::Key(std::string_view key) {
  BeforeValue();
  out_ += JsonQuote(platform::Utf8ToUtf16(key));
  out_ += ": ";
  after_key_ = true;
}

void JsonWriter::String(std::u16string_view value) {
  BeforeValue();
  out_ += JsonQuote(value);
}

void JsonWriter::Number(std::int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

std::string JsonWriter::Finish() {
  assert(has_members_.empty() && !after_key_);
  return std::move(out_) + '\n';
}

}  // namespace emulator
