#include "stores/sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "base/paths.h"
#include "platform/private_file.h"

namespace tavlin::sqlite {

namespace {

[[noreturn]] void fail(sqlite3* db, int rc) {
  throw Error(rc, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

}  // namespace

void Database::closer::operator()(sqlite3* db) const noexcept {
  sqlite3_close_v2(db);
}

Database::Database(const std::filesystem::path& path) {
  // A new database is the user's alone; SQLite gives its journal and WAL files the same mode.
  // A file that cannot be made is left for the open to report.
  if (!path.empty() && path != ":memory:") (void)create_private_file(path);
  sqlite3* raw = nullptr;
  // The store's lock serialises the connection; the full mutex also keeps it sound for a
  // caller that forgets to.
  const int rc =
      sqlite3_open_v2(path_text(path).c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  db_.reset(raw);  // a failed open still hands back a handle that must be closed
  if (rc != SQLITE_OK) fail(raw, rc);
  sqlite3_extended_result_codes(raw, 1);
}

void Database::set_busy_timeout(std::chrono::milliseconds timeout) {
  const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0,
                                                             std::numeric_limits<int>::max());
  sqlite3_busy_timeout(db_.get(), static_cast<int>(ms));
}

void Database::exec(const char* sql) {
  const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail(db_.get(), rc);
}

Statement Database::prepare(std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw Error(SQLITE_TOOBIG, "SQL demasiado largo");
  }
  const int rc =
      sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  Statement stmt(db_.get(), raw);
  if (rc != SQLITE_OK) fail(db_.get(), rc);
  return stmt;
}

std::int64_t Database::changes() const {
  return sqlite3_changes64(db_.get());
}

void Statement::finalizer::operator()(sqlite3_stmt* stmt) const noexcept {
  sqlite3_finalize(stmt);
}

void Statement::check(int rc) const {
  if (rc != SQLITE_OK) fail(db_, rc);
}

Statement& Statement::bind(int index, std::int64_t value) {
  check(sqlite3_bind_int64(stmt_.get(), index, value));
  return *this;
}

Statement& Statement::bind(int index, double value) {
  check(sqlite3_bind_double(stmt_.get(), index, value));
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT: SQLite copies the bytes, so the caller's buffer may go away.
  check(sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind(int index, std::nullopt_t) {
  check(sqlite3_bind_null(stmt_.get(), index));
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, rc);
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_.get());
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL;
}

std::int64_t Statement::int64(int column) const {
  return sqlite3_column_int64(stmt_.get(), column);
}

std::optional<std::int64_t> Statement::optional_int64(int column) const {
  if (is_null(column)) return std::nullopt;
  return int64(column);
}

std::string Statement::text(int column) const {
  const unsigned char* p = sqlite3_column_text(stmt_.get(), column);
  if (p == nullptr) return {};
  const int n = sqlite3_column_bytes(stmt_.get(), column);
  return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
}

std::string_view Statement::text_view(int column) const {
  const unsigned char* p = sqlite3_column_text(stmt_.get(), column);
  if (p == nullptr) return {};
  const int n = sqlite3_column_bytes(stmt_.get(), column);
  return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)};
}

Transaction::Transaction(Database& db) : db_(db) {
  db_.exec("BEGIN");
}

Transaction::~Transaction() {
  if (done_) return;
  try {
    db_.exec("ROLLBACK");
  } catch (const Error&) {
    // SQLite may already have rolled back on its own (a full disk, an I/O error).
  }
}

void Transaction::commit() {
  db_.exec("COMMIT");
  done_ = true;
}

Database open_store_database(const std::filesystem::path& path, const char* schema,
                             std::chrono::milliseconds busy_timeout) {
  Database db(path);
  db.set_busy_timeout(busy_timeout);
  try {
    db.exec("PRAGMA journal_mode=WAL");
  } catch (const Error&) {
    // Without the write-ahead log the database still works, only with more blocking.
  }
  Transaction schema_transaction(db);
  db.exec(schema);
  schema_transaction.commit();
  return db;
}

void SharedConnection::throw_closed() {
  throw Error(SQLITE_MISUSE, "la base de datos está cerrada");
}

}  // namespace tavlin::sqlite
