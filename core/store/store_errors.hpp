#pragma once
// The one mapping of database, file and stored-data failures to CoreError kinds:
//  - SQLite primary codes 11 (corrupt) and 26 (not a database): STORE_CORRUPT;
//  - SQLite primary code 13 (full): STORE_FULL;
//  - every other SQLite code and every failure of the reading rules: STORE_SQLITE;
//  - file-system failures: IO_ERROR; stored JSON that does not parse: STORED_DATA_INVALID.
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "core/store/sqlite.hpp"

namespace morvat {

CoreError core_error_from_sqlite(const sql::SqliteError& e);
// IO_ERROR with the system's text and " (os error N)".
CoreError core_error_from_io(const std::error_code& ec);
CoreError core_error_from_io(std::string_view detail);

// One JSON value, members in stored order; STORED_DATA_INVALID with the parser's message.
Result<Json, CoreError> parse_stored_json(std::string_view text);
// Each text in order; the first failure ends it.
Result<std::vector<Json>, CoreError> parse_stored_documents(const std::vector<std::string>& texts);

inline CoreError to_core_error(CoreError e) { return e; }
inline CoreError to_core_error(const sql::SqliteError& e) { return core_error_from_sqlite(e); }

}  // namespace morvat

// Early return for store code that answers Result<_, CoreError>: evaluates `expr` (a Result
// with a CoreError or an SqliteError), returns its error converted, else binds its value.
#define MORVAT_CONCAT_INNER(a, b) a##b
#define MORVAT_CONCAT(a, b) MORVAT_CONCAT_INNER(a, b)
#define MORVAT_TRY(var, expr)                                                  \
  auto MORVAT_CONCAT(var, _result_) = (expr);                                  \
  if (!MORVAT_CONCAT(var, _result_))                                           \
    return ::morvat::err(                                                      \
        ::morvat::to_core_error(std::move(MORVAT_CONCAT(var, _result_)).error())); \
  auto var = std::move(MORVAT_CONCAT(var, _result_)).value()
#define MORVAT_CHECK(expr)                                                              \
  do {                                                                                  \
    auto morvat_check_result_ = (expr);                                                 \
    if (!morvat_check_result_)                                                          \
      return ::morvat::err(::morvat::to_core_error(std::move(morvat_check_result_).error())); \
  } while (0)
