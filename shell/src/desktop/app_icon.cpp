/*
 * Draws the SVG resource once for each listed size, so small icons are rendered from the vector
 * and not scaled down from a large bitmap.
 */
#include "desktop/app_icon.hpp"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace morvat {

Result<QIcon, std::string> load_app_icon() {
  QSvgRenderer svg(QStringLiteral(":/morvat-app-icon.svg"));
  if (!svg.isValid()) return err(std::string("the icon resource is missing or not a valid SVG"));
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    // The painter must let go of the pixmap before it is copied into the icon.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace morvat
