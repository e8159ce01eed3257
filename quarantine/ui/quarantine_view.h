#pragma once
// The quarantine list: the origin path in column 0 (30 % of the width), the quarantine file in column
// 1 (the rest). Both paths read left to right inside the right-to-left window.
#include "platform/ui/result_list_view.h"

namespace pylondex {

class QuarantineRowModel;

class QuarantineView : public ResultListView {
  Q_OBJECT
 public:
  QuarantineView(QuarantineRowModel& rows, QWidget* parent = nullptr);
};

}  // namespace pylondex
