// An item of the workspace as the data source describes it: a folder or a file of the tree,
// with the identity and the document properties the metadata database keeps for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace service {

enum class ItemKind { kFolder = 1, kFile = 2 };

// What a file system does not hold. Texts are free-form; the store keeps them as given.
struct DocumentProperties {
  std::u16string title;
  std::u16string author;
  std::vector<std::u16string> tags;  // none empty, none holding ';'
  std::u16string version;
  std::u16string state;
  std::u16string created_by;   // set by the store: the user who created it, or the file's owner
  std::u16string modified_by;  // set by the store: the user of the last change through it

  friend bool operator==(const DocumentProperties&, const DocumentProperties&) = default;
};

// A change of some document properties; fields left empty keep their value.
struct PropertyChanges {
  std::optional<std::u16string> title;
  std::optional<std::u16string> author;
  std::optional<std::vector<std::u16string>> tags;
  std::optional<std::u16string> version;
  std::optional<std::u16string> state;
};

struct Item {
  std::u16string id;       // stable: a UUID, lower case
  std::u16string tarn_id;  // stable: the document number, "TRN-000042"
  std::u16string name;     // the name on disk; empty for the workspace root
  ItemKind kind = ItemKind::kFile;
  bool hidden = false;     // the name starts with a dot
  std::uint64_t size = 0;  // bytes; 0 for folders
  std::chrono::system_clock::time_point modified;
  DocumentProperties properties;

  bool is_folder() const { return kind == ItemKind::kFolder; }
};

}  // namespace service
