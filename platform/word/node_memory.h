// Memory settings for the document engine's node trees. Internal to platform/word.
#ifndef CORVANE_PLATFORM_WORD_NODE_MEMORY_H_
#define CORVANE_PLATFORM_WORD_NODE_MEMORY_H_

namespace corvane::word {

// Once per process: keeps freed heap memory for the next document instead of
// handing it back to the kernel, and serves the XML trees' node pages from large
// regions the kernel may back with huge pages. A merge builds and drops trees of
// tens of megabytes; without this most of its time goes to page faults.
// Safe to call from any thread, any number of times.
void TuneNodeMemory();

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_NODE_MEMORY_H_
