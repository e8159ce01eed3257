// render_icon SVG SIZE PNG: draws the vector image SVG into a square PNG of SIZE pixels, for the
// icon theme's fixed sizes. A build-time tool; it never runs on a user's machine.
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::fputs("usage: render_icon SVG SIZE PNG\n", stderr);
    return 2;
  }
  // Drawing shapes into an image needs no application object and no display.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  bool sizeValid = false;
  const int size = arguments.at(2).toInt(&sizeValid);
  if (!sizeValid || size < 1 || size > 4096) {
    std::fprintf(stderr, "render_icon: %s is no size in pixels\n", argv[2]);
    return 2;
  }
  QSvgRenderer renderer(arguments.at(1));
  if (!renderer.isValid()) {
    std::fprintf(stderr, "render_icon: %s can't be read as SVG\n", argv[1]);
    return 1;
  }
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&painter, QRectF(0, 0, size, size));
  }
  if (!image.save(arguments.at(3), "PNG")) {
    std::fprintf(stderr, "render_icon: %s can't be written\n", argv[3]);
    return 1;
  }
  return 0;
}
