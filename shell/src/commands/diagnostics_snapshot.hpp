#pragma once
// The diagnostics snapshot: one JSON document that tells support staff the state of this device
// at one moment. collect_diagnostics reads and never writes; every failure it meets becomes a
// value inside the document (an error code, a null, an empty list, a zero), and the finished
// document is redacted as a whole before it leaves.
//
// Members, in this order: generated_at, versions {app, os, webview}, api_origin, web_origin,
// updates_configured, activation (or null), database {status[, detail]}, store (the section
// below, or {"error": code}), settings, printing_supported, printers, session_store,
// has_session, busy, free_disk_bytes (or null), log_tail.
//
// The store section {versions, activation {branch_id, device_id}, schema_version, integrity
// {ok, messages}, outbox_counts, print_job_counts, capacity, other_databases} is read under the
// store lock, held from the check for an open store through the capacity read: the listing of
// the data folder, the read-only count of every other device store in it and the full
// integrity check included. Its JSON is built after the lock is released. The first failure of
// listing, schema version, integrity check, outbox counts, print job counts, capacity decides
// the code ("IO_ERROR", "STORE_CORRUPT", "STORE_FULL", "STORE_SQLITE"); no open store is
// "NOT_ACTIVATED". A failing other store only marks its own entry.
//
// Locks: the store lock twice (the section; then briefly for the activation and the health),
// then the settings lock; never two at once. Everything else is read without a lock, so the
// document is not one atomic picture.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "state/shell_state.hpp"

namespace morvat {

inline constexpr size_t kLogTailLines = 200;
inline constexpr int kIntegrityMessageLimit = 20;

// What only the command's side can supply; the collector copies it into the document.
struct DiagnosticsInputs {
  std::optional<std::string> webview;  // the web engine's version; none when unknown
  Json printers;                       // the printer list, or {"error": code}
  std::string session_store;           // the name the session store gives itself
  bool has_session = false;            // whether the back-end client holds a cookie
};

// "linux {architecture of the build}", e.g. "linux x86_64".
std::string os_description();

// The redacted snapshot. Blocks on locks, files and SQLite: call it on a pool thread.
// `generated_at` is milliseconds since 1970, read by the caller just before.
Json collect_diagnostics(ShellCore& core, DiagnosticsInputs inputs, uint64_t generated_at);

// The last kLogTailLines lines of logs/morvat-pos.log (older rotated files are not read),
// oldest first, each through redact_for_log. A line ends at "\n", a "\r" before it dropped;
// text after the last "\n" is a line when not empty. A missing or unreadable file, or one that
// is not UTF-8, gives no lines.
std::vector<std::string> read_log_tail(const std::filesystem::path& logs_folder);

}  // namespace morvat
