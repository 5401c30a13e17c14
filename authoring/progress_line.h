// The progress line a merge shows on a terminal: records done of records total and
// documents per second, redrawn in place on one line and cleared at the end.
#ifndef CORVANE_AUTHORING_PROGRESS_LINE_H_
#define CORVANE_AUTHORING_PROGRESS_LINE_H_

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace corvane::authoring {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  // Draws on `out` only when `enabled` (the command passes whether standard error
  // is a terminal). Nothing is written before the first Update.
  ProgressLine(std::ostream& out, bool enabled);
  ~ProgressLine() { Clear(); }

  void SetTotal(int64_t total) { total_ = total; }
  // Records `done` records and `documents` documents; redraws at most ten times a
  // second, and always when everything is done.
  void Update(int64_t done, int64_t documents);
  // Removes the line, e.g. before an error line is written or at the end.
  void Clear();
  // Draws the line again after Clear, if it was shown.
  void Redraw();

  // The text of the line, for a given state and elapsed time.
  static std::string Format(int64_t done, int64_t total, int64_t documents, double seconds);

 private:
  std::ostream& out_;
  bool enabled_;
  bool shown_ = false;
  int64_t total_ = 0;
  int64_t done_ = 0;
  int64_t documents_ = 0;
  Clock::time_point start_;
  Clock::time_point last_draw_;
  bool started_ = false;
};

}  // namespace corvane::authoring

#endif  // CORVANE_AUTHORING_PROGRESS_LINE_H_
