// Memory settings for the document engine's node trees. Internal to platform/word.
#ifndef CORVANE_PLATFORM_WORD_NODE_MEMORY_H_
#define CORVANE_PLATFORM_WORD_NODE_MEMORY_H_

namespace corvane::word {

// Once per process: serves the XML trees' node pages from large regions that are
// kept for the next tree and that the kernel may back with huge pages. A merge
// builds and drops trees of tens of megabytes; without this much of its time goes
// to page faults. Touches nothing outside the library: the process's malloc
// settings stay as they are. Safe to call from any thread, any number of times.
void TuneNodeMemory();

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_NODE_MEMORY_H_
