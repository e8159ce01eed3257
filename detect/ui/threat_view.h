#pragma once
// The list of threat rows on a page: the path in column 0 with the row's state icon, the state
// label in column 1. Column 0 takes 80 % of the width. Paths read left to right inside the
// right-to-left window.
#include "platform/ui/result_list_view.h"

namespace pylondex {

class ThreatRowModel;

class ThreatView : public ResultListView {
  Q_OBJECT
 public:
  ThreatView(ThreatRowModel& rows, QWidget* parent = nullptr);
};

}  // namespace pylondex
