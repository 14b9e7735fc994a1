/*
 * Collects the document in two stages: the store's figures are copied into plain structs while the
 * store is locked, and the JSON is built from those copies afterwards. An error inside the store
 * section travels up as a CoreError, becomes an IpcError and ends as the code in the store member,
 * while the other members are still filled in. The versions object is built once and appears both
 * at the top and inside the store section. Log lines are redacted one by one as text, and the
 * finished document is redacted again as JSON.
 */
#include "commands/diagnostics_snapshot.hpp"

#include <algorithm>
#include <utility>

#include "core/activation.hpp"
#include "core/atomic_file.hpp"
#include "core/errors.hpp"
#include "core/redact.hpp"
#include "core/store/device_store.hpp"
#include "core/store/rows.hpp"
#include "core/store/schema.hpp"
#include "core/store/sqlite.hpp"
#include "core/store/stats.hpp"
#include "core/store/store_errors.hpp"
#include "core/store/utf8.hpp"
#include "logging.hpp"
#include "state/app_state.hpp"
#include "state/settings_json.hpp"

namespace morvat {

namespace {

// Chosen by the compiler's target macros, so it names the build and not the machine: a 32-bit x86
// build on a 64-bit processor still says "x86".
const char* build_architecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv)
  return "riscv64";
#else
  return "unknown";
#endif
}

// When ok is true the messages are empty. When ok is false they can also be empty, if the check
// gave no rows.
struct IntegrityResult {
  bool ok = false;
  std::vector<std::string> messages;
};

// What the store section read under the store lock; turned into JSON after it is released.
struct StoreDiagnostics {
  // Every member is an owned copy, so nothing here refers to the store once the lock is gone.
  std::string branch_id;
  std::string device_id;
  uint32_t schema_version = 0;
  IntegrityResult integrity;
  StatusCounts outbox_counts;
  StatusCounts print_job_counts;
  StoreCapacity capacity;
  std::vector<OtherDatabaseReport> other_databases;
};

// A full check of the store; SQLite reports at most kIntegrityMessageLimit problem rows. Exactly
// one row "ok" is a healthy file; anything else (no rows included) is not.
Result<IntegrityResult, CoreError> check_integrity(sqlite3* db) {
  MORVAT_TRY(st, sql::Statement::prepare(db, "PRAGMA integrity_check(" +
                                                 std::to_string(kIntegrityMessageLimit) + ")"));
  IntegrityResult result;
  for (;;) {
    // Damage that SQLite reports as rows is a result, but an error from the step itself leaves the
    // function and replaces the whole store section with a code.
    MORVAT_TRY(has_row, st.step());
    if (!has_row) break;
    MORVAT_TRY(text, st.text(0));
    result.messages.push_back(std::move(text));
  }
  // The single "ok" row is turned into the flag and not kept as a message.
  if (result.messages.size() == 1 && result.messages[0] == "ok") return IntegrityResult{true, {}};
  return result;
}

Result<StoreDiagnostics, CoreError> read_store_section(const DeviceStore& store,
                                                      const std::filesystem::path& data_folder) {
  // The open store's own file name, handed to the search so that this store is not reported among
  // the others. It stays unset when the path has no file name.
  std::optional<std::string> own_file;
  if (auto name = store.path().filename(); !name.empty()) own_file = name.string();
  MORVAT_TRY(files, list_device_store_files(data_folder));
  StoreDiagnostics d;
  // The search moves this iterator forward as it goes; an empty result means the listing is used
  // up.
  auto next = files.cbegin();
  while (auto other = next_other_database(next, files.cend(), data_folder, own_file)) {
    d.other_databases.push_back(std::move(*other));
  }
  d.branch_id = store.branch_id();
  d.device_id = store.device_id();
  // From here on the first failing read returns at once and the values already gathered are
  // dropped, so the order of these reads decides which code is reported.
  MORVAT_TRY(version, read_schema_version(store.db()));
  d.schema_version = version;
  MORVAT_TRY(integrity, check_integrity(store.db()));
  d.integrity = std::move(integrity);
  MORVAT_TRY(outbox, count_outbox_by_status(store.db()));
  d.outbox_counts = std::move(outbox);
  MORVAT_TRY(print_jobs, count_print_jobs_by_status(store.db()));
  d.print_job_counts = std::move(print_jobs);
  MORVAT_TRY(capacity, read_store_capacity(store));
  d.capacity = capacity;
  return d;
}

// Holds the store lock while it reads; NOT_ACTIVATED without an open store.
Result<StoreDiagnostics, IpcError> collect_store_diagnostics(ShellCore& core) {
  // The slot holds the lock until this function returns, so the section must be complete and
  // independent of the store by then.
  auto slot = core.lock_store();
  if (!slot->store) return err(new_ipc_error(codes::kNotActivated, messages::kNotActivated));
  auto section = read_store_section(*slot->store, core.paths.data);
  if (!section) return err(ipc_error_from_core(std::move(section).error()));
  return std::move(section).value();
}

Json versions_json(const std::string& app, const std::optional<std::string>& webview) {
  Json j = Json::object();
  j["app"] = app;
  j["os"] = os_description();
  // The member is present even when the version is unknown; null says so.
  j["webview"] = webview ? Json(*webview) : Json(nullptr);
  return j;
}

// A status without rows has no key, so an empty table gives {}. That differs from null, which
// other_database_json uses when the count failed.
Json status_counts_json(const StatusCounts& counts) {
  Json j = Json::object();
  for (const auto& [status, n] : counts) j[status] = n;
  return j;
}

