#include "platform/word/zip_reader.h"

#include <libdeflate.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>

#include "platform/word/word_errors.h"

namespace corvane::word::zip {
namespace {

// minizip reads through these callbacks from the buffer the whole file was read
// into, so the file is read once and what is checked is what is kept.
struct MemoryFile {
  const char* data;
  uint64_t size;
};

struct MemoryCursor {
  const MemoryFile* file;
  uint64_t pos = 0;
};

voidpf OpenMemory(voidpf opaque, const void*, int mode) {
  if (mode & ZLIB_FILEFUNC_MODE_WRITE) return nullptr;
  return new MemoryCursor{static_cast<const MemoryFile*>(opaque)};
}

uLong ReadMemory(voidpf, voidpf stream, void* buf, uLong size) {
  auto* cursor = static_cast<MemoryCursor*>(stream);
  uint64_t left = cursor->pos < cursor->file->size ? cursor->file->size - cursor->pos : 0;
  uint64_t n = std::min<uint64_t>(size, left);
  if (n) std::memcpy(buf, cursor->file->data + cursor->pos, n);
  cursor->pos += n;
  return static_cast<uLong>(n);
}

uLong WriteMemory(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T TellMemory(voidpf, voidpf stream) { return static_cast<MemoryCursor*>(stream)->pos; }

long SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* cursor = static_cast<MemoryCursor*>(stream);
  uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR)
    base = cursor->pos;
  else if (origin == ZLIB_FILEFUNC_SEEK_END)
    base = cursor->file->size;
  if (offset > cursor->file->size || base > cursor->file->size - offset) return -1;
  cursor->pos = base + offset;
  return 0;
}

int CloseMemory(voidpf, voidpf stream) {
  delete static_cast<MemoryCursor*>(stream);
  return 0;
}

int ErrorMemory(voidpf, voidpf) { return 0; }

struct UnzCloser {
  void operator()(void* uf) const { unzClose(uf); }
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Entry names become part names and, in other tools, file names: refuse the ones
// that could point outside the package.
void CheckName(const std::string& name, const std::string& path) {
  if (name.empty())
    ThrowTemplateError(kErrUnsafePackage, path, "the zip holds an entry without a name");
  bool absolute =
      name[0] == '/' || name[0] == '\\' ||
      (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])));
  if (absolute) {
    ThrowTemplateError(kErrUnsafePackage, path,
                       "the zip entry \"" + Excerpt(name) + "\" has an absolute name");
  }
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) {
      ThrowTemplateError(
          kErrUnsafePackage, path,
          "the zip entry \"" + Excerpt(name) + "\" climbs out of the package with \"..\"");
    }
    start = end + 1;
  }
}

void CheckSizes(const Entry& e, uint64_t file_size, uint64_t* total, const std::string& path) {
  const std::string quoted = "the zip entry \"" + Excerpt(e.name) + "\"";
  if (e.flags & 1) {
    ThrowTemplateError(kErrUnsupportedPackage, path, quoted + " is encrypted");
  }
  if (e.method != kStored && e.method != kDeflated) {
    ThrowTemplateError(kErrUnsupportedPackage, path,
                       quoted + " uses compression method " + std::to_string(e.method) +
                           " (only stored and deflated entries are read)");
  }
  if (e.compressed_size > file_size) {
    ThrowTemplateError(kErrDamagedPackage, path,
                       quoted + " declares more compressed bytes than the file holds");
  }
  if (e.uncompressed_size > kMaxEntryBytes) {
    ThrowTemplateError(kErrUnsafePackage, path,
                       quoted + " declares " + std::to_string(e.uncompressed_size) +
                           " bytes, more than the " + std::to_string(kMaxEntryBytes) +
                           " an entry may hold");
  }
  if (e.method == kDeflated && e.uncompressed_size > e.compressed_size * kMaxDeflateRatio + 1024) {
    ThrowTemplateError(kErrUnsafePackage, path,
                       quoted + " declares a size that deflate cannot reach from its " +
                           std::to_string(e.compressed_size) + " compressed bytes");
  }
  if (e.method == kStored && e.uncompressed_size != e.compressed_size) {
    ThrowTemplateError(kErrDamagedPackage, path, quoted + " is stored but declares two sizes");
  }
  *total += e.uncompressed_size;
  if (*total > kMaxTotalBytes) {
    ThrowTemplateError(
        kErrUnsafePackage, path,
        "its entries declare more than " + std::to_string(kMaxTotalBytes) + " bytes in all");
  }
}

uint16_t Get16(std::string_view b, uint64_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               static_cast<unsigned char>(b[at + 1]) << 8);
}

uint32_t Get32(std::string_view b, uint64_t at) {
  return static_cast<uint32_t>(Get16(b, at)) | static_cast<uint32_t>(Get16(b, at + 2)) << 16;
}

