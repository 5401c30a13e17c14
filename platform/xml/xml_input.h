// The steps of a load before and around the parser: reading the file, converting it
// to UTF-8, and the checks the parser does not make itself. Internal to platform/xml.
#ifndef CORVANE_PLATFORM_XML_XML_INPUT_H_
#define CORVANE_PLATFORM_XML_XML_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>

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

// A problem with the input: what it is and, when known, where (1-based; column in
// characters), or the byte offset into the UTF-8 text to turn into a position.
struct InputProblem {
  std::string message;
  int32_t line = 0;
  int32_t column = 0;
  size_t offset = kNoOffset;

  static constexpr size_t kNoOffset = static_cast<size_t>(-1);
};

// Reads a regular file or a pipe in one go. On failure returns false and says why
// (missing, a folder, unreadable, empty, ...).
bool ReadWholeFile(const std::string& path, Buffer* out, InputProblem* problem);

// Converts the bytes to UTF-8 in place of the old buffer, as their byte-order mark,
// their first bytes or their XML declaration say. UTF-8 input stays as it is, without
// a copy. On failure returns false: an encoding iconv does not know, or bytes that
// are not valid in the encoding.
bool ConvertToUtf8(Buffer* buffer, InputProblem* problem);

// Checks UTF-8 text for what the parser would let through: broken UTF-8, characters
// XML does not allow, and '&' that starts neither one of the five predefined entity
// references nor a character reference of an allowed character (outside comments,
// CDATA sections, processing instructions and the DOCTYPE).
bool CheckText(const char* data, size_t size, InputProblem* problem);

// Fills problem->line and column from problem->offset over the UTF-8 text.
void Locate(const char* data, size_t size, InputProblem* problem);

}  // namespace corvane::xml::internal

#endif  // CORVANE_PLATFORM_XML_XML_INPUT_H_
