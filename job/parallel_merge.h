// The records of a merge spread over threads, each with its own merge object
// and document engine over the data loaded once, giving what one run over them
// gives.
#ifndef CORVANE_JOB_PARALLEL_MERGE_H_
#define CORVANE_JOB_PARALLEL_MERGE_H_

#include <cstdint>

#include "job/merge_run.h"

namespace corvane::job {

// Merges the records `span` (`span.last` at most one past the 16-bit count, and
// every record before `span.first` already merged by a run that went through) on
// `jobs` threads, each taking the next record not yet taken. Documents are saved
// in record order: a record's save waits until every record before it is done,
// and none is saved past a record whose run ended there. The events of each record
// and its saved path go to `sink` on the calling thread, record by record in
// order, nothing after the record where a run ended. `done_before` records count
// as done in the progress.
void MergeInParallel(const RunSetup& setup, RecordSpan span, int jobs, RunSink& sink,
                     int64_t done_before);

}  // namespace corvane::job

#endif  // CORVANE_JOB_PARALLEL_MERGE_H_
