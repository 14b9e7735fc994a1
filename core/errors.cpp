/*
 * Makes the native side's error values and turns core and printer failures into the IpcError that
 * commands reject with. A CoreError factory stores a kind and a finished message; the code is not
 * stored but looked up from the kind when it is asked for. That lookup relies on the table below
 * having the same order as CoreErrorKind. Printer errors carry their code as text and skip the
 * table.
 */
#include "core/errors.hpp"

#include <array>

namespace morvat {

namespace {
// Indexed by the number of the kind: IoError is 5 and finds "IO_ERROR", the sixth entry. A new
// kind needs its code at the same position here and a higher kCoreErrorKinds. One code too many
// does not compile, but one too few leaves a null pointer at the end.
constexpr std::array<const char*, kCoreErrorKinds> kCoreCodes = {
    "STORE_CORRUPT",        "STORE_FULL",
    "STORE_SQLITE",         "STORE_MIGRATION_FAILED",
    "STORE_SCHEMA_TOO_NEW", "IO_ERROR",
    "INVALID_INPUT",        "META_KEY_NOT_ALLOWED",
    "BRANCH_MISMATCH",      "DEVICE_MISMATCH",
    "NOT_FOUND",            "PRINT_JOB_ILLEGAL_TRANSITION",
    "PAYLOAD_TOO_LARGE",    "API_METHOD_REJECTED",
    "API_PATH_REJECTED",    "API_ORIGIN_REJECTED",
    "BODY_TOO_LARGE",       "FILE_CORRUPT",
    "OUTBOX_NOT_SETTLED",   "STORED_DATA_INVALID",
    "UNKNOWN_COMMAND",
};

// Appends each part by its own length, so parts need no closing zero. The views are read before
// the call returns, which is why callers can pass the temporary strings of std::to_string.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) out.append(p);
  return out;
}
}  // namespace

// The code is copied, since the view may not outlive the call; the message is already this
// function's own and is moved.
IpcError new_ipc_error(std::string_view code, std::string message) {
  return IpcError{std::string(code), std::move(message)};
}

std::string format_ipc_error(const IpcError& e) { return e.code + ": " + e.message; }

Json ipc_error_to_json(const IpcError& e) {
  Json j = Json::object();
  j["code"] = e.code;
  j["message"] = e.message;
  return j;
}

std::ostream& operator<<(std::ostream& os, const IpcError& e) { return os << format_ipc_error(e); }

using K = CoreErrorKind;

