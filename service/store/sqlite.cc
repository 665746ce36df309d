#include "service/store/sqlite.h"

#include <sqlite3.h>

#include <new>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/fault_injection.h"

namespace service::sqlite {
namespace {

Status ErrorOf(sqlite3* db, int code, std::string_view what) {
  std::string message = "The workspace's metadata database failed to ";
  message += what;
  message += ": ";
  message += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  message += '.';
  return Status(StatusCode::kDatabaseError, std::move(message));
}

// A test may fail any call of the database with a result code of its choice
// (platform/fault_injection.h); the call is then not made.
int InjectedCode() {
  int code = SQLITE_OK;
  platform::fault::Fails(platform::fault::Layer::kStore, &code);
  return code;
}

}  // namespace

// The prepared statements of one connection that are not in use, by their SQL.
class StatementCache {
 public:
  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache() {
    for (auto& [sql, statement] : idle_) sqlite3_finalize(statement);
  }

  sqlite3_stmt* Take(const std::string& sql) {
    auto found = idle_.find(sql);
    if (found == idle_.end()) return nullptr;
    sqlite3_stmt* statement = found->second;
    idle_.erase(found);
    return statement;
  }
  // Runs in a statement's destructor, so it may not throw: a statement that cannot be kept (no
  // memory) is finalized instead.
  void Give(std::string sql, sqlite3_stmt* statement) noexcept {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    try {
      idle_.emplace(std::move(sql), statement);
    } catch (const std::bad_alloc&) {
      sqlite3_finalize(statement);
    }
  }

 private:
  std::unordered_multimap<std::string, sqlite3_stmt*> idle_;
};

// Statement

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_),
      statement_(std::exchange(other.statement_, nullptr)),
      cache_(other.cache_),
      sql_(std::move(other.sql_)),
      bind_error_(other.bind_error_) {}

Statement::~Statement() {
  if (statement_ != nullptr) cache_->Give(std::move(sql_), statement_);
}

Statement& Statement::Bind(int index, std::int64_t value) {
  const int code = sqlite3_bind_int64(statement_, index, value);
  if (code != SQLITE_OK && bind_error_ == SQLITE_OK) bind_error_ = code;
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT: SQLite copies the text, so the caller's buffer may go away.
  const int code = sqlite3_bind_text64(statement_, index, text.data(), text.size(),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
  if (code != SQLITE_OK && bind_error_ == SQLITE_OK) bind_error_ = code;
  return *this;
}

Statement& Statement::BindNull(int index) {
  const int code = sqlite3_bind_null(statement_, index);
  if (code != SQLITE_OK && bind_error_ == SQLITE_OK) bind_error_ = code;
  return *this;
}

Result<bool> Statement::Step() {
  if (bind_error_ != SQLITE_OK) return ErrorOf(nullptr, bind_error_, "bind a value");
  if (const int injected = InjectedCode()) return ErrorOf(nullptr, injected, "run a statement");
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return ErrorOf(db_, code, "run a statement");
}

Status Statement::Run() {
  return StatusOf(Step());
}

std::int64_t Statement::ColumnInt(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::string_view Statement::ColumnText(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

bool Statement::ColumnIsNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

// Connection

Result<Connection> Connection::Open(const std::filesystem::path& file,
                                    std::chrono::milliseconds busy_timeout) {
  auto cache = std::make_unique<StatementCache>();  // before the database, which nothing may leak
  sqlite3* db = nullptr;
  // Each connection is used by one thread at a time, so SQLite's own mutexes are not needed.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int code = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  Connection connection(db, std::move(cache));  // closes `db` on every path
  if (code != SQLITE_OK) return ErrorOf(db, code, "open");
  sqlite3_busy_timeout(db, static_cast<int>(busy_timeout.count()));
  sqlite3_extended_result_codes(db, 1);
  TARN_RETURN_IF_FAILED(connection.Execute("PRAGMA foreign_keys = ON"));
  return connection;
}

Connection::Connection(sqlite3* db, std::unique_ptr<StatementCache> cache)
    : db_(db), cache_(std::move(cache)) {}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {}

Connection::~Connection() {
  cache_.reset();  // statements are finalized before their database closes
  sqlite3_close_v2(db_);
}

Status Connection::Execute(const std::string& sql) {
  if (const int injected = InjectedCode()) return ErrorOf(nullptr, injected, "run a statement");
  const int code = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return ErrorOf(db_, code, "run a statement");
  return Status();
}

Result<Statement> Connection::Prepare(std::string_view sql) {
  // The text is copied first: nothing may fail (throw) between taking a statement and handing
  // it to its Statement.
  std::string text(sql);
  if (sqlite3_stmt* cached = cache_->Take(text)) {
    return Statement(db_, cached, cache_.get(), std::move(text));
  }
  sqlite3_stmt* statement = nullptr;
  const int code = sqlite3_prepare_v3(db_, text.data(), static_cast<int>(text.size()),
                                      SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (code != SQLITE_OK) return ErrorOf(db_, code, "prepare a statement");
  return Statement(db_, statement, cache_.get(), std::move(text));
}

// Transaction

Result<Transaction> Transaction::Begin(Connection& connection) {
  TARN_RETURN_IF_FAILED(connection.Execute("BEGIN IMMEDIATE"));
  return Transaction(&connection);
}

Transaction::~Transaction() {
  if (connection_ != nullptr) (void)connection_->Execute("ROLLBACK");
}

Status Transaction::Commit() {
  Status status = connection_->Execute("COMMIT");
  // A failed COMMIT leaves the transaction open; the destructor then rolls it back.
  if (status.ok()) connection_ = nullptr;
  return status;
}

}  // namespace service::sqlite
