#pragma once
// Kiosk mode of a window (Qt Widgets only, no WebEngine, so it is tested on a plain widget).
//  - on: full screen, and the minimum and maximum size fixed to the screen's, so that the window
//    cannot be resized;
//  - off: windowed, with `windowed_minimum` as its minimum size and no maximum: resizable.
// Applying the same value again applies it again. A shown window that does not reach the
// asked full-screen state is an error ("the window did not enter full screen" / "... leave ...").
#include <QSize>
#include <string>

#include "core/result.hpp"

class QWidget;

namespace morvat {

Status<std::string> apply_kiosk_to(QWidget& window, bool kiosk, QSize windowed_minimum);

}  // namespace morvat
