#include "app/page_set.h"

#include "app/child_page.h"
#include "app/main_window.h"
#include "detect/shield_page.h"

namespace pylondex {

PageArray CreatePages(CPylondexDlg& window) {
  PageArray pages{};
  // Made in the order of the main window's initialisation: home, quarantine, scan, shield, tools,
  // data protection. Each blank page gives way to its own class as that is built.
  for (const int index : {1, 6, 3, 2, 5, 4}) {
    ChildPage* page = nullptr;
    if (index == CPylondexDlg::kShieldPage) {
      page = new CShieldChildDlg(window);
    } else {
      page = new ChildPage(&window);
    }
    page->setObjectName(QStringLiteral("Page%1").arg(index));
    pages[static_cast<size_t>(index - 1)] = page;
  }
  return pages;
}

}  // namespace pylondex
