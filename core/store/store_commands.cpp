/*
 * Turns a command name and a JSON value into a call on the store's functions.
 * execute_store_command picks the branch, with_record reads the arguments through the RecordSpec
 * of the record type, and only then does the body run, so refused arguments do not reach the
 * store. Commands that answer no data return JSON null, and errors from the lower layers are
 * passed up as they are. The unnamed namespace is closed and reopened around the RecordSpec
 * specialisations because they have to stand in namespace morvat itself.
 */
#include "core/store/store_commands.hpp"

#include "core/args.hpp"
#include "core/store/device_store.hpp"
#include "core/store/meta.hpp"
#include "core/store/orders.hpp"
#include "core/store/outbox.hpp"
#include "core/store/rows.hpp"
#include "core/store/store_errors.hpp"
#include "core/text.hpp"

namespace morvat {

namespace {

struct KeyArgs {
  std::string key;
};
// The value may be any JSON, null included; a null is stored as a value and does not delete the
// key.
struct MetaSetArgs {
  std::string key;
  Json value;
};
// The order stays raw JSON here, so {"order":[1]} is a valid record and it is orders_put that
// refuses it.
struct OrderArgs {
  Json order;
};
struct BranchArgs {
  std::string branch_id;
};
// A missing branch_id and an explicit null both mean every branch.
struct OptionalBranchArgs {
  std::optional<std::string> branch_id;
};
struct CommandIdArgs {
  std::string command_id;
};
struct UpdateArgs {
  std::string command_id;
  Json patch;  // read by read_outbox_patch: its members are three-state
};
// The unsigned limits make a max_items of -1 a refusal while the record is read. All four members
// are required, so a claim runs on the caller's own clock value.
struct ClaimArgs {
  std::string branch_id;
  uint64_t max_items = 0;
  uint64_t max_bytes = 0;
  int64_t now = 0;
};

}  // namespace
}  // namespace morvat

