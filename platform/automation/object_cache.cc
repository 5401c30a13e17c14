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

class ThreadCache {
 public:
  ~ThreadCache() {
    for (size_t c = 0; c < kClasses; ++c) {
      while (FreeBlock* b = heads_[c]) {
        heads_[c] = b->next;
        ::operator delete(b);
      }
    }
    gone_ = true;
  }

  void* Allocate(size_t c) {
    if (FreeBlock* b = heads_[c]) {
      heads_[c] = b->next;
      --counts_[c];
      return b;
    }
    return ::operator new((c + 1) * kGranule);
  }

  void Deallocate(void* p, size_t c) noexcept {
    if (counts_[c] >= kMaxKept) {
      ::operator delete(p);
      return;
    }
    auto* b = static_cast<FreeBlock*>(p);
    b->next = heads_[c];
    heads_[c] = b;
    ++counts_[c];
  }

  // Set once the thread's cache is destroyed: blocks freed later in the thread's
  // exit go straight back to the heap.
  static thread_local bool gone_;

 private:
  FreeBlock* heads_[kClasses] = {};
  uint32_t counts_[kClasses] = {};
};

thread_local bool ThreadCache::gone_ = false;

ThreadCache& Cache() {
  static thread_local ThreadCache cache;
  return cache;
}

size_t ClassOf(size_t size) { return (size + kGranule - 1) / kGranule - 1; }

}  // namespace

void* Allocate(size_t size) {
  if (ThreadCache::gone_) return ::operator new(size);
  return Cache().Allocate(ClassOf(size));
}

void Deallocate(void* p, size_t size) noexcept {
  if (ThreadCache::gone_) {
    ::operator delete(p);
    return;
  }
  Cache().Deallocate(p, ClassOf(size));
}
#endif

}  // namespace corvane::object_cache
