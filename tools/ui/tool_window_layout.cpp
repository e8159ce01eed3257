/*
 * Stacks a tool window's list over a row of buttons. The list takes all spare height, and a
 * leading stretch pushes the buttons to the row's far end.
 */
#include "tools/ui/tool_window_layout.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "res/ui/look.h"

namespace pylondex {

void LayOutToolWindow(QDialog& window, QWidget* list, std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (QPushButton* button : buttons) row->addWidget(button);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(look::DialogUnitsX(7), look::DialogUnitsY(7), look::DialogUnitsX(7), look::DialogUnitsY(7));
  layout->setSpacing(look::DialogUnitsY(5));
  layout->addWidget(list, 1);
  layout->addLayout(row);
}

}  // namespace pylondex
