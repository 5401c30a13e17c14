#include "job/parallel_merge.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "component/merge_word_xml_env.h"
#include "corvane/language.h"
#include "corvane/merge_word_xml.h"
#include "engine/merge_run_control.h"
#include "job/recording_env.h"
#include "platform/automation/error.h"
#include "platform/word/word.h"

namespace corvane::job {

namespace {

constexpr int kSpins = 2000;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// What one record gave: the events raised while it was merged and the path of
// its saved document.
struct RecordResult {
  std::vector<std::string> events;
  std::string saved;
  int32_t record = 0;
};

// The records of the parallel part and what the workers tell each other.
// Records are handed out in order, so every record before a taken one is taken
// too, and each is done once its worker moves past it or its run ends.
//
// A worker asks about every record of the data and takes few of them: the
// asking takes no lock. Nor does the calling thread wake for every record it
// will write; it looks every so often, and when the last worker is gone.
class Board {
 public:
  explicit Board(RecordSpan span)
      : first_(static_cast<int32_t>(span.first)),
        last_(static_cast<int32_t>(span.last)),
        next_(first_),
        complete_(first_ - 1),
        results_(static_cast<size_t>(last_ - first_ + 1)),
        done_(results_.size(), false) {}

  // The choice for `ordinal`. A worker asks in the order of the ordinals, so
  // `ordinal` is never past the next one to hand out.
  RecordChoice Claim(int32_t ordinal) {
    if (ordinal > last_ || ordinal > stop_.load()) return RecordChoice::kStop;
    int32_t next = ordinal;
    if (next_.compare_exchange_strong(next, ordinal + 1)) return RecordChoice::kMerge;
    // Another worker's record: skip it, but never the one whose count overflows,
    // which ends the run that takes it.
    return ordinal > kLastOrdinal ? RecordChoice::kStop : RecordChoice::kSkip;
  }

  // The record `ordinal` is done, with `result`; `ended_early`: its run ended
  // there.
  void Finish(int32_t ordinal, RecordResult* result, bool ended_early) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_[Index(ordinal)] = std::move(*result);
    *result = RecordResult();
    done_[Index(ordinal)] = true;
    ++finished_;
    int32_t complete = complete_.load();
    const int32_t before = complete;
    while (complete < last_ && done_[Index(complete + 1)]) ++complete;
    complete_.store(complete);
    if (ended_early) StopLocked(ordinal);
    if (complete != before && sleepers_ > 0) turn_.notify_all();
  }

  // A worker's run failed before taking a record (the data or the template
  // changed since the first record was merged), saying `texts`: the records
  // already taken are finished, no more are.
  void Fail(std::vector<std::string> texts) {
    std::lock_guard<std::mutex> lock(mutex_);
    StopLocked(next_.load() - 1);
    for (std::string& text : texts) failures_.push_back(std::move(text));
  }

  void WorkerStarting() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++running_;
  }

  void WorkerGone() {
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    news_.notify_all();
  }

  // Waits until every record before `ordinal` is done. False when a run ended
  // at one of them: the run over every record never gets to save `ordinal`.
  bool AwaitTurn(int32_t ordinal) {
    auto turn_came = [&] { return complete_.load() >= ordinal - 1 || stop_.load() < ordinal; };
    // The record before is most often a save away from done: looking again for
    // a few microseconds costs less than sleeping and being woken.
    for (int i = 0; i < kSpins && !turn_came(); ++i) Pause();
    if (!turn_came()) {
      std::unique_lock<std::mutex> lock(mutex_);
      ++sleepers_;
      turn_.wait(lock, turn_came);
      --sleepers_;
    }
    return stop_.load() >= ordinal;
  }

