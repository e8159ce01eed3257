/*
 * Shows a small frameless, always-on-top pop-up that never takes the focus, with a caption strip
 * and one large message button. The constructor fixes the size before it works out the place,
 * because placing reads width() and height(). ShowScanning and ShowNoThreats both refuse until a
 * place exists. The scanning state stops the hide timer so it stays until replaced, while the
 * no-threats state starts it. The timeout, the close box, Esc and a window close all end in
 * HidePopup, which hides without destroying.
 */
#include "app/notify_scan.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "res/image_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/ui/images.h"
#include "res/ui/look.h"

namespace pylondex {

CNotifyScan::CNotifyScan(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("NotifyScan"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setWindowTitle(LoadString(text::kProductName));
  setWindowIcon(ApplicationIcon());

  // A caption strip of our own (the product's name and a close box), so the window's outer size
  // is known before it is first shown and the place is exact on any desktop.
  auto* caption = new QWidget(this);
  caption->setObjectName(QStringLiteral("NotifyCaption"));
  caption->setAttribute(Qt::WA_StyledBackground);
  auto* title = new QLabel(LoadString(text::kProductName), caption);
  title->setObjectName(QStringLiteral("NotifyTitle"));
  close_ = new QToolButton(caption);
  close_->setObjectName(QStringLiteral("NotifyClose"));
  close_->setText(QStringLiteral("\u2715"));
  close_->setAccessibleName(LoadString(text::kPopupCloseName));
  close_->setFocusPolicy(Qt::NoFocus);
  close_->setAutoRaise(true);
  connect(close_, &QToolButton::clicked, this, &CNotifyScan::HidePopup);
  auto* captionLayout = new QHBoxLayout(caption);
  captionLayout->setContentsMargins(8, 2, 4, 2);
  captionLayout->addWidget(title);
  captionLayout->addStretch(1);
  captionLayout->addWidget(close_);

  message_ = new QToolButton(this);
  message_->setObjectName(QStringLiteral("NotifyMessage"));
  message_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  message_->setIconSize(QSize(40, 40));
  message_->setFocusPolicy(Qt::NoFocus);
  message_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  layout->addWidget(caption);
  layout->addWidget(message_, 1);
  // This runs before PlaceAboveTaskbar at the end of the constructor, which reads width() and
  // height(). The height adds the caption's size hint so the message area keeps 43 vertical dialog
  // units.
  setFixedSize(look::DialogUnitsX(224), look::DialogUnitsY(43) + caption->sizeHint().height());

  hideTimer_.setSingleShot(true);
  // With kHideAfter at 9000 ms, a no-threats display hides itself nine seconds after the timer
  // starts. Single-shot, so it fires once per start.
  hideTimer_.setInterval(kHideAfter);
  connect(&hideTimer_, &QTimer::timeout, this, &CNotifyScan::HidePopup);

  ShowMessage(image::kNoThreats, text::kNoThreats);
  PlaceAboveTaskbar();
}

bool CNotifyScan::PlaceAboveTaskbar() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  // On Wayland only the size is recorded: the compositor picks the position, so ShowInPlace
  // resizes instead of moving.
  placedByCompositor_ = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  if (placedByCompositor_) {
    place_ = QRect(QPoint(), size());
    placed_ = true;
    return true;
  }
  // The available area ends where the desktop's panels begin: its bottom right corner is the
  // screen's right edge just above a bottom panel.
  const QRect available = screen->availableGeometry();
  // QRect's right() and bottom() are the last pixel inside, hence the +1. For an available area of
  // 1920×1040 at the origin and a 400-pixel-wide window, x is 1919+1-400 = 1520, so the window's
  // last column is 1919.
  place_ = QRect(available.right() + 1 - width(), available.bottom() + 1 - height(), width(), height());
  placed_ = true;
  return true;
}

QString CNotifyScan::MessageText() const { return message_->text(); }

void CNotifyScan::ShowMessage(int imageId, int textId) {
  messageImage_ = imageId;
  message_->setIcon(LoadImage(imageId));
  message_->setText(LoadString(textId));
}

void CNotifyScan::ShowInPlace() {
  if (placedByCompositor_) {
    resize(place_.size());
  } else {
    setGeometry(place_);
  }
  show();
  raise();  // above other windows, without taking the focus
  update();
}

bool CNotifyScan::ShowScanning() {
  if (!placed_) return false;
  hideTimer_.stop();
  ShowMessage(image::kScanning, text::kScanning);
  ShowInPlace();
  return true;
}

bool CNotifyScan::ShowNoThreats() {
  if (!placed_) return false;
  // Left running when already active, so repeated no-threats calls don't push the hide time back.
  if (!hideTimer_.isActive()) hideTimer_.start();
  ShowMessage(image::kNoThreats, text::kNoThreats);
  ShowInPlace();
  return true;
}

void CNotifyScan::HidePopup() {
  hideTimer_.stop();
  hide();
}

void CNotifyScan::closeEvent(QCloseEvent* event) {
  HidePopup();
  // Ignored so that a close request only hides the pop-up, and the same dialog can be shown again.
  event->ignore();
}

}  // namespace pylondex
