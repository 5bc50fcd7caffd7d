// A small RAII layer over the SQLite C API for the two stores: a connection, prepared
// statements with bound parameters (values never enter SQL text), a transaction guard, and
// the one connection a store shares between threads under its lock.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tavlin::sqlite {

// A failure reported by SQLite; what() is SQLite's own message for it.
class Error : public std::runtime_error {
 public:
  Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

class Statement;

// One open database file. Usable from any thread, one thread at a time.
class Database {
 public:
  // Opens the file for reading and writing, creating it when missing. Throws Error.
  explicit Database(const std::filesystem::path& path);

  // How long a statement waits for a lock held by another connection before it fails.
  void set_busy_timeout(std::chrono::milliseconds timeout);
  // Runs fixed SQL text, one or more statements, that carries no values. Throws Error.
  void exec(const char* sql);
  // Compiles one statement; its values are bound through the Statement. Throws Error.
  Statement prepare(std::string_view sql);
  // Number of rows the last statement changed.
  std::int64_t changes() const;

 private:
  friend class Statement;
  struct closer {
    void operator()(sqlite3* db) const noexcept;
  };
  std::unique_ptr<sqlite3, closer> db_;
};

// A compiled statement. bind() indexes start at 1, column() indexes at 0.
class Statement {
 public:
  Statement& bind(int index, std::int64_t value);
  template <std::integral T>
  Statement& bind(int index, T value) {
    return bind(index, static_cast<std::int64_t>(value));
  }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, std::nullopt_t);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, std::nullopt);
  }

  // Binds the values to the parameters 1, 2, ... in order.
  template <class... Values>
  Statement& bind_all(const Values&... values) {
    int index = 0;
    (bind(++index, values), ...);
    return *this;
  }

  // Advances to the next row: true when one is ready, false when done. Throws Error.
  bool step();
  // Steps a statement that returns no rows through to its end. Throws Error.
  void run();
  // Makes the statement ready to run again; bound values stay until bound anew.
  void reset();

  bool is_null(int column) const;
  std::int64_t int64(int column) const;
  std::optional<std::int64_t> optional_int64(int column) const;
  // The column as UTF-8 text; NULL reads as the empty text.
  std::string text(int column) const;
  // The same without a copy: valid until the next step, reset or read of the column.
  std::string_view text_view(int column) const;

 private:
  friend class Database;
  struct finalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept;
  };
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  void check(int rc) const;

  sqlite3* db_;  // the connection that owns the statement, for its error messages
  std::unique_ptr<sqlite3_stmt, finalizer> stmt_;
};

// BEGIN on construction; ROLLBACK on destruction unless commit() ran.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit();

 private:
  Database& db_;
  bool done_ = false;
};

// How long a store's operation waits for a lock that another program holds on the file.
inline constexpr std::chrono::milliseconds STORE_BUSY_TIMEOUT{5000};

// Opens a store's database: the file, the busy timeout, the write-ahead log (a refusal
// is ignored: the database then keeps its journal mode) and `schema` (statements that
// create what is missing) in one transaction. Throws Error on any other failure.
Database open_store_database(const std::filesystem::path& path, const char* schema,
                             std::chrono::milliseconds busy_timeout);

// The one connection of a store, shared by threads: every use holds the lock.
class SharedConnection {
 public:
  explicit SharedConnection(std::optional<Database> db = std::nullopt) : db_(std::move(db)) {}

  // A look without the lock; a close() may follow at once.
  bool is_open() const {
    std::lock_guard lock(mutex_);
    return db_.has_value();
  }

  // Runs `use` on the connection under the lock; throws Error when it has been closed.
  template <class F>
  decltype(auto) use(F&& use) {
    std::lock_guard lock(mutex_);
    if (!db_) throw_closed();
    return use(*db_);
  }

  // Runs `use` under the lock, or answers `closed` when there is no connection.
  template <class R, class F>
  R use_or(R closed, F&& use) {
    std::lock_guard lock(mutex_);
    if (!db_) return closed;
    return use(*db_);
  }

  // Closes the connection under the lock; later uses find none. Never throws.
  void close() noexcept {
    std::lock_guard lock(mutex_);
    db_.reset();
  }

 private:
  [[noreturn]] static void throw_closed();

  mutable std::mutex mutex_;
  std::optional<Database> db_;
};

}  // namespace tavlin::sqlite