  // Waits up to `wait` or until every worker is gone, then moves the results
  // that can be written, in order, to `ready`. `finished` gets how many records
  // are done in all. False once every worker is gone.
  bool Collect(std::chrono::milliseconds wait, std::vector<RecordResult>* ready,
               int64_t* finished) {
    std::unique_lock<std::mutex> lock(mutex_);
    news_.wait_for(lock, wait, [&] { return running_ == 0; });
    const int32_t writable = std::min(complete_.load(), stop_.load());
    while (written_ < writable) {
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

  void StopLocked(int32_t ordinal) {
    if (ordinal >= stop_.load()) return;
    stop_.store(ordinal);
    if (sleepers_ > 0) turn_.notify_all();
  }

  const int32_t first_;
  const int32_t last_;
  std::atomic<int32_t> next_;
  // A run ended at this record: nothing after it is saved or written. Changed
  // under the lock.
  std::atomic<int32_t> stop_{INT32_MAX};

  // Every record up to this one is done. Changed under the lock.
  std::atomic<int32_t> complete_;

  std::mutex mutex_;
  std::condition_variable turn_;  // complete_ or stop_ moved
  std::condition_variable news_;  // a worker is gone
  int sleepers_ = 0;              // workers waiting on turn_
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
  Worker(Board& board, const RunSetup& setup, RunSink& sink)
      : board_(board), setup_(setup), sink_(sink) {}

  bool CountsLosses() const override { return setup_.losses != nullptr; }
  void RecordLosses(int32_t, int32_t nRemoved, int32_t nLeft) override {
    setup_.losses->Add(nRemoved, nLeft);
  }
  const std::string* OutputFolder() const override { return setup_.output_folder; }
  std::string DocumentName(int32_t nOrdinal) override { return setup_.DocumentName(nOrdinal); }
  bool SaveElsewhere(const Ref<word::Document>& doc, const std::string&) override {
    return setup_.SaveElsewhere(doc);
  }
  bool WordMode() const override { return setup_.word_mode(); }
  int32_t MergeSequence(int32_t nOrdinal) const override { return setup_.MergeSequence(nOrdinal); }
  void RecordWarning(int32_t nOrdinal, const std::string& sText) override {
    setup_.Warn(nOrdinal, sText);
  }

  void set_engine(const Ref<word::Application>* engine) { engine_ = engine; }

  RecordChoice Choose(int32_t nOrdinal) override {
    if (current_ != 0) board_.Finish(current_, &result_, false);
    current_ = 0;
    RecordChoice choice = board_.Claim(nOrdinal);
    if (choice == RecordChoice::kMerge) {
      current_ = nOrdinal;
      word::NumberNextDocument(*engine_, nOrdinal);
    }
    return choice;
  }
  void RunEnded(RunEnd eEnd) override {
    const bool ended_early = eEnd != RunEnd::kFinished;
    if (current_ != 0) {
      board_.Finish(current_, &result_, ended_early);
    } else if (ended_early || !result_.events.empty()) {
      board_.Fail(std::move(result_.events));
    }
    result_ = RecordResult();
    current_ = 0;
  }

  void Raised(const std::string& text) {
    result_.record = current_;
    result_.events.push_back(text);
  }

  void DocumentSaving(const std::string& file_name) override {
    if (!board_.AwaitTurn(current_)) {
      // Never written: the record's events, this one's included, are dropped.
      throw Error(kErrObjectNotSet, "not saved: an earlier record ended the run: " + file_name);
    }
    sink_.Saving(file_name);
  }
  void Saved(const std::string& file_name) {
    result_.record = current_;
    result_.saved = file_name;
  }

 private:
  Board& board_;
  const RunSetup& setup_;
  RunSink& sink_;
  const Ref<word::Application>* engine_ = nullptr;
  int32_t current_ = 0;
  RecordResult result_;
};

void Work(const RunSetup& setup, LanguageId language, Board& board, RunSink& sink) {
  // The thread's language decides the texts of the messages the merge raises.
  SetThreadLanguage(language);
  const MergeOptions& options = setup.options;
  try {
    Worker worker(board, setup, sink);
    RecordingEnv env(&worker, FilesFor(options));
    env.set_max_data_size(options.max_data_size);
    env.set_shared_data(setup.data);
    worker.set_engine(&env.engine());
    MergeWordXML merge = MergeWordXMLOn(&env, &worker);
    Configure(merge, options);
    merge.SubscribeExecutionError([&](const std::string& text) { worker.Raised(text); });
    merge.SubscribeDocumentSaved([&](const std::string& path) { worker.Saved(path); });
    merge.ExecuteMergeXML(options.data_path, options.template_path);
  } catch (const std::exception& e) {
    board.Fail({std::string("corvane: ") + e.what()});
  }
  board.WorkerGone();
}

}  // namespace

void MergeInParallel(const RunSetup& setup, RecordSpan span, int jobs, RunSink& sink,
                     int64_t done_before) {
  Board board(span);
  const LanguageId language = ThreadLanguage();
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(jobs));
  for (int i = 0; i < jobs; ++i) {
    board.WorkerStarting();
    try {
      threads.emplace_back(Work, std::cref(setup), language, std::ref(board), std::ref(sink));
    } catch (const std::system_error&) {
      // No more threads to be had: those running take every record.
      board.WorkerGone();
      break;
    }
  }
  if (threads.empty()) {
    board.WorkerStarting();
    Work(setup, language, board, sink);
  }

  auto write = [&](std::vector<RecordResult>& ready) {
    for (RecordResult& result : ready) {
      for (const std::string& text : result.events) sink.Error(text, result.record);
      if (!result.saved.empty()) sink.Saved(result.saved, result.record);
    }
    ready.clear();
  };
  std::vector<RecordResult> ready;
  int64_t finished = 0;
  bool more = true;
  while (more) {
    more = board.Collect(std::chrono::milliseconds(100), &ready, &finished);
    write(ready);
    sink.Progress(done_before + finished, done_before + finished);
  }
  for (std::thread& thread : threads) thread.join();
  board.Collect(std::chrono::milliseconds(0), &ready, &finished);
  write(ready);
  for (const std::string& text : board.TakeFailures()) sink.Error(text);
}

}  // namespace corvane::job
