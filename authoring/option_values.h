// The values the command's options take, read from their text.
#ifndef CORVANE_AUTHORING_OPTION_VALUES_H_
#define CORVANE_AUTHORING_OPTION_VALUES_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "corvane/merge_job.h"

namespace corvane::authoring {

// Record ordinals, 1-based, both ends included.
struct RecordSpan {
  static constexpr int64_t kNoEnd = MergeOptions::kLastRecord;
  int64_t first = 1;
  int64_t last = kNoEnd;
};

// The value of --records: "FROM-TO", "N" (FROM-TO with FROM = TO = N) or
// "FROM-" (to the last record), with 1 <= FROM <= TO. Nothing when it is none of
// those.
std::optional<RecordSpan> ParseRecords(std::string_view text);

// The value of --jobs: a whole number from 0 to kMaxJobs, 0 standing for one
// thread per core the process may run on (CoresAvailable()). Nothing otherwise.
inline constexpr int kMaxJobs = 1024;
std::optional<int> ParseJobs(std::string_view text);

// The value of --max-data-size: a whole number of bytes, at least 1, optionally
// followed by K, M or G (binary: 1024, 1024^2, 1024^3; either case). Nothing
// otherwise, or when it does not fit in 64 bits.
std::optional<uint64_t> ParseDataSize(std::string_view text);

}  // namespace corvane::authoring

#endif  // CORVANE_AUTHORING_OPTION_VALUES_H_
