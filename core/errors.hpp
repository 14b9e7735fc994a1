#pragma once
// The three error values of the native side and their conversions.
//
// Codes are stable upper-case words and never change; the page decides on codes only.
// Messages are lower-case English phrases without a closing full stop.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace morvat {

// The error every command rejects with; what the page receives.
struct IpcError {
  std::string code;
  std::string message;

  bool operator==(const IpcError&) const = default;
};

IpcError new_ipc_error(std::string_view code, std::string message);
// Display form: "{code}: {message}".
std::string format_ipc_error(const IpcError& e);
// JSON form: {"code","message"} in that order.
Json ipc_error_to_json(const IpcError& e);
std::ostream& operator<<(std::ostream& os, const IpcError& e);

// The 21 kinds of core failures. The order is the index of the code table.
enum class CoreErrorKind : uint8_t {
  StoreCorrupt = 0,
  StoreFull,
  StoreSqlite,
  StoreMigrationFailed,
  StoreSchemaTooNew,
  IoError,
  InvalidInput,
  MetaKeyNotAllowed,
  BranchMismatch,
  DeviceMismatch,
  NotFound,
  PrintJobIllegalTransition,
  PayloadTooLarge,
  ApiMethodRejected,
  ApiPathRejected,
  ApiOriginRejected,
  BodyTooLarge,
  FileCorrupt,
  OutboxNotSettled,
  StoredDataInvalid,
  UnknownCommand,
};
inline constexpr int kCoreErrorKinds = 21;

// A core failure: its kind and its display text, formatted when the error is made
// from the kind's template. Build one with the factory functions below.
class CoreError {
 public:
  CoreErrorKind kind() const { return kind_; }
  const std::string& message() const { return message_; }

  static CoreError store_corrupt(std::string_view detail);
  static CoreError store_full(std::string_view detail);
  static CoreError store_sqlite(std::string_view detail);
  static CoreError migration_failed(uint32_t version, std::string_view detail);
  static CoreError schema_too_new(uint32_t found, uint32_t supported);
  static CoreError io_error(std::string_view detail);
  static CoreError invalid_input(std::string_view detail);
  static CoreError meta_key_not_allowed(std::string_view key);
  static CoreError branch_mismatch(std::string_view branch_id);
  static CoreError device_mismatch(std::string_view device_id);
  static CoreError not_found(std::string_view what);
  static CoreError illegal_transition(std::string_view job_id, std::string_view status,
                                      std::string_view action);
  static CoreError payload_too_large(uint64_t size, uint64_t limit);
  static CoreError api_method_rejected(std::string_view method);
  static CoreError api_path_rejected(std::string_view reason);
  static CoreError api_origin_rejected(std::string_view reason);
  static CoreError body_too_large(uint64_t size, uint64_t limit);
  static CoreError file_corrupt(std::string_view path, std::string_view preserved_as,
                                std::string_view detail);
  static CoreError outbox_not_settled();
  static CoreError stored_data_invalid(std::string_view detail);
  static CoreError unknown_command(std::string_view name);

  bool operator==(const CoreError&) const = default;

 private:
  CoreError(CoreErrorKind k, std::string m) : kind_(k), message_(std::move(m)) {}
  CoreErrorKind kind_;
  std::string message_;
};

const char* core_error_code(const CoreError& e);
const char* core_error_code(CoreErrorKind k);
// The kind's template with its values filled in.
std::string write_core_error(const CoreError& e);
IpcError ipc_error_from_core(CoreError e);
std::ostream& operator<<(std::ostream& os, const CoreError& e);

// A printer backend's failure.
struct PrintError {
  std::string message;
  std::string code;  // PRINT_FAILED, PRINTER_UNAVAILABLE or PRINTER_NOT_FOUND
  bool interrupted = false;  // the print may have reached the printer

  bool operator==(const PrintError&) const = default;
};

PrintError new_print_error(std::string_view code, std::string_view message);
IpcError ipc_error_from_print(const PrintError& e);

// Codes of IpcError that are not CoreError codes.
namespace codes {
inline constexpr const char* kInvalidInput = "INVALID_INPUT";
inline constexpr const char* kInternal = "INTERNAL";
inline constexpr const char* kIoError = "IO_ERROR";
inline constexpr const char* kBusy = "BUSY";
inline constexpr const char* kNotActivated = "NOT_ACTIVATED";
inline constexpr const char* kNotFound = "NOT_FOUND";
inline constexpr const char* kNetwork = "NETWORK";
inline constexpr const char* kUpdatesNotConfigured = "UPDATES_NOT_CONFIGURED";
inline constexpr const char* kActivationDamaged = "ACTIVATION_DAMAGED";
inline constexpr const char* kPrintFailed = "PRINT_FAILED";
inline constexpr const char* kPrinterUnavailable = "PRINTER_UNAVAILABLE";
inline constexpr const char* kPrinterNotFound = "PRINTER_NOT_FOUND";
}  // namespace codes

// Fixed messages shared by several commands.
namespace messages {
inline constexpr const char* kNotActivated = "this device is not activated yet";
inline constexpr const char* kBusy = "orders or payments are still being sent";
inline constexpr const char* kArgumentsNotObject = "arguments must be a JSON object";
}  // namespace messages

// INTERNAL "background task failed: {what}": what a task's escaped exception becomes.
IpcError background_task_failed(std::string_view what);

}  // namespace morvat
