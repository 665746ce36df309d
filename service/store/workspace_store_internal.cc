/*
 * Translates between names on disk, UTF-8 joined by '/', and the UTF-16 names of items, and builds
 * the items and messages the store answers with. ItemName decides which disk names can be items;
 * the case-blind search in NameOnDisk and the copy check in LongestPathBelow both rely on it, so
 * they agree. The folder scans start from disk::ReadNames and pass its failure on to the caller.
 * Nothing is remembered between calls, so each scan reads the folder afresh.
 */
#include "service/store/workspace_store_internal.h"

#include <cstdio>

#include "platform/text.h"
#include "service/store/name_rules.h"

namespace service {
namespace fs = std::filesystem;

namespace {

// Pads to at least six digits: 42 gives "TRN-000042", while 1234567 keeps all seven.
std::u16string TarnIdOf(std::int64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return platform::Utf8ToUtf16("TRN-" + digits);
}

}  // namespace

std::string Display(std::string_view relative) {
  std::string shown(relative);
  std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

std::string FolderDisplay(std::string_view relative) {
  return relative.empty() ? std::string("the workspace folder") : "'" + Display(relative) + "'";
}

std::string Join(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string joined(folder);
  joined += '/';
  joined += name;
  return joined;
}

// The '/' test keeps "docs2/a" from counting as inside "docs". Equal paths are answered first, so
// a `relative` that starts with `folder` is longer here and the index stays in range.
bool IsWithin(std::string_view relative, std::string_view folder) {
  return relative == folder || folder.empty() ||
         (relative.starts_with(folder) && relative[folder.size()] == '/');
}

// Compares whole path components, so "/srv/ws2" is not inside "/srv/ws". It looks only at the text
// and resolves no links.
bool IsPathWithin(const fs::path& path, const fs::path& folder) {
  return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first ==
         folder.end();
}

std::optional<std::u16string> ItemName(std::string_view disk_name) {
  std::optional<std::u16string> name = platform::DecodeUtf8(disk_name);
  if (!name || !ValidateName(*name).ok()) return std::nullopt;
  return name;
}

std::string WhyNoItemName(std::string_view disk_name) {
  const std::optional<std::u16string> name = platform::DecodeUtf8(disk_name);
  if (!name) return "its name is not valid UTF-8";
  const Status valid = ValidateName(*name);
  if (valid.ok()) return std::string();
  return "a Windows file system cannot hold its name: " + valid.message();
}

// Backslashes are escaped too, as "\x5c", so a "\x" in the result always begins an escape.
std::string Escaped(std::string_view bytes) {
  std::string shown;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t start = pos;
    const std::optional<char32_t> c = platform::DecodeUtf8CodePoint(bytes, pos);
    if (c && *c >= 0x20 && *c != 0x7F && *c != U'\\') {
      shown.append(bytes.substr(start, pos - start));
      continue;
    }
    pos = start + 1;  // one byte at a time, so that every byte shows
    // Holds a backslash, 'x', two digits and the closing zero. The cast below keeps a byte such as
    // 0xff from being widened as a negative number.
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(bytes[start]));
    shown += escape;
  }
  return shown;
}

// The row supplies identity, kind and properties; size and time come from the disk entry.
Item MakeItem(const ItemRow& row, const disk::Entry& entry, std::u16string name) {
  Item item;
  item.id = platform::Utf8ToUtf16(row.id);
  item.tarn_id = TarnIdOf(row.number);
  item.name = std::move(name);
  item.kind = row.kind;
  item.hidden = !item.name.empty() && item.name.front() == u'.';
  item.size = entry.size;
  item.modified = entry.modified;
  item.properties = row.properties;
  return item;
}

Status NoLongerExists(ItemKind kind, std::string_view relative) {
  if (relative.empty())
    return Status(StatusCode::kNotFound, "The workspace folder no longer exists.");
  const char* noun = kind == ItemKind::kFolder ? "folder" : "file";
  return Status(StatusCode::kNotFound,
                std::string("The ") + noun + " '" + Display(relative) + "' no longer exists.");
}

Result<std::unordered_set<std::u16string>> TakenNames(const fs::path& folder,
                                                      std::string_view except) {
  TARN_ASSIGN_OR_RETURN(std::vector<std::string> names, disk::ReadNames(folder));
  std::unordered_set<std::u16string> taken;
  for (const std::string& name : names) {
    // `except` is compared exactly, so leaving out "a.txt" still counts a sibling "A.txt" as
    // taken.
    if (name != except) taken.insert(platform::ToUpperString(platform::Utf8ToUtf16(name)));
  }
  return taken;
}

Result<std::optional<std::string>> NameOnDisk(const fs::path& folder, std::u16string_view name) {
  std::string exact = platform::Utf16ToUtf8(name);
  std::error_code error;
  // symlink_status does not follow links, so a link that leads nowhere still counts as an entry
  // with this name.
  if (fs::symlink_status(folder / exact, error).type() != fs::file_type::not_found) {
    return std::optional<std::string>(std::move(exact));
  }
  TARN_ASSIGN_OR_RETURN(std::vector<std::string> names, disk::ReadNames(folder));
  const std::u16string upper_name = platform::ToUpperString(name);
  std::vector<std::string> matches;
  for (std::string& other : names) {
    const std::optional<std::u16string> item_name = ItemName(other);
    if (item_name && platform::ToUpperString(*item_name) == upper_name) {
      matches.push_back(std::move(other));
    }
  }
  if (matches.size() <= 1) {
    return matches.empty() ? std::optional<std::string>() : std::move(matches.front());
  }
  // Sorted so that the message does not depend on the order of the scan, as in "'README', 'Readme'
  // and 'readme'".
  std::sort(matches.begin(), matches.end());
  std::string listed;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    if (i > 0) listed += i + 1 == matches.size() ? " and " : ", ";
    listed += "'" + matches[i] + "'";
  }
  return Status(StatusCode::kNotFound, "The name '" + exact + "' could mean " + listed +
                                           ", which differ only in case; give one exactly.");
}

// Works depth first, and an empty folder gives 0. For "docs/a.txt", the file gives 1 + 5 = 6
// within "docs", which then gives 1 + 4 + 6 = 11, the length of "\docs\a.txt".
Result<std::size_t> LongestPathBelow(const fs::path& folder, TreeCheck check) {
  TARN_ASSIGN_OR_RETURN(std::vector<std::string> names, disk::ReadNames(folder));
  std::size_t longest = 0;
  for (const std::string& name : names) {
    const fs::path path = folder / name;
    TARN_ASSIGN_OR_RETURN(std::optional<disk::Entry> entry, disk::Stat(path));
    if (check == TreeCheck::kCopyable) {
      if (!entry) {
        return Status(StatusCode::kInvalidArgument,
                      "'" + path.string() +
                          "' is neither a file nor a folder, so it cannot be "
                          "copied.");
      }
      if (!ItemName(name)) {
        return Status(StatusCode::kInvalidName, "The name of '" + path.string() +
                                                    "' is one a Windows file system cannot hold.");
      }
    }
    std::size_t below = 0;
    if (entry && entry->kind == ItemKind::kFolder) {
      TARN_ASSIGN_OR_RETURN(below, LongestPathBelow(path, check));
    }
    // The 1 is the separator before the name. With kLengthOnly, an entry that is neither file nor
    // folder still counts by its name.
    longest = std::max(longest, 1 + platform::Utf8ToUtf16(name).size() + below);
  }
  return longest;
}

}  // namespace service
