// The desktop's plain-widget parts on the offscreen platform: kiosk mode and the app icon.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include "desktop/app_icon.hpp"
#include "desktop/kiosk_window.hpp"

namespace morvat {
namespace {

// One application object for the whole test program.
void ensure_app() {
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char arg0[] = "widgets_test";
    static char* argv[] = {arg0, nullptr};
    return new QApplication(argc, argv);
  }();
  (void)app;
}

bool resizable(const QWidget& w) { return w.minimumSize() != w.maximumSize(); }

TEST(KioskWindow, OnIsFullScreenAndFixedOffIsWindowedAndResizable) {
  ensure_app();
  const QSize minimum(1024, 700);
  QWidget w;
  w.setMinimumSize(minimum);
  w.resize(1200, 720);
  w.show();

  for (int round = 0; round < 2; ++round) {  // applying the same value again holds
    ASSERT_TRUE(apply_kiosk_to(w, true, minimum));
    EXPECT_TRUE(w.isFullScreen());
    EXPECT_FALSE(resizable(w));
    EXPECT_EQ(w.maximumSize(), w.screen()->geometry().size());
  }
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(apply_kiosk_to(w, false, minimum));
    EXPECT_FALSE(w.isFullScreen());
    EXPECT_TRUE(resizable(w));
    EXPECT_EQ(w.minimumSize(), minimum);
    EXPECT_EQ(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  }
  // A window that is not shown yet takes the state for when it is.
  QWidget hidden;
  ASSERT_TRUE(apply_kiosk_to(hidden, true, minimum));
  EXPECT_TRUE(hidden.windowState() & Qt::WindowFullScreen);
  EXPECT_FALSE(resizable(hidden));
}

TEST(AppIcon, TheMarkIsRenderedAtTheIconSizes) {
  ensure_app();
  auto icon = load_app_icon();
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_TRUE(icon->availableSizes().contains(QSize(32, 32)));
  EXPECT_TRUE(icon->availableSizes().contains(QSize(256, 256)));
  const QImage big = icon->pixmap(256, 256).toImage();
  // The cream square's corner is transparent (rounded), its inside cream, the cup dark green.
  EXPECT_EQ(qAlpha(big.pixel(0, 0)), 0);
  EXPECT_EQ(big.pixelColor(128, 8).name(), "#f7f1e8");
  EXPECT_EQ(big.pixelColor(110, 170).name(), "#22412d");
}

}  // namespace
}  // namespace morvat
