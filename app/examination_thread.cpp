#include "app/examination_thread.h"

#include "app/main_window.h"
#include "usb/usb_service.h"

namespace pylondex {

void RunExamination(CPylondexDlg& window) { window.Usb().Examine(); }

}  // namespace pylondex
