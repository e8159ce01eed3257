/*
 * Builds the main window's six pages, each parented to the window, and returns them in an array
 * indexed by page id minus one. All page classes share one PageServices bundle drawn from the
 * window. The home page's requests to change page go straight to the window's ShowPage.
 */
#include "app/page_set.h"

#include "app/home_page.h"
#include "app/main_window.h"
#include "detect/ui/scan_page.h"
#include "detect/ui/shield_page.h"
#include "platform/ui/child_page.h"
#include "protect/ui/usb_manage_page.h"
#include "quarantine/ui/quarantine_page.h"
#include "res/page_ids.h"
#include "tools/ui/clean_dialog.h"
#include "tools/ui/tools_page.h"
#include "usb/usb_service.h"

namespace pylondex {

PageArray CreatePages(CPylondexDlg& window) {
  PageArray pages{};
  // Made in the order of the main window's initialisation: home, quarantine, scan, shield, tools,
  // data protection. Each blank page gives way to its own class as that is built.
  const PageServices services{window.Workers(), [&window](bool safe) { window.SetProtectionState(safe); },
                              window.Changes(), window.Usb().DriveList()};
  // The protection callback captures the window by reference; the pages are its children and are
  // deleted with it. Any id without a branch below gets a plain ChildPage.
  for (const int index : {page::kHome, page::kQuarantine, page::kScan, page::kShield, page::kTools,
                          page::kDataProtection}) {
    ChildPage* made = nullptr;
    if (index == page::kHome) {
      auto* home = new CInfoChildDlg(services, window.Setup().home, &window);
      QObject::connect(home, &CInfoChildDlg::PageRequested, &window, &CPylondexDlg::ShowPage);
      made = home;
    } else if (index == page::kShield) {
      made = new CShieldChildDlg(services, window.Usb(), &window);
    } else if (index == page::kDataProtection) {
      made = new CUSBManageChildDlg(services, &window);
    } else if (index == page::kQuarantine) {
      made = new CQuarantineChildDlg(services, &window);
    } else if (index == page::kScan) {
      made = new CScanChildDlg(services, window.Usb(), &window);
    } else if (index == page::kTools) {
      // The tools page receives a factory rather than a dialog, so a CToolsCleanDlg is made only
      // when that page calls it, with the parent it passes.
      made = new CToolsChildDlg(services, [](QWidget* parent) { return new CToolsCleanDlg(parent); }, &window);
    } else {
      made = new ChildPage(&window);
    }
    made->setObjectName(QStringLiteral("Page%1").arg(index));
    // Ids must lie in 1..6 to fit the array: an id of 3 is named "Page3" and stored in slot 2.
    pages[static_cast<size_t>(index - 1)] = made;
  }
  return pages;
}

}  // namespace pylondex
