#pragma once
// What the host lends the commands, as one bundle (ShellState.hooks). The composition root
// fills it: the host's own AppControl and WindowControl, the platform's opener and autostart.
#include <memory>

#include "ports/autostart.hpp"
#include "ports/host.hpp"
#include "ports/opener.hpp"

namespace morvat {

struct ShellHooks {
  std::shared_ptr<AppControl> app;
  std::shared_ptr<Opener> opener;
  std::shared_ptr<WindowControl> window;
  std::shared_ptr<AutostartControl> autostart;
};

}  // namespace morvat
