/*
 * Keeps the tree of items in a SQLite table where each row names its parent, and lends out
 * connections to it. Open prepares the file through a first session. Lease takes an idle
 * connection or opens another, and the Session's destructor puts it back under `mutex_`. The
 * Session methods prepare a statement, bind values counted from 1 and step it; item rows come back
 * through ReadRow. They open no transaction themselves, so a caller that needs several of them to
 * take effect together must hold one around them. Text is UTF-8 in the database, and the document
 * properties are UTF-16 outside it.
 */
#include "service/store/metadata_db.h"

#include <array>
#include <new>
#include <random>

#include "platform/text.h"

namespace service {
namespace {

// AUTOINCREMENT keeps the number of a deleted item from being given out again. SQLite carries out
// the cascade only on connections with foreign keys switched on, and Delete depends on it for
// whole subtrees. The allowed kinds are the values of ItemKind. The unique index does not limit
// rows with a NULL parent, since SQLite treats NULLs as distinct; CreateSchema inserts the one
// such row.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE items (
  number INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  parent INTEGER REFERENCES items(number) ON DELETE CASCADE,
  name TEXT NOT NULL,
  kind INTEGER NOT NULL CHECK (kind IN (1, 2)),
  title TEXT NOT NULL DEFAULT '',
  author TEXT NOT NULL DEFAULT '',
  tags TEXT NOT NULL DEFAULT '',
  version TEXT NOT NULL DEFAULT '',
  state TEXT NOT NULL DEFAULT '',
  created_by TEXT NOT NULL DEFAULT '',
  modified_by TEXT NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX items_by_parent ON items(parent, name);
)sql";

// The CHECK on the primary key allows a single row, number 1, so the table holds just the latest
// serial.
constexpr std::string_view kLastChangeTable =
    "CREATE TABLE IF NOT EXISTS last_change ("
    "only INTEGER PRIMARY KEY CHECK (only = 1), serial INTEGER NOT NULL)";

// ReadRow reads these columns by position, 0 for `number` up to 11 for `modified_by`, so a change
// of order here needs the same change there.
constexpr std::string_view kColumns =
    "number, parent, id, name, kind, title, author, tags, version, state, created_by, "
    "modified_by";

// SplitTags cuts wherever this stands, so a tag must not contain it.
constexpr std::string_view kTagSeparator = "; ";

std::string NewUuid() {
  // One generator per thread, so no lock is needed around it.
  thread_local std::mt19937_64 random(std::random_device{}());
  std::array<unsigned char, 16> bytes;
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    const std::uint64_t value = random();
    // The shift is by 8 * j bits: byte 0 takes the lowest eight bits of the value and byte 7 the
    // highest.
    for (std::size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<unsigned char>(value >> 8 * j);
  }
  // Only the upper half of the byte is fixed: 0xAB becomes 0x4B, which keeps its lower four random
  // bits.
  bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4: random
  bytes[8] = (bytes[8] & 0x3F) | 0x80;  // the RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the usual groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0xF];
  }
  return text;
}

std::string JoinTags(const std::vector<std::u16string>& tags) {
  std::string joined;
  for (const std::u16string& tag : tags) {
    if (!joined.empty()) joined += kTagSeparator;
    joined += platform::Utf16ToUtf8(tag);
  }
  return joined;
}

// For "a; b" the separator is found at 1, so "a" is taken and the rest starts at 3; "b" then has
// no separator and is taken whole. Empty text gives no tags.
std::vector<std::u16string> SplitTags(std::string_view joined) {
  std::vector<std::u16string> tags;
  while (!joined.empty()) {
    const std::size_t end = joined.find(kTagSeparator);
    tags.push_back(platform::Utf8ToUtf16(joined.substr(0, end)));
    // The 2 is the length of kTagSeparator and must change with it.
    joined = end == std::string_view::npos ? std::string_view() : joined.substr(end + 2);
  }
  return tags;
}

