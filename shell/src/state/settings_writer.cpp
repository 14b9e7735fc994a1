/*
 * Saves new device settings and brings the machine into line with them. Checks run first, then
 * file, memory, autostart and window are changed in that order, and a failure in the last two
 * walks back what was already done. The writer mutex is held from reading the old settings to the
 * end, so an undo cannot overwrite another call's save.
 */
#include "state/settings_writer.hpp"

#include "core/atomic_file.hpp"
#include "core/log.hpp"
#include "ports/printer_backend.hpp"
#include "ports/hooks.hpp"
#include "state/settings_json.hpp"

namespace morvat {

namespace {

IpcError autostart_failed(const std::string& e) {
  return new_ipc_error(codes::kInternal, "start with the system: " + e);
}
IpcError window_failed(const std::string& e) {
  return new_ipc_error(codes::kInternal, "window: " + e);
}

}  // namespace

Status<CoreError> save_settings_file(const AppPaths& paths, const Settings& s) {
  return write_file_atomically(paths.root / "settings.json", settings_file_text(s));
}

Result<Settings, IpcError> set_device_settings(ShellState& state, const Settings& next) {
  ShellCore& core = *state.core;
  // The installed check comes first: a name no printer has (an empty one too) is "not
  // installed"; the name rule then guards what an installed printer's name may be.
  if (next.printer_name) {
    auto printers = list_printers(state.printer);
    if (!printers) return err(std::move(printers).error());
    if (auto s = check_printer_installed(*next.printer_name, *printers); !s) {
      return err(ipc_error_from_print(s.error()));
    }
  }
  if (auto s = check_printer_name(next.printer_name); !s) {
    return err(ipc_error_from_core(s.error()));
  }

  // Taken after the printer listing, so that a slow listing does not hold up another writer.
  std::lock_guard writer(core.settings_writer_mutex);
  const Settings old = core.current_settings();
  // Without a hook its side effect is skipped and the settings are still saved.
  AutostartControl* autostart = state.hooks ? state.hooks->autostart.get() : nullptr;
  WindowControl* window = state.hooks ? state.hooks->window.get() : nullptr;

  std::optional<bool> autostart_was;
  if (autostart) {
    auto enabled = autostart->is_enabled();
    if (!enabled) return err(autostart_failed(enabled.error()));
    autostart_was = *enabled;
  }

  // The file goes first: if writing fails, memory and machine are still unchanged and nothing
  // needs undoing.
  if (auto s = save_settings_file(core.paths, next); !s) return err(ipc_error_from_core(s.error()));
  core.replace_settings(next);

  // Puts file and memory back to the old settings; the side effects are undone by the caller.
  auto restore = [&] {
    if (auto s = save_settings_file(core.paths, old); !s) {
      log_error(log_targets::kState, "settings could not be restored: " + s.error().message());
    }
    // Runs even when the file could not be put back, so memory returns to the old values
    // regardless.
    core.replace_settings(old);
  };

  bool autostart_switched = false;
  // Compares with the real entry, not the old setting. If the setting was already on but the entry
  // has been removed, false differs from true and the entry is created again.
  if (autostart && *autostart_was != next.autostart) {
    if (auto s = autostart->set_enabled(next.autostart); !s) {
      restore();
      return err(autostart_failed(s.error()));
    }
    autostart_switched = true;
  }
  if (window) {
    if (auto s = window->apply_kiosk(next.kiosk); !s) {
      // Undo results are ignored so that the caller gets the window error that started it.
      if (autostart_switched) (void)autostart->set_enabled(*autostart_was);
      (void)window->apply_kiosk(old.kiosk);
      restore();
      return err(window_failed(s.error()));
    }
  }
  return next;
}

}  // namespace morvat