uint64_t Get64(std::string_view b, uint64_t at) {
  return static_cast<uint64_t>(Get32(b, at)) | static_cast<uint64_t>(Get32(b, at + 4)) << 32;
}

constexpr uint32_t kZip64Marker = 0xFFFFFFFF;

// An entry whose sizes stand in a ZIP64 extra field, as writers of large archives
// and some streaming writers record them: minizip hands the 0xFFFFFFFF markers on
// as sizes, so the central record at `central` is read here, and the stored bytes
// are taken from the file by the local header.
void ReadZip64Entry(std::string_view bytes, uint64_t central, Entry* e, const std::string& path) {
  const std::string quoted = "the zip entry \"" + Excerpt(e->name) + "\"";
  auto damaged = [&](const char* why) {
    ThrowTemplateError(kErrDamagedPackage, path, quoted + " " + why);
  };
  if (central > bytes.size() || bytes.size() - central < 46 ||
      Get32(bytes, central) != 0x02014B50) {
    damaged("has a ZIP64 record that cannot be found");
  }
  const uint64_t name_size = Get16(bytes, central + 28);
  const uint64_t extra_size = Get16(bytes, central + 30);
  uint64_t compressed = Get32(bytes, central + 20);
  uint64_t uncompressed = Get32(bytes, central + 24);
  uint64_t offset = Get32(bytes, central + 42);
  uint64_t extra = central + 46 + name_size;
  if (extra + extra_size > bytes.size()) damaged("has a ZIP64 record that the file cuts short");
  bool found = false;
  for (uint64_t at = extra; at + 4 <= extra + extra_size;) {
    const uint16_t id = Get16(bytes, at);
    const uint64_t size = Get16(bytes, at + 2);
    uint64_t field = at + 4;
    if (field + size > extra + extra_size) break;
    if (id == 0x0001) {
      found = true;
      // Only the values whose classic field holds the marker, in this order.
      uint64_t end = field + size;
      for (uint64_t* value : {&uncompressed, &compressed, &offset}) {
        if (*value != kZip64Marker) continue;
        if (field + 8 > end) damaged("has a ZIP64 extra field too short for its sizes");
        *value = Get64(bytes, field);
        field += 8;
      }
      break;
    }
    at = field + size;
  }
  if (!found) damaged("declares ZIP64 sizes without a ZIP64 extra field");
  e->compressed_size = compressed;
  e->uncompressed_size = uncompressed;
  if (offset > bytes.size() || bytes.size() - offset < 30 || Get32(bytes, offset) != 0x04034B50) {
    damaged("does not match its local header");
  }
  const uint64_t data = offset + 30 + Get16(bytes, offset + 26) + Get16(bytes, offset + 28);
  if (data > bytes.size() || bytes.size() - data < compressed) damaged("is truncated");
  e->raw.assign(bytes.substr(data, compressed));
}

}  // namespace

