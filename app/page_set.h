#pragma once
// The six pages of the main window, made in this one place: 1 home, 2 shield, 3 scan, 4 data
// protection, 5 tools, 6 quarantine. A page that is not built yet is a blank white page.
#include <array>

namespace pylondex {

class CPylondexDlg;
class ChildPage;

using PageArray = std::array<ChildPage*, 6>;  // index 0 is page 1

// Makes the pages as children of the main window.
PageArray CreatePages(CPylondexDlg& window);

}  // namespace pylondex
