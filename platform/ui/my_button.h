#pragma once
// The large two-line button that heads every page and dialog: a bold caption with a word-wrapped
// description beneath it, each in its own colour, beside the button's image. Clickable buttons show
// a filled background while the pointer is over them; headings switch that hover tracking off.
#include <QColor>
#include <QPushButton>
#include <QString>

namespace pylondex {

class CMyButton : public QPushButton {
  Q_OBJECT
 public:
  explicit CMyButton(QWidget* parent = nullptr);

  // The image, by its id; none for 0.
  void SetImage(int imageId);
  void SetDescription(const QString& description);
  QString Description() const { return description_; }

  void SetHoverTracking(bool on);
  bool HoverTracking() const { return hoverTracking_; }
  void SetCaptionColour(const QColor& colour);
  QColor CaptionColour() const { return captionColour_; }
  void SetDescriptionColour(const QColor& colour);
  QColor DescriptionColour() const { return descriptionColour_; }

  // The drawing flag that the hover test feeds: true while the pointer was last seen outside.
  bool PointerOutside() const { return pointerOutside_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Geometry {
    QRect image;
    QRect caption;
    QRect description;
  };
  Geometry LayOut(const QRect& area) const;
  QFont CaptionFont() const;

  QString description_;
  bool hoverTracking_ = true;
  QColor captionColour_;
  QColor descriptionColour_;
  bool pointerOutside_ = true;
};

}  // namespace pylondex
