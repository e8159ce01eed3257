/*
 * Draws a push button as a bold caption over an optional word-wrapped description, with an
 * optional image at the leading edge. LayOut computes the image, caption and description
 * rectangles for a given area, and heightForWidth, the size hints and paintEvent all call it, so
 * sizing and drawing agree. Setters that change content call updateGeometry so layouts ask for the
 * new height; colour setters only repaint. The mouse events keep pointerOutside_ current, and
 * paintEvent reads it to draw the hover fill.
 */
#include "platform/ui/my_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "res/ui/images.h"
#include "res/ui/look.h"

namespace pylondex {

namespace {
constexpr int kMargin = 8;         // around the contents
constexpr int kImageGap = 10;      // between the image and the texts
constexpr int kVerticalMargin = 4; // between the caption and the description
constexpr int kTextFlags = Qt::TextWordWrap;
}  // namespace

CMyButton::CMyButton(QWidget* parent)
    : QPushButton(parent), captionColour_(look::kCaptionGreen), descriptionColour_(look::kDescriptionBlack) {
  // Without mouse tracking, mouseMoveEvent arrives only while a mouse button is held, so the hover
  // fill could not follow the pointer.
  setMouseTracking(true);
  setFlat(true);
  setAutoDefault(false);
  setIconSize(QSize(40, 40));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void CMyButton::SetImage(int imageId) {
  setIcon(imageId == 0 ? QIcon() : LoadImage(imageId));
  // Adding or removing the image changes the text width and so the height that heightForWidth
  // reports.
  updateGeometry();
  update();
}

void CMyButton::SetDescription(const QString& description) {
  description_ = description;
  updateGeometry();
  update();
}

void CMyButton::SetHoverTracking(bool on) {
  hoverTracking_ = on;
  // Switching tracking off also clears the hover state, so a fill drawn while the pointer was over
  // the button does not stay.
  if (!on) pointerOutside_ = true;
  update();
}

void CMyButton::SetCaptionColour(const QColor& colour) {
  captionColour_ = colour;
  update();
}

void CMyButton::SetDescriptionColour(const QColor& colour) {
  descriptionColour_ = colour;
  update();
}

QFont CMyButton::CaptionFont() const {
  QFont bold = font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  return bold;
}

CMyButton::Geometry CMyButton::LayOut(const QRect& area) const {
  Geometry geometry;
  QRect content = area.adjusted(kMargin, kMargin, -kMargin, -kMargin);
  if (!icon().isNull()) {
    // The image stands at the leading edge: the right one in a right-to-left window.
    const QRect image(content.topLeft(), iconSize());
    geometry.image = QStyle::visualRect(layoutDirection(), content, image);
    const int indent = iconSize().width() + kImageGap;
    // visualRect mirrors the indented rectangle, so in a right-to-left window the indent falls on
    // the right and the texts sit to the left of the image.
    content = QStyle::visualRect(layoutDirection(), content, content.adjusted(indent, 0, 0, 0));
  }
  const QString caption = text();
  const QFontMetrics captionMetrics(CaptionFont());
  if (description_.isEmpty()) {
    geometry.caption = content;  // alone, the caption is centred vertically
    return geometry;
  }
  const QRect captionBounds = captionMetrics.boundingRect(content, kTextFlags, caption);
  geometry.caption = QRect(content.left(), content.top(), content.width(), captionBounds.height());
  // The description starts kVerticalMargin pixels below the caption's last row.
  const int descriptionTop = geometry.caption.bottom() + 1 + kVerticalMargin;
  // The tall rectangle lets boundingRect measure every wrapped line without clipping; only the
  // measured height is kept.
  const QRect descriptionBounds = fontMetrics().boundingRect(
      QRect(content.left(), descriptionTop, content.width(), 10000), kTextFlags, description_);
  geometry.description = QRect(content.left(), descriptionTop, content.width(), descriptionBounds.height());
  return geometry;
}

int CMyButton::heightForWidth(int width) const {
  const Geometry geometry = LayOut(QRect(0, 0, width, 10000));
  // Without a description the caption fills the whole content, so its bottom tells nothing; one
  // line of the caption font is used instead. With no image and a caption font 20 pixels high: 8 +
  // 20 + 8 = 36.
  int bottom = geometry.description.isNull() ? geometry.caption.top() + QFontMetrics(CaptionFont()).height()
                                             : geometry.description.bottom() + 1;
  // An image taller than the texts sets the height instead.
  if (!geometry.image.isNull()) bottom = std::max(bottom, geometry.image.bottom() + 1);
  return bottom + kMargin;
}

QSize CMyButton::sizeHint() const {
  const QFontMetrics captionMetrics(CaptionFont());
  int width = captionMetrics.horizontalAdvance(text()) + 2 * kMargin + 2;
  if (!icon().isNull()) width += iconSize().width() + kImageGap;
  // The width fits the caption on one line, the margins and the image, but never goes below 200.
  width = std::max(width, 200);
  return {width, heightForWidth(width)};
}

QSize CMyButton::minimumSizeHint() const {
  const int width = (icon().isNull() ? 0 : iconSize().width() + kImageGap) + 2 * kMargin + 60;
  return {width, heightForWidth(width)};
}

void CMyButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool enabled = isEnabled();

  // The hover effect: a soft fill that shows only while the pointer is over a tracking button.
  if (hoverTracking_ && !pointerOutside_ && enabled) {
    QPainterPath shape;
    // The half-pixel inset keeps the antialiased outline inside the widget; a pressed button gets
    // a darker fill.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(shape, isDown() ? look::kHoverFill.darker(108) : look::kHoverFill);
    painter.setPen(look::kHoverFill.darker(125));
    painter.drawPath(shape);
  }

  const Geometry geometry = LayOut(rect());
  if (!geometry.image.isNull()) {
    icon().paint(&painter, geometry.image, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
  }

  const QColor disabledText = palette().color(QPalette::Disabled, QPalette::WindowText);
  // Left alignment, mirrored in a right-to-left window, keeps the texts against the image side.
  const int horizontal = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft) & Qt::AlignHorizontal_Mask;
  painter.setFont(CaptionFont());
  painter.setPen(enabled ? captionColour_ : disabledText);
  const int vertical = description_.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop;
  painter.drawText(geometry.caption, horizontal | vertical | kTextFlags, text());

  if (!description_.isEmpty()) {
    painter.setFont(font());
    painter.setPen(enabled ? descriptionColour_ : disabledText);
    painter.drawText(geometry.description, horizontal | Qt::AlignTop | kTextFlags, description_);
  }

  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect().adjusted(2, 2, -2, -2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

void CMyButton::mouseMoveEvent(QMouseEvent* event) {
  if (hoverTracking_) {
    // The repaint happens only when the pointer crosses the edge, not on every move inside.
    const bool outside = !rect().contains(event->position().toPoint());
    if (outside != pointerOutside_) {
      pointerOutside_ = outside;
      update();
    }
  }
  QPushButton::mouseMoveEvent(event);
}

void CMyButton::leaveEvent(QEvent* event) {
  if (hoverTracking_ && !pointerOutside_) {
    pointerOutside_ = true;
    update();
  }
  QPushButton::leaveEvent(event);
}

}  // namespace pylondex
