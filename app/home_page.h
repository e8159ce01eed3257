#pragma once
// The home page, shown when the window opens: the protection status with shortcuts to the shield
// and data protection pages, the update item, the product version and links to the maker's pages.
#include <QString>
#include <QUrl>

#include <functional>

#include "platform/ui/child_page.h"
#include "protect/update_launcher.h"

class QLabel;
class QPushButton;

namespace pylondex {

class CMyButton;

// What the home page is given, so tests can point it at fixtures.
struct HomePageSetup {
  HomePageSetup();

  UpdateSetup update;
  // The maker's home and support pages, and how an address is opened.
  QUrl homeAddress;
  QUrl supportAddress;
  std::function<bool(const QUrl&)> openLink;
  // Whether clamd answers: asked once, on a worker, when the page is made.
  std::function<bool()> signatureChecksOn;
};

class CInfoChildDlg : public ChildPage {
  Q_OBJECT
 public:
  // Starts an update at once when one is due.
  CInfoChildDlg(PageServices services, HomePageSetup setup, QWidget* parent);

  // Runs the update program on a worker; a request while one runs does nothing.
  void StartUpdate();
  // The tray's update command, after the main window has shown this page.
  void RunTrayCommand(int command) override;

  CMyButton* Header() const { return header_; }
  CMyButton* ShieldItem() const { return shieldItem_; }
  CMyButton* DataProtectionItem() const { return dataItem_; }
  CMyButton* UpdateItem() const { return updateItem_; }
  QPushButton* VersionLine() const { return version_; }
  QPushButton* HomeLink() const { return homeLink_; }
  QPushButton* SupportLink() const { return supportLink_; }
  // The line that says signature checks are off; shown once the worker has found no clamd.
  QLabel* SignatureNote() const { return signatureNote_; }

 signals:
  // A shortcut asks the main window for another page.
  void PageRequested(int index);

 private:
  void UpdateThread();
  // The update item's caption and description; on the window's thread.
  void ShowUpdateState(const QString& caption, const QString& description);
  QPushButton* MakeLink(const QString& name, int textId, int tipId, const QUrl& address);

  PageServices services_;
  HomePageSetup setup_;
  // Loaded once; handed to the window's thread by the update thread.
  const QString startUpdate_;
  const QString startUpdateDescription_;
  const QString checking_;
  const QString checkingDescription_;
  const QString updatesFound_;
  const QString updatesFoundDescription_;
  const QString checkFailedDescription_;

  CMyButton* header_ = nullptr;
  CMyButton* shieldItem_ = nullptr;
  CMyButton* dataItem_ = nullptr;
  CMyButton* updateItem_ = nullptr;
  QPushButton* version_ = nullptr;
  QPushButton* homeLink_ = nullptr;
  QPushButton* supportLink_ = nullptr;
  QLabel* signatureNote_ = nullptr;
};

}  // namespace pylondex
