#include "res/ui/look.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <cmath>

namespace pylondex::look {

namespace {
// One dialog unit of the layouts, in pixels at the standard density: a quarter of the average
// character width and an eighth of the character height of the standard dialog font.
constexpr double kPixelsPerUnitX = 1.5;
constexpr double kPixelsPerUnitY = 1.625;
}  // namespace

int DialogUnitsX(int units) { return static_cast<int>(std::lround(units * kPixelsPerUnitX)); }
int DialogUnitsY(int units) { return static_cast<int>(std::lround(units * kPixelsPerUnitY)); }
QSize DialogUnits(int x, int y) { return {DialogUnitsX(x), DialogUnitsY(y)}; }

void ApplyLook(QApplication& app) {
  QApplication::setLayoutDirection(Qt::RightToLeft);
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);

  // Latin text from Noto Sans, Arabic from Noto Sans Arabic; DejaVu covers both where Noto is missing.
  QFont font = QApplication::font();
  font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"), QStringLiteral("DejaVu Sans")});
  font.setPointSizeF(9.5);
  QApplication::setFont(font);

  QPalette palette = QApplication::style()->standardPalette();
  palette.setColor(QPalette::Window, QColor(0xEE, 0xF2, 0xF1));
  palette.setColor(QPalette::Base, kPageWhite);
  palette.setColor(QPalette::Highlight, kCaptionGreen);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, kCaptionGreen);
  QApplication::setPalette(palette);

  QFile sheet(QStringLiteral(":/look/look.qss"));
  if (sheet.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

}  // namespace pylondex::look
