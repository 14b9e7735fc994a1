#pragma once
// Where the time of a print goes, for the print benchmark (scripts/bench-print.sh): the render
// (request sent to the window's answer), the PDF (asked to made) and the submission to the
// spooler. A test build appends one line "{phase} {milliseconds}" per phase to the file named
// by MORVAT_PRINT_TIMINGS when that is set; otherwise, and in a release build, nothing happens.
#include <string_view>

namespace morvat {

void note_print_phase(std::string_view phase, double milliseconds);

}  // namespace morvat
