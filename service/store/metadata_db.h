// The metadata database of a workspace: each item's stable identity, its place in the tree and
// its document properties, in SQLite beside the tree. Schema version 1:
//
//   items(number  INTEGER PRIMARY KEY AUTOINCREMENT  -- never reused: the document number
//         id      TEXT UNIQUE                        -- a UUID
//         parent  INTEGER -> items(number), deleted with its parent; NULL for the root
//         name    TEXT                               -- the UTF-8 name on disk; '' for the root
//         kind    INTEGER                            -- ItemKind
//         title, author, tags ('; '-joined), version, state, created_by, modified_by  TEXT)
//   with (parent, name) unique.
//   last_change(serial INTEGER)  -- one row: the serial of the last change that committed
//                                   (change_journal.h)
//
// MetadataDb is thread-safe: each Session leases a connection of its own from a pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/store/item.h"
#include "service/store/sqlite.h"
#include "service/store/status.h"

namespace service {

inline constexpr int kMetadataSchemaVersion = 1;

struct ItemRow {
  std::int64_t number = 0;
  std::int64_t parent = 0;  // 0 for the root
  std::string id;
  std::string name;  // UTF-8, as on disk
  ItemKind kind = ItemKind::kFile;
  DocumentProperties properties;
};

class MetadataDb {
 public:
  // Opens the database file, creating the schema and the root's row on first use. Fails with
  // kDatabaseError for a file of a newer schema version or one SQLite cannot open.
  static Result<std::unique_ptr<MetadataDb>> Open(const std::filesystem::path& file,
                                                  std::chrono::milliseconds busy_timeout);

  // One connection, leased from the pool for as long as the Session lives.
  class Session {
   public:
    Session(Session&&) noexcept = default;
    ~Session();

    // Writes of one operation go inside one transaction.
    Result<sqlite::Transaction> Begin() { return sqlite::Transaction::Begin(*connection_); }

    Result<ItemRow> Root();
    Result<std::optional<ItemRow>> FindById(std::string_view id);
    Result<std::optional<ItemRow>> FindChild(std::int64_t parent, std::string_view name);
    Result<std::vector<ItemRow>> Children(std::int64_t parent);
    // The names from the root's child down to the item `number` itself; empty for the root.
    Result<std::vector<std::string>> NamesFromRoot(std::int64_t number);

    // A new row with a fresh UUID and document number, created and last modified by `user`.
    Result<ItemRow> Insert(std::int64_t parent, std::string_view name, ItemKind kind,
                           std::u16string_view user);
    // Deletes the row and every row below it.
    Status Delete(std::int64_t number);
    // Gives the item a new parent and name, recording `user` as its last modifier.
    Status Move(std::int64_t number, std::int64_t parent, std::string_view name,
                std::u16string_view user);
    // Records `user` as the item's last modifier.
    Status MarkModified(std::int64_t number, std::u16string_view user);
    Status SetProperties(std::int64_t number, const DocumentProperties& properties);

    // The serial of a change, recorded inside its transaction; the last one recorded (0: none).
    Status RecordChange(std::int64_t serial);
    Result<std::int64_t> LastChange();

   private:
    friend class MetadataDb;
    Session(MetadataDb* db, std::unique_ptr<sqlite::Connection> connection)
        : db_(db), connection_(std::move(connection)) {}

    MetadataDb* db_;
    std::unique_ptr<sqlite::Connection> connection_;
  };

  Result<Session> Lease();

 private:
  MetadataDb(std::filesystem::path file, std::chrono::milliseconds busy_timeout)
      : file_(std::move(file)), busy_timeout_(busy_timeout) {}

  const std::filesystem::path file_;
  const std::chrono::milliseconds busy_timeout_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<sqlite::Connection>> idle_;  // guarded by mutex_
};

}  // namespace service
