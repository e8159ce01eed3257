#pragma once
// The body of the examination thread, started by the main window at start-up when USB drives are
// present and on every volume arrival.
namespace pylondex {

class CPylondexDlg;

// The USB service's examination of every drive of its list, waiting for the drives. The main
// window shows what it tells: the pop-up while it runs; threats bring the window up on the shield
// page, which lists them and shows their automatic deletion; the top bar is safe only when every
// one of them is gone. No threats leave only the pop-up's no-threats state, a safe top bar and the
// rows of the last examination that found any.
void RunExamination(CPylondexDlg& window);

}  // namespace pylondex
