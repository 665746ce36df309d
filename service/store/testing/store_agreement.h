// For the store's tests: what the metadata database and the disk each hold of a workspace, read
// without the store, so that a test sees a disagreement before any lookup of the store mends it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "service/store/metadata_db.h"

namespace service::testing {

// Relative paths ("/docs/a.txt") with their kinds.
using Paths = std::set<std::pair<std::string, ItemKind>>;

inline void RowsBelow(MetadataDb::Session& db, std::int64_t number, const std::string& path,
                      Paths* paths) {
  Result<std::vector<ItemRow>> rows = db.Children(number);
  ASSERT_TRUE(rows.ok()) << rows.status().message();
  for (const ItemRow& row : *rows) {
    paths->emplace(path + "/" + row.name, row.kind);
    RowsBelow(db, row.number, path + "/" + row.name, paths);
  }
}

// The items the database of `workspace` has rows for.
inline Paths DatabasePaths(const std::filesystem::path& workspace) {
  Paths paths;
  Result<std::unique_ptr<MetadataDb>> db =
      MetadataDb::Open(workspace / ".tarn" / "metadata.sqlite", std::chrono::milliseconds(1000));
  EXPECT_TRUE(db.ok()) << db.status().message();
  if (!db.ok()) return paths;
  Result<MetadataDb::Session> session = (*db)->Lease();
  EXPECT_TRUE(session.ok());
  Result<ItemRow> root = session->Root();
  EXPECT_TRUE(root.ok());
  RowsBelow(*session, root->number, "", &paths);
  return paths;
}

// The folders and files on the disk of `workspace`, outside `.tarn`.
inline Paths DiskPaths(const std::filesystem::path& workspace) {
  namespace fs = std::filesystem;
  Paths paths;
  for (auto it = fs::recursive_directory_iterator(workspace); it != fs::end(it); ++it) {
    const std::string relative = "/" + fs::relative(it->path(), workspace).string();
    if (relative == "/.tarn") {
      it.disable_recursion_pending();
      continue;
    }
    paths.emplace(relative, it->is_directory() ? ItemKind::kFolder : ItemKind::kFile);
  }
  return paths;
}

}  // namespace service::testing
