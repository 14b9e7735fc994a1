#pragma once
#include <filesystem>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "state/shell_state.hpp"

namespace morvat {

// The app folder's paths: root and its subfolders data, diagnostics and logs.
AppPaths app_paths_under(const std::filesystem::path& root);

// Creates the four folders (with missing parents). A folder that cannot be created is
// IO_ERROR "{folder}: {system reason}".
Result<AppPaths, IpcError> create_app_folders(const std::filesystem::path& root);

}  // namespace morvat
