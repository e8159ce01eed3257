#pragma once
// The body of the examination thread, started by the main window at start-up when USB drives are
// present and on every volume arrival.
namespace pylondex {

class CPylondexDlg;

// Examines every drive of the USB drive list under the examination lock (waiting for it), with the
// pop-up in its scanning state. Threats bring the main window up on the shield page with the top
// bar in its threat state; none leave only the pop-up's no-threats state and a safe top bar.
void RunExamination(CPylondexDlg& window);

}  // namespace pylondex
