/*
 * Builds the shell's shared core from the app folder. The settings are read first, because the
 * core is constructed with them; after that the activation file decides whether the store opener
 * runs. Problems with the settings end in defaults, while a bad activation file ends in the store
 * slot's health.
 */
#include "state/load_state.hpp"

#include <system_error>

#include "core/atomic_file.hpp"
#include "core/log.hpp"
#include "state/activation_file.hpp"
#include "state/settings_json.hpp"
#include "state/store_open.hpp"

namespace morvat {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettingsFileName = "settings.json";

// Links are not followed, so a dangling link counts as taken too. An error other than a missing
// file reads as free, which lets the caller's search end.
bool something_at(const fs::path& p) {
  std::error_code ec;
  (void)fs::symlink_status(p, ec);
  return !ec;
}

void set_settings_aside(const fs::path& path, int64_t now) {
  const std::string first = path.string() + ".corrupt-" + std::to_string(now);
  fs::path target = first;
  // Each try starts again from the first name, so suffixes do not pile up. The search matters
  // because a POSIX rename silently replaces an existing file.
  for (uint64_t i = 1; something_at(target); ++i) target = first + "-" + std::to_string(i);
  std::error_code ec;
  fs::rename(path, target, ec);
  if (ec) {
    log_error(log_targets::kState,
              "settings could not be read: " + CoreError::io_error(ec.message()).message());
    return;
  }
  log_warn(log_targets::kState,
           "settings.json was damaged; defaults used, kept as " + target.string());
}

}  // namespace

void open_store_at_start(const AppPaths& paths, StoreSlot& slot, const ActivationRecord& record,
                         int64_t now) {
  if (auto line = open_device_store(paths, slot, record, now)) {
    log_error(log_targets::kState, *line);
  }
}

Settings load_settings(const AppPaths& paths, int64_t now) {
  const fs::path path = paths.root / kSettingsFileName;
  auto text = read_file_if_exists(path);
  if (!text) {
    // A file that could not be read may still be intact, so it is not set aside as a damaged one
    // is.
    log_error(log_targets::kState, "settings could not be read: " + text.error().message());
    return Settings{};
  }
  if (!text->has_value()) return Settings{};
  auto settings = read_settings_file_text(**text);
  if (settings) return std::move(settings).value();
  set_settings_aside(path, now);
  return Settings{};
}

std::shared_ptr<ShellCore> load_state(AppPaths paths, RuntimeConfig config,
                                      bool printing_supported, std::shared_ptr<const Clock> clock,
                                      const StoreOpener& open_store) {
  // Read before the clock is moved into the core below.
  const int64_t now = clock->now_ms();
  Settings settings = load_settings(paths, now);
  auto core = std::make_shared<ShellCore>(std::move(paths), std::move(config), std::move(settings),
                                          printing_supported, std::move(clock));

  auto activation = read_activation_file(core->paths.root);
  if (!activation) {
    const CoreError& e = activation.error();
    log_error(log_targets::kState, "activation could not be read (" +
                                       std::string(core_error_code(e)) + "): " + e.message());
    auto slot = core->lock_store();
    slot->health = DatabaseHealth::with(DatabaseHealth::Kind::ActivationDamaged,
                                        std::string(kActivationFileName) + ": " + e.message());
    return core;
  }
  // The slot keeps its initial health, not activated.
  if (!activation->has_value()) return core;

  auto slot = core->lock_store();
  open_store(core->paths, *slot, **activation, now);
  return core;
}

}  // namespace morvat
