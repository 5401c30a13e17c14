#include "authoring/progress_line.h"

#include <cstdio>

namespace corvane::authoring {

ProgressLine::ProgressLine(std::ostream& out, bool enabled) : out_(out), enabled_(enabled) {}

std::string ProgressLine::Format(int64_t done, int64_t total, int64_t documents, double seconds) {
  char buffer[128];
  double rate = seconds > 0 ? static_cast<double>(documents) / seconds : 0.0;
  if (total > 0) {
    std::snprintf(buffer, sizeof buffer, "corvane: %lld of %lld records, %.1f documents/s",
                  static_cast<long long>(done), static_cast<long long>(total), rate);
  } else {
    std::snprintf(buffer, sizeof buffer, "corvane: %lld records, %.1f documents/s",
                  static_cast<long long>(done), rate);
  }
  return buffer;
}

void ProgressLine::Update(int64_t done, int64_t documents) {
  if (!enabled_) return;
  Clock::time_point now = Clock::now();
  if (!started_) {
    started_ = true;
    start_ = now;
    last_draw_ = now - std::chrono::seconds(1);
  }
  done_ = done;
  documents_ = documents;
  bool finished = total_ > 0 && done >= total_;
  if (!finished && now - last_draw_ < std::chrono::milliseconds(100)) return;
  last_draw_ = now;
  Redraw();
}

void ProgressLine::Redraw() {
  if (!enabled_ || !started_) return;
  double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  // Carriage return, the text, then erase whatever a longer earlier line left.
  out_ << '\r' << Format(done_, total_, documents_, seconds) << "\x1b[K" << std::flush;
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  out_ << "\r\x1b[K" << std::flush;
  shown_ = false;
}

}  // namespace corvane::authoring
