/*
 * Wraps SQLite statements, batches and write transactions, and hands failures back as SqliteError
 * values. A caller prepares a Statement, binds its parameters, then calls step() and reads the
 * row's columns before the next step; run() does the stepping where rows don't matter. Cached
 * statements move between a process-wide map and the Statement using them, so
 * forget_cached_statements has to run before the connection closes. Transaction asks the
 * connection's autocommit flag whether there is still anything to roll back.
 */
#include "core/store/sqlite.hpp"

#include <mutex>
#include <unordered_map>

#include "core/store/utf8.hpp"

namespace morvat::sql {

namespace {
const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    case SQLITE_NULL: return "NULL";
  }
  return "an unknown type";
}

}  // namespace

SqliteError error_from(sqlite3* db, int rc) {
  // sqlite3_errmsg describes the most recent call on the connection; it matches `rc` unless
  // another call has failed since (or there is no connection).
  if (db && sqlite3_extended_errcode(db) == rc) return SqliteError{rc, sqlite3_errmsg(db)};
  // The fixed text for the code. It is also used when the connection doesn't report extended
  // codes: rc is then 19 while the extended code is, say, 2067, and the two don't match.
  return SqliteError{rc, sqlite3_errstr(rc)};
}

SqliteError own_error(std::string message) {
  return SqliteError{SqliteError::kNotSqlite, std::move(message)};
}

SqlResult<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
  // SQLite stops reading at a NUL, so the rest of the text would be dropped without an error.
  if (sql.find('\0') != std::string_view::npos) {
    return err(own_error("the SQL text holds a NUL byte"));
  }
  sqlite3_stmt* s = nullptr;
  // The length is passed because a string_view need not end in NUL. Only the first statement is
  // compiled; batches go through exec.
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    return err(error_from(db, rc));
  }
  // Empty text or a lone comment compiles without an error but yields no statement.
  if (!s) return err(own_error("the SQL text holds no statement"));
  return Statement(db, s);
}

namespace {
// Cached statements per connection, keyed by SQL text. A statement is out of the map while a
// Statement holds it, so one handle is never used twice at once.
struct Cache {
  // Guards the maps only. A handle taken out of them belongs to one Statement and is used without
  // the lock.
  std::mutex m;
  std::unordered_map<sqlite3*, std::unordered_map<std::string, sqlite3_stmt*>> by_db;
};
Cache& cache() {
  static Cache c;
  return c;
}
}  // namespace

// A hit removes the handle from the cache, so a second request for the same text while the first
// is in use compiles another one.
SqlResult<Statement> Statement::prepare_cached(sqlite3* db, std::string_view sql) {
  std::string key(sql);
  {
    std::lock_guard lk(cache().m);
    // operator[] creates the connection's entry even on a miss. release() needs that entry to put
    // the statement back; without it the statement would be finalised.
    auto& stmts = cache().by_db[db];
    if (auto it = stmts.find(key); it != stmts.end()) {
      sqlite3_stmt* s = it->second;
      stmts.erase(it);
      return Statement(db, s, std::move(key));
    }
  }
  if (sql.find('\0') != std::string_view::npos) {
    return err(own_error("the SQL text holds a NUL byte"));
  }
  sqlite3_stmt* s = nullptr;
  // Compiling happens outside the lock. The flag tells SQLite that the statement will be kept for
  // a long time.
  const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    return err(error_from(db, rc));
  }
  if (!s) return err(own_error("the SQL text holds no statement"));
  // The stored key marks the statement as cached; release() tells the two kinds apart by whether
  // it is empty.
  return Statement(db, s, std::move(key));
}

// Statements in use aren't in the map and so aren't finalised here. When released later they find
// no entry for the connection and are finalised then.
void forget_cached_statements(sqlite3* db) {
  std::unordered_map<std::string, sqlite3_stmt*> stmts;
  {
    std::lock_guard lk(cache().m);
    auto it = cache().by_db.find(db);
    if (it == cache().by_db.end()) return;
    // The map is moved out so that finalising runs after the lock is gone.
    stmts = std::move(it->second);
    cache().by_db.erase(it);
  }
  for (auto& [sql, s] : stmts) sqlite3_finalize(s);
}

void Statement::release() {
  if (!stmt_) return;
  if (cached_.empty()) {
    sqlite3_finalize(stmt_);
  } else {
    // A reset alone keeps the bound values, so they are cleared too; otherwise the next user could
    // run with old parameters.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    std::lock_guard lk(cache().m);
    auto it = cache().by_db.find(db_);
    // A connection whose cache was forgotten, or a second handle of the same text: finalise.
    if (it == cache().by_db.end() || !it->second.emplace(cached_, stmt_).second) {
      sqlite3_finalize(stmt_);
    }
  }
  stmt_ = nullptr;
}

// The current statement is released first, then the other's is taken over. Clearing o.stmt_ keeps
// its destructor from releasing the same handle.
Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    release();
    db_ = o.db_;
    stmt_ = o.stmt_;
    cached_ = std::move(o.cached_);
    o.stmt_ = nullptr;
  }
  return *this;
}

Statement::~Statement() { release(); }

// SQLite treats an unbound parameter as NULL, so too few values would run without an error. The
// count is the highest parameter index: ?1 used twice counts as 1.
SqlStatus Statement::expect_parameters(int n) const {
  const int got = parameter_count();
  if (got != n) {
    return err(own_error("wrong number of parameters: the statement takes " +
                         std::to_string(got) + ", " + std::to_string(n) + " given"));
  }
  return Unit{};
}

