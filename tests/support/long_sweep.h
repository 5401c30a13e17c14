// Sweeps that run a sample in the suite and all their cases under the ctest
// label "long" (scripts/test --long, .ci/run): the long run sets
// CORVANE_LONG_SWEEP, see corvane_add_long_sweep in tests/CMakeLists.txt.
#ifndef CORVANE_TESTS_SUPPORT_LONG_SWEEP_H_
#define CORVANE_TESTS_SUPPORT_LONG_SWEEP_H_

#include <stdlib.h>

namespace corvane::test {

// Whether this run is the long one: then a sweep goes through all its cases.
inline bool LongSweep() { return getenv("CORVANE_LONG_SWEEP") != nullptr; }

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_LONG_SWEEP_H_
