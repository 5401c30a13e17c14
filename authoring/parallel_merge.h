// The records of a merge spread over threads, each with its own merge object,
// document engine and copy of the data, giving what one run over them gives.
#ifndef CORVANE_AUTHORING_PARALLEL_MERGE_H_
#define CORVANE_AUTHORING_PARALLEL_MERGE_H_

#include <cstdint>
#include <ostream>

#include "authoring/merge_run.h"
#include "authoring/progress_line.h"

namespace corvane::authoring {

// Merges the records `span` (`span.last` at most one past the 16-bit count, and
// every record before `span.first` already merged by a run that went through) on
// `jobs` threads, each taking the next record not yet taken. Documents are saved
// in record order: a record's save waits until every record before it is done,
// and none is saved past a record whose run ended there. The events of each record
// and its saved path are written on the calling thread, record by record in
// order, nothing after the record where a run ended. `done_before` records count
// as done on the progress line. Returns the number of errors written.
int64_t MergeInParallel(const MergeRequest& request, RecordSpan span, int jobs, std::ostream& out,
                        std::ostream& err, ProgressLine& progress, int64_t done_before,
                        LossTally* losses);

}  // namespace corvane::authoring

#endif  // CORVANE_AUTHORING_PARALLEL_MERGE_H_
