/*
 * Reduces a missing backend, a refused listing and a thrown std::exception to ordinary results, so
 * callers look only at the Result and need no catch for them.
 */
#include "printing/list_printers.hpp"

#include <exception>

namespace morvat {

Result<std::vector<PrinterInfo>, IpcError> list_printers(
    const std::shared_ptr<PrinterBackend>& backend) {
  if (!backend) return std::vector<PrinterInfo>{};
  try {
    auto r = backend->list_printers_blocking();
    if (!r) return err(ipc_error_from_print(r.error()));
    return std::move(r).value();
  } catch (const std::exception& e) {
    return err(new_ipc_error(codes::kInternal, e.what()));
  }
}

}  // namespace morvat
