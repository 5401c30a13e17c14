#include "authoring/parallel_merge.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "authoring/recording_word.h"
#include "component/merge_run_control.h"
#include "corvane/language.h"
#include "corvane/merge_word_xml.h"
#include "platform/automation/error.h"
#include "platform/word/word.h"

namespace corvane::authoring {

namespace {

// What one record gave: the events raised while it was merged and the path of
// its saved document.
struct RecordResult {
  std::vector<std::string> events;
  std::string saved;
};

// The records of the parallel part and what the workers tell each other, under
// one lock. Records are handed out in order, so every record before a taken one
// is taken too, and each is done once its worker moves past it or its run ends.
class Board {
 public:
  explicit Board(RecordSpan span)
      : first_(static_cast<int32_t>(span.first)),
        last_(static_cast<int32_t>(span.last)),
        next_(first_),
        complete_(first_ - 1),
        results_(static_cast<size_t>(last_ - first_ + 1)),
        done_(results_.size(), false) {}

  // The record `previous` (0: none) is done, with `result`; then the choice for
  // `ordinal`. The worker iterates the ordinals in order, so `ordinal` is never
  // past the next one to hand out.
  RecordChoice Advance(int32_t previous, RecordResult* result, int32_t ordinal) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (previous != 0) FinishLocked(previous, result, false);
    if (ordinal > last_ || ordinal > stop_) return RecordChoice::kStop;
    // Another worker's record: skip it, but never the one whose count overflows,
    // which ends the run that takes it.
    if (ordinal < next_) return ordinal > kLastOrdinal ? RecordChoice::kStop : RecordChoice::kSkip;
    ++next_;
    return RecordChoice::kMerge;
  }

  // The worker's run is over while on `current` (0: none), ended early or not.
  void End(int32_t current, RecordResult* result, bool ended_early) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current != 0) {
      FinishLocked(current, result, ended_early);
    } else if (ended_early || !result->events.empty()) {
      // The run failed before taking a record: the data or the template changed
      // since the first record was merged. The records already taken are
      // finished; no more are.
      stop_ = std::min(stop_, next_ - 1);
      for (std::string& text : result->events) failures_.push_back(std::move(text));
      changed_.notify_all();
    }
    result->events.clear();
  }

  void Fail(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = std::min(stop_, next_ - 1);
    failures_.push_back(std::move(text));
    changed_.notify_all();
  }

  void WorkerStarting() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++running_;
  }

  void WorkerGone() {
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    changed_.notify_all();
  }

  // Waits until every record before `ordinal` is done. False when a run ended
  // at one of them: the run over every record never gets to save `ordinal`.
  bool AwaitTurn(int32_t ordinal) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return complete_ >= ordinal - 1 || stop_ < ordinal; });
    return stop_ >= ordinal;
  }

  // Waits up to `wait` for news, then moves the results that can be written, in
  // order, to `ready`. `finished` gets how many records are done in all. False
  // once every worker is gone and everything is handed out.
  bool Collect(std::chrono::milliseconds wait, std::vector<RecordResult>* ready,
               int64_t* finished) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto writable = [&] { return std::min(complete_, stop_); };
    changed_.wait_for(lock, wait, [&] { return written_ < writable() || running_ == 0; });
    while (written_ < writable()) {
      ++written_;
      ready->push_back(std::move(results_[Index(written_)]));
    }
    *finished = finished_;
    return running_ > 0;
  }

  std::vector<std::string> TakeFailures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(failures_);
  }

 private:
  size_t Index(int32_t ordinal) const { return static_cast<size_t>(ordinal - first_); }

  void FinishLocked(int32_t ordinal, RecordResult* result, bool ended_early) {
    results_[Index(ordinal)] = std::move(*result);
    *result = RecordResult();
    done_[Index(ordinal)] = true;
    ++finished_;
    if (ended_early) stop_ = std::min(stop_, ordinal);
    while (complete_ < last_ && done_[Index(complete_ + 1)]) ++complete_;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  const int32_t first_;
  const int32_t last_;
  int32_t next_;
  int32_t complete_;          // every record up to this one is done
  int32_t stop_ = INT32_MAX;  // a run ended at this record: nothing after it counts
  int32_t written_ = first_ - 1;
  int64_t finished_ = 0;
  std::vector<RecordResult> results_;
  std::vector<bool> done_;
  std::vector<std::string> failures_;
  int running_ = 0;
};

