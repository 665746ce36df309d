// What the source files of the workspace store share: where the store keeps its own files, how
// names on disk become items, and the Located form of an item found in the tree.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/text.h"
#include "service/store/disk.h"
#include "service/store/item.h"
#include "service/store/metadata_db.h"
#include "service/store/status.h"
#include "service/store/workspace_store.h"

namespace service {

// The store's own folder at the root, and what it keeps there.
inline constexpr std::string_view kStoreFolder = ".tarn";
inline constexpr std::string_view kDatabaseFile = "metadata.sqlite";
inline constexpr std::string_view kLockFile = "lock";
inline constexpr std::string_view kStaging = "staging";
inline constexpr std::string_view kTrash = "trash";

// "a/b" below the root as the system shows it: "a\b".
std::string Display(std::string_view relative);
// "'a\b'", or "the workspace folder" for the root.
std::string FolderDisplay(std::string_view relative);
// "folder/name"; just the name in the root.
std::string Join(std::string_view folder, std::string_view name);
// Whether `relative` is the folder `folder` or inside it.
bool IsWithin(std::string_view relative, std::string_view folder);
// Whether `path` is `folder` or inside it; both canonical.
bool IsPathWithin(const std::filesystem::path& path, const std::filesystem::path& folder);

// The name under which an entry on disk is an item, or nullopt when it cannot be one.
std::optional<std::u16string> ItemName(std::string_view disk_name);
// Why the entry `disk_name` cannot be an item by its name ("its name is not valid UTF-8"), or
// empty when it can.
std::string WhyNoItemName(std::string_view disk_name);
// `bytes` for a log line: what is not text, control characters and backslashes as "\xNN".
std::string Escaped(std::string_view bytes);

Item MakeItem(const ItemRow& row, const disk::Entry& entry, std::u16string name);
inline Item MakeItem(const ItemRow& row, const disk::Entry& entry) {
  return MakeItem(row, entry, platform::Utf8ToUtf16(row.name));
}

// kNotFound, naming the file or folder at `relative` (the workspace folder for the root).
Status NoLongerExists(ItemKind kind, std::string_view relative);

// The upper-cased names of everything in `folder` but the entry named `except`.
Result<std::unordered_set<std::u16string>> TakenNames(const std::filesystem::path& folder,
                                                      std::string_view except = {});
// The name on disk of the entry in `folder` that `name` means: `name` itself when an entry has
// it, else the one entry that can be an item and has it in another case; nullopt when there is
// none. kNotFound, saying so, when several have it in other cases: the caller must give one
// exactly.
Result<std::optional<std::string>> NameOnDisk(const std::filesystem::path& folder,
                                              std::u16string_view name);

enum class TreeCheck { kLengthOnly, kCopyable };
// The length, in UTF-16 units, of the longest "\name\..." path below the folder `folder`. With
// kCopyable every entry must also be a folder or a file whose name a Windows file system holds.
Result<std::size_t> LongestPathBelow(const std::filesystem::path& folder, TreeCheck check);

// An item found in the tree, where it is, and what the disk says of it.
struct WorkspaceStore::Located {
  ItemRow row;
  std::string relative;  // UTF-8, '/'-separated, below the root; empty for the root
  std::filesystem::path absolute;
  disk::Entry entry;

  Item item() const { return MakeItem(row, entry); }
};

// The items (Located) that are not inside another of them, in path order; duplicates count once.
template <typename Located>
std::vector<const Located*> Topmost(std::vector<Located>& items) {
  std::sort(items.begin(), items.end(),
            [](const Located& a, const Located& b) { return a.relative < b.relative; });
  std::vector<const Located*> tops;
  for (const Located& item : items) {
    if (tops.empty() || !IsWithin(item.relative, tops.back()->relative)) tops.push_back(&item);
  }
  return tops;
}

}  // namespace service
