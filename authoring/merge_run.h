// `corvane merge`: what its options ask for, and the run of it, on the calling
// thread or spread over several (parallel_merge.h), with the saved paths on one
// stream and the events and the progress line on another.
#ifndef CORVANE_AUTHORING_MERGE_RUN_H_
#define CORVANE_AUTHORING_MERGE_RUN_H_

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "corvane/merge_word_xml.h"
#include "platform/file_system.h"
#include "platform/xml/xml_dom.h"

namespace corvane::authoring {

// Record ordinals, 1-based, both ends included.
struct RecordSpan {
  static constexpr int64_t kNoEnd = INT64_MAX;
  int64_t first = 1;
  int64_t last = kNoEnd;
};

struct MergeRequest {
  std::string data_path;
  std::string template_path;
  std::string output_name;
  bool save_auto = true;
  bool display_empty_fields = false;
  // The records to merge; each is saved under the name and with the content the
  // run over every record gives it.
  RecordSpan records;
  // Threads that merge at once, at least 1.
  int jobs = 1;
  // The most the data file may hold, in bytes.
  uint64_t max_data_size = xml::kDefaultMaxDataSize;
  // Each document on the disk before it gets its name (FileSystem::Durable()).
  bool sync = false;
  // After the run, a warning on the error stream for each kind of loss: merge
  // fields the clean-up removed, fields left unfilled, data without records.
  bool warn = true;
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

// The value of --records: "FROM-TO", "N" (FROM-TO with FROM = TO = N) or
// "FROM-" (to the last record), with 1 <= FROM <= TO. Nothing when it is none of
// those.
std::optional<RecordSpan> ParseRecords(std::string_view text);

// The value of --jobs: a whole number from 0 to kMaxJobs, 0 standing for one
// thread per core the process may run on (CoresAvailable()). Nothing otherwise.
inline constexpr int kMaxJobs = 1024;
std::optional<int> ParseJobs(std::string_view text);
int CoresAvailable();

// The value of --max-data-size: a whole number of bytes, at least 1, optionally
// followed by K, M or G (binary: 1024, 1024^2, 1024^3; either case). Nothing
// otherwise, or when it does not fit in 64 bits.
std::optional<uint64_t> ParseDataSize(std::string_view text);
// The file system documents are saved through: FileSystem::Durable() when the
// request asks for synced saves, else FileSystem::Default().
FileSystem* FilesFor(const MergeRequest& request);

// Sets the properties of `merge` that `request` gives.
void Configure(MergeWordXML& merge, const MergeRequest& request);

// Runs the merge `request` describes. The path of every saved document goes to
// `out`, in record order, each error the merge raises to `err` on a line of its
// own, in the order the run over every record raises them; the progress line too
// when `err_is_terminal`. With several jobs the first record is merged alone,
// and the rest on `request.jobs` threads only when that run went through without
// being cancelled or ended by an error. Every thread speaks the calling thread's
// language. Returns the number of errors written.
int64_t RunMerge(const MergeRequest& request, std::ostream& out, std::ostream& err,
                 bool err_is_terminal);

}  // namespace corvane::authoring

#endif  // CORVANE_AUTHORING_MERGE_RUN_H_
