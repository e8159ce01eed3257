#include "app/examination_thread.h"

#include "app/main_window.h"
#include "platform/ui/ui_thread.h"
#include "usb/usb_service.h"

namespace pylondex {

void RunExamination(CPylondexDlg& window) {
  window.Usb().Examine();
  // Ends once the window's thread has shown all the examination told (its news were queued there
  // first), so whoever waits for this thread finds the pages up to date.
  RunOnUiThread([] {});
}

}  // namespace pylondex
