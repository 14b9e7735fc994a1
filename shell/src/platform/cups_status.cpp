/*
 * Turns a CUPS queue's accepting flag, state number and comma-separated reasons into one
 * PrinterStatus. The reasons are first split into keyword and severity, then tested in order of
 * precedence, and the first match wins. A combination that matches no test comes out as Unknown.
 */
#include "platform/cups_status.hpp"

#include <vector>

namespace morvat {

namespace {

// Both views borrow the split text or a literal, so that text must outlive them.
struct Reason {
  std::string_view keyword;  // without its severity suffix
  std::string_view severity;  // "report", "warning", "error" or empty
};

std::vector<Reason> split_reasons(std::string_view text) {
  std::vector<Reason> out;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    std::string_view item = text.substr(pos, comma == std::string_view::npos ? text.npos : comma - pos);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (!item.empty() && item != "none") {
      Reason r{item, {}};
      for (std::string_view sev : {"report", "warning", "error"}) {
        // "media-jam-error" becomes "media-jam" plus "error"; a bare "-error" stays whole, so no
        // keyword ends up empty.
        if (item.size() > sev.size() + 1 && item.substr(item.size() - sev.size()) == sev &&
            item[item.size() - sev.size() - 1] == '-') {
          r.keyword = item.substr(0, item.size() - sev.size() - 1);
          r.severity = sev;
          break;
        }
      }
      out.push_back(r);
    }
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return out;
}

bool is_fault(std::string_view k) {
  for (std::string_view f : {"media-empty", "media-needed", "media-jam", "toner-empty",
                             "marker-supply-empty", "door-open", "cover-open", "interlock-open",
                             "input-tray-missing", "output-area-full"}) {
    if (k == f) return true;
  }
  return false;
}

}  // namespace

PrinterStatus map_cups_status(const CupsQueueState& q) {
  const auto reasons = split_reasons(q.reasons);
  if (!q.accepting) return PrinterStatus::Offline;
  // A full pass before the fault test, so "media-jam,offline" is Offline whatever the order.
  for (const auto& r : reasons) {
    if (r.keyword == "offline" || r.keyword == "shutdown") return PrinterStatus::Offline;
  }
  for (const auto& r : reasons) {
    // A listed fault counts at any severity, even "media-jam-report"; other keywords need "error".
    if (is_fault(r.keyword) || r.severity == "error") return PrinterStatus::Error;
  }
  // "none" was dropped in splitting and still allows Ready; "toner-low-warning" in state 3 ends as
  // Unknown.
  if (q.state == 3 && reasons.empty()) return PrinterStatus::Ready;
  if (q.state == 5) return PrinterStatus::Offline;
  for (const auto& r : reasons) {
    if (r.keyword == "paused") return PrinterStatus::Offline;
  }
  return PrinterStatus::Unknown;
}

}  // namespace morvat
