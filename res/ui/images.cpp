#include "res/ui/images.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include "res/image_ids.h"

namespace pylondex {

namespace {
QString ImagePath(int id) { return QStringLiteral(":/images/%1.svg").arg(id); }
}  // namespace

QIcon LoadImage(int id) {
  const QString path = ImagePath(id);
  if (!QFile::exists(path)) return {};
  return QIcon(path);
}

QPixmap LoadPixmap(int id, QSize size, qreal devicePixelRatio) {
  QSvgRenderer renderer(ImagePath(id));
  if (!renderer.isValid() || size.isEmpty()) return {};
  QPixmap pixmap(size * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

QIcon ApplicationIcon() {
  // Drawn from the vector image at each size when a desktop or tray first asks for it: nothing is
  // drawn at start-up for sizes nobody shows.
  return LoadImage(image::kApplication);
}

}  // namespace pylondex
