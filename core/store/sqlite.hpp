#pragma once
// Small RAII wrappers over the SQLite C API: a prepared statement with typed column reads,
// a batch exec and a write-transaction guard. Nothing here converts errors into CoreError;
// callers do that with core_error_from_sqlite (store/errors.hpp).
//
// Invariants:
//  - a Statement owns exactly one prepared statement and finalises it when destroyed;
//  - a Transaction that was begun and not committed rolls back when destroyed, whatever the
//    exit path (early return, exception), so the connection never stays inside a transaction.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace morvat::sql {

// A failed database call: an SQLite (extended) result code with SQLite's message, or a
// failure of the program's own reading rules (code kNotSqlite): a column of the wrong type,
// a text that is not UTF-8, a wrong parameter count, a missing row.
struct SqliteError {
  static constexpr int kNotSqlite = -1;
  int code = kNotSqlite;
  std::string message;

  int primary_code() const { return code == kNotSqlite ? kNotSqlite : (code & 0xFF); }
};

template <typename T>
using SqlResult = Result<T, SqliteError>;
using SqlStatus = Status<SqliteError>;

// The error of the last call on `db` that answered `rc`.
SqliteError error_from(sqlite3* db, int rc);
SqliteError own_error(std::string message);

class Statement {
 public:
  static SqlResult<Statement> prepare(sqlite3* db, std::string_view sql);
  // The same from the connection's cache of prepared statements: the statement goes back to
  // the cache, reset and unbound, when the Statement is destroyed. For the fixed SQL texts of
  // the device store's hot paths; the connection's owner calls forget_cached_statements
  // before closing it.
  static SqlResult<Statement> prepare_cached(sqlite3* db, std::string_view sql);

  Statement(Statement&& o) noexcept : db_(o.db_), stmt_(o.stmt_), cached_(std::move(o.cached_)) {
    o.stmt_ = nullptr;
  }
  Statement& operator=(Statement&& o) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  int parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }
  // Fails unless the statement has exactly `n` parameters.
  SqlStatus expect_parameters(int n) const;

  SqlStatus bind_text(int index, std::string_view value);
  SqlStatus bind_int(int index, int64_t value);
  SqlStatus bind_null(int index);
  SqlStatus bind_optional_text(int index, const std::optional<std::string>& value);
  SqlStatus bind_optional_int(int index, std::optional<int64_t> value);

  // Steps once: true when a row is ready, false at the end (the statement is then reset).
  SqlResult<bool> step();
  // Steps to the end, ignoring any rows.
  SqlStatus run();
  void reset();

  // Typed reads of the current row; no silent conversion between storage classes.
  SqlResult<std::string> text(int col) const;
  SqlResult<int64_t> int64(int col) const;
  SqlResult<std::optional<std::string>> optional_text(int col) const;
  SqlResult<std::optional<int64_t>> optional_int64(int col) const;
  SqlResult<bool> boolean(int col) const;  // an INTEGER, non-zero meaning true

  sqlite3* db() const { return db_; }

 private:
  Statement(sqlite3* db, sqlite3_stmt* s, std::string cached_sql = {})
      : db_(db), stmt_(s), cached_(std::move(cached_sql)) {}
  SqliteError wrong_type(int col, const char* expected) const;
  void release();

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  std::string cached_;  // the SQL text when the statement belongs to the cache
};

// Finalises every cached statement of the connection and forgets them.
void forget_cached_statements(sqlite3* db);

// Runs one or more statements; the first failing statement stops the batch.
SqlStatus exec(sqlite3* db, std::string_view sql);

// Rolls back when the connection is inside a transaction; an error of the rollback is dropped.
void rollback_if_open(sqlite3* db);

// "BEGIN IMMEDIATE" ... "COMMIT". Destroyed without a successful commit, it rolls back.
class Transaction {
 public:
  static SqlResult<Transaction> begin_immediate(sqlite3* db);

  Transaction(Transaction&& o) noexcept : db_(o.db_), open_(o.open_) { o.open_ = false; }
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction() {
    if (open_) rollback_if_open(db_);
  }

  // A failed COMMIT rolls back what it left open and answers the COMMIT's error.
  SqlStatus commit();
  // Ends the transaction without keeping anything.
  void rollback();

 private:
  explicit Transaction(sqlite3* db) : db_(db), open_(true) {}
  sqlite3* db_;
  bool open_;
};

}  // namespace morvat::sql
