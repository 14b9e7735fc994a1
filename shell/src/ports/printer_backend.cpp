/*
 * Holds the parts of printing that do not depend on the spooler: waiting for a print's outcome,
 * the JSON form of printer records, their order and lookup, and the guarded listing. A PrintTask
 * wraps the receiving half of a one-shot channel whose sending half belongs to whoever does the
 * work. list_printers() turns a backend's errors and exceptions into IpcErrors.
 */
#include "ports/printer_backend.hpp"

#include <algorithm>
#include <exception>

namespace morvat {

// For an outcome known at once: it is sent before the task exists, so a wait finds it there and
// the closed message can stay empty.
PrintTask PrintTask::ready(PrintOutcome outcome) {
  auto [send, receive] = make_one_shot<PrintOutcome>();
  (void)std::move(send).send(std::move(outcome));
  return PrintTask(std::move(receive), "");
}

std::optional<PrintOutcome> PrintTask::wait_for(std::chrono::steady_clock::duration timeout,
                                                std::stop_token stop) {
  auto end = answer_.wait_for(timeout, std::move(stop));
  if (auto* outcome = std::get_if<PrintOutcome>(&end)) return std::move(*outcome);
  // The sender went away without answering. This is a final failure, unlike the empty result
  // below, which only says that the wait ended first.
  if (std::holds_alternative<OneShotClosed>(end)) {
    return PrintOutcome(err(new_print_error(codes::kPrintFailed, when_closed_)));
  }
  return std::nullopt;
}

const char* printer_status_text(PrinterStatus s) {
  switch (s) {
    case PrinterStatus::Ready: return "ready";
    case PrinterStatus::Offline: return "offline";
    case PrinterStatus::Error: return "error";
    case PrinterStatus::Unknown: return "unknown";
  }
  // Reached only by a value outside the enum.
  return "unknown";
}

Json printer_info_json(const PrinterInfo& p) {
  Json j = Json::object();
  j["name"] = p.name;
  j["is_default"] = p.is_default;
  j["status"] = printer_status_text(p.status);
  if (p.label) j["label"] = *p.label;
  return j;
}

Json printer_list_json(const std::vector<PrinterInfo>& printers) {
  Json out = Json::array();
  for (const auto& p : printers) out.push_back(printer_info_json(p));
  return out;
}

void sort_printers(std::vector<PrinterInfo>& printers) {
  std::stable_sort(printers.begin(), printers.end(), [](const PrinterInfo& a, const PrinterInfo& b) {
    // Two entries with the same default flag fall through to the name, which keeps the ordering
    // consistent even if several are marked default.
    if (a.is_default != b.is_default) return a.is_default;
    return a.name < b.name;  // std::string compares bytes as unsigned char
  });
}

Status<PrintError> check_printer_installed(const std::string& name,
                                           const std::vector<PrinterInfo>& printers) {
  for (const auto& p : printers) {
    if (p.name == name) return Unit{};
  }
  // An empty list ends here too.
  return err(new_print_error(codes::kPrinterNotFound, "the chosen printer is not installed"));
}

Result<std::vector<PrinterInfo>, IpcError> list_printers(
    const std::shared_ptr<PrinterBackend>& backend) {
  if (!backend) return std::vector<PrinterInfo>{};
  // Only exceptions derived from std::exception are turned into an error; others pass through to
  // the caller.
  try {
    auto r = backend->list_printers_blocking();
    if (!r) return err(ipc_error_from_print(r.error()));
    return std::move(r).value();
  } catch (const std::exception& e) {
    return err(new_ipc_error(codes::kInternal, e.what()));
  }
}

}  // namespace morvat
