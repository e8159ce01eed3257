// The two-line button: caption above description, each in its colour, the image at the leading
// edge, and the hover test that feeds its drawing.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include "platform/ui/my_button.h"
#include "res/image_ids.h"

namespace pylondex {

namespace {

// The rows and columns of the button's picture where a colour close to `colour` is drawn.
struct Extent {
  // -1 means no pixel matched; Found checks top alone because the first match sets all four edges
  // at once.
  int top = -1, bottom = -1, left = -1, right = -1;
  bool Found() const { return top >= 0; }
};
// Scans every pixel and counts it when the summed channel differences are at most 40, e.g.
// (190,5,8) against (200,0,0) gives 10+5+8=23 and matches, so antialiased text edges still count;
// alpha is not compared.
Extent ExtentOf(const QImage& image, const QColor& colour) {
  Extent extent;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
              std::abs(pixel.blue() - colour.blue()) > 40)
        continue;
      // Rows are scanned top to bottom, so the first match fixes top and the last one fixes
      // bottom; columns need min and max because each row restarts at x=0.
      if (extent.top < 0) extent.top = y;
      extent.bottom = y;
      extent.left = extent.left < 0 ? x : std::min(extent.left, x);
      extent.right = std::max(extent.right, x);
    }
  }
  return extent;
}

void MoveMouse(QWidget& widget, QPoint at) {
  // The move is delivered straight to the widget with sendEvent, with its global position derived
  // through mapToGlobal.
  QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &move);
}

}  // namespace

class MyButtonTest : public QObject {
  Q_OBJECT

 private slots:
  void DrawsTheCaptionAboveTheDescriptionInTheirColours() {
    CMyButton button;
    button.setText(QStringLiteral("Caption"));
    button.SetDescription(QStringLiteral("A description long enough to wrap onto a second line of text"));
    button.SetCaptionColour(QColor(200, 0, 0));
    button.SetDescriptionColour(QColor(0, 0, 200));
    // The height comes from heightForWidth, so the wrapped description fits, which the check that
    // it ends inside the button relies on.
    button.resize(220, button.heightForWidth(220));
    const QImage picture = button.grab().toImage();
    const Extent caption = ExtentOf(picture, QColor(200, 0, 0));
    const Extent description = ExtentOf(picture, QColor(0, 0, 200));
    QVERIFY(caption.Found());
    QVERIFY(description.Found());
    // The caption's lowest red row lies above the description's first blue row, so the two never
    // share a row.
    QVERIFY(caption.bottom < description.top);
    // The description wraps: it takes more height than one line of the caption.
    QVERIFY(description.bottom - description.top > caption.bottom - caption.top);
    QVERIFY(description.bottom < button.height());
  }

  void AloneTheCaptionIsCentredVertically() {
    CMyButton button;
    button.setText(QStringLiteral("Caption"));
    button.SetCaptionColour(QColor(200, 0, 0));
    button.resize(220, 80);
    const Extent caption = ExtentOf(button.grab().toImage(), QColor(200, 0, 0));
    QVERIFY(caption.Found());
    // The caption's middle row must lie within 4 pixels of 40, half of the height of 80.
    QVERIFY(std::abs((caption.top + caption.bottom) / 2 - 40) <= 4);
  }

  void TheImageStandsAtTheLeadingEdge_data() {
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addRow("left to right") << Qt::LeftToRight;
    QTest::addRow("right to left") << Qt::RightToLeft;
  }
  void TheImageStandsAtTheLeadingEdge() {
    QFETCH(Qt::LayoutDirection, direction);
    CMyButton button;
    button.setLayoutDirection(direction);
    button.setText(QStringLiteral("Caption"));
    button.SetCaptionColour(QColor(200, 0, 0));
    button.SetImage(image::kDeletedRow);  // a green badge
    button.resize(300, 80);
    const QImage picture = button.grab().toImage();
    const Extent caption = ExtentOf(picture, QColor(200, 0, 0));
    // This green is the badge's colour; under right to left the leading edge is the right-hand
    // one.
    const Extent image = ExtentOf(picture, QColor(0x13, 0xA3, 0x7F));
    QVERIFY(caption.Found());
    QVERIFY(image.Found());
    if (direction == Qt::LeftToRight) QVERIFY(image.right < caption.left);
    else QVERIFY(image.left > caption.right);
  }

  void NarrowerButtonsGrowTallerForTheirDescription() {
    CMyButton button;
    button.setText(QStringLiteral("Caption"));
    button.SetDescription(QStringLiteral("one two three four five six seven eight nine ten eleven twelve"));
    // Fewer words fit on each line at 150 wide, so the description takes more lines.
    QVERIFY(button.heightForWidth(150) > button.heightForWidth(600));
  }

  void HoverTrackingFollowsThePointer() {
    CMyButton button;
    button.resize(200, 60);
    QVERIFY(button.HoverTracking());
    QVERIFY(button.PointerOutside());
    MoveMouse(button, QPoint(100, 30));
    QVERIFY(!button.PointerOutside());
    // (250,30) lies outside the 200-wide button, yet the move alone sets PointerOutside without
    // any Leave event.
    MoveMouse(button, QPoint(250, 30));  // a move seen while the button holds the mouse
    QVERIFY(button.PointerOutside());
    MoveMouse(button, QPoint(10, 10));
    QVERIFY(!button.PointerOutside());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    QVERIFY(button.PointerOutside());
  }

  void HeadingsTrackNothing() {
    CMyButton heading;
    heading.resize(200, 60);
    // With tracking off, a move into the middle still leaves PointerOutside true.
    heading.SetHoverTracking(false);
    MoveMouse(heading, QPoint(100, 30));
    QVERIFY(heading.PointerOutside());
    // Without tracking the picture under the pointer is the picture without it.
    const QImage still = heading.grab().toImage();
    CMyButton tracking;
    tracking.resize(200, 60);
    MoveMouse(tracking, QPoint(100, 30));
    // A tracking button under the pointer draws differently from the heading, which shows that
    // hover changes the picture.
    QVERIFY(tracking.grab().toImage() != still);
  }
};

}  // namespace pylondex

QTEST_MAIN(pylondex::MyButtonTest)
#include "my_button_test.moc"
