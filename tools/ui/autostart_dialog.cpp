/*
 * Shows the programs that start at log-in and disables the chosen ones. RefreshStartupList keeps
 * the entries in entries_ in row order, so a selected row index leads back to its entry. Disabling
 * runs DisableSelected, then the confirmation, then DisableRows, then DisableFrom. DisableFrom
 * walks the chosen entries one at a time: entries of the machine hive go through changes_ to the
 * helper and the walk resumes in its callback, while all others are disabled on the spot. The
 * disable button stays grey from the start of a walk until it ends, whether it finished or stopped
 * at a failure.
 */
#include "tools/ui/autostart_dialog.h"

#include <QPushButton>

#include "platform/ui/ui_thread.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/ui/look.h"
#include "tools/ui/result_list.h"
#include "tools/ui/tool_window_layout.h"

namespace pylondex {

namespace {

// The middle command column gets what the two side columns leave. For example, width 500 gives
// 100, 300 and 100. Before the list is shown the width can be zero or less, and then every column
// gets 0.
std::vector<int> AutostartColumnWidths(int width) {
  if (width <= 0) return {0, 0, 0};
  const int side = width / 5;
  return {side, width - 2 * side, side};
}

// A name takes the direction of its first letter; commands and locations read left to right.
QString IsolateName(const QString& name) { return QChar(0x2068) + name + QChar(0x2069); }

}  // namespace

CToolsAutostartDlg::CToolsAutostartDlg(ProtectedChanges& changes, QWidget* parent)
    : QDialog(parent), changes_(changes), title_(LoadString(text::kStartupListTitle)) {
  setObjectName(QStringLiteral("AutostartWindow"));
  setWindowTitle(title_);
  setAccessibleName(title_);
  setModal(false);

  list_ = new ResultList({LoadString(text::kStartupNameColumn), LoadString(text::kStartupCommandColumn),
                          LoadString(text::kStartupLocationColumn)},
                         AutostartColumnWidths, this);
  list_->setObjectName(QStringLiteral("AutostartList"));
  list_->setAccessibleName(title_);

  refresh_ = new QPushButton(LoadString(text::kStartupRefresh), this);
  refresh_->setObjectName(QStringLiteral("AutostartRefreshButton"));
  refresh_->setAccessibleName(refresh_->text());
  // Only the disable button is default, so Enter asks to disable the selection, or refreshes when
  // nothing is selected.
  refresh_->setAutoDefault(false);
  connect(refresh_, &QPushButton::clicked, this, &CToolsAutostartDlg::RefreshStartupList);

  disable_ = new QPushButton(LoadString(text::kStartupDisable), this);
  disable_->setObjectName(QStringLiteral("AutostartDisableButton"));
  disable_->setAccessibleName(disable_->text());
  disable_->setDefault(true);
  connect(disable_, &QPushButton::clicked, this, &CToolsAutostartDlg::DisableSelected);

  LayOutToolWindow(*this, list_, {refresh_, disable_});
  resize(look::DialogUnits(580, 260));
}

void CToolsAutostartDlg::RefreshStartupList() {
  list_->Clear();
  // The old entries are replaced whole and the rows are appended in the same order, so row i shows
  // entries_[i].
  entries_ = ListStartupEntries();
  for (const StartupEntry& entry : entries_)
    list_->AppendRow({IsolateName(entry.name), IsolateLtr(entry.command), IsolateLtr(entry.location)});
}

void CToolsAutostartDlg::DisableSelected() {
  const std::vector<int> rows = list_->SelectedRows();
  // With no selection there is nothing to ask about, so the button acts as a refresh.
  if (rows.empty()) {
    RefreshStartupList();
    return;
  }
  // The row numbers are copied into the callback, which runs once the question is answered; only
  // Ok goes on to disable.
  OpenMessage(
      this, LoadString(text::kStartupDisableQuestion), QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel,
      [this, rows](QMessageBox::StandardButton answer) {
        if (answer == QMessageBox::Ok) DisableRows(rows);
      },
      title_);
}

void CToolsAutostartDlg::DisableRows(const std::vector<int>& rows) {
  std::vector<StartupEntry> chosen;
  // Rows that are not within entries_ are dropped.
  for (const int row : rows)
    if (row >= 0 && static_cast<size_t>(row) < entries_.size()) chosen.push_back(entries_[static_cast<size_t>(row)]);
  // Grey for the whole walk; it comes back through TellNotDisabled or at the end of DisableFrom.
  disable_->setEnabled(false);
  DisableFrom(std::move(chosen), 0);
}

void CToolsAutostartDlg::TellNotDisabled(int textId) {
  disable_->setEnabled(true);
  OpenMessage(this, LoadString(textId), QMessageBox::Information, QMessageBox::Ok, {}, title_);
}

void CToolsAutostartDlg::DisableFrom(std::vector<StartupEntry> chosen, size_t next) {
  for (; next < chosen.size(); ++next) {
    const StartupEntry& entry = chosen[next];
    // The hive defaults to the user's, so an entry whose location can't be parsed is disabled
    // directly, not by the helper.
    platform::Hive hive = platform::Hive::CurrentUser;
    QString path;
    if (entry.fromRegistry && ParseLocationLabel(entry.location, hive, path) && hive == platform::Hive::LocalMachine) {
      changes_.DisableMachineStartupValue(
          path, entry.name, this, [this, chosen = std::move(chosen), next](ChangeOutcome outcome) mutable {
            // A helper that can't be reached and a refused change each stop the walk with their
            // own message. Entries disabled before this one stay disabled.
            if (outcome == ChangeOutcome::Unavailable) return TellNotDisabled(text::kHelperUnavailable);
            if (outcome != ChangeOutcome::Done) return TellNotDisabled(text::kNoAdminRights);
            DisableFrom(std::move(chosen), next + 1);
          });
      return;
    }
    // One entry per call, so a failure stops at this entry, and the entries before it stay
    // disabled.
    switch (DisableStartupEntries({entry})) {
      case DisableOutcome::KeyUnwritable:
        return TellNotDisabled(text::kNoAdminRights);
      case DisableOutcome::EntryUnwritable:
        return TellNotDisabled(text::kAutostartEntryUnwritable);
      case DisableOutcome::Done:
        break;
    }
  }
  // Reached only after every chosen entry was disabled.
  disable_->setEnabled(true);
  RefreshStartupList();
  update();
}

}  // namespace pylondex
