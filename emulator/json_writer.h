// A small streaming JSON writer for the emulator's --json output: one document, indented two
// spaces per level (or on one line), keys in the order they are written.
//
// Strings come in as UTF-16, the form the shell interfaces answer in, and leave as UTF-8.
// Every code unit survives: a surrogate pair becomes its UTF-8 sequence, an unpaired surrogate
// (which UTF-8 cannot carry) is written as a \uXXXX escape, and control characters, the quote
// and the backslash are escaped as JSON requires.
//
// The writer trusts its caller to nest correctly (a Key before each value inside an object,
// none inside an array); Finish() checks that every object and array was closed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace emulator {

class JsonWriter {
 public:
  // `one_line`: the document on one line, as a line of JSON lines.
  explicit JsonWriter(bool one_line = false) : one_line_(one_line) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();

  // Names the next value of the current object; `key` is ASCII or UTF-8.
  void Key(std::string_view key);

  void String(std::u16string_view value);
  void Number(std::int64_t value);
  void Bool(bool value);
  void Null();

  // The document with a final line feed; every object and array must have been closed.
  std::string Finish();

 private:
  // Separator and indentation before a value or key at the current level.
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);

  std::string out_;
  // One entry per open object or array: whether it holds anything yet.
  std::vector<bool> has_members_;
  bool after_key_ = false;
  bool one_line_;
};

// `value` as a quoted JSON string (the writer's String without the layout).
std::string JsonQuote(std::u16string_view value);

}  // namespace emulator
