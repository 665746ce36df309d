// How the browsing commands print what a session answered: as text for a person, or into a
// JSON document. Each Write* function prints one command's result.
#pragma once

#include <ostream>
#include <string>

#include "emulator/commands.h"
#include "emulator/json_writer.h"
#include "emulator/namespace_session.h"

namespace emulator {

// ls: a table of name, kind, attributes and parsing name, then a summary line; an empty
// folder shows its empty text instead of the table.
void WriteListingText(const Listing& listing, std::ostream& out);
// {"path", "viewMode", "emptyText", "items": [{"name", "folder", "attributes", "parsingName"}]}
void WriteListingJson(const ItemPath& path, const Listing& listing, JsonWriter& json);

// tree: the path, then one line per item drawn as a tree, "/" after folder names.
void WriteTreeText(const ItemPath& path, const FolderTree& tree, std::ostream& out);
// As a listing, with an opened folder's "viewMode", "emptyText" and "items" inside its item.
void WriteTreeJson(const ItemPath& path, const FolderTree& tree, JsonWriter& json);

// stat: one labelled line per fact.
void WriteDetailsText(const ItemPath& path, const ItemDetails& details, std::ostream& out);
void WriteDetailsJson(const ItemPath& path, const ItemDetails& details, JsonWriter& json);

// Pieces shared by both forms.
std::string HexDword(DWORD value);                     // "0x0000A037"
std::string HexBytes(const std::vector<BYTE>& bytes);  // "38 00 7C 3A"
std::u16string ViewModeName(int view_mode);
// The SFGAO names of the bits, highest first: "FOLDER CANRENAME"; bits without a name in hex.
std::string AttributeNames(DWORD attributes);  // "details"; the number when it has no name

}  // namespace emulator
