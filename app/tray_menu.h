#pragma once
// The tray icon's menu: its commands (res/tray_commands.h) in order, with their separators and texts.
// While the desktop shows no tray, the same commands are buttons of the main window
// (app/command_panel.h).
#include <QMenu>

#include <functional>
#include <span>

namespace pylondex {

struct TrayMenuEntry {
  int command;  // 0: a separator
  int text;
};
// The menu's order; the first entry is the default one.
std::span<const TrayMenuEntry> TrayMenuEntries();

// Fills the empty `menu` with the commands, the first one its default; `chosen` gets the command of
// each item the user picks. The texts are loaded again before every display.
void FillTrayMenu(QMenu& menu, std::function<void(int command)> chosen);

// Sets the commands' texts from the string table.
void RefreshTrayMenuTexts(QMenu& menu);

}  // namespace pylondex