namespace morvat {
template <>
struct RecordSpec<KeyArgs> {
  static constexpr std::string_view name = "KeyArgs";
  static constexpr auto fields = std::make_tuple(field("key", &KeyArgs::key));
};
template <>
struct RecordSpec<MetaSetArgs> {
  // The name is part of the refusal text, as in "expected struct ClaimArgs with 4 elements", so
  // renaming it changes what callers see.
  static constexpr std::string_view name = "MetaSetArgs";
  // The order of the fields is part of the interface: the array form fills them by position, so
  // ["k", true] sets key and then value.
  static constexpr auto fields =
      std::make_tuple(field("key", &MetaSetArgs::key), field("value", &MetaSetArgs::value));
};
template <>
struct RecordSpec<OrderArgs> {
  static constexpr std::string_view name = "OrderArgs";
  static constexpr auto fields = std::make_tuple(field("order", &OrderArgs::order));
};
template <>
struct RecordSpec<BranchArgs> {
  static constexpr std::string_view name = "BranchArgs";
  static constexpr auto fields = std::make_tuple(field("branch_id", &BranchArgs::branch_id));
};
// The store's records refuse an array only when it ends before a required member; their optional
// members (OptionalBranchArgs.branch_id, OutboxBatchArgs.now) may be left off its end.
template <>
struct RecordSpec<OptionalBranchArgs> {
  static constexpr std::string_view name = "OptionalBranchArgs";
  static constexpr bool optional_may_end_array = true;
  static constexpr auto fields = std::make_tuple(field("branch_id", &OptionalBranchArgs::branch_id));
};
template <>
struct RecordSpec<CommandIdArgs> {
  static constexpr std::string_view name = "CommandIdArgs";
  static constexpr auto fields = std::make_tuple(field("command_id", &CommandIdArgs::command_id));
};
template <>
struct RecordSpec<UpdateArgs> {
  static constexpr std::string_view name = "UpdateArgs";
  static constexpr auto fields =
      std::make_tuple(field("command_id", &UpdateArgs::command_id), field("patch", &UpdateArgs::patch));
};
template <>
struct RecordSpec<ClaimArgs> {
  static constexpr std::string_view name = "ClaimArgs";
  static constexpr auto fields =
      std::make_tuple(field("branch_id", &ClaimArgs::branch_id), field("max_items", &ClaimArgs::max_items),
                      field("max_bytes", &ClaimArgs::max_bytes), field("now", &ClaimArgs::now));
};

namespace {

// Reads the record R; a refusal is INVALID_INPUT "{command}: {reason}".
template <typename R>
Result<R, CoreError> read_record(std::string_view command, const Json& args) {
  auto r = read_args<R>(args);
  if (!r) return err(CoreError::invalid_input(std::string(command) + ": " + r.error()));
  return std::move(r).value();
}

// Native keys such as clock:high_water can be read without the ownership check, while
// meta_set_body has no such exception and refuses them.
Result<Json, CoreError> meta_get_body(DeviceStore& store, const KeyArgs& a) {
  if (!is_native_meta_key(a.key)) MORVAT_CHECK(check_meta_key(store, a.key));
  MORVAT_TRY(value, meta_get(store.db(), a.key));
  // A key without a row answers null, just as a stored null does, so a caller cannot tell the two
  // apart.
  return value ? std::move(*value) : Json(nullptr);
}

Result<Json, CoreError> meta_set_body(DeviceStore& store, const MetaSetArgs& a, int64_t now) {
  // The check has to come before the write, because meta_put gets only the connection and not the
  // store whose branch and device the key must match.
  MORVAT_CHECK(check_meta_key(store, a.key));
  MORVAT_CHECK(meta_put(store.db(), a.key, a.value, now));
  return Json(nullptr);
}

// The patch is read in a second step because a member that is left out, one that is null and one
// with a value mean different things. A refusal gets the same "{command}: " prefix as read_record
// gives, and the update starts only after the whole patch has been read.
Result<Json, CoreError> update_body(std::string_view command, DeviceStore& store, const UpdateArgs& a) {
  auto patch = read_outbox_patch(a.patch);
  if (!patch) return err(CoreError::invalid_input(std::string(command) + ": " + patch.error()));
  MORVAT_CHECK(outbox_update(store, a.command_id, *patch));
  return Json(nullptr);
}

// Runs `body` on the record R read from `args`.
template <typename R, typename Body>
Result<Json, CoreError> with_record(std::string_view command, const Json& args, Body body) {
  // A refusal returns here, before the body is called. The record lives until the body has
  // returned, so bodies may take it by reference.
  MORVAT_TRY(rec, read_record<R>(command, args));
  return body(rec);
}

}  // namespace

// The names compared here are the ones listed in kStoreCommandNames, so a new command has to be
// added in both places. The lambdas capture by reference, which holds because with_record calls
// them before it returns.
Result<Json, CoreError> execute_store_command(DeviceStore& store, std::string_view command, Json args,
                                              int64_t now_ms) {
  const std::string_view c = command;
  if (c == "store_meta_get") {
    return with_record<KeyArgs>(c, args, [&](const KeyArgs& a) { return meta_get_body(store, a); });
  }
  if (c == "store_meta_set") {
    return with_record<MetaSetArgs>(c, args, [&](const MetaSetArgs& a) { return meta_set_body(store, a, now_ms); });
  }
  if (c == "store_orders_put") {
    // The return type is spelled out because the body returns both an error and a plain Json,
    // which the compiler could not deduce as one type.
    return with_record<OrderArgs>(c, args, [&](const OrderArgs& a) -> Result<Json, CoreError> {
      MORVAT_CHECK(orders_put(store, a.order, now_ms));
      return Json(nullptr);
    });
  }
  if (c == "store_orders_list") {
    return with_record<BranchArgs>(c, args, [&](const BranchArgs& a) { return orders_list(store, a.branch_id); });
  }
  if (c == "store_outbox_enqueue_batch") {
    return with_record<OutboxBatchArgs>(c, args, [&](const OutboxBatchArgs& a) -> Result<Json, CoreError> {
      // With "now" 7000 in the arguments and now_ms 5000 the batch is stamped 7000; without "now"
      // it is stamped 5000.
      MORVAT_TRY(items, outbox_enqueue_batch(store, a.inputs, a.now.value_or(now_ms)));
      return outbox_items_to_json(std::move(items));
    });
  }
  if (c == "store_outbox_claim") {
    return with_record<ClaimArgs>(c, args, [&](const ClaimArgs& a) -> Result<Json, CoreError> {
      // Uses the record's required now; now_ms plays no part in a claim.
      MORVAT_TRY(items, outbox_claim(store, a.branch_id, a.max_items, a.max_bytes, a.now));
      return outbox_items_to_json(std::move(items));
    });
  }
  if (c == "store_outbox_get") {
    return with_record<CommandIdArgs>(c, args, [&](const CommandIdArgs& a) -> Result<Json, CoreError> {
      // An unknown command_id is not an error: the item is empty and the answer is null.
      MORVAT_TRY(item, select_outbox_item(store.db(), a.command_id));
      return optional_outbox_item_to_json(std::move(item));
    });
  }
  if (c == "store_outbox_list") {
    return with_record<OptionalBranchArgs>(c, args, [&](const OptionalBranchArgs& a) -> Result<Json, CoreError> {
      MORVAT_TRY(items, list_outbox_items_checked(store, a.branch_id));
      return outbox_items_to_json(std::move(items));
    });
  }
  if (c == "store_outbox_counts") {
    return with_record<OptionalBranchArgs>(c, args, [&](const OptionalBranchArgs& a) -> Result<Json, CoreError> {
      // The count below gets only the connection, so the branch is checked here first. Without a
      // branch there is nothing to check and the whole outbox is counted.
      if (a.branch_id) MORVAT_CHECK(check_branch_matches(store, *a.branch_id));
      MORVAT_TRY(counts, count_unresolved_outbox(store.db(), a.branch_id));
      // Starts as an object so that a count without rows answers {} and not null.
      Json out = Json::object();
      for (auto& [status, n] : counts) out[status] = n;
      return out;
    });
  }
  if (c == "store_outbox_update") {
    return with_record<UpdateArgs>(c, args, [&](const UpdateArgs& a) { return update_body(c, store, a); });
  }
  // The unknown name is echoed back, so it is cut to 64 characters, counted as characters and not
  // as bytes, to bound the message.
  return err(CoreError::unknown_command(truncate_chars(command, 64)));
}

}  // namespace morvat
