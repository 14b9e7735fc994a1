#pragma once
// The mapping of a CUPS queue's state to the page's printer status.
#include <string_view>

#include "ports/printer_backend.hpp"

namespace morvat {

// What CUPS reports of a queue: "printer-state" (3 idle, 4 processing, 5 stopped),
// "printer-state-reasons" (comma-separated keywords, "none" for none, each possibly ending in
// "-report", "-warning" or "-error") and "printer-is-accepting-jobs".
struct CupsQueueState {
  int state = 3;
  std::string_view reasons;
  bool accepting = true;
};

// Tested in this order:
//  1. offline: a reason "offline" or "shutdown" (any severity), or the queue refuses jobs;
//  2. error: a reason naming a fault that stops printing (media-empty, media-needed, media-jam,
//     toner-empty, marker-supply-empty, door-open, cover-open, interlock-open, input-tray-missing,
//     output-area-full), or any reason of severity "-error";
//  3. ready: idle with no reason (or only "none");
//  4. offline: stopped (a disabled queue) or a reason "paused";
//  5. unknown: anything else (printing, warming up, a warning).
PrinterStatus map_cups_status(const CupsQueueState& q);

}  // namespace morvat
