#pragma once
// What the host lends the commands, as one bundle (ShellState.hooks). The composition root
// fills it: the host's own AppControl and WindowControl and web engine version, the platform's
// opener and autostart.
#include <memory>
#include <optional>
#include <string>

#include "ports/autostart.hpp"
#include "ports/host.hpp"
#include "ports/opener.hpp"

namespace morvat {

struct ShellHooks {
  std::shared_ptr<AppControl> app;
  std::shared_ptr<Opener> opener;
  std::shared_ptr<WindowControl> window;
  std::shared_ptr<AutostartControl> autostart;
  // The version of the web engine that shows the pages; none for a host without one (the
  // command-line host). Fixed for the program's life.
  std::optional<std::string> webview_version;
};

}  // namespace morvat