namespace {
SqlStatus bound(sqlite3* db, int rc) {
  if (rc != SQLITE_OK) return err(error_from(db, rc));
  return Unit{};
}
}  // namespace

SqlStatus Statement::bind_text(int i, std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end before the statement runs.
  // Parameter indexes start at 1, column indexes at 0.
  return bound(db_, sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}
SqlStatus Statement::bind_int(int i, int64_t v) {
  return bound(db_, sqlite3_bind_int64(stmt_, i, v));
}
SqlStatus Statement::bind_null(int i) { return bound(db_, sqlite3_bind_null(stmt_, i)); }
SqlStatus Statement::bind_optional_text(int i, const std::optional<std::string>& v) {
  return v ? bind_text(i, *v) : bind_null(i);
}
SqlStatus Statement::bind_optional_int(int i, std::optional<int64_t> v) {
  return v ? bind_int(i, *v) : bind_null(i);
}

SqlResult<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    // Resetting at the end frees the locks held by the read; another step() would run the
    // statement again from the start.
    sqlite3_reset(stmt_);
    return false;
  }
  // The error is taken before the reset, which is itself a call on the connection and could change
  // the message.
  SqliteError e = error_from(db_, rc);
  sqlite3_reset(stmt_);
  return err(std::move(e));
}

SqlStatus Statement::run() {
  for (;;) {
    auto r = step();
    if (!r) return err(std::move(r).error());
    if (!r.value()) return Unit{};
  }
}

void Statement::reset() { sqlite3_reset(stmt_); }

SqliteError Statement::wrong_type(int col, const char* expected) const {
  const char* name = sqlite3_column_name(stmt_, col);
  return own_error("column " + std::to_string(col) + " (" + (name ? name : "?") + ") holds " +
                   storage_class_name(sqlite3_column_type(stmt_, col)) + ", expected " +
                   expected);
}

SqlResult<std::string> Statement::text(int col) const {
  // The type is checked first because sqlite3_column_text would convert a number to text.
  if (sqlite3_column_type(stmt_, col) != SQLITE_TEXT) return err(wrong_type(col, "TEXT"));
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  // The byte count is read after the text, as SQLite advises, and keeps any NUL inside the value.
  const int n = sqlite3_column_bytes(stmt_, col);
  std::string s(p ? p : "", static_cast<size_t>(n));
  // SQLite stores text without checking its encoding, so it is checked on reading.
  if (!is_valid_utf8(s)) {
    const char* name = sqlite3_column_name(stmt_, col);
    return err(own_error("column " + std::to_string(col) + " (" + (name ? name : "?") +
                         ") holds a text that is not UTF-8"));
  }
  return s;
}

SqlResult<int64_t> Statement::int64(int col) const {
  if (sqlite3_column_type(stmt_, col) != SQLITE_INTEGER) return err(wrong_type(col, "INTEGER"));
  return static_cast<int64_t>(sqlite3_column_int64(stmt_, col));
}

// Only NULL becomes an empty optional; any other wrong type is still an error from text().
SqlResult<std::optional<std::string>> Statement::optional_text(int col) const {
  if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::optional<std::string>{};
  auto r = text(col);
  if (!r) return err(std::move(r).error());
  return std::optional<std::string>(std::move(r).value());
}

SqlResult<std::optional<int64_t>> Statement::optional_int64(int col) const {
  if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::optional<int64_t>{};
  auto r = int64(col);
  if (!r) return err(std::move(r).error());
  return std::optional<int64_t>(r.value());
}

SqlResult<bool> Statement::boolean(int col) const {
  auto r = int64(col);
  if (!r) return err(std::move(r).error());
  return r.value() != 0;
}

SqlStatus exec(sqlite3* db, std::string_view sql) {
  if (sql.find('\0') != std::string_view::npos) {
    return err(own_error("the SQL text holds a NUL byte"));
  }
  // sqlite3_exec wants a NUL-terminated string, which a view can't promise.
  const std::string text(sql);
  char* msg = nullptr;
  const int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    SqliteError e{sqlite3_extended_errcode(db), msg ? msg : sqlite3_errstr(rc)};
    // The extended code is kept only if it belongs to the same primary code: 2067 & 0xFF is 19, a
    // constraint failure. Otherwise rc is used.
    if ((e.code & 0xFF) != (rc & 0xFF)) e.code = rc;
    sqlite3_free(msg);
    return err(std::move(e));
  }
  return Unit{};
}

void rollback_if_open(sqlite3* db) {
  // Some failures make SQLite roll back by itself; autocommit is then already on and a ROLLBACK
  // would only fail.
  if (db && sqlite3_get_autocommit(db) == 0) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

SqlResult<Transaction> Transaction::begin_immediate(sqlite3* db) {
  // IMMEDIATE takes the write lock now, so a busy database is reported here and not at the first
  // write.
  auto r = exec(db, "BEGIN IMMEDIATE");
  if (!r) return err(std::move(r).error());
  return Transaction(db);
}

SqlStatus Transaction::commit() {
  auto r = exec(db_, "COMMIT");
  if (!r) {
    // A COMMIT refused as busy leaves the transaction open, hence the rollback. Clearing open_
    // keeps the destructor from ending a later transaction on this connection.
    rollback_if_open(db_);
    open_ = false;
    return r;
  }
  open_ = false;
  return Unit{};
}

void Transaction::rollback() {
  if (open_) rollback_if_open(db_);
  open_ = false;
}

}  // namespace morvat::sql
