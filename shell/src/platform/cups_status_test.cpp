/*
 * Checks two pure functions on fixed inputs: the mapping of a queue's state to a printer status,
 * and the printer list's order and name lookup. No spooler is involved. The mapping rows mostly
 * pair two conditions, so they pin the order of the rules as well as the rules themselves.
 */
#include "platform/cups_status.hpp"

#include <gtest/gtest.h>

namespace morvat {
namespace {

TEST(CupsStatusTest, Mapping) {
  using S = PrinterStatus;
  struct Case {
    int state;
    const char* reasons;
    bool accepting;
    S want;
  };
  // The fault keywords count with any suffix or none: "media-jam" and "door-open-warning" both
  // give Error. An unlisted reason such as "connecting-to-device" only keeps an idle queue from
  // being Ready.
  const Case cases[] = {
      {3, "none", true, S::Ready},
      {3, "", true, S::Ready},
      {4, "none", true, S::Unknown},                      // printing
      {3, "toner-low-warning", true, S::Unknown},         // a warning is not ready
      {5, "paused", true, S::Offline},                    // a disabled queue
      {5, "none", true, S::Offline},
      {3, "paused", true, S::Offline},
      {3, "none", false, S::Offline},                     // refuses jobs
      {3, "offline-report", true, S::Offline},
      {4, "media-empty-error,offline-report", true, S::Offline},  // offline wins over an error
      {4, "media-empty-error", true, S::Error},           // paper out while busy
      {5, "paused,media-jam", true, S::Error},            // an error wins over paused
      {3, "door-open-warning", true, S::Error},
      {3, "other-error", true, S::Error},
      {3, "spool-area-full-report", true, S::Unknown},
      {3, "connecting-to-device", true, S::Unknown},
  };
  for (const auto& c : cases) {
    // The streamed values name the failing row, as every row shares this line.
    EXPECT_EQ(map_cups_status({c.state, c.reasons, c.accepting}), c.want)
        << c.state << " " << c.reasons << " " << c.accepting;
  }
}

TEST(PrinterListTest, DefaultFirstThenByteOrder) {
  // In bytes 'A' (0x41) < 'B' (0x42) < 'a' (0x61), so "a" comes first only because it is the
  // default.
  std::vector<PrinterInfo> list = {{"B", false, PrinterStatus::Ready, {}},
                                   {"a", true, PrinterStatus::Ready, {}},
                                   {"A", false, PrinterStatus::Ready, {}}};
  sort_printers(list);
  EXPECT_EQ(list[0].name, "a");
  EXPECT_EQ(list[1].name, "A");
  EXPECT_EQ(list[2].name, "B");
  EXPECT_TRUE(check_printer_installed("A", list).ok());
  // Near misses: wrong case, a trailing space and an empty name must not match.
  for (const char* name : {"b", "A ", ""}) {
    auto s = check_printer_installed(name, list);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(ipc_error_from_print(s.error()),
              (IpcError{"PRINTER_NOT_FOUND", "the chosen printer is not installed"}));
  }
}

}  // namespace
}  // namespace morvat
