/*
 * Decides window permissions from one constant table that gives a command at most one window.
 * command_allowed and is_permissioned_name look names up through find_grant, so a name without a
 * row is refused to every window. permission_commands hands out the names of the same rows, so the
 * list and the checks cannot drift apart.
 */
#include "desktop/permissions.hpp"

#include <algorithm>

#include "core/json.hpp"

namespace morvat {

namespace {

struct Grant {
  std::string_view command;
  std::string_view window;  // the one window granted the command; empty: none
};

// The resolved permission table: one row per command of the shell.
constexpr Grant kGrants[] = {
    {"activation_clear", "main"},        {"activation_set", "main"},
    {"api_request", "main"},             {"app_exit", "main"},
    {"app_set_busy", "main"},            {"app_state", "main"},
    {"diagnostics_export", "main"},      {"diagnostics_snapshot", "main"},
    {"open_web", "main"},                {"print_attach_receipt", "main"},
    {"print_attempt_mark", "main"},      {"print_attempts_unreported", "main"},
    {"print_enqueue_auto", "main"},      {"print_enqueue_manual", "main"},
    {"print_enqueue_test", "main"},      {"print_job_cancel", "main"},
    {"print_job_get", "main"},           {"print_jobs_list", "main"},
    {"print_recovery_take", "main"},     {"print_window_failed", "print"},
    {"print_window_raster", ""},         {"print_window_ready", "print"},
    {"printers_list", "main"},           {"session_clear", "main"},
    {"settings_get", "main"},            {"settings_set", "main"},
    {"store_backup", "main"},            {"store_meta_get", "main"},
    {"store_meta_set", "main"},          {"store_orders_list", "main"},
    {"store_orders_put", "main"},        {"store_outbox_claim", "main"},
    {"store_outbox_counts", "main"},     {"store_outbox_enqueue_batch", "main"},
    {"store_outbox_get", "main"},        {"store_outbox_list", "main"},
    {"store_outbox_update", "main"},
    {"update_check", "main"},            {"update_install", "main"},
};

// The first matching row wins, so a second row for the same command would have no effect. The
// pointer stays valid because the table is static.
const Grant* find_grant(std::string_view command) {
  for (const Grant& g : kGrants)
    if (g.command == command) return &g;
  return nullptr;
}

}  // namespace

const std::vector<std::string_view>& permission_commands() {
  // Filled on the first call and then kept. Names come out in row order, so the name order
  // promised in the header holds only while the table stays sorted.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> v;
    for (const Grant& g : kGrants) v.push_back(g.command);
    return v;
  }();
  return names;
}

bool command_allowed(std::string_view window_label, std::string_view command) {
  const Grant* g = find_grant(command);
  // The empty test matters for print_window_raster: a window with an empty label would otherwise
  // equal its empty grant.
  return g && !g->window.empty() && g->window == window_label;
}

bool is_permissioned_name(std::string_view command) {
  // substr clips a name shorter than seven characters instead of throwing; "plugin:x" gives true,
  // an unlisted "open_file" false.
  return find_grant(command) != nullptr || command.substr(0, 7) == "plugin:";
}

std::string acl_rejection(std::string_view command) {
  return dump_compact(Json("Command " + std::string(command) + " not allowed by ACL"));
}

}  // namespace morvat
