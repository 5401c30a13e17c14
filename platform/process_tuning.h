// Memory settings of a whole process, for our own executables only: the corvane
// command and the benchmarks that model it call this first thing in main. The
// library never does, so a process that loads libcorvane.so keeps its malloc as
// it set it.
#ifndef CORVANE_PLATFORM_PROCESS_TUNING_H_
#define CORVANE_PLATFORM_PROCESS_TUNING_H_

#include <malloc.h>

namespace corvane {

// Heap memory that one document frees is kept for the next one instead of being
// handed back to the kernel and faulted in again: a merge allocates and drops
// megabytes per record (document trees, zip buffers). Changes glibc's malloc
// for the whole process; calling it again changes nothing more.
inline void TuneProcessMemory() {
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
}

}  // namespace corvane

#endif  // CORVANE_PLATFORM_PROCESS_TUNING_H_
