#include "desktop/kiosk_window.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace morvat {

Status<std::string> apply_kiosk_to(QWidget& window, bool kiosk, QSize windowed_minimum) {
  // The size limits change first: a resize they cause would otherwise end the full-screen
  // state again.
  if (kiosk) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen) {
      // Minimum equal to maximum: the window manager offers no resizing.
      window.setMinimumSize(screen->geometry().size());
      window.setMaximumSize(screen->geometry().size());
    }
    window.setWindowState(window.windowState() | Qt::WindowFullScreen);
  } else {
    window.setMinimumSize(windowed_minimum);
    window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window.setWindowState(window.windowState() & ~Qt::WindowFullScreen);
  }
  if (window.isVisible() && window.isFullScreen() != kiosk) {
    return err(std::string(kiosk ? "the window did not enter full screen"
                                 : "the window did not leave full screen"));
  }
  return Unit{};
}

}  // namespace morvat
