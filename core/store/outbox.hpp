#pragma once
// The outbox: the durable queue of commands the POS has taken and must push to the back end
// in the order taken.
//
// Contract:
//  - enqueue is all or nothing; each new entry gets a sequence number above every earlier one
//    (max(last + 1, now)), continued from "outbox:last_seq"; a command_id already stored is
//    answered with its stored entry and never written again;
//  - claim takes the oldest pending entries of one branch, bounded by count and wire bytes
//    (the first one always, whatever its size), and nothing while any entry of the branch is
//    "syncing" or "unknown"; claimed entries become "syncing" with attempts + 1;
//  - update applies a page-made patch of bookkeeping, one statement, no status rules;
//  - entries are never deleted.
//  - an input is refused when its push body alone could not reach the back end (see
//    kMaxPushBodyBytes): the worker always pushes at least one entry, so such an entry would
//    be retried forever and block its branch.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/args.hpp"
#include "core/errors.hpp"
#include "core/http/api_rules.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

struct sqlite3;

namespace morvat {

class DeviceStore;
struct RawOutboxRow;

enum class OutboxItemStatus { Pending, Syncing, Unknown, Accepted, Rejected, Conflict };
enum class SyncResolution { Kept, Discarded, Reissued };

const char* outbox_status_text(OutboxItemStatus s);
const char* sync_resolution_text(SyncResolution r);

template <>
struct EnumSpec<OutboxItemStatus> {
  static constexpr std::string_view name = "OutboxItemStatus";
  static constexpr std::pair<std::string_view, OutboxItemStatus> values[] = {
      {"pending", OutboxItemStatus::Pending},   {"syncing", OutboxItemStatus::Syncing},
      {"unknown", OutboxItemStatus::Unknown},   {"accepted", OutboxItemStatus::Accepted},
      {"rejected", OutboxItemStatus::Rejected}, {"conflict", OutboxItemStatus::Conflict}};
};
template <>
struct EnumSpec<SyncResolution> {
  static constexpr std::string_view name = "SyncResolution";
  static constexpr std::pair<std::string_view, SyncResolution> values[] = {
      {"kept", SyncResolution::Kept},
      {"discarded", SyncResolution::Discarded},
      {"reissued", SyncResolution::Reissued}};
};

// One command as the page queues it.
struct OutboxInput {
  std::string command_id;
  std::string command_type;
  int64_t schema_version = 0;
  std::string branch_id;
  std::string device_id;
  std::optional<std::string> aggregate_id;
  std::string occurred_at;
  Json payload;
  uint64_t wire_bytes = 0;
};

template <>
struct RecordSpec<OutboxInput> {
  static constexpr std::string_view name = "OutboxInput";
  static constexpr auto fields = std::make_tuple(
      field("command_id", &OutboxInput::command_id), field("command_type", &OutboxInput::command_type),
      field("schema_version", &OutboxInput::schema_version), field("branch_id", &OutboxInput::branch_id),
      field("device_id", &OutboxInput::device_id), field("aggregate_id", &OutboxInput::aggregate_id),
      field("occurred_at", &OutboxInput::occurred_at), field("payload", &OutboxInput::payload),
      field("wire_bytes", &OutboxInput::wire_bytes));
};

// The argument record of store_outbox_enqueue_batch: the batch, and the clock the sequence
// numbers start from (absent: the store's clock). An array may leave `now` off its end.
struct OutboxBatchArgs {
  std::vector<OutboxInput> inputs;
  std::optional<int64_t> now;
};

template <>
struct RecordSpec<OutboxBatchArgs> {
  static constexpr std::string_view name = "EnqueueArgs";
  static constexpr bool optional_may_end_array = true;
  static constexpr auto fields =
      std::make_tuple(field("inputs", &OutboxBatchArgs::inputs), field("now", &OutboxBatchArgs::now));
};

// A change of one entry's bookkeeping. Every member may be absent (keep); last_error,
// result_code and resolution may also be null (clear).
template <typename T>
struct PatchValue {
  bool present = false;
  std::optional<T> value;  // none with present: set NULL
};
struct OutboxPatch {
  std::optional<OutboxItemStatus> status;
  std::optional<int64_t> attempts;
  PatchValue<std::string> last_error;
  PatchValue<std::string> result_code;
  PatchValue<SyncResolution> resolution;
};
// Object or array form (missing trailing positions are absent); the reader's refusal text.
Result<OutboxPatch, std::string> read_outbox_patch(const Json& v);

// A stored entry. wire_bytes is kept for the claim and never written to JSON.
struct OutboxItem {
  std::string command_id;
  std::string command_type;
  int64_t schema_version = 0;
  std::string branch_id;
  std::string device_id;
  std::optional<std::string> aggregate_id;
  std::string occurred_at;
  Json payload;
  OutboxItemStatus status = OutboxItemStatus::Pending;
  int64_t attempts = 0;
  std::optional<std::string> last_error;
  std::optional<std::string> result_code;
  int64_t seq = 0;
  std::optional<int64_t> claimed_at;
  std::optional<SyncResolution> resolution;
  int64_t wire_bytes = 0;
};

inline constexpr size_t kMaxOutboxPayloadBytes = 262144;
inline constexpr uint64_t kMaxWireBytes = 524288;
// The largest body the back-end proxy forwards; one entry's push body must fit it alone.
inline constexpr size_t kMaxPushBodyBytes = static_cast<size_t>(kMaxRequestBodyBytes);

// The push body the synchronisation worker sends for this one entry:
// {"device_id":…,"operations":[{"command_id","command_type","schema_version","aggregate_id",
// "occurred_at","payload"}]}, compact, with a payload whose compact text has `payload_bytes`
// bytes; answers its size in bytes.
size_t single_push_body_bytes(const OutboxInput& input, size_t payload_bytes);

// The checks every input passes before anything is written; answers the compact payload.
Result<std::string, CoreError> validate_outbox_input(const OutboxInput& input, const DeviceStore& store);

// The row and the items are taken by value: a caller that moves them in saves a copy of
// every text and payload.
Result<OutboxItem, CoreError> outbox_item_from_row(RawOutboxRow row);
Result<std::optional<OutboxItem>, CoreError> select_outbox_item(sqlite3* db, std::string_view command_id);
// Ordered by seq, then occurred_at; every branch when none is given.
Result<std::vector<OutboxItem>, CoreError> list_outbox_items(sqlite3* db,
                                                             const std::optional<std::string>& branch_id);
Result<std::vector<OutboxItem>, CoreError> list_outbox_items_checked(
    const DeviceStore& store, const std::optional<std::string>& branch_id);

Json outbox_item_to_json(OutboxItem item);
Json outbox_items_to_json(std::vector<OutboxItem> items);
Json optional_outbox_item_to_json(std::optional<OutboxItem> item);

// The operations (the caller holds the store lock).
Result<std::vector<OutboxItem>, CoreError> outbox_enqueue_batch(DeviceStore& store,
                                                                const std::vector<OutboxInput>& inputs,
                                                                int64_t now);
Result<std::vector<OutboxItem>, CoreError> outbox_claim(DeviceStore& store, std::string_view branch_id,
                                                        uint64_t max_items, uint64_t max_bytes,
                                                        int64_t now);
Status<CoreError> outbox_update(DeviceStore& store, std::string_view command_id,
                                const OutboxPatch& patch);

}  // namespace morvat
