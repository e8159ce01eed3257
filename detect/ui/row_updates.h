#pragma once
// What the threat pages share as views of the USB service: the rows a Delete button hands to the
// service, and the message a page shows about a flow of its own.
#include "detect/threat_rows.h"
#include "usb/usb_service.h"

class QWidget;

namespace pylondex {

class ThreatView;

// Every row, or the selected ones, in row order.
RowsToDelete CollectRows(const ThreatRowModel& model, const ThreatView& view, bool everyRow);

// A message box about a flow of `page`, over the main window while it is up; without waiting.
void OpenPageMessage(QWidget& page, int textId);

}  // namespace pylondex
