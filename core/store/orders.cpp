/*
 * Saves orders as whole JSON documents and lists those of one branch. Both ways in compare the
 * branch with the store's own before they touch the table. The id and branch_id columns are taken
 * from the document itself, so the row and its text agree.
 */
#include "core/store/orders.hpp"

#include "core/store/device_store.hpp"
#include "core/store/sqlite.hpp"
#include "core/store/store_errors.hpp"
#include "core/text.hpp"

namespace morvat {

Result<std::string, CoreError> read_order_field(const Json& order, std::string_view name) {
  auto it = order.find(std::string(name));
  // A missing field and one of another type give the same error, such as "order.id must be a
  // string".
  if (it == order.end() || !it->is_string()) {
    return err(CoreError::invalid_input("order." + std::string(name) + " must be a string"));
  }
  return it->get<std::string>();
}

Status<CoreError> orders_put(DeviceStore& store, const Json& order, int64_t updated_at) {
  if (!order.is_object()) return err(CoreError::invalid_input("order must be an object"));
  MORVAT_TRY(id, read_order_field(order, "id"));
  MORVAT_CHECK(check_identifier("id", id));
  MORVAT_TRY(branch_id, read_order_field(order, "branch_id"));
  MORVAT_CHECK(check_identifier("branch_id", branch_id));
  MORVAT_CHECK(check_branch_matches(store, branch_id));
  // The WHERE limits only the update after a conflict. If another branch holds the id, SQLite
  // changes no row and reports no error, so the change count has to be tested afterwards.
  MORVAT_TRY(st, sql::Statement::prepare_cached(
                     store.db(),
                     "INSERT INTO orders (id, branch_id, doc, updated_at) VALUES (?1, ?2, ?3, ?4) "
                     "ON CONFLICT (id) DO UPDATE SET doc = excluded.doc, updated_at = "
                     "excluded.updated_at WHERE orders.branch_id = excluded.branch_id"));
  MORVAT_CHECK(st.bind_text(1, id));
  MORVAT_CHECK(st.bind_text(2, branch_id));
  MORVAT_CHECK(st.bind_text(3, dump_compact(order)));
  MORVAT_CHECK(st.bind_int(4, updated_at));
  MORVAT_CHECK(st.run());
  // No change: the id is stored under another branch, whose row stays as it was.
  if (sqlite3_changes(store.db()) == 0) return err(CoreError::branch_mismatch(branch_id));
  return Unit{};
}

Result<Json, CoreError> orders_list(DeviceStore& store, std::string_view branch_id) {
  MORVAT_CHECK(check_branch_matches(store, branch_id));
  MORVAT_TRY(st, sql::Statement::prepare_cached(store.db(),
                                         "SELECT doc FROM orders WHERE branch_id = ?1 ORDER BY id"));
  MORVAT_CHECK(st.bind_text(1, branch_id));
  std::vector<std::string> texts;
  for (;;) {
    MORVAT_TRY(has_row, st.step());
    if (!has_row) break;
    MORVAT_TRY(text, st.text(0));
    texts.push_back(std::move(text));
  }
  // The rows are all read before parsing starts, and an error here fails the whole list.
  MORVAT_TRY(docs, parse_stored_documents(texts));
  // Starting from an explicit array makes a branch without orders yield [] and not null.
  Json out = Json::array();
  for (auto& d : docs) out.push_back(std::move(d));
  return out;
}

}  // namespace morvat
