#pragma once
// The line that tells, on a terminal, how far pylondex-scan has come. It is written over in place
// at most ten times a second and cleared before any other line goes out; when the output is no
// terminal there is no such line at all.
#include <QByteArray>

#include <chrono>
#include <cstdio>

namespace pylondex::scan {

class ProgressLine {
 public:
  ProgressLine(std::FILE* out, bool shown) : out_(out), shown_(shown) {}
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // One more file looked at, or one more finding.
  void FileSeen() {
    ++files_;
    if (shown_ && (files_ & 0xFF) == 0) ShowWhenDue();
  }
  void Found() { ++found_; }
  // During the deletions: `done` of `all` threats dealt with.
  void Deleting(qsizetype done, qsizetype all);

  qint64 Files() const { return files_; }
  // Takes the line away, so that another can be written where it stood.
  void Clear();

 private:
  void ShowWhenDue();
  void Show(const QByteArray& text);

  std::FILE* out_;
  bool shown_;
  bool onScreen_ = false;
  qint64 files_ = 0;
  qint64 found_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace pylondex::scan
