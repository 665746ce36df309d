/*
 * Lays out help in two columns: FormatEntries brings each text to kHelpTextColumn, and Wrap breaks
 * it by tracking the column reached.
 */
#include "command_line/help_text.h"

#include <sstream>

namespace command_line {

std::string Wrap(const std::string& text, std::size_t first_column, std::size_t indent) {
  std::string out;
  std::size_t column = first_column;
  std::istringstream lines(text);
  std::string line;
  bool first_line = true;
  while (std::getline(lines, line)) {
    if (!first_line) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
    }
    first_line = false;
    std::istringstream words(line);
    std::string word;
    bool line_start = true;
    while (words >> word) {
      // At column 74 a four-letter word ends at 79 and stays; five letters reach 80 and move down.
      // A line's first word is never moved, however long.
      if (!line_start && column + 1 + word.size() >= kHelpWidth) {
        out += '\n' + std::string(indent, ' ');
        column = indent;
        line_start = true;
      }
      if (!line_start) {
        out += ' ';
        ++column;
      }
      out += word;
      column += word.size();
      line_start = false;
    }
  }
  return out;
}

std::string FormatEntries(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& entry : entries) {
    std::string name = "  " + entry.name;
    // A 22-letter name still shares its line, with two spaces after it; 23 letters give 26 and
    // push the text down.
    if (name.size() + 1 >= kHelpTextColumn) {
      name += '\n';
      name += std::string(kHelpTextColumn, ' ');
    } else {
      name.resize(kHelpTextColumn, ' ');
    }
    out += name + Wrap(entry.text, kHelpTextColumn, kHelpTextColumn) + '\n';
  }
  return out;
}

}  // namespace command_line
