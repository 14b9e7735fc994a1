#pragma once
// ".window-state.json" in the app folder: the main window's size, position and maximized
// state, so that it opens where the cashier left it. Visibility, decorations and full screen
// are never kept; the print window is never kept.
//
// Layout: {"main":{"x":..,"y":..,"width":..,"height":..,"maximized":..}}
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace morvat {

inline constexpr const char* kWindowStateFile = ".window-state.json";

struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;

  bool operator==(const WindowGeometry&) const = default;
};

// The kept state of "main"; nothing for a missing, unreadable or malformed file, or a size
// that is not positive (the window then opens as configured).
std::optional<WindowGeometry> read_window_state(const std::filesystem::path& file);

// Replaces the file whole (temporary file, flushed, renamed); other windows' entries are not
// kept. The error is the system's reason.
Status<std::string> write_window_state(const std::filesystem::path& file,
                                       const WindowGeometry& main);

}  // namespace morvat
