/*
 * Checks origin and grant before dispatching a page call, and answers whatever the dispatcher does
 * not take.
 */
#include "desktop/call_route.hpp"

#include "desktop/permissions.hpp"

namespace morvat {

void route_page_call(bool from_app_origin, PageCall call, const DispatchFn& dispatch) {
  if (!from_app_origin || !command_allowed(call.window_label, call.name)) {
    bool acl = !from_app_origin || is_permissioned_name(call.name);
    call.respond(false, acl ? acl_rejection(call.name) : unknown_command_rejection(call.name));
    return;
  }
  // Copied first, because the move empties call and a refusal still needs both.
  std::string name = call.name;
  Responder respond = call.respond;
  if (!dispatch(std::move(call))) respond(false, unknown_command_rejection(name));
}

}  // namespace morvat
