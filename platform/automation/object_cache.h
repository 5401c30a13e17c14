// A per-thread cache of small blocks in front of the heap, for the objects the
// object model hands out by the hundred per merged row (ranges, collections, field
// and node wrappers): each lives for a statement or two, so the same few blocks
// serve them over and over at the cost of a list push and pop.
#ifndef CORVANE_PLATFORM_AUTOMATION_OBJECT_CACHE_H_
#define CORVANE_PLATFORM_AUTOMATION_OBJECT_CACHE_H_

#include <cstddef>
#include <new>

namespace corvane {

namespace object_cache {

// Sizes up to kMaxSize come from the calling thread's cache (a block freed on
// another thread joins that thread's cache); larger ones from the heap.
inline constexpr size_t kMaxSize = 256;
void* Allocate(size_t size);
void Deallocate(void* p, size_t size) noexcept;

}  // namespace object_cache

// Allocator for AllocateShared (shared.h) over the cache.
template <class T>
struct CachedAllocator {
  using value_type = T;
  CachedAllocator() = default;
  template <class U>
  CachedAllocator(const CachedAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  T* allocate(size_t n) {
    if (n != 1 || sizeof(T) > object_cache::kMaxSize || alignof(T) > alignof(std::max_align_t)) {
      return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    return static_cast<T*>(object_cache::Allocate(sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n != 1 || sizeof(T) > object_cache::kMaxSize || alignof(T) > alignof(std::max_align_t)) {
      ::operator delete(p);
      return;
    }
    object_cache::Deallocate(p, sizeof(T));
  }
  template <class U>
  bool operator==(const CachedAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace corvane

#endif  // CORVANE_PLATFORM_AUTOMATION_OBJECT_CACHE_H_
