/*
 * Redraws one status line in place. FileSeen tries to draw on every 256th file, and Deleting on
 * each step; last_ limits both to one draw per 100 ms. Show marks the line as on screen, so Clear
 * erases only when something is there.
 */
#include "scan/progress_line.h"

namespace pylondex::scan {

namespace {
constexpr std::chrono::milliseconds kInterval{100};
// Back to the line's start, and everything to its end erased.
constexpr char kEraseLine[] = "\r\x1b[K";
}  // namespace

void ProgressLine::ShowWhenDue() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < kInterval) return;
  last_ = now;
  Show("Scanning: " + QByteArray::number(files_) + " files, " + QByteArray::number(found_) + " found");
}

void ProgressLine::Deleting(qsizetype done, qsizetype all) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first and the last step always draw, so "0 of N" and "N of N" are never skipped by the
  // interval.
  if (done != 0 && done != all && now - last_ < kInterval) return;
  last_ = now;
  Show("Deleting: " + QByteArray::number(done) + " of " + QByteArray::number(all));
}

void ProgressLine::Show(const QByteArray& text) {
  std::fputs(kEraseLine, out_);
  std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), out_);
  std::fflush(out_);
  onScreen_ = true;
}

void ProgressLine::Clear() {
  if (!onScreen_) return;
  std::fputs(kEraseLine, out_);
  std::fflush(out_);
  onScreen_ = false;
}

}  // namespace pylondex::scan