// Exactly one of outbox_counts and error_code is null: a counted file has {"pending":2} and null,
// a file that could not be counted has null and its code.
Json other_database_json(const OtherDatabaseReport& r) {
  Json file = Json::object();
  file["file_name"] = r.entry.file_name;
  file["device_id"] = r.entry.device_id;
  file["bytes"] = r.entry.bytes;
  file["wal_bytes"] = r.entry.wal_bytes;
  Json j = Json::object();
  j["file"] = std::move(file);
  j["outbox_counts"] = r.outbox ? status_counts_json(*r.outbox) : Json(nullptr);
  j["error_code"] = r.outbox ? Json(nullptr) : Json(r.error_code);
  return j;
}

Json store_section_json(const StoreDiagnostics& d, const Json& versions) {
  Json activation = Json::object();
  activation["branch_id"] = d.branch_id;
  activation["device_id"] = d.device_id;
  Json integrity = Json::object();
  integrity["ok"] = d.integrity.ok;
  integrity["messages"] = d.integrity.messages;
  Json capacity = Json::object();
  capacity["page_size"] = d.capacity.page_size;
  capacity["page_count"] = d.capacity.page_count;
  capacity["freelist_count"] = d.capacity.freelist_count;
  capacity["db_bytes"] = d.capacity.db_bytes;
  capacity["wal_bytes"] = d.capacity.wal_bytes;
  Json others = Json::array();
  for (const auto& r : d.other_databases) others.push_back(other_database_json(r));

  Json j = Json::object();
  j["versions"] = versions;
  j["activation"] = std::move(activation);
  j["schema_version"] = d.schema_version;
  j["integrity"] = std::move(integrity);
  j["outbox_counts"] = status_counts_json(d.outbox_counts);
  j["print_job_counts"] = status_counts_json(d.print_job_counts);
  j["capacity"] = std::move(capacity);
  j["other_databases"] = std::move(others);
  return j;
}

}  // namespace

std::string os_description() { return std::string("linux ") + build_architecture(); }

std::vector<std::string> read_log_tail(const std::filesystem::path& logs_folder) {
  auto read = read_file_if_exists(logs_folder / kLogFileName);
  // The order matters: first the read must have succeeded, then the file must exist, and only then
  // may its text be looked at.
  if (!read || !*read || !is_valid_utf8(**read)) return {};
  const std::string& text = **read;
  // The views point into the string owned by read, so read must stay alive until the tail has been
  // copied out.
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // Text after the last newline is kept as it is, including a "\r" at its end.
    if (end == std::string::npos) {
      lines.emplace_back(text.data() + start, text.size() - start);
      break;
    }
    // The end > start test keeps an empty line from looking at the byte before it, which does not
    // exist at offset 0. For "a\r\r\n" end is 3 and stop is 2, so the line is "a\r".
    size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
    lines.emplace_back(text.data() + start, stop - start);
    start = end + 1;
  }
  // Compares before subtracting because size_t cannot go below zero: 250 lines give first = 50,
  // while 3 lines give 0 and not a huge number.
  const size_t first = lines.size() > kLogTailLines ? lines.size() - kLogTailLines : 0;
  std::vector<std::string> tail;
  tail.reserve(lines.size() - first);
  for (size_t i = first; i < lines.size(); ++i) tail.push_back(redact_for_log(lines[i]));
  return tail;
}

Json collect_diagnostics(ShellCore& core, DiagnosticsInputs inputs, uint64_t generated_at) {
  const Json versions = versions_json(core.config.version, inputs.webview);
  auto section = collect_store_diagnostics(core);
  Json store;
  if (section) {
    store = store_section_json(*section, versions);
  } else {
    store = Json::object();
    store["error"] = section.error().code;
  }
  std::optional<ActivationRecord> activation;
  DatabaseHealth health = DatabaseHealth::not_activated();
  {
    // A second, short hold of the lock. An activation that finishes between the two holds can give
    // a document whose store says NOT_ACTIVATED while activation is filled in.
    auto slot = core.lock_store();
    activation = slot->activation;
    health = slot->health;
  }
  // Only now, with no store lock held, the settings lock.
  const Settings settings = core.current_settings();

  Json doc = Json::object();
  doc["generated_at"] = generated_at;
  doc["versions"] = versions;
  doc["api_origin"] = core.config.api_origin;
  doc["web_origin"] = core.config.web_origin;
  // Only whether an updater is configured goes out, not its settings.
  doc["updates_configured"] = core.config.updater.has_value();
  doc["activation"] = activation ? activation_json(*activation) : Json(nullptr);
  doc["database"] = database_health_json(health);
  doc["store"] = std::move(store);
  doc["settings"] = device_settings_json(settings);
  doc["printing_supported"] = core.printing_supported;
  doc["printers"] = std::move(inputs.printers);
  doc["session_store"] = std::move(inputs.session_store);
  doc["has_session"] = inputs.has_session;
  doc["busy"] = core.busy.load();
  const auto free_bytes = free_disk_bytes(core.paths.data);
  doc["free_disk_bytes"] = free_bytes ? Json(*free_bytes) : Json(nullptr);
  // Read after the store checks, so lines logged during them can be in the tail.
  doc["log_tail"] = read_log_tail(core.paths.logs);
  // Covers values copied in unseen, such as the printer list: a "token" member inside it comes out
  // masked.
  return redact_json(doc);
}

}  // namespace morvat
