#include "platform/word/node_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <pugixml.hpp>
#include <vector>

namespace corvane::word {

namespace {

// The XML library asks for its node pages in one size, 32 KiB with the page's own
// header inside; those come from here, every other request goes to malloc. Freed
// pages are kept for reuse and never unmapped. A slot any larger would be memory
// that is never written yet resident: the regions are backed by huge pages.
constexpr size_t kSlotSize = 32 * 1024;
constexpr size_t kMinPooled = kSlotSize;
constexpr size_t kRegionSize = size_t{32} << 20;

class PagePool {
 public:
  void* Allocate(size_t size) {
    if (size < kMinPooled || size > kSlotSize) return std::malloc(size);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
      void* p = free_.back();
      free_.pop_back();
      return p;
    }
    if (next_ == limit_ && !Grow()) return std::malloc(size);
    void* p = next_;
    next_ += kSlotSize;
    return p;
  }

  void Deallocate(void* p) {
    if (p == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto* c = static_cast<char*>(p);
      for (char* base : regions_) {
        if (c >= base && c < base + kRegionSize) {
          free_.push_back(p);
          return;
        }
      }
    }
    std::free(p);  // from malloc, possibly before the pool was installed
  }

 private:
  bool Grow() {
    void* m =
        mmap(nullptr, kRegionSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return false;
    madvise(m, kRegionSize, MADV_HUGEPAGE);  // advisory: fine if refused
    char* base = static_cast<char*>(m);
    regions_.push_back(base);
    next_ = base;
    limit_ = base + kRegionSize / kSlotSize * kSlotSize;
    return true;
  }

  std::mutex mutex_;
  std::vector<char*> regions_;
  std::vector<void*> free_;
  char* next_ = nullptr;
  char* limit_ = nullptr;
};

PagePool& Pool() {
  static PagePool* pool = new PagePool;  // outlives every tree, never destroyed
  return *pool;
}

void* PoolAllocate(size_t size) { return Pool().Allocate(size); }
void PoolDeallocate(void* p) { Pool().Deallocate(p); }

}  // namespace

void TuneNodeMemory() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Only our own copy of the XML library is hooked: it is linked in with its
    // symbols hidden. The process's malloc is left as the host set it; our
    // executables tune it themselves (platform/process_tuning.h).
    Pool();
    pugi::set_memory_management_functions(PoolAllocate, PoolDeallocate);
  });
}

}  // namespace corvane::word
