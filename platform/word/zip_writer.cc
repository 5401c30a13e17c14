#include "platform/word/zip_writer.h"

namespace corvane::word::zip {
namespace {

// 1980-01-01 00:00, the first moment a DOS timestamp can express.
constexpr uint16_t kDosTime = 0;
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

void Put16(std::string* out, uint16_t v) {
  char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
  out->append(b, 2);
}

void Put32(std::string* out, uint32_t v) {
  char b[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
               static_cast<char>((v >> 16) & 0xff), static_cast<char>(v >> 24)};
  out->append(b, 4);
}

uint16_t VersionNeeded(uint16_t method) { return method == 0 ? 10 : 20; }

}  // namespace

uint16_t OutputFlags(uint16_t source_flags, uint16_t method) {
  uint16_t keep = 0x0800;  // UTF-8 names
  if (method == 8) keep |= 0x0006;
  return source_flags & keep;
}

size_t LocalHeaderSize(const EntryHeader& h) { return 30 + h.name.size(); }

void AppendLocalHeader(std::string* out, const EntryHeader& h) {
  Put32(out, 0x04034b50);
  Put16(out, VersionNeeded(h.method));
  Put16(out, h.flags);
  Put16(out, h.method);
  Put16(out, kDosTime);
  Put16(out, kDosDate);
  Put32(out, h.crc);
  Put32(out, h.compressed_size);
  Put32(out, h.uncompressed_size);
  Put16(out, static_cast<uint16_t>(h.name.size()));
  Put16(out, 0);
  out->append(h.name);
}

void AppendCentralHeader(std::string* out, const EntryHeader& h, uint32_t local_offset) {
  Put32(out, 0x02014b50);
  Put16(out, 20);  // made by: version 2.0, MS-DOS attributes
  Put16(out, VersionNeeded(h.method));
  Put16(out, h.flags);
  Put16(out, h.method);
  Put16(out, kDosTime);
  Put16(out, kDosDate);
  Put32(out, h.crc);
  Put32(out, h.compressed_size);
  Put32(out, h.uncompressed_size);
  Put16(out, static_cast<uint16_t>(h.name.size()));
  Put16(out, 0);  // extra
  Put16(out, 0);  // comment
  Put16(out, 0);  // disk
  Put16(out, 0);  // internal attributes
  Put32(out, 0);  // external attributes
  Put32(out, local_offset);
  out->append(h.name);
}

void AppendDataDescriptor(std::string* out, uint32_t crc, uint32_t compressed_size,
                          uint32_t uncompressed_size) {
  Put32(out, 0x08074b50);
  Put32(out, crc);
  Put32(out, compressed_size);
  Put32(out, uncompressed_size);
}

void AppendEndOfDirectory(std::string* out, uint16_t count, uint32_t directory_size,
                          uint32_t directory_offset) {
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, count);
  Put16(out, count);
  Put32(out, directory_size);
  Put32(out, directory_offset);
  Put16(out, 0);
}

}  // namespace corvane::word::zip