ItemRow ReadRow(const sqlite::Statement& statement) {
  ItemRow row;
  row.number = statement.ColumnInt(0);
  // The root has no parent and gets 0 here, which no item can have as its number because SQLite
  // counts from 1.
  row.parent = statement.ColumnIsNull(1) ? 0 : statement.ColumnInt(1);
  row.id = statement.ColumnText(2);
  row.name = statement.ColumnText(3);
  row.kind = static_cast<ItemKind>(statement.ColumnInt(4));
  DocumentProperties& properties = row.properties;
  properties.title = platform::Utf8ToUtf16(statement.ColumnText(5));
  properties.author = platform::Utf8ToUtf16(statement.ColumnText(6));
  properties.tags = SplitTags(statement.ColumnText(7));
  properties.version = platform::Utf8ToUtf16(statement.ColumnText(8));
  properties.state = platform::Utf8ToUtf16(statement.ColumnText(9));
  properties.created_by = platform::Utf8ToUtf16(statement.ColumnText(10));
  properties.modified_by = platform::Utf8ToUtf16(statement.ColumnText(11));
  return row;
}

// Runs a prepared query that answers at most one row.
Result<std::optional<ItemRow>> QueryOne(sqlite::Statement& statement) {
  TARN_ASSIGN_OR_RETURN(const bool has_row, statement.Step());
  if (!has_row) return std::optional<ItemRow>();
  return std::optional<ItemRow>(ReadRow(statement));
}

Status CreateSchema(sqlite::Connection& connection) {
  // WAL lets readers go on while one connection writes; it is a property of the file.
  TARN_RETURN_IF_FAILED(connection.Execute("PRAGMA journal_mode = WAL"));
  TARN_ASSIGN_OR_RETURN(sqlite::Transaction transaction, sqlite::Transaction::Begin(connection));
  TARN_ASSIGN_OR_RETURN(sqlite::Statement version, connection.Prepare("PRAGMA user_version"));
  TARN_RETURN_IF_FAILED(version.Step());
  const std::int64_t found = version.ColumnInt(0);
  if (found != kMetadataSchemaVersion) {
    // SQLite gives a new file version 0; any other unknown version is refused before a table is
    // touched.
    if (found != 0) {
      return Status(StatusCode::kDatabaseError,
                    "The workspace's metadata database has schema version " +
                        std::to_string(found) + ", which this service does not know (it knows " +
                        std::to_string(kMetadataSchemaVersion) + ").");
    }
    TARN_RETURN_IF_FAILED(connection.Execute(std::string(kSchema)));
    TARN_ASSIGN_OR_RETURN(
        sqlite::Statement root,
        connection.Prepare("INSERT INTO items (id, parent, name, kind) VALUES (?, NULL, '', ?)"));
    // The root is the row from which every path starts; its name stays empty because the workspace
    // folder has no name within itself.
    root.Bind(1, NewUuid()).Bind(2, static_cast<std::int64_t>(ItemKind::kFolder));
    TARN_RETURN_IF_FAILED(root.Run());
    TARN_RETURN_IF_FAILED(
        connection.Execute("PRAGMA user_version = " + std::to_string(kMetadataSchemaVersion)));
  }
  // Databases made before changes were journalled lack the table; older stores ignore it.
  TARN_RETURN_IF_FAILED(connection.Execute(std::string(kLastChangeTable)));
  return transaction.Commit();
}

}  // namespace

Result<std::unique_ptr<MetadataDb>> MetadataDb::Open(const std::filesystem::path& file,
                                                     std::chrono::milliseconds busy_timeout) {
  std::unique_ptr<MetadataDb> db(new MetadataDb(file, busy_timeout));
  // The session goes away when this function returns and leaves its connection in the pool, where
  // the next Lease finds it.
  TARN_ASSIGN_OR_RETURN(Session session, db->Lease());
  TARN_RETURN_IF_FAILED(CreateSchema(*session.connection_));
  return db;
}

// A Session holds a plain pointer to this object and uses it in its destructor, so the MetadataDb
// must outlive its sessions. The pool sets no limit: when no connection is idle, another is
// opened.
Result<MetadataDb::Session> MetadataDb::Lease() {
  {
    // The lock covers only the pool. Opening a connection happens outside it, so a slow opening
    // does not hold up other threads.
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<sqlite::Connection> connection = std::move(idle_.back());
      idle_.pop_back();
      return Session(this, std::move(connection));
    }
  }
  TARN_ASSIGN_OR_RETURN(sqlite::Connection connection,
                        sqlite::Connection::Open(file_, busy_timeout_));
  return Session(this, std::make_unique<sqlite::Connection>(std::move(connection)));
}

