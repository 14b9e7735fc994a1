/*
 * Derives the program's folder paths from one root and creates them on disk, returning the paths
 * only once all four creation calls succeed.
 */
#include "startup/app_folders.hpp"

#include <system_error>

namespace morvat {

AppPaths app_paths_under(const std::filesystem::path& root) {
  return AppPaths{root, root / "data", root / "diagnostics", root / "logs"};
}

Result<AppPaths, IpcError> create_app_folders(const std::filesystem::path& root) {
  AppPaths paths = app_paths_under(root);
  for (const auto* dir : {&paths.root, &paths.data, &paths.diagnostics, &paths.logs}) {
    std::error_code ec;
    // An existing folder sets no error, so repeated calls succeed; a failure leaves earlier
    // folders in place.
    std::filesystem::create_directories(*dir, ec);
    if (ec) return err(new_ipc_error(codes::kIoError, dir->string() + ": " + ec.message()));
  }
  return paths;
}

}  // namespace morvat
