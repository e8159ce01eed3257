#pragma once
// The body of the examination thread, started by the main window at start-up when USB drives are
// present and on every volume arrival.
namespace pylondex {

class CPylondexDlg;

// Examines every drive of the USB drive list under the examination lock (waiting for it), with the
// pop-up in its scanning state. Threats bring the main window up on the shield page, which lists
// them and deletes them when automatic deletion is on; the top bar is safe only when every one of
// them is gone. No threats leave only the pop-up's no-threats state, a safe top bar and the rows
// of the last examination that found any.
void RunExamination(CPylondexDlg& window);

}  // namespace pylondex
