#pragma once
// The desktop program's side of what the commands may ask of the host: ending the event loop
// and the main window's kiosk mode, carried out on the main thread whichever thread asks.
// The opener and the start-with-the-system entry are the platform adapters themselves.
#include <memory>

#include "state/hooks.hpp"

namespace morvat {

std::shared_ptr<ShellHooks> make_desktop_hooks();

}  // namespace morvat