// One thread's run: takes records from the board, keeps the events and the saved
// path of the record it is on, and saves only when the record's turn has come.
class Worker : public RunControl, public RunObserver {
 public:
  explicit Worker(Board& board) : board_(board) {}

  void set_engine(const Ref<word::Application>* engine) { engine_ = engine; }

  RecordChoice Choose(int32_t nOrdinal) override {
    RecordChoice choice = board_.Advance(current_, &result_, nOrdinal);
    current_ = 0;
    if (choice == RecordChoice::kMerge) {
      current_ = nOrdinal;
      word::NumberNextDocument(*engine_, nOrdinal);
    }
    return choice;
  }
  void RunEnded(RunEnd eEnd) override {
    board_.End(current_, &result_, eEnd != RunEnd::kFinished);
    current_ = 0;
  }

  void Raised(const std::string& text) { result_.events.push_back(text); }

  void DocumentSaving(const std::string& file_name) override {
    if (!board_.AwaitTurn(current_)) {
      // Never written: the record's events, this one's included, are dropped.
      throw Error(kErrObjectNotSet, "not saved: an earlier record ended the run: " + file_name);
    }
  }
  void DocumentSaved(const std::string& file_name) override { result_.saved = file_name; }

 private:
  Board& board_;
  const Ref<word::Application>* engine_ = nullptr;
  int32_t current_ = 0;
  RecordResult result_;
};

void Work(const MergeRequest& request, LanguageId language, Board& board) {
  // The thread's language decides the texts of the messages the merge raises.
  SetThreadLanguage(language);
  try {
    Worker worker(board);
    RecordingEnv env(&worker);
    worker.set_engine(&env.engine());
    MergeWordXML merge = MergeWordXMLOn(&env, &worker);
    Configure(merge, request);
    merge.SubscribeExecutionError([&](const std::string& text) { worker.Raised(text); });
    merge.ExecuteMergeXML(request.data_path, request.template_path);
  } catch (const std::exception& e) {
    board.Fail(std::string("corvane: ") + e.what());
  }
  board.WorkerGone();
}

}  // namespace

int64_t MergeInParallel(const MergeRequest& request, RecordSpan span, int jobs, std::ostream& out,
                        std::ostream& err, ProgressLine& progress, int64_t done_before) {
  Board board(span);
  const LanguageId language = ThreadLanguage();
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(jobs));
  for (int i = 0; i < jobs; ++i) {
    board.WorkerStarting();
    try {
      threads.emplace_back(Work, std::cref(request), language, std::ref(board));
    } catch (const std::system_error&) {
      // No more threads to be had: those running take every record.
      board.WorkerGone();
      break;
    }
  }
  if (threads.empty()) {
    board.WorkerStarting();
    Work(request, language, board);
  }

  int64_t events = 0;
  auto write = [&](std::vector<RecordResult>& ready) {
    for (RecordResult& result : ready) {
      for (const std::string& text : result.events) {
        ++events;
        progress.Clear();
        err << text << '\n' << std::flush;
        progress.Redraw();
      }
      if (!result.saved.empty()) {
        progress.Clear();
        out << result.saved << '\n' << std::flush;
      }
    }
    ready.clear();
  };
  std::vector<RecordResult> ready;
  int64_t finished = 0;
  bool more = true;
  while (more) {
    more = board.Collect(std::chrono::milliseconds(100), &ready, &finished);
    write(ready);
    progress.Update(done_before + finished, done_before + finished);
  }
  for (std::thread& thread : threads) thread.join();
  board.Collect(std::chrono::milliseconds(0), &ready, &finished);
  write(ready);
  for (const std::string& text : board.TakeFailures()) {
    ++events;
    progress.Clear();
    err << text << '\n' << std::flush;
  }
  return events;
}

}  // namespace corvane::authoring
