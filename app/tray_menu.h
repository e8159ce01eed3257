#pragma once
// The tray icon's menu: its commands (res/tray_commands.h) in order, with their separators and texts.
// While the desktop shows no tray, the same menu hangs from a button of the main window's top bar.
#include <QMenu>

#include <functional>

namespace pylondex {

// Fills the empty `menu` with the commands, the first one its default; `chosen` gets the command of
// each item the user picks. The texts are loaded again before every display.
void FillTrayMenu(QMenu& menu, std::function<void(int command)> chosen);

// Sets the commands' texts from the string table.
void RefreshTrayMenuTexts(QMenu& menu);

}  // namespace pylondex
