// A growable byte buffer in one private anonymous mapping. Internal to
// platform/word.
#ifndef CORVANE_PLATFORM_WORD_MAPPED_BUFFER_H_
#define CORVANE_PLATFORM_WORD_MAPPED_BUFFER_H_

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <pugixml.hpp>

namespace corvane::word {

// Growing remaps the pages instead of copying them, so megabytes are never held
// twice, and pages are taken only as they are written: a buffer sized for the
// largest document costs the smaller ones nothing. Throws std::bad_alloc when it
// cannot grow.
class MappedBuffer final : public pugi::xml_writer {
 public:
  MappedBuffer() = default;
  MappedBuffer(const MappedBuffer&) = delete;
  MappedBuffer& operator=(const MappedBuffer&) = delete;
  ~MappedBuffer() override {
    if (data_) munmap(data_, capacity_);
  }

  char* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  void clear() { size_ = 0; }
  void Reserve(size_t capacity) {
    if (capacity > capacity_) Grow(capacity);
  }
  // For a writer that filled data() directly: `size` at most capacity().
  void set_size(size_t size) { size_ = size; }
  void write(const void* data, size_t size) override {
    if (size > capacity_ - size_) {
      if (size > SIZE_MAX / 2 - size_) throw std::bad_alloc();
      Grow(std::max(size_ + size, capacity_ * 2));
    }
    std::memcpy(data_ + size_, data, size);
    size_ += size;
  }

 private:
  void Grow(size_t capacity) {
    constexpr size_t kStep = size_t{1} << 20;
    capacity = (capacity + kStep - 1) / kStep * kStep;
    void* p =
        data_ ? mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
              : mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    capacity_ = capacity;
  }

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_MAPPED_BUFFER_H_
