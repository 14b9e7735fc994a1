/*
 * Failures met by store code leave here as CoreError values. The MORVAT_TRY and MORVAT_CHECK
 * macros reach the SQLite mapping through to_core_error, so a caller can return one error type
 * whichever layer failed.
 */
#include "core/store/store_errors.hpp"

namespace morvat {

CoreError core_error_from_sqlite(const sql::SqliteError& e) {
  switch (e.primary_code()) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return CoreError::store_corrupt(e.message);
    case SQLITE_FULL:
      return CoreError::store_full(e.message);
    default:
      return CoreError::store_sqlite(e.message);
  }
}

CoreError core_error_from_io(const std::error_code& ec) {
  return CoreError::io_error(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
}

CoreError core_error_from_io(std::string_view detail) { return CoreError::io_error(detail); }

Result<Json, CoreError> parse_stored_json(std::string_view text) {
  auto r = parse_json_strict(text);
  if (!r) return err(CoreError::stored_data_invalid(r.error()));
  return std::move(r).value();
}

Result<std::vector<Json>, CoreError> parse_stored_documents(const std::vector<std::string>& texts) {
  std::vector<Json> out;
  out.reserve(texts.size());
  for (const auto& t : texts) {
    // On failure the macro returns from this function, so values already parsed are dropped with
    // `out` and no partial list is returned.
    MORVAT_TRY(v, parse_stored_json(t));
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace morvat
