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
  QIcon icon;
  for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
    icon.addPixmap(LoadPixmap(image::kApplication, QSize(side, side)));
  }
  return icon;
}

}  // namespace pylondex
