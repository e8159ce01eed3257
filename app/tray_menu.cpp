/*
 * Turns a fixed table of commands, with zero entries as separators, into menu actions that carry
 * their command as data. That data is how clicks and text refreshes find each entry again.
 */
#include "app/tray_menu.h"

#include "res/strings.h"
#include "res/text_ids.h"
#include "res/tray_commands.h"

namespace pylondex {

namespace {
constexpr TrayMenuEntry kMenu[] = {
    {tray::kOpenMainWindow, text::kOpenMainWindow}, {0, 0},
    {tray::kSafeOpen, text::kSafeOpenDrives},       {tray::kScan, text::kScanDrives}, {0, 0},
    {tray::kUpdate, text::kUpdate},                 {0, 0},
    {tray::kQuit, text::kQuit},
};
}  // namespace

std::span<const TrayMenuEntry> TrayMenuEntries() { return kMenu; }

void FillTrayMenu(QMenu& menu, std::function<void(int command)> chosen) {
  for (const TrayMenuEntry& entry : kMenu) {
    if (entry.command == 0) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(QString());
    action->setData(entry.command);
    const int command = entry.command;
    QObject::connect(action, &QAction::triggered, &menu, [chosen, command] { chosen(command); });
  }
  // The menu must be empty beforehand and the table must start with a command, or the default
  // would be a separator or a foreign action.
  menu.setDefaultAction(menu.actions().constFirst());
  RefreshTrayMenuTexts(menu);
  QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu] { RefreshTrayMenuTexts(menu); });
}

void RefreshTrayMenuTexts(QMenu& menu) {
  for (QAction* action : menu.actions()) {
    // Separators carry no data, so toInt() gives 0, which the nonzero check below never matches.
    const int command = action->data().toInt();
    for (const TrayMenuEntry& entry : kMenu) {
      if (entry.command != 0 && entry.command == command) action->setText(LoadString(entry.text));
    }
  }
}

}  // namespace pylondex
