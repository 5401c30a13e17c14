#include "platform/automation/object_cache.h"

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_HEAP_ONLY 1
#endif
#endif

namespace corvane::object_cache {

#ifdef CORVANE_HEAP_ONLY
// Under the address sanitizer every block goes to the heap, so that a use after
// release is caught instead of landing in a cached block.
void* Allocate(size_t size) { return ::operator new(size); }
void Deallocate(void* p, size_t) noexcept { ::operator delete(p); }
#else
namespace {

constexpr size_t kGranule = 16;
constexpr size_t kClasses = kMaxSize / kGranule;
// Blocks kept per size class; past this, freed blocks go back to the heap.
constexpr uint32_t kMaxKept = 4096;

struct FreeBlock {
  FreeBlock* next;
};

// The calling thread's lists: zero-initialized and trivially destroyed, so that
// reaching them is one thread-local access with no guard. A separate object,
// made on the thread's first use, empties them when the thread ends.
enum State : uint8_t { kUnused, kActive, kGone };
struct Lists {
  FreeBlock* heads[kClasses];
  uint32_t counts[kClasses];
  State state;
};
thread_local constinit Lists t_lists = {};

struct Reaper {
  Reaper() { t_lists.state = kActive; }
  ~Reaper() {
    Lists& l = t_lists;
    for (size_t c = 0; c < kClasses; ++c) {
      while (FreeBlock* b = l.heads[c]) {
        l.heads[c] = b->next;
        ::operator delete(b);
      }
      l.counts[c] = 0;
    }
    // Blocks freed later in the thread's exit go straight back to the heap.
    l.state = kGone;
  }
};

size_t ClassOf(size_t size) { return (size + kGranule - 1) / kGranule - 1; }

// Sets the thread's lists up on first use; false once they are gone.
bool Usable(Lists& l) {
  if (l.state == kActive) return true;
  if (l.state == kGone) return false;
  static thread_local Reaper reaper;
  return l.state == kActive;
}

}  // namespace

void* Allocate(size_t size) {
  Lists& l = t_lists;
  const size_t c = ClassOf(size);
  if (l.state == kActive) {
    if (FreeBlock* b = l.heads[c]) {
      l.heads[c] = b->next;
      --l.counts[c];
      return b;
    }
  }
  return ::operator new((c + 1) * kGranule);
}

void Deallocate(void* p, size_t size) noexcept {
  Lists& l = t_lists;
  const size_t c = ClassOf(size);
  if (!Usable(l) || l.counts[c] >= kMaxKept) {
    ::operator delete(p);
    return;
  }
  auto* b = static_cast<FreeBlock*>(p);
  b->next = l.heads[c];
  l.heads[c] = b;
  ++l.counts[c];
}
#endif

}  // namespace corvane::object_cache
