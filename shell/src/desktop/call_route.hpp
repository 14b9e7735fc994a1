#pragma once
// The way of one page call from a window's bridge to the dispatcher: the calling page must be
// on the app origin and its window must be granted the command; only then does the call reach
// the dispatcher. Every call is answered exactly once.
#include <functional>

#include "dispatcher.hpp"

namespace morvat {

// Hands a call to the dispatcher; false for a name it does not know (call left unanswered).
using DispatchFn = std::function<bool(PageCall)>;

// Answers (in order of the checks):
//  - a page off the app origin: "Command {} not allowed by ACL";
//  - a command the window is not granted: the same text, or "Command {} not found" for a name
//    no permission list knows;
//  - otherwise the dispatcher's answer, or "Command {} not found" when it does not know it.
void route_page_call(bool from_app_origin, PageCall call, const DispatchFn& dispatch);

}  // namespace morvat
