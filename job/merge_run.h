// What a MergeJob's runs share: the record span, the tally of losses, and the
// sink through which every piece of the job reports, on the calling thread, to
// the job's events and result.
#ifndef CORVANE_JOB_MERGE_RUN_H_
#define CORVANE_JOB_MERGE_RUN_H_

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "corvane/merge_job.h"
#include "corvane/merge_word_xml.h"
#include "job/document_names.h"
#include "platform/file_system.h"
#include "platform/word/combined_document.h"
#include "platform/xml/xml_dom.h"

namespace corvane::job {

// Record ordinals, 1-based, both ends included.
struct RecordSpan {
  static constexpr int64_t kNoEnd = MergeOptions::kLastRecord;
  int64_t first = 1;
  int64_t last = kNoEnd;
};

// What a run left out of its documents, counted record by record (from any
// thread) for the warnings after it.
class LossTally {
 public:
  void Add(int32_t removed, int32_t left) {
    std::lock_guard<std::mutex> lock(mutex_);
    removed_ = std::max(removed_, removed);
    if (left > 0) {
      ++documents_with_left_;
      fields_left_ += left;
    }
  }
  int32_t removed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return removed_;
  }
  int64_t documents_with_left() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return documents_with_left_;
  }
  int64_t fields_left() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fields_left_;
  }

 private:
  mutable std::mutex mutex_;
  int32_t removed_ = 0;  // the most from one document: the clean-up removes the same from each
  int64_t documents_with_left_ = 0;
  int64_t fields_left_ = 0;
};

// Word mode's warnings, from any thread, each with its record: after the run
// they are told in record order, each text once, whatever the threads did.
class WarningTally {
 public:
  void Add(int32_t ordinal, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.emplace_back(ordinal, text);
  }
  // The distinct texts, by the first record that gave each.
  std::vector<std::string> Distinct() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<int32_t, std::string>> notes_;
};

// Where a job's pieces report, always on the job's calling thread: forwards to
// the events (when given) and keeps the result.
class RunSink {
 public:
  RunSink(MergeEvents* events, MergeResult* result) : events_(events), result_(result) {}

  void Error(const std::string& text, int64_t record = 0) {
    ++result_->errors;
    if (events_) events_->RecordError(record, text);
  }
  void Saved(const std::string& path, int64_t record) {
    if (combining_) return;  // into the combined document, reported once whole
    result_->documents.push_back(path);
    if (events_) events_->RecordDocumentSaved(record, path);
  }
  // Records go into one combined document: their own names are never written.
  void set_combining(bool combining) { combining_ = combining; }
  void CombinedSaving(const std::string& path) {
    if (events_) events_->DocumentSaving(path);
  }
  void CombinedSaved(const std::string& path) {
    result_->documents.push_back(path);
    if (events_) events_->RecordDocumentSaved(0, path);
  }
  void Progress(int64_t done, int64_t saved) {
    result_->records = done;
    if (events_) events_->Progress(done, saved, total_);
  }
  void SetTotal(int64_t total) { total_ = total; }
  // From the thread that saves: the job's threads are told apart here.
  void Saving(const std::string& path) {
    if (events_ == nullptr || combining_) return;
    std::lock_guard<std::mutex> lock(saving_);
    events_->DocumentSaving(path);
  }

 private:
  MergeEvents* events_;
  MergeResult* result_;
  int64_t total_ = 0;
  bool combining_ = false;
  std::mutex saving_;
};

// The combined document a job's records are saved into, from any thread; the
// records' saves come in record order.
class Combiner {
 public:
  explicit Combiner(FileSystem* files) : document_(files) {}
  word::CombinedDocument& document() { return document_; }
  void Add(const Ref<word::Document>& doc) {
    std::lock_guard<std::mutex> lock(mutex_);
    document_.Add(doc);
  }

 private:
  std::mutex mutex_;
  word::CombinedDocument document_;
};

// The job's options as one run reads them, the data loaded once for every run
// of the job.
struct RunSetup {
  const MergeOptions& options;
  std::shared_ptr<const xml::SharedData> data;
  LossTally* losses;  // null: losses are not counted
  // options.output_folder, or null for the template's folder.
  const std::string* output_folder;
  WarningTally* warnings;  // Word mode's; null when losses are not counted
  // The documents' names when the options change them, else null.
  const DocumentNames* names = nullptr;
  // Where the records go when the options combine them, else null.
  Combiner* combiner = nullptr;

  std::string DocumentName(int32_t ordinal) const {
    return names != nullptr ? names->Name(ordinal) : std::string();
  }
  bool SaveElsewhere(const Ref<word::Document>& doc) const {
    if (combiner == nullptr) return false;
    combiner->Add(doc);
    return true;
  }

  bool word_mode() const { return options.mode == MergeMode::kWord; }
  // MERGESEQ of the record `ordinal`: every record of the range before it is
  // merged before it, on whichever thread.
  int32_t MergeSequence(int32_t ordinal) const {
    return static_cast<int32_t>(ordinal - std::max<int64_t>(1, options.first_record) + 1);
  }
  void Warn(int32_t ordinal, const std::string& text) const {
    if (warnings) warnings->Add(ordinal, text);
  }
};

// The file system documents are saved through: FileSystem::Durable() when the
// options ask for synced saves, else FileSystem::Default().
FileSystem* FilesFor(const MergeOptions& options);

// Sets the properties of `merge` that `options` give.
void Configure(MergeWordXML& merge, const MergeOptions& options);

}  // namespace corvane::job

#endif  // CORVANE_JOB_MERGE_RUN_H_
