// A thin layer over SQLite: connections, prepared statements whose values are always bound as
// parameters (never spliced into SQL), and transactions that roll back unless committed.
//
// A Connection and the Statements prepared on it belong to one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "service/store/status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace service::sqlite {

class StatementCache;

// A prepared statement. Statements are kept by their connection for reuse: when one is
// destroyed it is reset, its bindings cleared, and the next Prepare of the same SQL gets it.
class Statement {
 public:
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  // Parameters are numbered from 1. A failed bind is reported by the next Step.
  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, std::string_view text);
  Statement& BindNull(int index);

  // Runs to the next row: true when a row is ready to read, false when the statement is done.
  Result<bool> Step();
  // Runs a statement that answers no rows to its end.
  Status Run();

  // Columns of the current row, numbered from 0. The text lives until the next Step.
  std::int64_t ColumnInt(int column) const;
  std::string_view ColumnText(int column) const;
  bool ColumnIsNull(int column) const;

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* statement, StatementCache* cache, std::string sql)
      : db_(db), statement_(statement), cache_(cache), sql_(std::move(sql)) {}

  sqlite3* db_;
  sqlite3_stmt* statement_;  // null once moved from
  StatementCache* cache_;
  std::string sql_;
  int bind_error_ = 0;  // the first failed bind's result code
};

class Connection {
 public:
  // Opens (creating it when missing) the database file, with foreign keys enforced, and waits
  // up to `busy_timeout` for a lock another connection holds before reporting it as an error.
  static Result<Connection> Open(const std::filesystem::path& file,
                                 std::chrono::milliseconds busy_timeout);

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) = delete;
  ~Connection();

  // Runs SQL text without parameters: fixed statements such as the schema.
  Status Execute(const std::string& sql);
  // The statement for `sql`, prepared the first time and reused after. The Statement must not
  // outlive the connection.
  Result<Statement> Prepare(std::string_view sql);

 private:
  Connection(sqlite3* db, std::unique_ptr<StatementCache> cache);

  sqlite3* db_ = nullptr;
  std::unique_ptr<StatementCache> cache_;  // heap-held, so statements keep it across moves
};

// BEGIN IMMEDIATE: the write lock is taken at once, so a transaction that began never fails for
// a lock later. The destructor rolls back a transaction that was not committed.
class Transaction {
 public:
  static Result<Transaction> Begin(Connection& connection);

  Transaction(Transaction&& other) noexcept : connection_(other.connection_) {
    other.connection_ = nullptr;
  }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  Status Commit();

 private:
  explicit Transaction(Connection* connection) : connection_(connection) {}

  Connection* connection_;  // null once committed or rolled back
};

}  // namespace service::sqlite
