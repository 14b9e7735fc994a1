#pragma once
// The printer listing shared by printers_list, settings_set and diagnostics.
#include <memory>
#include <vector>

#include "core/errors.hpp"
#include "core/result.hpp"
#include "printing/printer_backend.hpp"

namespace morvat {

// Runs the backend's listing on the calling (pool) thread. A PrintError becomes an IpcError with
// the same code and message; an exception escaping the backend becomes INTERNAL with its text
// as the whole message. No backend (a host without printing) lists nothing.
Result<std::vector<PrinterInfo>, IpcError> list_printers(
    const std::shared_ptr<PrinterBackend>& backend);

}  // namespace morvat
