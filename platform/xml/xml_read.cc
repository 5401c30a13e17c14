#include "platform/xml/xml_read.h"

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

#include "platform/automation/error.h"
#include "platform/file_kind.h"

namespace corvane::xml::internal {

Buffer::Buffer(size_t size) {
  data_ = static_cast<char*>(pugi::get_memory_allocation_function()(size ? size : 1));
  if (!data_) throw std::bad_alloc();
  size_ = size;
}

Buffer::Buffer(Buffer&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
  if (this != &other) {
    if (data_) pugi::get_memory_deallocation_function()(data_);
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

Buffer::~Buffer() {
  if (data_) pugi::get_memory_deallocation_function()(data_);
}

char* Buffer::Release() {
  char* data = data_;
  data_ = nullptr;
  size_ = 0;
  return data;
}

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool Fail(InputProblem* problem, std::string message) {
  problem->message = std::move(message);
  return false;
}

// Reads until `buffer` is full or the input ends; returns the bytes read or -1.
ssize_t ReadFully(int fd, char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

std::string SizeText(uint64_t bytes) {
  static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  size_t unit = 0;
  uint64_t whole = bytes;
  while (unit + 1 < std::size(kUnits) && whole >= 1024 && whole % 1024 == 0) {
    whole /= 1024;
    ++unit;
  }
  if (unit > 0 || whole != 1) return std::to_string(whole) + " " + kUnits[unit];
  return "1 byte";
}

namespace {

// Whether the first bytes of a file rule XML out in every encoding: two NULs
// start only UTF-32BE ("00 00 FE FF" or "00 00 00 xx"). Checked before the
// file is read to its end, so that /dev/zero is refused at once rather than
// after the size limit.
bool StartsLikeNoXml(const unsigned char* d, size_t n) {
  return n >= 4 && d[0] == 0 && d[1] == 0 && !(d[2] == 0xFE && d[3] == 0xFF) &&
         !(d[2] == 0 && d[3] != 0);
}

constexpr char kNotXmlStart[] = "the file starts with NUL bytes, as no XML file does";

}  // namespace

bool ReadWholeFile(const std::string& path, uint64_t max_size, Buffer* out, InputProblem* problem) {
  // No file name holds a zero byte; open() would read the name only up to it
  // and find another file.
  if (path.find('\0') != std::string::npos) return Fail(problem, "file not found");
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Fail(problem, "file not found");
    int error = errno;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      return Fail(problem,
                  "cannot open the file, " + FileKindName(st.st_mode) + ": " + strerror(error));
    }
    return Fail(problem, std::string("cannot open the file: ") + strerror(error));
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0) {
    return Fail(problem, std::string("cannot read the file: ") + strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) return Fail(problem, "is a folder, not a file");
  const std::string too_large = "more than the " + SizeText(max_size) + " a data file may have";
  if (S_ISREG(st.st_mode)) {
    // Read in one call into a buffer of its size. A file that grows meanwhile is
    // read as it was when we looked.
    unsigned char first[4];
    ssize_t got = pread(fd.get(), first, sizeof first, 0);
    if (got > 0 && StartsLikeNoXml(first, static_cast<size_t>(got))) {
      return Fail(problem, kNotXmlStart);
    }
    if (static_cast<uint64_t>(st.st_size) > max_size) {
      return Fail(problem, "the file holds " + std::to_string(st.st_size) + " bytes, " + too_large);
    }
    Buffer buffer(static_cast<size_t>(st.st_size));
    ssize_t n = ReadFully(fd.get(), buffer.data(), buffer.size());
    if (n < 0) return Fail(problem, std::string("cannot read the file: ") + strerror(errno));
    if (n == 0) return Fail(problem, "the file is empty");
    buffer.Truncate(static_cast<size_t>(n));
    *out = std::move(buffer);
    return true;
  }

  // A pipe or a device gives no size beforehand: read in chunks, so that what is
  // held at most is the data twice, and give up once it is past the limit
  // rather than read what never ends.
  constexpr size_t kChunk = size_t{1} << 20;
  std::vector<Buffer> chunks;
  uint64_t total = 0;
  for (;;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, max_size - total + 1));
    Buffer chunk(want);
    ssize_t n = ReadFully(fd.get(), chunk.data(), want);
    if (n < 0) return Fail(problem, std::string("cannot read the file: ") + strerror(errno));
    if (n == 0) break;
    if (chunks.empty() && StartsLikeNoXml(reinterpret_cast<const unsigned char*>(chunk.data()),
                                          static_cast<size_t>(n))) {
      return Fail(problem, kNotXmlStart);
    }
    total += static_cast<uint64_t>(n);
    if (total > max_size) {
      return Fail(problem, "the file is " + FileKindName(st.st_mode) + " that gives " + too_large);
    }
    chunk.Truncate(static_cast<size_t>(n));
    chunks.push_back(std::move(chunk));
    if (static_cast<size_t>(n) < want) break;
  }
  if (total == 0) return Fail(problem, "the file is empty");
  Buffer buffer(static_cast<size_t>(total));
  size_t at = 0;
  for (Buffer& chunk : chunks) {
    memcpy(buffer.data() + at, chunk.data(), chunk.size());
    at += chunk.size();
    chunk = Buffer();
  }
  *out = std::move(buffer);
  return true;
}

namespace {

struct Detected {
  const char* iconv_name = nullptr;  // null: UTF-8 or an 8-bit encoding to look up
  size_t bom_size = 0;
};

// Byte-order marks first, then the first characters of a document without one,
// which can only be "<" or white space in an XML file.
Detected DetectWideEncoding(const unsigned char* d, size_t n) {
  if (n >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0xFE && d[3] == 0xFF) return {"UTF-32BE", 4};
  if (n >= 4 && d[0] == 0xFF && d[1] == 0xFE && d[2] == 0 && d[3] == 0) return {"UTF-32LE", 4};
  if (n >= 2 && d[0] == 0xFE && d[1] == 0xFF) return {"UTF-16BE", 2};
  if (n >= 2 && d[0] == 0xFF && d[1] == 0xFE) return {"UTF-16LE", 2};
  if (n >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] != 0) return {"UTF-32BE", 0};
  if (n >= 4 && d[0] != 0 && d[1] == 0 && d[2] == 0 && d[3] == 0) return {"UTF-32LE", 0};
  if (n >= 2 && d[0] == 0 && d[1] != 0) return {"UTF-16BE", 0};
  if (n >= 2 && d[0] != 0 && d[1] == 0) return {"UTF-16LE", 0};
  return {};
}

// The encoding named by the XML declaration at the start, or "" when there is none.
std::string DeclaredEncoding(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (text.size() < 6 || text.substr(0, 5) != "<?xml" || !IsXmlSpace(text[5])) return "";
  text = text.substr(0, text.find("?>"));
  size_t at = text.find("encoding");
  if (at == std::string_view::npos) return "";
  size_t i = at + 8;
  while (i < text.size() && IsXmlSpace(text[i])) ++i;
  if (i >= text.size() || text[i] != '=') return "";
  ++i;
  while (i < text.size() && IsXmlSpace(text[i])) ++i;
  if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return "";
  size_t end = text.find(text[i], i + 1);
  if (end == std::string_view::npos) return "";
  return std::string(text.substr(i + 1, end - i - 1));
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return s;
}

class IconvHandle {
 public:
  explicit IconvHandle(const char* from) : cd_(iconv_open("UTF-8", from)) {}
  ~IconvHandle() {
    if (ok()) iconv_close(cd_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

bool Transcode(Buffer* buffer, size_t skip, const char* from, const std::string& shown,
               InputProblem* problem) {
  IconvHandle cd(from);
  if (!cd.ok()) return Fail(problem, "encoding '" + Excerpt(shown) + "' is not supported");

  char* in = buffer->data() + skip;
  size_t in_left = buffer->size() - skip;
  // Mostly ASCII text grows little; UTF-16 at most by half. Grow when wrong.
  size_t capacity = in_left + in_left / 2 + 64;
  Buffer out(capacity);
  size_t done = 0;
  while (in_left > 0) {
    char* out_next = out.data() + done;
    size_t out_left = capacity - done;
    size_t rc = iconv(cd.get(), &in, &in_left, &out_next, &out_left);
    int error = errno;
    done = static_cast<size_t>(out_next - out.data());
    if (rc != static_cast<size_t>(-1)) break;
    if (error == E2BIG) {
      capacity = capacity + capacity / 2 + 64;
      Buffer bigger(capacity);
      memcpy(bigger.data(), out.data(), done);
      out = std::move(bigger);
      continue;
    }
    if (error == EINVAL) {
      problem->message = "the file ends in the middle of a character (encoding " + shown + ")";
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(*in));
      problem->message =
          std::string("byte ") + hex + " is not a valid character in encoding " + shown;
    }
    problem->offset = done;
    Locate(out.data(), done, problem);
    return false;
  }
  out.Truncate(done);
  *buffer = std::move(out);
  return true;
}

}  // namespace

bool ConvertToUtf8(Buffer* buffer, InputProblem* problem) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(buffer->data());
  Detected wide = DetectWideEncoding(bytes, buffer->size());
  if (wide.iconv_name) {
    return Transcode(buffer, wide.bom_size, wide.iconv_name, wide.iconv_name, problem);
  }
  std::string declared = DeclaredEncoding(std::string_view(buffer->data(), buffer->size()));
  std::string upper = Upper(declared);
  if (declared.empty() || upper == "UTF-8" || upper == "UTF8") return true;
  if (upper.starts_with("UTF-16") || upper.starts_with("UTF-32") || upper.starts_with("UCS-") ||
      upper.starts_with("ISO-10646-UCS")) {
    problem->message =
        "declares encoding '" + Excerpt(declared) + "' but is stored in an 8-bit encoding";
    problem->line = 1;
    problem->column = 1;
    return false;
  }
  return Transcode(buffer, 0, declared.c_str(), declared, problem);
}

}  // namespace corvane::xml::internal
