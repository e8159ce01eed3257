#pragma once
// Helpers for tests of the windows: message boxes are found among the top-level windows, read and
// answered, so that tests never wait on a modal loop.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>

namespace pylondex::testing {

// The first visible message box, waiting up to `timeoutMs` for one to appear.
inline QMessageBox* WaitForMessageBox(int timeoutMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  do {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box && box->isVisible()) return box;
    }
    QTest::qWait(5);
  } while (clock.elapsed() < timeoutMs);
  return nullptr;
}

// Answers the visible message box with `button`; answers its text, or a null text when none came.
inline QString AnswerMessageBox(QMessageBox::StandardButton button = QMessageBox::Ok, int timeoutMs = 5000) {
  QMessageBox* box = WaitForMessageBox(timeoutMs);
  if (!box) return {};
  const QString text = box->text();
  box->button(button)->click();
  QTest::qWait(1);
  return text;
}

// Runs a widget's accessibility action (QAccessibleActionInterface::toggleAction() and the like), as a
// screen reader does: no mouse or key event reaches the widget.
inline bool DoAccessibleAction(QWidget* widget, const QString& action) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
  if (!actions || !actions->actionNames().contains(action)) return false;
  actions->doAction(action);
  return true;
}

}  // namespace pylondex::testing