// The braces call the private constructor, so outside code cannot pair a kind with a text of its
// own. The other factories work the same way.
CoreError CoreError::store_corrupt(std::string_view d) {
  return {K::StoreCorrupt, cat({"the local database is damaged: ", d})};
}
CoreError CoreError::store_full(std::string_view d) {
  return {K::StoreFull, cat({"no space left to save local data: ", d})};
}
CoreError CoreError::store_sqlite(std::string_view d) {
  return {K::StoreSqlite, cat({"local database error: ", d})};
}
CoreError CoreError::migration_failed(uint32_t version, std::string_view d) {
  return {K::StoreMigrationFailed, cat({"migration ", std::to_string(version), " failed: ", d})};
}
// Both arguments have the same type, so swapping them compiles and gives a false message: the
// version in the database comes first, the highest one supported second.
CoreError CoreError::schema_too_new(uint32_t found, uint32_t supported) {
  return {K::StoreSchemaTooNew,
          cat({"database schema version ", std::to_string(found),
               " is newer than this app supports (", std::to_string(supported), ")"})};
}
CoreError CoreError::io_error(std::string_view d) {
  return {K::IoError, cat({"file system error: ", d})};
}
CoreError CoreError::invalid_input(std::string_view d) {
  return {K::InvalidInput, cat({"invalid input: ", d})};
}
CoreError CoreError::meta_key_not_allowed(std::string_view key) {
  return {K::MetaKeyNotAllowed, cat({"meta key not allowed: ", key})};
}
CoreError CoreError::branch_mismatch(std::string_view id) {
  return {K::BranchMismatch, cat({"branch ", id, " does not match the activated branch"})};
}
CoreError CoreError::device_mismatch(std::string_view id) {
  return {K::DeviceMismatch, cat({"device ", id, " does not match the activated device"})};
}
CoreError CoreError::not_found(std::string_view what) {
  return {K::NotFound, cat({"not found: ", what})};
}
// The text uses the arguments in another order, with the action before the status. The action has
// to read on after "cannot", as in "be cancelled".
CoreError CoreError::illegal_transition(std::string_view job_id, std::string_view status,
                                        std::string_view action) {
  return {K::PrintJobIllegalTransition,
          cat({"print job ", job_id, " cannot ", action, " while ", status})};
}
// The size comes before the limit, as in body_too_large; swapped values would compile.
CoreError CoreError::payload_too_large(uint64_t size, uint64_t limit) {
  return {K::PayloadTooLarge, cat({"payload of ", std::to_string(size),
                                   " bytes exceeds the limit of ", std::to_string(limit), " bytes"})};
}
CoreError CoreError::api_method_rejected(std::string_view method) {
  return {K::ApiMethodRejected, cat({"HTTP method not allowed: ", method})};
}
CoreError CoreError::api_path_rejected(std::string_view reason) {
  return {K::ApiPathRejected, cat({"API path rejected: ", reason})};
}
CoreError CoreError::api_origin_rejected(std::string_view reason) {
  return {K::ApiOriginRejected, cat({"API origin rejected: ", reason})};
}
CoreError CoreError::body_too_large(uint64_t size, uint64_t limit) {
  return {K::BodyTooLarge, cat({"body of ", std::to_string(size), " bytes exceeds the limit of ",
                                std::to_string(limit), " bytes"})};
}
// The path opens the message and the detail closes it, with the name of the preserved copy between
// them; the two names may be equal.
CoreError CoreError::file_corrupt(std::string_view path, std::string_view preserved_as,
                                  std::string_view d) {
  return {K::FileCorrupt, cat({path, " is damaged; preserved as ", preserved_as, ": ", d})};
}
CoreError CoreError::outbox_not_settled() {
  return {K::OutboxNotSettled, "the outbox still has unsent or unresolved commands"};
}
CoreError CoreError::stored_data_invalid(std::string_view d) {
  return {K::StoredDataInvalid, cat({"stored data is invalid: ", d})};
}
CoreError CoreError::unknown_command(std::string_view name) {
  return {K::UnknownCommand, cat({"unknown command: ", name})};
}

// There is no range check: a number cast to CoreErrorKind from outside the enum would read past
// the table.
const char* core_error_code(CoreErrorKind k) { return kCoreCodes[static_cast<size_t>(k)]; }
const char* core_error_code(const CoreError& e) { return core_error_code(e.kind()); }
// Returns a copy of the text made by the factory; nothing is formatted again.
std::string write_core_error(const CoreError& e) { return e.message(); }

// Both strings are copied, so the result does not depend on e.
IpcError ipc_error_from_core(CoreError e) {
  return IpcError{core_error_code(e), write_core_error(e)};
}

// Gives the same "{code}: {message}" shape as format_ipc_error.
std::ostream& operator<<(std::ostream& os, const CoreError& e) {
  return os << core_error_code(e) << ": " << e.message();
}

PrintError new_print_error(std::string_view code, std::string_view message) {
  // PrintError declares message before code, the reverse of this function's parameters and of
  // IpcError. Both are strings, so a swap would compile. interrupted starts false, and a caller
  // that knows better sets it afterwards.
  return PrintError{std::string(message), std::string(code), false};
}

// IpcError has no place for interrupted, so a caller that needs the flag must read it before
// converting.
IpcError ipc_error_from_print(const PrintError& e) { return IpcError{e.code, e.message}; }

IpcError background_task_failed(std::string_view what) {
  // INTERNAL belongs to no CoreErrorKind, so the code comes from the codes namespace and not from
  // the table.
  return IpcError{codes::kInternal, cat({"background task failed: ", what})};
}

}  // namespace morvat
