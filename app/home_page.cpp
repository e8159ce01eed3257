/*
 * Builds the home page of the main window: a header caption, three clickable items, a version line
 * that can carry a red note about signature checks, and two web links along the bottom. The shield
 * and data protection items only emit PageRequested, and the links pass their address to
 * setup_.openLink. The update item runs the update program on a worker. That worker reports each
 * stage back through UpdateSteps callbacks, and each callback moves to the window's thread before
 * ShowUpdateState rewrites the item's text. The signature check also runs on a worker when the
 * page is made, and it can only show or hide the note.
 */
#include "app/home_page.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "detect/signature_check.h"
#include "platform/ui/my_button.h"
#include "platform/ui/ui_thread.h"
#include "res/image_ids.h"
#include "res/page_ids.h"
#include "res/strings.h"
#include "res/text_ids.h"
#include "res/tray_commands.h"
#include "res/ui/images.h"
#include "res/ui/look.h"

namespace pylondex {

namespace {

// Makes a child item with its caption, description and image. The accessible name and description
// are copied from the loaded texts, so a screen reader reads what is painted.
CMyButton* MakeItem(QWidget* parent, const QString& name, int textId, int descriptionId, int imageId) {
  auto* item = new CMyButton(parent);
  item->setObjectName(name);
  item->setText(LoadString(textId));
  item->SetDescription(LoadString(descriptionId));
  item->SetImage(imageId);
  item->setAccessibleName(item->text());
  item->setAccessibleDescription(item->Description());
  return item;
}

}  // namespace

// Defaults for the real program. The signature check is wrapped in a lambda so that it runs only
// when called on the worker, not when this setup object is built.
HomePageSetup::HomePageSetup()
    : homeAddress(QStringLiteral("https://www.morvelhaven.com/")),
      supportAddress(QStringLiteral("https://www.morvelhaven.com/support/")),
      openLink(&QDesktopServices::openUrl),
      signatureChecksOn([] { return SignatureChecksAvailable(); }) {}

// The update texts are loaded here, once, so the update callbacks only have to pass these members
// to ShowUpdateState.
CInfoChildDlg::CInfoChildDlg(PageServices services, HomePageSetup setup, QWidget* parent)
    : ChildPage(parent),
      services_(std::move(services)),
      setup_(std::move(setup)),
      startUpdate_(LoadString(text::kStartUpdate)),
      startUpdateDescription_(LoadString(text::kStartUpdateDescription)),
      checking_(LoadString(text::kCheckingUpdates)),
      checkingDescription_(LoadString(text::kCheckingUpdatesDescription)),
      updatesFound_(LoadString(text::kUpdatesFound)),
      updatesFoundDescription_(LoadString(text::kUpdatesFoundDescription)),
      checkFailedDescription_(LoadString(text::kUpdateCheckFailedDescription)) {
  // The header is a caption, not a button: it has image id 0, no hover highlight and no keyboard
  // focus.
  header_ = MakeItem(this, QStringLiteral("HomeHeader"), text::kProtectionStatus, text::kProtectionStatusDescription, 0);
  header_->SetHoverTracking(false);
  header_->SetCaptionColour(look::kHeadingGrey);
  header_->setFocusPolicy(Qt::NoFocus);

  shieldItem_ = MakeItem(this, QStringLiteral("ShieldItem"), text::kResidentShields,
                         text::kResidentShieldsDescription, image::kResidentShields);
  dataItem_ = MakeItem(this, QStringLiteral("DataProtectionItem"), text::kDataLossPreventionItem,
                       text::kDataLossPreventionDescription, image::kDataLossPrevention);
  updateItem_ = MakeItem(this, QStringLiteral("UpdateItem"), text::kStartUpdate, text::kStartUpdateDescription,
                         image::kStartUpdate);
  for (CMyButton* item : {shieldItem_, dataItem_, updateItem_}) item->setCursor(Qt::PointingHandCursor);
  connect(shieldItem_, &CMyButton::clicked, this, [this] { emit PageRequested(page::kShield); });
  connect(dataItem_, &CMyButton::clicked, this, [this] { emit PageRequested(page::kDataProtection); });
  // A click starts an update just as the tray's update command does.
  connect(updateItem_, &CMyButton::clicked, this, &CInfoChildDlg::StartUpdate);

  // The version number reads left to right inside the right-to-left line.
  version_ = new QPushButton(LoadImage(image::kProductVersion),
                             LoadString(text::kProductVersionLabel) + IsolateLtr(LoadString(text::kProductVersion)));
  version_->setObjectName(QStringLiteral("VersionLine"));
  version_->setFlat(true);
  version_->setFocusPolicy(Qt::NoFocus);
  version_->setAccessibleName(version_->text());
  // The note that signature checks are off shares the version's line: the page is full without it,
  // and a line of its own would cut the header's description short.
  signatureNote_ = new QLabel(LoadString(text::kSignatureChecksOff), this);
  signatureNote_->setObjectName(QStringLiteral("SignatureNote"));
  signatureNote_->setAccessibleName(signatureNote_->text());
  QPalette notePalette = signatureNote_->palette();
  notePalette.setColor(QPalette::WindowText, look::kThreatRed);
  signatureNote_->setPalette(notePalette);
  // Hidden until the worker reports that the checks are off, so the line shows only the version
  // while the answer is pending.
  signatureNote_->hide();
  auto* versionFrame = new QGroupBox(this);
  versionFrame->setObjectName(QStringLiteral("VersionFrame"));
  auto* versionLayout = new QHBoxLayout(versionFrame);
  versionLayout->setContentsMargins(look::DialogUnitsX(4), look::DialogUnitsY(2), look::DialogUnitsX(4), look::DialogUnitsY(2));
  versionLayout->addWidget(version_);
  // The stretch pushes the note to the far right of the version line.
  versionLayout->addStretch(1);
  versionLayout->addWidget(signatureNote_);

  homeLink_ = MakeLink(QStringLiteral("HomeLink"), text::kHomeLink, text::kHomeLinkTip, setup_.homeAddress);
  supportLink_ = MakeLink(QStringLiteral("SupportLink"), text::kSupportLink, text::kSupportLinkTip, setup_.supportAddress);
  auto* separator = new QFrame(this);
  separator->setObjectName(QStringLiteral("LinkSeparator"));
  separator->setFrameShape(QFrame::VLine);
  separator->setFixedWidth(1);
  auto* links = new QHBoxLayout;
  links->setSpacing(look::DialogUnitsX(4));
  links->addWidget(homeLink_);
  links->addWidget(separator);
  links->addWidget(supportLink_);
  links->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(look::DialogUnitsX(8), look::DialogUnitsY(4), look::DialogUnitsX(8), look::DialogUnitsY(6));
  layout->setSpacing(look::DialogUnitsY(3));
  layout->addWidget(header_);
  layout->addWidget(shieldItem_);
  layout->addWidget(dataItem_);
  layout->addWidget(updateItem_);
  layout->addStretch(1);
  layout->addWidget(versionFrame);
  layout->addLayout(links);

  // isDue is a std::function that may be empty, and calling an empty one would throw, so it is
  // tested before it is called.
  if (setup_.update.isDue && setup_.update.isDue()) StartUpdate();
  // A dead or slow clamd must not hold up the window: it is asked on a worker.
  if (setup_.signatureChecksOn) {
    // The worker captures a copy of the check and a QPointer instead of this. If the label is
    // destroyed before the answer comes, the pointer reads null and the answer is dropped.
    services_.workers.Start([check = setup_.signatureChecksOn, note = QPointer<QLabel>(signatureNote_)] {
      const bool on = check();
      // The label may only be changed on the window's thread, so the result is posted there. For
      // example, a false result from check() makes the note visible.
      PostToUiThread([note, on] {
        if (note) note->setVisible(!on);
      });
    });
  }
}

QPushButton* CInfoChildDlg::MakeLink(const QString& name, int textId, int tipId, const QUrl& address) {
  auto* link = new QPushButton(LoadString(textId), this);
  link->setObjectName(name);
  link->setProperty("link", true);
  link->setFlat(true);
  // Keeps the link from becoming the dialog's default button, which Enter would otherwise press.
  link->setAutoDefault(false);
  link->setCursor(Qt::PointingHandCursor);
  link->setToolTip(LoadString(tipId));
  link->setAccessibleName(link->text());
  link->setAccessibleDescription(link->toolTip());
  // The address is captured by value, so each link keeps its own copy after MakeLink returns.
  connect(link, &QPushButton::clicked, this, [this, address] { setup_.openLink(address); });
  return link;
}

void CInfoChildDlg::StartUpdate() {
  services_.workers.Start([this] { UpdateThread(); });
}

// Only the update command is handled here; any other command is ignored.
void CInfoChildDlg::RunTrayCommand(int command) {
  if (command == tray::kUpdate) StartUpdate();
}

void CInfoChildDlg::ShowUpdateState(const QString& caption, const QString& description) {
  updateItem_->setText(caption);
  updateItem_->SetDescription(description);
  updateItem_->setAccessibleName(caption);
  updateItem_->setAccessibleDescription(description);
  // Paints at once rather than waiting for the next scheduled paint.
  updateItem_->repaint();
}

void CInfoChildDlg::UpdateThread() {
  UpdateSteps steps;
  steps.checking = [this] { RunOnUiThread([this] { ShowUpdateState(checking_, checkingDescription_); }); };
  // The message gets the window as its parent only while the window is visible; otherwise parent
  // stays null.
  steps.cannotRun = [this] {
    QPointer<QWidget> parent;
    RunOnUiThread([&] {
      if (window()->isVisible()) parent = window();
    });
    ShowMessage(parent, LoadString(text::kUpdaterFailed));
  };
  // The hand-over refuses once the windows close: the wait for the update program ends then.
  steps.keepWaiting = [] { return RunOnUiThread([] {}); };
  steps.finished = [this](UpdateOutcome outcome) {
    RunOnUiThread([this, outcome] {
      switch (outcome) {
        case UpdateOutcome::NewUpdates:
          ShowUpdateState(updatesFound_, updatesFoundDescription_);
          break;
        case UpdateOutcome::NoUpdates:
          ShowUpdateState(startUpdate_, startUpdateDescription_);
          break;
        case UpdateOutcome::Failed:
          // A failed check is never shown as "no updates"; the item starts another check.
          ShowUpdateState(startUpdate_, checkFailedDescription_);
          break;
      }
    });
  };
  // RunUpdate decides when each step is called; every callback above moves its widget work onto
  // the window's thread.
  RunUpdate(setup_.update, steps);
}

}  // namespace pylondex
