#pragma once
// The layout every tool window shares: its result list filling the window, its buttons in a row
// below it at the row's left end (the window is laid out right to left).
#include <QDialog>
#include <QPushButton>

#include <initializer_list>

namespace pylondex {

void LayOutToolWindow(QDialog& window, QWidget* list, std::initializer_list<QPushButton*> buttons);

}  // namespace pylondex
