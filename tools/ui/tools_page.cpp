/*
 * The tools page: a heading and three tool buttons, each of which brings up its own tool window.
 * All windows are made once in the constructor and kept hidden. The clean window comes from the
 * given maker and is absent without one. The repair and start-up windows are built here on the
 * page's shared workers and protected changes.
 */
#include "tools/ui/tools_page.h"

#include <QVBoxLayout>

#include "platform/ui/my_button.h"
#include "res/image_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/ui/look.h"
#include "tools/ui/autostart_dialog.h"
#include "tools/ui/repair_dialog.h"

namespace pylondex {

namespace {

// Brings a tool window up as it was left: restored, in front, drawn at once.
void ShowToolWindow(QDialog* window) {
  // The clean window is null when no maker was given.
  if (!window) return;
  // Restores a minimised or maximised window before raising it.
  window->showNormal();
  window->raise();
  window->activateWindow();
  // Draws at once instead of waiting for the next paint event.
  window->repaint();
}

}  // namespace

CToolsChildDlg::CToolsChildDlg(PageServices services, MakeWindow makeCleanWindow, QWidget* parent)
    : ChildPage(parent), services_(std::move(services)) {
  header_ = new CMyButton(this);
  header_->setObjectName(QStringLiteral("ToolsHeader"));
  header_->setText(LoadString(text::kToolsTitle));
  header_->SetDescription(LoadString(text::kToolsDescription));
  header_->setAccessibleName(header_->text());
  header_->setAccessibleDescription(header_->Description());
  // The heading is not clickable in look or behaviour: no hover tracking and no keyboard focus.
  header_->SetHoverTracking(false);
  header_->SetCaptionColour(look::kHeadingGrey);
  header_->setFocusPolicy(Qt::NoFocus);

  clean_ = MakeToolButton("CleanButton", text::kDiskCleanTool, text::kDiskCleanToolDescription, image::kDiskCleanTool);
  repair_ = MakeToolButton("RepairButton", text::kRepairTool, text::kRepairToolDescription, image::kRepairTool);
  autostart_ = MakeToolButton("AutostartButton", text::kStartupListTool, text::kStartupListToolDescription,
                              image::kStartupListTool);
  connect(clean_, &CMyButton::clicked, this, &CToolsChildDlg::ShowCleanWindow);
  connect(repair_, &CMyButton::clicked, this, &CToolsChildDlg::ShowRepairWindow);
  connect(autostart_, &CMyButton::clicked, this, &CToolsChildDlg::ShowAutostartWindow);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(look::DialogUnitsX(8), look::DialogUnitsY(4), look::DialogUnitsX(8), look::DialogUnitsY(6));
  layout->setSpacing(look::DialogUnitsY(8));
  layout->addWidget(header_);
  for (CMyButton* button : {clean_, repair_, autostart_}) layout->addWidget(button);
  layout->addStretch(1);

  // The tool windows live as long as the page, hidden until a button shows them.
  if (makeCleanWindow) cleanWindow_ = makeCleanWindow(this);
  repairWindow_ = new CToolsRepairDlg(services_.workers, services_.changes, this);
  autostartWindow_ = new CToolsAutostartDlg(services_.changes, this);
  // Null is skipped, as the clean window may be missing.
  for (QDialog* window : {cleanWindow_, static_cast<QDialog*>(repairWindow_), static_cast<QDialog*>(autostartWindow_)})
    if (window) window->hide();
}

CMyButton* CToolsChildDlg::MakeToolButton(const char* name, int textId, int descriptionId, int imageId) {
  auto* button = new CMyButton(this);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(LoadString(textId));
  button->SetDescription(LoadString(descriptionId));
  // The accessible name drops the spaces around the visible label.
  button->setAccessibleName(button->text().trimmed());
  button->setAccessibleDescription(button->Description());
  button->SetImage(imageId);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

void CToolsChildDlg::ShowCleanWindow() { ShowToolWindow(cleanWindow_); }

void CToolsChildDlg::ShowRepairWindow() { ShowToolWindow(repairWindow_); }

void CToolsChildDlg::ShowAutostartWindow() {
  ShowToolWindow(autostartWindow_);
  // The start-up list is read anew on every showing. The other windows keep the rows of their last
  // run.
  autostartWindow_->RefreshStartupList();
}

}  // namespace pylondex
