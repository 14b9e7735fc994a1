/*
 * Carries commands between JSON, the outbox table and the sync worker. Enqueue checks the whole
 * batch first, then numbers and inserts new entries in one immediate transaction; claim reads the
 * oldest pending entries and marks them in another; update is a single UPDATE built from the
 * members a patch carries. Enqueue and claim both raise the clock high-water mark in the meta
 * table, and enqueue also keeps the last sequence number there. Rows read back pass through
 * outbox_item_from_row, which refuses damaged data, and leave as JSON through outbox_item_to_json.
 * Patches are read in two passes, so that absent, null and a value stay apart.
 */
#include "core/store/outbox.hpp"

#include <limits>

#include "core/store/device_store.hpp"
#include "core/store/meta.hpp"
#include "core/store/rows.hpp"
#include "core/store/sqlite.hpp"
#include "core/store/store_errors.hpp"
#include "core/text.hpp"

namespace morvat {

namespace {

// The patch as read: every member defaults to "discarded", which marks it absent.
struct RawPatch {
  // Raw Json keeps a member left out apart from one sent as null: null is a value a document can
  // hold, while a member of a parsed document is not "discarded".
  Json status = Json(Json::value_t::discarded);
  Json attempts = Json(Json::value_t::discarded);
  Json last_error = Json(Json::value_t::discarded);
  Json result_code = Json(Json::value_t::discarded);
  Json resolution = Json(Json::value_t::discarded);
};

// Yields three states: a discarded value gives present = false (keep the column), null gives
// present with no value (set NULL), and anything else must read as T or its refusal text is passed
// on.
template <typename T>
Result<PatchValue<T>, std::string> read_nullable(const Json& v) {
  PatchValue<T> out;
  if (v.is_discarded()) return out;
  // Set before the null test, because null counts as present: it is a request to clear.
  out.present = true;
  if (v.is_null()) return out;
  auto r = read_json_value<T>(v);
  if (!r) return err(std::move(r).error());
  out.value = std::move(r).value();
  return out;
}

// For status and attempts, which may be left out but not cleared: absent gives an empty optional,
// null is refused. The type label in that refusal fits the two types used here, so a third T needs
// its own.
template <typename T>
Result<std::optional<T>, std::string> read_present(const Json& v) {
  if (v.is_discarded()) return std::optional<T>{};
  if (v.is_null()) {
    // null is not a value of these members
    return err(args_detail::invalid_type(v, std::is_enum_v<T> ? "enum OutboxItemStatus" : "i64"));
  }
  auto r = read_json_value<T>(v);
  if (!r) return err(std::move(r).error());
  return std::optional<T>(std::move(r).value());
}

// The value whose lower-case name is exactly `name`.
template <typename E>
std::optional<E> enum_named(std::string_view name) {
  // The match is case-sensitive: "pending" is found, "Pending" is not. An empty answer lets
  // outbox_item_from_row report unknown stored text instead of picking a default.
  for (const auto& [text, value] : EnumSpec<E>::values) {
    if (text == name) return value;
  }
  return std::nullopt;
}

// max - b cannot underflow, and a is above it exactly when a + b would wrap. With b = 1, only a =
// max saturates. A wrapped sum would look small and let a claim run past its byte limit.
uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// One damaged row fails the whole read; no shortened list is answered.
Result<std::vector<OutboxItem>, CoreError> items_from_rows(std::vector<RawOutboxRow> rows) {
  std::vector<OutboxItem> items;
  items.reserve(rows.size());
  for (auto& row : rows) {
    MORVAT_TRY(item, outbox_item_from_row(std::move(row)));
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

}  // namespace morvat

// Must stand before read_outbox_patch, which makes the compiler use this specialization for
// RawPatch.
template <>
struct morvat::RecordSpec<morvat::RawPatch> {
  static constexpr std::string_view name = "OutboxPatch";
  // The order also gives the positions of the array form: ["accepted"] sets status and leaves the
  // other four absent.
  static constexpr auto fields = std::make_tuple(
      defaulted("status", &RawPatch::status), defaulted("attempts", &RawPatch::attempts),
      defaulted("last_error", &RawPatch::last_error),
      defaulted("result_code", &RawPatch::result_code),
      defaulted("resolution", &RawPatch::resolution));
};

namespace morvat {

// Indexes the name table by the enumerator's number, so EnumSpec must list the values in
// declaration order: Unknown is 2 and values[2] is "unknown". The pointer can serve as a C string
// because the names are string literals, which end in a NUL.
const char* outbox_status_text(OutboxItemStatus s) {
  return EnumSpec<OutboxItemStatus>::values[static_cast<size_t>(s)].first.data();
}
// Relies on the same table order: Reissued is 2 and values[2] is "reissued".
const char* sync_resolution_text(SyncResolution r) {
  return EnumSpec<SyncResolution>::values[static_cast<size_t>(r)].first.data();
}

// The first pass checks the shape of the record, the second types each member in turn; the first
// refusal ends the reading, so no half-read patch is answered.
Result<OutboxPatch, std::string> read_outbox_patch(const Json& v) {
  auto raw = read_json_value<RawPatch>(v);
  if (!raw) return err(std::move(raw).error());
  OutboxPatch p;
  auto status = read_present<OutboxItemStatus>(raw->status);
  if (!status) return err(std::move(status).error());
  p.status = *status;
  auto attempts = read_present<int64_t>(raw->attempts);
  if (!attempts) return err(std::move(attempts).error());
  p.attempts = *attempts;
  auto last_error = read_nullable<std::string>(raw->last_error);
  if (!last_error) return err(std::move(last_error).error());
  p.last_error = std::move(last_error).value();
  auto result_code = read_nullable<std::string>(raw->result_code);
  if (!result_code) return err(std::move(result_code).error());
  p.result_code = std::move(result_code).value();
  auto resolution = read_nullable<SyncResolution>(raw->resolution);
  if (!resolution) return err(std::move(resolution).error());
  p.resolution = std::move(resolution).value();
  return p;
}

// Measures the body without writing the payload out a second time. Compact JSON nests without
// extra bytes, so swapping "null" for the payload changes the length by payload_bytes - 4: a
// payload of 25 bytes adds 21. The keys here must match the body really sent, or the limit is
// checked against the wrong size.
size_t single_push_body_bytes(const OutboxInput& input, size_t payload_bytes) {
  // The envelope with a null payload, then the payload's own compact text in place of "null".
  Json op = Json::object();
  op["command_id"] = input.command_id;
  op["command_type"] = input.command_type;
  op["schema_version"] = input.schema_version;
  // A missing aggregate is written as null, not left out, so its key and four bytes count towards
  // the size.
  op["aggregate_id"] = input.aggregate_id ? Json(*input.aggregate_id) : Json(nullptr);
  op["occurred_at"] = input.occurred_at;
  op["payload"] = nullptr;
  Json body = Json::object();
  body["device_id"] = input.device_id;
  body["operations"] = Json::array({std::move(op)});
  return dump_compact(body).size() - std::string_view("null").size() + payload_bytes;
}

// The first failing check decides the error, so the order is visible to callers: identifiers,
// schema version, payload shape, branch and device, then sizes. Enqueue stores the very text
// answered here, so the bytes measured are the bytes written.
Result<std::string, CoreError> validate_outbox_input(const OutboxInput& input, const DeviceStore& store) {
  MORVAT_CHECK(check_identifier("command_id", input.command_id));
  MORVAT_CHECK(check_identifier("command_type", input.command_type));
  MORVAT_CHECK(check_identifier("occurred_at", input.occurred_at));
  if (input.aggregate_id) MORVAT_CHECK(check_identifier("aggregate_id", *input.aggregate_id));
  if (input.schema_version < 0) return err(CoreError::invalid_input("schema_version must be >= 0"));
  if (!input.payload.is_object()) return err(CoreError::invalid_input("payload must be an object"));
  MORVAT_CHECK(check_branch_matches(store, input.branch_id));
  MORVAT_CHECK(check_device_matches(store, input.device_id));
  std::string text = dump_compact(input.payload);
  // Tested before the push body so that a very large payload is reported with its own size and
  // limit. With the push limit of 65536 that the test expects, a payload of 100000 bytes passes
  // here and is refused by the next check.
  if (text.size() > kMaxOutboxPayloadBytes) {
    return err(CoreError::payload_too_large(text.size(), kMaxOutboxPayloadBytes));
  }
  if (const size_t push = single_push_body_bytes(input, text.size()); push > kMaxPushBodyBytes) {
    return err(CoreError::payload_too_large(push, kMaxPushBodyBytes));
  }
  // This bound also keeps the later casts of wire_bytes to int64_t exact. 524288 passes, 524289
  // does not.
  if (input.wire_bytes > kMaxWireBytes) {
    return err(CoreError::invalid_input("wire_bytes is implausibly large"));
  }
  return text;
}

// Every check comes before the item is answered, so a caller gets a complete entry or
// STORED_DATA_INVALID, never a partly filled one.
Result<OutboxItem, CoreError> outbox_item_from_row(RawOutboxRow row) {
  OutboxItem item;
  MORVAT_TRY(payload, parse_stored_json(row.payload));
  const auto status = enum_named<OutboxItemStatus>(row.status);
  if (!status) return err(CoreError::stored_data_invalid("outbox status " + row.status));
  if (row.resolution) {
    const auto resolution = enum_named<SyncResolution>(*row.resolution);
    if (!resolution) return err(CoreError::stored_data_invalid("outbox resolution " + *row.resolution));
    item.resolution = *resolution;
  }
  // The claim casts this to uint64_t, where -1 would become the largest value and count as an
  // enormous entry.
  if (row.wire_bytes < 0) return err(CoreError::stored_data_invalid("negative wire_bytes"));
  item.command_id = std::move(row.command_id);
  item.command_type = std::move(row.command_type);
  item.schema_version = row.schema_version;
  item.branch_id = std::move(row.branch_id);
  item.device_id = std::move(row.device_id);
  item.aggregate_id = std::move(row.aggregate_id);
  item.occurred_at = std::move(row.occurred_at);
  item.payload = std::move(payload);
  item.status = *status;
  item.attempts = row.attempts;
  item.last_error = std::move(row.last_error);
  item.result_code = std::move(row.result_code);
  item.seq = row.seq;
  item.claimed_at = row.claimed_at;
  item.wire_bytes = row.wire_bytes;
  return item;
}

// An empty optional means no such entry; an error means the query failed or the stored row is
// damaged. Enqueue depends on the difference, as it inserts only in the first case.
Result<std::optional<OutboxItem>, CoreError> select_outbox_item(sqlite3* db, std::string_view command_id) {
  MORVAT_TRY(st, sql::Statement::prepare_cached(db, outbox_select_by_id_sql()));
  MORVAT_CHECK(st.bind_text(1, command_id));
  MORVAT_TRY(rows, (collect_rows<RawOutboxRow>(st, next_outbox_row)));
  if (rows.empty()) return std::optional<OutboxItem>{};
  MORVAT_TRY(item, outbox_item_from_row(std::move(rows.front())));
  return std::optional<OutboxItem>(std::move(item));
}

Result<std::vector<OutboxItem>, CoreError> list_outbox_items(sqlite3* db,
                                                             const std::optional<std::string>& branch_id) {
  MORVAT_TRY(st, sql::Statement::prepare_cached(db, outbox_select_list_sql()));
  // One statement serves both uses: without a branch the parameter is bound as NULL and the rows
  // of every branch come back.
  MORVAT_CHECK(st.bind_optional_text(1, branch_id));
  MORVAT_TRY(rows, (collect_rows<RawOutboxRow>(st, next_outbox_row)));
  return items_from_rows(std::move(rows));
}

Result<std::vector<OutboxItem>, CoreError> list_outbox_items_checked(
    const DeviceStore& store, const std::optional<std::string>& branch_id) {
  // Only a branch that is named is checked against the activated one; without one, entries of
  // other branches are listed too.
  if (branch_id) MORVAT_CHECK(check_branch_matches(store, *branch_id));
  return list_outbox_items(store.db(), branch_id);
}

Json outbox_item_to_json(OutboxItem item) {
  // Takes the optional by reference so that the text can be moved out. An absent value becomes
  // null, which keeps every key in the object.
  auto opt_text = [](std::optional<std::string>& v) { return v ? Json(std::move(*v)) : Json(nullptr); };
  Json j = Json::object();
  j["command_id"] = std::move(item.command_id);
  j["command_type"] = std::move(item.command_type);
  j["schema_version"] = item.schema_version;
  j["branch_id"] = std::move(item.branch_id);
  j["device_id"] = std::move(item.device_id);
  j["aggregate_id"] = opt_text(item.aggregate_id);
  j["occurred_at"] = std::move(item.occurred_at);
  j["payload"] = std::move(item.payload);
  // Written as the lower-case name, the same form read_outbox_patch accepts.
  j["status"] = outbox_status_text(item.status);
  j["attempts"] = item.attempts;
  j["last_error"] = opt_text(item.last_error);
  j["result_code"] = opt_text(item.result_code);
  j["seq"] = item.seq;
  j["claimed_at"] = item.claimed_at ? Json(*item.claimed_at) : Json(nullptr);
  j["resolution"] = item.resolution ? Json(sync_resolution_text(*item.resolution)) : Json(nullptr);
  return j;
}

// No items give an empty array, whereas a missing single item gives null in the function below.
Json outbox_items_to_json(std::vector<OutboxItem> items) {
  Json a = Json::array();
  for (auto& i : items) a.push_back(outbox_item_to_json(std::move(i)));
  return a;
}

Json optional_outbox_item_to_json(std::optional<OutboxItem> item) {
  return item ? outbox_item_to_json(std::move(*item)) : Json(nullptr);
}

// The answer has one item per input, in input order, whether the entry is new or was already
// stored.
Result<std::vector<OutboxItem>, CoreError> outbox_enqueue_batch(DeviceStore& store,
                                                                const std::vector<OutboxInput>& inputs,
                                                                int64_t now) {
  // All inputs are checked before the transaction opens, so one refused input stops the batch
  // without touching the database. payloads[i] stays the text of inputs[i].
  std::vector<std::string> payloads;
  payloads.reserve(inputs.size());
  for (const auto& input : inputs) {
    MORVAT_TRY(text, validate_outbox_input(input, store));
    payloads.push_back(std::move(text));
  }
  sqlite3* db = store.db();
  // Immediate takes the write lock at once, so no other connection can write between reading the
  // last number and inserting. An early return below leaves without a commit, and the batch is
  // undone.
  MORVAT_TRY(tx, sql::Transaction::begin_immediate(db));
  MORVAT_TRY(stored_last, read_meta_integer(db, kMetaLastSeq));
  const int64_t start = stored_last.value_or(0);
  int64_t last = start;
  std::vector<OutboxItem> out;
  out.reserve(inputs.size());
  MORVAT_TRY(insert, sql::Statement::prepare_cached(
                         db,
                         "INSERT INTO outbox (command_id, command_type, schema_version, branch_id, "
                         "device_id, aggregate_id, occurred_at, payload, wire_bytes, seq, status, "
                         "attempts) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'pending', 0)"));
  for (size_t i = 0; i < inputs.size(); ++i) {
    const OutboxInput& in = inputs[i];
    // Looked up inside the loop, after the earlier inserts, so an id repeated within the batch
    // finds the row its first occurrence wrote. A known id uses up no sequence number, and its new
    // payload is ignored.
    MORVAT_TRY(existing, select_outbox_item(db, in.command_id));
    if (existing) {
      out.push_back(std::move(*existing));
      continue;
    }
    // Tested before last + 1, since signed overflow is undefined. Known ids are still answered at
    // this point, because they have already left the loop body.
    if (last == std::numeric_limits<int64_t>::max()) {
      return err(CoreError::invalid_input("outbox seq overflow"));
    }
    // With last = 0 and now = 5000 the batch gets 5000, 5001 and so on. If the clock then falls
    // back to 4000, the next entry still gets 5002.
    const int64_t seq = std::max(last + 1, now);
    last = seq;
    MORVAT_CHECK(insert.bind_text(1, in.command_id));
    MORVAT_CHECK(insert.bind_text(2, in.command_type));
    MORVAT_CHECK(insert.bind_int(3, in.schema_version));
    MORVAT_CHECK(insert.bind_text(4, in.branch_id));
    MORVAT_CHECK(insert.bind_text(5, in.device_id));
    // Bound even when there is no aggregate: SQLite keeps bindings across a reset, so the previous
    // row's value could otherwise carry over.
    MORVAT_CHECK(insert.bind_optional_text(6, in.aggregate_id));
    MORVAT_CHECK(insert.bind_text(7, in.occurred_at));
    MORVAT_CHECK(insert.bind_text(8, payloads[i]));
    MORVAT_CHECK(insert.bind_int(9, static_cast<int64_t>(in.wire_bytes)));
    MORVAT_CHECK(insert.bind_int(10, seq));
    MORVAT_CHECK(insert.run());
    // Built from the input instead of being read back. The defaults Pending and 0 attempts must
    // stay equal to the literals in the INSERT.
    OutboxItem item;
    item.command_id = in.command_id;
    item.command_type = in.command_type;
    item.schema_version = in.schema_version;
    item.branch_id = in.branch_id;
    item.device_id = in.device_id;
    item.aggregate_id = in.aggregate_id;
    item.occurred_at = in.occurred_at;
    item.payload = in.payload;
    item.seq = seq;
    item.wire_bytes = static_cast<int64_t>(in.wire_bytes);
    out.push_back(std::move(item));
  }
  // Written in the same transaction as the rows, so counter and entries cannot disagree. A batch
  // of known ids leaves it alone.
  if (last != start) MORVAT_CHECK(meta_put(db, kMetaLastSeq, Json(last), now));
  MORVAT_CHECK(raise_clock_high_water(db, now));
  MORVAT_CHECK(tx.commit());
  return out;
}

Result<std::vector<OutboxItem>, CoreError> outbox_claim(DeviceStore& store, std::string_view branch_id,
                                                        uint64_t max_items, uint64_t max_bytes,
                                                        int64_t now) {
  MORVAT_CHECK(check_branch_matches(store, branch_id));
  sqlite3* db = store.db();
  MORVAT_TRY(tx, sql::Transaction::begin_immediate(db));
  std::vector<OutboxItem> claimed;
  // A count of 0 claims nothing but still raises the clock mark below; a byte limit of 0 still
  // claims one entry.
  if (max_items > 0) {
    // Both reads go through outbox_by_status_branch_seq, so they touch only the open entries
    // they return, however long the settled history is. The claim walks the branch's entries
    // in seq order passing over every one that is not pending; reading only the pending ones,
    // oldest first, gives the same walk. seq is unique, so "seq, occurred_at" orders as seq.
    MORVAT_TRY(blocked_st, sql::Statement::prepare_cached(
                               db, "SELECT EXISTS (SELECT 1 FROM outbox WHERE branch_id = ?1 AND "
                                   "status IN ('syncing', 'unknown'))"));
    MORVAT_CHECK(blocked_st.bind_text(1, branch_id));
    MORVAT_TRY(has_row, blocked_st.step());
    // SELECT EXISTS yields one row whether the answer is 0 or 1, so a missing row is a failure and
    // must not be taken for "not blocked".
    if (!has_row) return err(core_error_from_sqlite(sql::own_error("the query returned no row")));
    MORVAT_TRY(blocked, blocked_st.int64(0));
    // After one step the statement is still active; the reset ends its read before the transaction
    // goes on.
    blocked_st.reset();
    std::vector<OutboxItem> pending;
    if (!blocked) {
      MORVAT_TRY(st, sql::Statement::prepare_cached(
                         db, std::string("SELECT ") + kOutboxColumns +
                                 " FROM outbox WHERE branch_id = ?1 AND status = 'pending' "
                                 "ORDER BY seq LIMIT ?2"));
      MORVAT_CHECK(st.bind_text(1, branch_id));
      // SQLite's LIMIT is a signed 64-bit integer, so a larger count is clamped instead of turning
      // negative.
      MORVAT_CHECK(st.bind_int(2, max_items > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                                      ? std::numeric_limits<int64_t>::max()
                                      : static_cast<int64_t>(max_items)));
      MORVAT_TRY(rows, (collect_rows<RawOutboxRow>(st, next_outbox_row)));
      MORVAT_TRY(items, items_from_rows(std::move(rows)));
      pending = std::move(items);
    }
    uint64_t total = 0;
    for (auto& e : pending) {
      // Each entry costs its wire bytes plus one: two entries of 100 cost 202, so a limit of 202
      // takes both and 201 only the first.
      const uint64_t size = saturating_add(static_cast<uint64_t>(e.wire_bytes), 1);
      const uint64_t next = saturating_add(total, size);
      // The first entry is always claimed; a later one that does not fit ends the claim.
      if (!claimed.empty() && next > max_bytes) break;
      total = next;
      // Repeats in memory what the UPDATE below does to the row, so the answer needs no second
      // read; change the two together.
      e.status = OutboxItemStatus::Syncing;
      e.attempts += 1;
      e.claimed_at = now;
      claimed.push_back(std::move(e));
    }
    if (!claimed.empty()) {
      // The claimed entries are the branch's oldest pending ones up to the last claimed seq
      // (read above in this transaction): one statement marks them all.
      MORVAT_TRY(update, sql::Statement::prepare_cached(
                             db, "UPDATE outbox SET status = 'syncing', attempts = attempts + 1, "
                                 "claimed_at = ?3 WHERE branch_id = ?1 AND status = 'pending' AND "
                                 "seq <= ?2"));
      MORVAT_CHECK(update.bind_text(1, branch_id));
      MORVAT_CHECK(update.bind_int(2, claimed.back().seq));
      MORVAT_CHECK(update.bind_int(3, now));
      MORVAT_CHECK(update.run());
      // sqlite3_changes reports the latest finished write, so it must be read straight after
      // run(). On a mismatch the return skips the commit and no entry stays marked.
      if (const auto changed = static_cast<size_t>(sqlite3_changes(db)); changed != claimed.size()) {
        return err(core_error_from_sqlite(sql::own_error(
            "the claim marked " + std::to_string(changed) + " entries, expected " +
            std::to_string(claimed.size()))));
      }
    }
  }
  MORVAT_CHECK(raise_clock_high_water(db, now));
  MORVAT_CHECK(tx.commit());
  return claimed;
}

// An id that is not stored changes no row and still succeeds. seq and claimed_at cannot be changed
// through a patch.
Status<CoreError> outbox_update(DeviceStore& store, std::string_view command_id,
                                const OutboxPatch& patch) {
  if (patch.attempts && *patch.attempts < 0) {
    return err(CoreError::invalid_input("attempts must be >= 0"));
  }
  std::string set;
  // ?1 is the command id in the WHERE clause, so columns start at 2: a patch of status and
  // last_error gives "status = ?2, last_error = ?3".
  int next_param = 2;
  auto add = [&](const char* column) {
    if (!set.empty()) set += ", ";
    set += std::string(column) + " = ?" + std::to_string(next_param++);
  };
  if (patch.status) add("status");
  if (patch.attempts) add("attempts");
  if (patch.last_error.present) add("last_error");
  if (patch.result_code.present) add("result_code");
  if (patch.resolution.present) add("resolution");
  // Without this an empty patch would produce an UPDATE with no assignments, which is a syntax
  // error.
  if (set.empty()) return Unit{};

  // The text depends only on which of the five members are present, so at most 31 different
  // statements can arise. Values are bound, not written into it.
  MORVAT_TRY(st, sql::Statement::prepare_cached(store.db(), "UPDATE outbox SET " + set + " WHERE command_id = ?1"));
  int p = 1;
  MORVAT_CHECK(st.bind_text(p++, command_id));
  // The binds must follow the order of the add calls above, under the same conditions, or a value
  // lands in another column.
  if (patch.status) MORVAT_CHECK(st.bind_text(p++, outbox_status_text(*patch.status)));
  if (patch.attempts) MORVAT_CHECK(st.bind_int(p++, *patch.attempts));
  if (patch.last_error.present) MORVAT_CHECK(st.bind_optional_text(p++, patch.last_error.value));
  if (patch.result_code.present) MORVAT_CHECK(st.bind_optional_text(p++, patch.result_code.value));
  if (patch.resolution.present) {
    MORVAT_CHECK(st.bind_optional_text(
        p++, patch.resolution.value ? std::optional<std::string>(sync_resolution_text(*patch.resolution.value))
                                    : std::nullopt));
  }
  MORVAT_CHECK(st.run());
  return Unit{};
}

}  // namespace morvat
