#include "app/command_panel.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/tray_menu.h"
#include "res/strings.h"
#include "res/text_ids.h"

namespace pylondex {

namespace {
const char kCommand[] = "command";
const char kText[] = "textId";

// A frame would be heard as a window's frame: the panel is a group of controls.
QAccessibleInterface* PanelAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String(CommandPanel::staticMetaObject.className())) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
}
}  // namespace

CommandPanel::CommandPanel(QWidget* window) : QFrame(window) {
  static const bool grouped = [] {
    QAccessible::installFactory(PanelAccessible);
    return true;
  }();
  Q_UNUSED(grouped);
  setObjectName(QStringLiteral("CommandPanel"));
  setAttribute(Qt::WA_StyledBackground);
  setFrameShape(QFrame::StyledPanel);
  setAccessibleName(LoadString(text::kTrayCommands));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 4, 2, 4);
  layout->setSpacing(0);
  for (const TrayMenuEntry& entry : TrayMenuEntries()) {
    if (entry.command == 0) {
      auto* line = new QFrame(this);
      line->setObjectName(QStringLiteral("CommandSeparator"));
      line->setFrameShape(QFrame::HLine);
      layout->addWidget(line);
      continue;
    }
    auto* button = new QPushButton(LoadString(entry.text), this);
    button->setProperty(kCommand, entry.command);
    button->setProperty(kText, entry.text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    const int command = entry.command;
    connect(button, &QPushButton::clicked, this, [this, command] {
      Close();
      emit CommandChosen(command);
    });
    buttons_.append(button);
    layout->addWidget(button);
  }
  hide();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // Tab past the last command: the panel is left, and closes. A window that goes to the background
    // keeps it open, for when the user comes back.
    if (!isHidden() && now && Holds(old) && !Holds(now)) Close();
  });
}

QPushButton* CommandPanel::Button(int command) const {
  for (QPushButton* button : buttons_) {
    if (button->property(kCommand).toInt() == command) return button;
  }
  return nullptr;
}

void CommandPanel::Toggle(QWidget* anchor) {
  if (isHidden()) {
    Open(anchor);
  } else {
    Close();
  }
}

void CommandPanel::Open(QWidget* anchor) {
  anchor_ = anchor;
  for (QPushButton* button : buttons_) button->setText(LoadString(button->property(kText).toInt()));
  adjustSize();
  PlaceBelow(anchor);
  show();
  raise();
  qApp->installEventFilter(this);
  if (!buttons_.isEmpty()) buttons_.constFirst()->setFocus(Qt::PopupFocusReason);
}

void CommandPanel::Close() {
  if (isHidden()) return;
  qApp->removeEventFilter(this);
  const bool hadFocus = Holds(QApplication::focusWidget());
  hide();
  if (hadFocus && anchor_ && anchor_->isVisible()) anchor_->setFocus(Qt::PopupFocusReason);
}

bool CommandPanel::Holds(const QWidget* widget) const { return widget && (widget == this || isAncestorOf(widget)); }

void CommandPanel::PlaceBelow(const QWidget* anchor) {
  QWidget* window = parentWidget();
  if (!anchor || !window) return;
  const QPoint below = anchor->mapTo(window, QPoint(0, anchor->height()));
  // The panel hangs from the anchor's outer edge into the window: the left edge right to left.
  int x = layoutDirection() == Qt::RightToLeft ? below.x() : below.x() + anchor->width() - width();
  x = std::clamp(x, 0, std::max(0, window->width() - width()));
  move(x, below.y());
}

void CommandPanel::MoveFocus(int step) {
  const qsizetype count = buttons_.size();
  if (count == 0) return;
  const qsizetype at = buttons_.indexOf(qobject_cast<QPushButton*>(QApplication::focusWidget()));
  const qsizetype next = at < 0 ? 0 : (at + step + count) % count;
  buttons_[next]->setFocus(Qt::TabFocusReason);
}

void CommandPanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    Close();
    return;
  }
  QFrame::keyPressEvent(event);
}

bool CommandPanel::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (event->type() == QEvent::MouseButtonPress && widget && !Holds(widget) &&
      !(anchor_ && (widget == anchor_ || anchor_->isAncestorOf(widget)))) {
    // A click elsewhere closes the panel and goes on to where it was aimed.
    Close();
  } else if (event->type() == QEvent::KeyPress && Holds(widget)) {
    // The arrows go round the commands; a button left alone would hand them to the next control
    // of the window.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
      MoveFocus(key == Qt::Key_Down ? 1 : -1);
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace pylondex
