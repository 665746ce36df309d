#include "service/store/workspace_store_internal.h"

#include "platform/text.h"
#include "service/store/name_rules.h"

namespace service {
namespace fs = std::filesystem;

namespace {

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

bool IsWithin(std::string_view relative, std::string_view folder) {
  return relative == folder || folder.empty() ||
         (relative.starts_with(folder) && relative[folder.size()] == '/');
}

std::optional<std::u16string> ItemName(std::string_view disk_name) {
  std::optional<std::u16string> name = platform::DecodeUtf8(disk_name);
  if (!name || !ValidateName(*name).ok()) return std::nullopt;
  return name;
}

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
    if (name != except) taken.insert(platform::ToUpperString(platform::Utf8ToUtf16(name)));
  }
  return taken;
}

Result<std::optional<std::string>> NameOnDisk(const fs::path& folder, std::u16string_view name) {
  std::string exact = platform::Utf16ToUtf8(name);
  TARN_ASSIGN_OR_RETURN(std::optional<disk::Entry> entry, disk::Stat(folder / exact));
  std::error_code error;
  if (entry || fs::symlink_status(folder / exact, error).type() != fs::file_type::not_found) {
    return std::optional<std::string>(std::move(exact));
  }
  TARN_ASSIGN_OR_RETURN(std::vector<std::string> names, disk::ReadNames(folder));
  const std::u16string upper_name = platform::ToUpperString(name);
  for (std::string& other : names) {
    if (platform::ToUpperString(platform::Utf8ToUtf16(other)) == upper_name) {
      return std::optional<std::string>(std::move(other));
    }
  }
  return std::optional<std::string>();
}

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
    longest = std::max(longest, 1 + platform::Utf8ToUtf16(name).size() + below);
  }
  return longest;
}

}  // namespace service
