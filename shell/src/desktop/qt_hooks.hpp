#pragma once
// The desktop program's adapters of the host ports (ports/host.hpp): ending the event loop and
// the main window's kiosk mode, carried out on the main thread whichever thread asks.
#include <memory>

#include "ports/host.hpp"

namespace morvat {

std::shared_ptr<AppControl> make_qt_app_control();
std::shared_ptr<WindowControl> make_qt_window_control();

}  // namespace morvat
