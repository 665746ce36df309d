// The layout of every program's help: lists of names with their texts in two columns, and
// paragraphs, wrapped to one width.
#pragma once

#include <string>
#include <vector>

#include "command_line/program.h"

namespace command_line {

inline constexpr std::size_t kHelpWidth = 80;
inline constexpr std::size_t kHelpTextColumn = 26;  // where an entry's text starts

// "  NAME   TEXT" lines; a name too wide for its column puts the text on the next line.
std::string FormatEntries(const std::vector<Entry>& entries);

// `text` wrapped at spaces, every line but the first indented by `indent`; a line break in
// `text` is kept.
std::string Wrap(const std::string& text, std::size_t first_column, std::size_t indent);

}  // namespace command_line
