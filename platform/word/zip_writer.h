// Writing the zip container of a saved document: headers for entries whose data
// is already compressed (atomic_file.h writes the assembled pieces). Internal to
// platform/word.
#ifndef CORVANE_PLATFORM_WORD_ZIP_WRITER_H_
#define CORVANE_PLATFORM_WORD_ZIP_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::word::zip {

// What an entry's local and central headers say. Every entry is written with the
// same fixed timestamp, so equal input gives equal bytes.
struct EntryHeader {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint32_t compressed_size = 0;
  uint32_t uncompressed_size = 0;
};

// The general purpose bits worth keeping from a template entry: the UTF-8 name
// flag and deflate's option bits. Sizes always go into the local header, so the
// data-descriptor bit is dropped.
uint16_t OutputFlags(uint16_t source_flags, uint16_t method);

size_t LocalHeaderSize(const EntryHeader& h);
void AppendLocalHeader(std::string* out, const EntryHeader& h);
void AppendCentralHeader(std::string* out, const EntryHeader& h, uint32_t local_offset);
// Bit 3 of the general purpose flags: the entry's CRC and sizes follow its data
// (AppendDataDescriptor), for data written as it is produced; the local header
// then holds zeros in their place and the central header the real values.
inline constexpr uint16_t kDataDescriptorFlag = 0x0008;
void AppendDataDescriptor(std::string* out, uint32_t crc, uint32_t compressed_size,
                          uint32_t uncompressed_size);
void AppendEndOfDirectory(std::string* out, uint16_t count, uint32_t directory_size,
                          uint32_t directory_offset);

}  // namespace corvane::word::zip

#endif  // CORVANE_PLATFORM_WORD_ZIP_WRITER_H_