MetadataDb::Session::~Session() {
  if (connection_ == nullptr) return;  // moved from
  std::lock_guard lock(db_->mutex_);
  try {
    db_->idle_.push_back(std::move(connection_));
  } catch (const std::bad_alloc&) {
    // A destructor may not throw: a connection the pool has no room for is closed instead.
  }
}

Result<ItemRow> MetadataDb::Session::Root() {
  TARN_ASSIGN_OR_RETURN(
      sqlite::Statement statement,
      connection_->Prepare("SELECT " + std::string(kColumns) + " FROM items WHERE parent IS NULL"));
  TARN_ASSIGN_OR_RETURN(std::optional<ItemRow> row, QueryOne(statement));
  if (!row) {
    return Status(StatusCode::kDatabaseError,
                  "The workspace's metadata database has lost its root folder.");
  }
  return std::move(*row);
}

Result<std::optional<ItemRow>> MetadataDb::Session::FindById(std::string_view id) {
  TARN_ASSIGN_OR_RETURN(
      sqlite::Statement statement,
      connection_->Prepare("SELECT " + std::string(kColumns) + " FROM items WHERE id = ?"));
  statement.Bind(1, id);
  return QueryOne(statement);
}

// Names are compared byte for byte, so "A" and "a" are different children. A `parent` of 0 finds
// nothing, not even the root, whose parent is NULL and equals no number.
Result<std::optional<ItemRow>> MetadataDb::Session::FindChild(std::int64_t parent,
                                                              std::string_view name) {
  TARN_ASSIGN_OR_RETURN(sqlite::Statement statement,
                        connection_->Prepare("SELECT " + std::string(kColumns) +
                                             " FROM items WHERE parent = ? AND name = ?"));
  statement.Bind(1, parent).Bind(2, name);
  return QueryOne(statement);
}

// The rows come in no promised order. An unknown parent gives an empty list, just like a folder
// without children.
Result<std::vector<ItemRow>> MetadataDb::Session::Children(std::int64_t parent) {
  TARN_ASSIGN_OR_RETURN(
      sqlite::Statement statement,
      connection_->Prepare("SELECT " + std::string(kColumns) + " FROM items WHERE parent = ?"));
  statement.Bind(1, parent);
  std::vector<ItemRow> rows;
  for (;;) {
    TARN_ASSIGN_OR_RETURN(const bool has_row, statement.Step());
    if (!has_row) return rows;
    rows.push_back(ReadRow(statement));
  }
}

