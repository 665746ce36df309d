// What a command showed, as one model that both of its forms come from: the text a person
// reads and the JSON document a program reads. A report is a tree of facts, each with its JSON
// key, its text label and its value; every value holds its JSON form and its text form, made
// together from the same fact, so the two forms cannot disagree. The forms differ only in
// layout, which the report's kind chooses for the text (a table, a tree, labelled lines, one
// line), and in that the text may leave a fact out (a fact without a label).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace emulator {

struct Fact;

class Value {
 public:
  enum class Kind { kText, kNumber, kFlag, kNone, kRecord, kList };

  // A string, the same in both forms.
  static Value Text(std::u16string text);
  // A string in JSON whose text says more: "08 00" and "08 00 (2 bytes)".
  static Value Text(std::u16string json, std::string text);
  // A number; its text is `text` ("0x00000037") or, without one, the number in decimal.
  static Value Number(std::int64_t number, std::string text);
  static Value Number(std::int64_t number);
  // true or false in JSON, one of two words in the text.
  static Value Flag(bool flag, std::string_view yes = "yes", std::string_view no = "no");
  // Nothing: null in JSON, `text` in the text ("(none)").
  static Value None(std::string text);
  static Value Record(std::vector<Fact> facts);
  static Value List(std::vector<Value> items);
  // A list of `count` items that `item` makes as they are read, one at a time, and that are not
  // kept: a listing of a hundred thousand items holds one item's facts, not all of theirs.
  // `item` must make the same value each time, and whatever it reads must outlive the list.
  static Value List(std::size_t count, std::function<Value(std::size_t index)> item);

  Kind kind() const { return kind_; }
  // The text form of a leaf (UTF-8).
  const std::string& text() const { return text_; }
  // The JSON forms: a text's string, a number's or a flag's value.
  const std::u16string& string() const { return string_; }
  std::int64_t number() const { return number_; }
  bool flag() const { return number_ != 0; }
  // The text of the longer of a flag's two words, for a column that must fit either.
  const std::string& widest_text() const { return widest_text_; }
  const std::vector<Fact>& facts() const { return facts_; }
  // A list's items, in order: each made on the spot for a list of made items.
  std::size_t item_count() const { return make_item_ ? count_ : items_.size(); }
  void ForEachItem(const std::function<void(const Value& item)>& visit) const;
  Value Item(std::size_t index) const;
  // All of a list's items at once; a list of made items makes and keeps them all here.
  const std::vector<Value>& items() const;

  // A record's fact with `key`, or null.
  const Value* Find(std::string_view key) const;

 private:
  // Out of line: a Fact is complete only there, and the members' destructors need it.
  explicit Value(Kind kind);

  Kind kind_;
  std::string text_;
  std::string widest_text_;
  std::u16string string_;
  std::int64_t number_ = 0;
  std::vector<Fact> facts_;
  mutable std::vector<Value> items_;
  std::size_t count_ = 0;
  std::function<Value(std::size_t)> make_item_;  // null for a list that keeps its items
};

struct Fact {
  std::string key;    // in JSON: "parsingName"
  std::string label;  // in the text: "parsing name"; empty where the text leaves the fact out
  Value value;
};

// How the text lays a report out.
enum class ReportKind {
  kListing,  // a record with "viewMode", "emptyText" and "items": a table and a summary line
  kTree,     // a listing whose opened folders hold their own listing: a drawn tree
  kDetails,  // a record: one labelled line per fact, a record's facts indented below its label
  kFailure,  // a record with one fact "error": "CONTEXT: WHAT: text"
};

// How the text is written.
struct TextStyle {
  // A failure also shows its code, its symbolic name and the call that failed.
  bool verbose = false;
  // Folder names in colour, as ls shows directories (SGR escapes).
  bool color = false;
};

struct Report {
  ReportKind kind;
  Value value;  // a record
};

// The JSON document, with a final line feed.
std::string JsonOf(const Report& report);
// `value` as one line of JSON lines, with its line feed.
std::string JsonLineOf(const Value& value);
// The text, each line ending in a line feed; a failure's is its one line without the name of
// the program that prints it.
std::string TextOf(const Report& report, const TextStyle& style = {});

// The lines of a drawn tree one at a time, as a walk meets them (TreeVisitor's order): the
// same lines as the text of the whole tree's report.
class TreeText {
 public:
  explicit TreeText(const TextStyle& style) : style_(style) {}
  // The line of `item` (a tree line's record: "name", "folder") `depth` levels below the
  // tree's first folder, the last of its folder or not.
  std::string ItemLine(const Value& item, size_t depth, bool last);
  // The line under a folder at `depth` that lists nothing: "(empty: TEXT)".
  std::string EmptyLine(const std::string& empty_text, size_t depth) const;

 private:
  std::string Indent(size_t depth) const;

  TextStyle style_;
  std::vector<bool> last_;  // whether the item met last at each level was its folder's last
};

}  // namespace emulator
