#include "emulator/report.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "emulator/display_width.h"
#include "emulator/json_writer.h"
#include "platform/text.h"

namespace emulator {

Value::Value(Kind kind) : kind_(kind) {}

Value Value::Text(std::u16string text) {
  std::string form = platform::Utf16ToUtf8(text);
  return Text(std::move(text), std::move(form));
}

Value Value::Text(std::u16string json, std::string text) {
  Value value(Kind::kText);
  value.string_ = std::move(json);
  value.text_ = std::move(text);
  return value;
}

Value Value::Number(std::int64_t number, std::string text) {
  Value value(Kind::kNumber);
  value.number_ = number;
  value.text_ = std::move(text);
  return value;
}

Value Value::Number(std::int64_t number) {
  return Number(number, std::to_string(number));
}

Value Value::Flag(bool flag, std::string_view yes, std::string_view no) {
  Value value(Kind::kFlag);
  value.number_ = flag;
  value.text_ = flag ? yes : no;
  value.widest_text_ = yes.size() >= no.size() ? yes : no;
  return value;
}

Value Value::None(std::string text) {
  Value value(Kind::kNone);
  value.text_ = std::move(text);
  return value;
}

Value Value::Record(std::vector<Fact> facts) {
  Value value(Kind::kRecord);
  value.facts_ = std::move(facts);
  return value;
}

Value Value::List(std::vector<Value> items) {
  Value value(Kind::kList);
  value.items_ = std::move(items);
  return value;
}

Value Value::List(std::size_t count, std::function<Value(std::size_t index)> item) {
  Value value(Kind::kList);
  value.count_ = count;
  value.make_item_ = std::move(item);
  return value;
}

void Value::ForEachItem(const std::function<void(const Value& item)>& visit) const {
  if (!make_item_) {
    for (const Value& item : items_) visit(item);
    return;
  }
  for (std::size_t i = 0; i < count_; ++i) visit(make_item_(i));
}

Value Value::Item(std::size_t index) const {
  return make_item_ ? make_item_(index) : items_[index];
}

const std::vector<Value>& Value::items() const {
  if (make_item_ && items_.size() != count_) {
    items_.clear();
    for (std::size_t i = 0; i < count_; ++i) items_.push_back(make_item_(i));
  }
  return items_;
}

const Value* Value::Find(std::string_view key) const {
  for (const Fact& fact : facts_) {
    if (fact.key == key) return &fact.value;
  }
  return nullptr;
}

namespace {

// JSON

void WriteJson(const Value& value, JsonWriter& json) {
  switch (value.kind()) {
    case Value::Kind::kText:
      json.String(value.string());
      return;
    case Value::Kind::kNumber:
      json.Number(value.number());
      return;
    case Value::Kind::kFlag:
      json.Bool(value.flag());
      return;
    case Value::Kind::kNone:
      json.Null();
      return;
    case Value::Kind::kRecord:
      json.BeginObject();
      for (const Fact& fact : value.facts()) {
        json.Key(fact.key);
        WriteJson(fact.value, json);
      }
      json.EndObject();
      return;
    case Value::Kind::kList:
      json.BeginArray();
      value.ForEachItem([&json](const Value& item) { WriteJson(item, json); });
      json.EndArray();
      return;
  }
}

// Text

// A fact the layout needs; a report without it shows as if it were empty.
const Value& Member(const Value& record, std::string_view key) {
  static const Value kMissing = Value::None("");
  const Value* member = record.Find(key);
  return member ? *member : kMissing;
}

// The SGR parameters of a folder's name, as ls shows a directory: bold blue.
constexpr char kFolderColor[] = "01;34";

// `text` in colour `sgr` where the style has colour.
std::string Painted(std::string_view text, const char* sgr, const TextStyle& style) {
  if (!style.color || text.empty()) return std::string(text);
  return "\x1b[" + std::string(sgr) + "m" + std::string(text) + "\x1b[0m";
}

// `text` padded to `width` columns, in colour where `sgr` is given.
void Pad(std::string& out, std::string_view text, size_t width, const char* sgr,
         const TextStyle& style) {
  out += sgr != nullptr ? Painted(text, sgr, style) : std::string(text);
  out.append(width - std::min(width, DisplayWidth(text)), ' ');
}

std::string EmptyLine(const std::string& empty_text) {
  return empty_text.empty() ? "(empty)" : "(empty: " + empty_text + ")";
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A cell's text of one table column, for one item.
struct TableColumn {
  std::string header;
  std::string align;  // "left", "right" or "center"
  size_t width = 0;
  bool name = false;  // shows the item's name: a folder's in its colour
  std::function<const Value&(const Value& item)> cell;
};

// The columns of a details view ("columns", each item's "values" in their order), or without
// them the items' labelled facts.
std::vector<TableColumn> TableColumns(const Value& listing, const Value& first_item) {
  std::vector<TableColumn> columns;
  const std::vector<Value>& shown = Member(listing, "columns").items();
  for (size_t i = 0; i < shown.size(); ++i) {
    columns.push_back({Member(shown[i], "title").text(), Member(shown[i], "align").text(), 0,
                       i == 0, [i](const Value& item) -> const Value& {
                         static const Value kNone = Value::None("");
                         const std::vector<Fact>& values = Member(item, "values").facts();
                         return i < values.size() ? values[i].value : kNone;
                       }});
  }
  if (!columns.empty()) return columns;
  for (const Fact& fact : first_item.facts()) {
    if (fact.label.empty()) continue;
    const std::string key = fact.key;
    columns.push_back({Upper(fact.label), "left", 0, key == "name",
                       [key](const Value& item) -> const Value& { return Member(item, key); }});
  }
  return columns;
}

// `text` in a cell `width` columns wide, as its column aligns it.
void Aligned(std::string& out, std::string_view text, size_t width, const std::string& align,
             const char* sgr, const TextStyle& style) {
  const size_t room = width - std::min(width, DisplayWidth(text));
  const size_t before = align == "right" ? room : align == "center" ? room / 2 : 0;
  out.append(before, ' ');
  Pad(out, text, width - before, sgr, style);
}

// A table of the items, each column as wide as its widest cell and two spaces more, the last
// one unpadded when it aligns left; then "2 items, details view".
void WriteListingText(const Value& listing, const TextStyle& style, std::string& out) {
  const Value& items = Member(listing, "items");
  const std::size_t count = items.item_count();
  if (count == 0) {
    out += EmptyLine(Member(listing, "emptyText").text()) + '\n';
    return;
  }
  // Two walks over the items, each making one at a time: the widths, then the rows.
  std::vector<TableColumn> columns = TableColumns(listing, items.Item(0));
  for (TableColumn& column : columns) column.width = DisplayWidth(column.header);
  items.ForEachItem([&columns](const Value& item) {
    for (TableColumn& column : columns) {
      const Value& cell = column.cell(item);
      column.width =
          std::max({column.width, DisplayWidth(cell.text()), DisplayWidth(cell.widest_text())});
    }
  });
  auto write_row = [&columns, &out, &style](auto cell_text, bool folder) {
    for (size_t i = 0; i < columns.size(); ++i) {
      const char* sgr = folder && columns[i].name ? kFolderColor : nullptr;
      const bool last = i + 1 == columns.size();
      // The last column is not padded out when it aligns left.
      const size_t width = last && columns[i].align == "left" ? 0 : columns[i].width;
      Aligned(out, cell_text(columns[i]), width, columns[i].align, sgr, style);
      if (!last) out += "  ";
    }
    // Empty cells at the end of a row leave no blanks behind.
    out.erase(out.find_last_not_of(' ') + 1);
    out += '\n';
  };
  write_row([](const TableColumn& column) -> const std::string& { return column.header; }, false);
  items.ForEachItem([&write_row](const Value& item) {
    write_row(
        [&item](const TableColumn& column) -> const std::string& {
          return column.cell(item).text();
        },
        Member(item, "folder").flag());
  });
  out += std::to_string(count) + (count == 1 ? " item, " : " items, ") +
         Member(listing, "viewMode").text() + " view\n";
}

void WriteTreeLines(const Value& listing, size_t depth, TreeText& lines, std::string& out) {
  const std::vector<Value>& items = Member(listing, "items").items();
  if (items.empty()) {
    out += lines.EmptyLine(Member(listing, "emptyText").text(), depth);
    return;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    out += lines.ItemLine(items[i], depth, i + 1 == items.size());
    if (items[i].Find("items")) WriteTreeLines(items[i], depth + 1, lines, out);
  }
}

// The column where the values of labelled lines start: two spaces past the widest label, nested
// records' labels (indented by two a level) included, so that every value lines up.
size_t ValueColumn(const Value& record, size_t indent = 0) {
  size_t column = 0;
  for (const Fact& fact : record.facts()) {
    if (fact.label.empty()) continue;
    column = fact.value.kind() == Value::Kind::kRecord
                 ? std::max(column, ValueColumn(fact.value, indent + 2))
                 : std::max(column, indent + fact.label.size() + 2);
  }
  return column;
}

void WriteLabelledLines(const Value& record, size_t indent, size_t column, std::string& out) {
  for (const Fact& fact : record.facts()) {
    if (fact.label.empty()) continue;
    std::string line(indent, ' ');
    line += fact.label;
    if (fact.value.kind() == Value::Kind::kRecord) {
      out += line + '\n';
      WriteLabelledLines(fact.value, indent + 2, column, out);
      continue;
    }
    line.resize(column, ' ');
    // A text of several lines goes on under its first; so does a list, an item a line.
    const std::string continued = "\n" + std::string(line.size(), ' ');
    std::string text = fact.value.text();
    for (const Value& item : fact.value.items()) text += (text.empty() ? "" : "\n") + item.text();
    for (size_t start = 0;;) {
      const size_t end = text.find('\n', start);
      line += text.substr(start, end - start);
      if (end == std::string::npos) break;
      line += continued;
      start = end + 1;
    }
    out += line + '\n';
  }
}

std::string FailureLine(const Value& failure, const TextStyle& style) {
  std::string line;
  for (const char* key : {"context", "what"}) {
    const std::string& text = Member(failure, key).text();
    if (!text.empty()) line += text + ": ";
  }
  line += Member(failure, "text").text();
  if (style.verbose) {
    line += " (" + Member(failure, "hresult").text();
    if (const std::string& name = Member(failure, "name").text(); !name.empty()) line += " " + name;
    if (const std::string& call = Member(failure, "call").text(); !call.empty())
      line += ", in " + call;
    line += ")";
  }
  return line + '\n';
}

}  // namespace

std::string TreeText::Indent(size_t depth) const {
  std::string indent;
  for (size_t level = 0; level < depth && level < last_.size(); ++level)
    indent += last_[level] ? "    " : "│   ";
  return indent;
}

std::string TreeText::ItemLine(const Value& item, size_t depth, bool last) {
  last_.resize(depth);
  std::string line = Indent(depth) + (last ? "└── " : "├── ");
  last_.push_back(last);
  const Value& folder = Member(item, "folder");
  const std::string& name = Member(item, "name").text();
  return line + (folder.flag() ? Painted(name, kFolderColor, style_) : name) + folder.text() + '\n';
}

std::string TreeText::EmptyLine(const std::string& empty_text, size_t depth) const {
  return Indent(depth) + "    " + emulator::EmptyLine(empty_text) + '\n';
}

std::string JsonLineOf(const Value& value) {
  JsonWriter json(/*one_line=*/true);
  WriteJson(value, json);
  return json.Finish();
}

std::string JsonOf(const Report& report) {
  JsonWriter json;
  WriteJson(report.value, json);
  return json.Finish();
}

std::string TextOf(const Report& report, const TextStyle& style) {
  std::string out;
  switch (report.kind) {
    case ReportKind::kListing:
      WriteListingText(report.value, style, out);
      break;
    case ReportKind::kTree:
      out = Member(report.value, "path").text() + '\n';
      {
        TreeText lines(style);
        WriteTreeLines(report.value, 0, lines, out);
      }
      break;
    case ReportKind::kDetails:
      WriteLabelledLines(report.value, 0, ValueColumn(report.value), out);
      break;
    case ReportKind::kFailure:
      out = FailureLine(Member(report.value, "error"), style);
      break;
  }
  return out;
}

}  // namespace emulator
