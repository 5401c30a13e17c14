// Reading a data file in one go and converting it to UTF-8, before the parser takes
// it over. Internal to platform/xml.
#ifndef CORVANE_PLATFORM_XML_XML_READ_H_
#define CORVANE_PLATFORM_XML_XML_READ_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/xml/xml_check.h"

namespace corvane::xml::internal {

// Bytes allocated through the parser's allocator, so that the parser can take them
// over and parse them in place without a copy.
class Buffer {
 public:
  Buffer() = default;
  // Throws std::bad_alloc.
  explicit Buffer(size_t size);
  Buffer(Buffer&& other) noexcept;
  Buffer& operator=(Buffer&& other) noexcept;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();

  char* data() const { return data_; }
  size_t size() const { return size_; }
  // Only ever shrinks the visible size; the allocation stays.
  void Truncate(size_t size) { size_ = size < size_ ? size : size_; }
  // Hands the allocation to the caller, who frees it with the parser's deallocator.
  char* Release();

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
};

// Reads a regular file, a pipe or a device in one go, at most `max_size` bytes.
// On failure returns false and says why (missing, a folder, unreadable, empty,
// more than `max_size`, ...).
bool ReadWholeFile(const std::string& path, uint64_t max_size, Buffer* out, InputProblem* problem);

// "2 GiB", "512 KiB", "1000 bytes": a size in the largest binary unit that
// divides it.
std::string SizeText(uint64_t bytes);

// Converts the bytes to UTF-8 in place of the old buffer, as their byte-order mark,
// their first bytes or their XML declaration say. UTF-8 input stays as it is, without
// a copy. On failure returns false: an encoding iconv does not know, or bytes that
// are not valid in the encoding.
bool ConvertToUtf8(Buffer* buffer, InputProblem* problem);

}  // namespace corvane::xml::internal

#endif  // CORVANE_PLATFORM_XML_XML_READ_H_