std::vector<Entry> ReadEntries(std::string_view bytes, const std::string& path) {
  MemoryFile file{bytes.data(), bytes.size()};
  zlib_filefunc64_def funcs{};
  funcs.zopen64_file = OpenMemory;
  funcs.zread_file = ReadMemory;
  funcs.zwrite_file = WriteMemory;
  funcs.ztell64_file = TellMemory;
  funcs.zseek64_file = SeekMemory;
  funcs.zclose_file = CloseMemory;
  funcs.zerror_file = ErrorMemory;
  funcs.opaque = &file;
  std::unique_ptr<void, UnzCloser> uf(unzOpen2_64("template", &funcs));
  if (!uf) {
    ThrowTemplateError(kErrNotAPackage, path,
                       "it starts like a zip file but its central directory cannot be read "
                       "(damaged or truncated)");
  }
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(uf.get(), &global) != UNZ_OK) {
    ThrowTemplateError(kErrDamagedPackage, path, "the zip directory cannot be read");
  }
  if (global.number_entry > kMaxEntries) {
    ThrowTemplateError(kErrUnsafePackage, path,
                       "the zip declares " + std::to_string(global.number_entry) +
                           " entries, more than the " + std::to_string(kMaxEntries) + " accepted");
  }

  std::vector<Entry> entries;
  entries.reserve(global.number_entry);
  std::unordered_set<std::string> seen;
  uint64_t total = 0;
  std::vector<char> name_buf(65536 + 1);
  int rc = unzGoToFirstFile(uf.get());
  for (; rc == UNZ_OK; rc = unzGoToNextFile(uf.get())) {
    if (entries.size() >= kMaxEntries) {
      ThrowTemplateError(kErrUnsafePackage, path, "the zip holds more entries than it declares");
    }
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(uf.get(), &info, name_buf.data(), name_buf.size() - 1, nullptr, 0,
                                nullptr, 0) != UNZ_OK) {
      ThrowTemplateError(kErrDamagedPackage, path, "an entry of the zip directory cannot be read");
    }
    Entry e;
    e.name.assign(name_buf.data(), std::min<size_t>(info.size_filename, name_buf.size() - 1));
    if (std::strlen(name_buf.data()) != e.name.size()) {
      ThrowTemplateError(kErrUnsafePackage, path, "a zip entry name holds a NUL character");
    }
    CheckName(e.name, path);
    if (!seen.insert(Lower(e.name)).second) {
      ThrowTemplateError(kErrUnsafePackage, path,
                         "the zip holds two entries named \"" + Excerpt(e.name) + "\"");
    }
    e.flags = static_cast<uint16_t>(info.flag);
    e.method = static_cast<uint16_t>(info.compression_method);
    e.crc = static_cast<uint32_t>(info.crc);
    e.compressed_size = info.compressed_size;
    e.uncompressed_size = info.uncompressed_size;
    e.package_size = bytes.size();
    if (e.compressed_size == kZip64Marker || e.uncompressed_size == kZip64Marker) {
      ReadZip64Entry(bytes, unzGetOffset64(uf.get()), &e, path);
      CheckSizes(e, bytes.size(), &total, path);
      entries.push_back(std::move(e));
      continue;
    }
    CheckSizes(e, bytes.size(), &total, path);

    int method = 0, level = 0;
    if (unzOpenCurrentFile2(uf.get(), &method, &level, 1) != UNZ_OK) {
      ThrowTemplateError(
          kErrDamagedPackage, path,
          "the zip entry \"" + Excerpt(e.name) + "\" does not match its local header");
    }
    e.raw.resize(e.compressed_size);
    uint64_t got = 0;
    while (got < e.compressed_size) {
      unsigned chunk = static_cast<unsigned>(std::min<uint64_t>(e.compressed_size - got, 1u << 20));
      int n = unzReadCurrentFile(uf.get(), e.raw.data() + got, chunk);
      if (n <= 0) break;
      got += static_cast<uint64_t>(n);
    }
    unzCloseCurrentFile(uf.get());
    if (got != e.compressed_size) {
      ThrowTemplateError(kErrDamagedPackage, path,
                         "the zip entry \"" + Excerpt(e.name) + "\" is truncated");
    }
    entries.push_back(std::move(e));
  }
  if (rc != UNZ_END_OF_LIST_OF_FILE) {
    ThrowTemplateError(kErrDamagedPackage, path, "the zip directory is damaged");
  }
  return entries;
}

std::string Inflate(const Entry& entry, const std::string& path) {
  const std::string quoted = "the part \"" + Excerpt(entry.name) + "\"";
  if (entry.uncompressed_size > kMaxInflatedPartBytes) {
    ThrowTemplateError(kErrUnsafePackage, path,
                       quoted + " declares " + std::to_string(entry.uncompressed_size) +
                           " bytes, more than the " + std::to_string(kMaxInflatedPartBytes) +
                           " a part to read may hold");
  }
  const uint64_t bound =
      std::max(kMinInflationBound, kMaxPartInflation * std::max<uint64_t>(entry.package_size, 1));
  if (entry.method == kDeflated && entry.uncompressed_size > bound) {
    ThrowTemplateError(kErrUnsafePackage, path,
                       quoted + " would inflate to " + std::to_string(entry.uncompressed_size) +
                           " bytes, more than " + std::to_string(kMaxPartInflation) +
                           " times the template's " + std::to_string(entry.package_size) +
                           " bytes (and more than " + std::to_string(kMinInflationBound >> 20) +
                           " MiB): taken for a zip bomb");
  }
  std::string out;
  if (entry.method == kStored) {
    out = entry.raw;
  } else {
    out.resize(entry.uncompressed_size);
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!d) throw std::bad_alloc();
    // Without an "actual size" out-parameter libdeflate insists on exactly the
    // declared size: one byte more is refused before it is written.
    libdeflate_result r = libdeflate_deflate_decompress(d.get(), entry.raw.data(), entry.raw.size(),
                                                        out.data(), out.size(), nullptr);
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE) {
      ThrowTemplateError(kErrUnsafePackage, path,
                         quoted + " inflates to more than the " +
                             std::to_string(entry.uncompressed_size) + " bytes it declares");
    }
    if (r == LIBDEFLATE_SHORT_OUTPUT) {
      ThrowTemplateError(kErrDamagedPackage, path,
                         quoted + " inflates to fewer bytes than it declares");
    }
    if (r != LIBDEFLATE_SUCCESS) {
      ThrowTemplateError(kErrDamagedPackage, path, quoted + " holds damaged compressed data");
    }
  }
  if (libdeflate_crc32(0, out.data(), out.size()) != entry.crc) {
    ThrowTemplateError(kErrDamagedPackage, path, quoted + " fails its CRC check");
  }
  return out;
}

}  // namespace corvane::word::zip