// Climbs from the item to the root, counting `depth` up, then sorts the deepest count first so
// that the names read from the top down. For "a.txt" in "docs" the chain is a.txt (0), docs (1),
// root (2); the root is dropped for its NULL parent, which leaves "docs", "a.txt". The root itself
// or an unknown number gives an empty list.
Result<std::vector<std::string>> MetadataDb::Session::NamesFromRoot(std::int64_t number) {
  TARN_ASSIGN_OR_RETURN(sqlite::Statement statement, connection_->Prepare(R"sql(
      WITH RECURSIVE chain(number, parent, name, depth) AS (
        SELECT number, parent, name, 0 FROM items WHERE number = ?
        UNION ALL
        SELECT items.number, items.parent, items.name, chain.depth + 1
        FROM items JOIN chain ON items.number = chain.parent)
      SELECT name FROM chain WHERE parent IS NOT NULL ORDER BY depth DESC)sql"));
  statement.Bind(1, number);
  std::vector<std::string> names;
  for (;;) {
    TARN_ASSIGN_OR_RETURN(const bool has_row, statement.Step());
    if (!has_row) return names;
    names.emplace_back(statement.ColumnText(0));
  }
}

Result<ItemRow> MetadataDb::Session::Insert(std::int64_t parent, std::string_view name,
                                            ItemKind kind, std::u16string_view user) {
  // RETURNING hands back the row as stored, with its new number and the default texts, so no
  // second query is needed. A name already taken under `parent` breaks the unique index and the
  // insert fails.
  TARN_ASSIGN_OR_RETURN(sqlite::Statement statement,
                        connection_->Prepare("INSERT INTO items (id, parent, name, kind, "
                                             "created_by, modified_by) "
                                             "VALUES (?, ?, ?, ?, ?, ?) RETURNING " +
                                             std::string(kColumns)));
  const std::string user_text = platform::Utf16ToUtf8(user);
  statement.Bind(1, NewUuid())
      .Bind(2, parent)
      .Bind(3, name)
      .Bind(4, static_cast<std::int64_t>(kind))
      .Bind(5, user_text)
      .Bind(6, user_text);
  TARN_ASSIGN_OR_RETURN(std::optional<ItemRow> row, QueryOne(statement));
  // An insert that succeeded returns its one row, so the optional is filled here.
  return std::move(*row);
}

// Everything below a folder goes with it through the cascade on `parent`. A number that matches no
// row is no error to SQLite.
Status MetadataDb::Session::Delete(std::int64_t number) {
  TARN_ASSIGN_OR_RETURN(sqlite::Statement statement,
                        connection_->Prepare("DELETE FROM items WHERE number = ?"));
  statement.Bind(1, number);
  return statement.Run();
}

// Only this row changes; the items below follow because their paths are worked out through
// `parent`. The new parent must not be the item itself or lie below it, or the climb in
// NamesFromRoot would never reach the root.
Status MetadataDb::Session::Move(std::int64_t number, std::int64_t parent, std::string_view name,
                                 std::u16string_view user) {
  TARN_ASSIGN_OR_RETURN(
      sqlite::Statement statement,
      connection_->Prepare(
          "UPDATE items SET parent = ?, name = ?, modified_by = ? WHERE number = ?"));
  statement.Bind(1, parent).Bind(2, name).Bind(3, platform::Utf16ToUtf8(user)).Bind(4, number);
  return statement.Run();
}

// Stores the user alone; the table has no column for the time of a change.
Status MetadataDb::Session::MarkModified(std::int64_t number, std::u16string_view user) {
  TARN_ASSIGN_OR_RETURN(sqlite::Statement statement,
                        connection_->Prepare("UPDATE items SET modified_by = ? WHERE number = ?"));
  statement.Bind(1, platform::Utf16ToUtf8(user)).Bind(2, number);
  return statement.Run();
}

// Must run in the transaction of the change it describes, so that the serial and the change are
// committed together or not at all. Comparing this serial with the journal's then shows whether a
// cut off change must be undone. The fixed key 1 makes each call replace the row before it.
Status MetadataDb::Session::RecordChange(std::int64_t serial) {
  TARN_ASSIGN_OR_RETURN(
      sqlite::Statement statement,
      connection_->Prepare("INSERT OR REPLACE INTO last_change (only, serial) VALUES (1, ?)"));
  statement.Bind(1, serial);
  return statement.Run();
}

// Gives 0 when no change was ever recorded, so 0 cannot serve as the serial of a real change.
Result<std::int64_t> MetadataDb::Session::LastChange() {
  TARN_ASSIGN_OR_RETURN(sqlite::Statement statement,
                        connection_->Prepare("SELECT serial FROM last_change"));
  TARN_ASSIGN_OR_RETURN(const bool has_row, statement.Step());
  return has_row ? statement.ColumnInt(0) : std::int64_t{0};
}

// Overwrites every property column, `created_by` and `modified_by` included. A caller changing one
// property must pass the others with their present values, since a field left empty is stored as
// empty.
Status MetadataDb::Session::SetProperties(std::int64_t number,
                                          const DocumentProperties& properties) {
  TARN_ASSIGN_OR_RETURN(
      sqlite::Statement statement,
      connection_->Prepare("UPDATE items SET title = ?, author = ?, tags = ?, version = ?, "
                           "state = ?, created_by = ?, modified_by = ? WHERE number = ?"));
  statement.Bind(1, platform::Utf16ToUtf8(properties.title))
      .Bind(2, platform::Utf16ToUtf8(properties.author))
      .Bind(3, JoinTags(properties.tags))
      .Bind(4, platform::Utf16ToUtf8(properties.version))
      .Bind(5, platform::Utf16ToUtf8(properties.state))
      .Bind(6, platform::Utf16ToUtf8(properties.created_by))
      .Bind(7, platform::Utf16ToUtf8(properties.modified_by))
      .Bind(8, number);
  return statement.Run();
}

}  // namespace service
