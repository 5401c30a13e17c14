#include "platform/word/zip_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/word/word_errors.h"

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

std::string FolderOf(const std::string& file_name) {
  size_t slash = file_name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return file_name.substr(0, slash);
}

std::string ReasonFor(int err, const std::string& folder) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return "the folder \"" + folder + "\" does not exist";
    case EACCES:
    case EPERM:
    case EROFS:
      return "the folder \"" + folder + "\" cannot be written (" + std::strerror(err) + ")";
    case ENOSPC:
    case EDQUOT:
      return "the disk is full";
    default:
      return std::strerror(err);
  }
}

// A name beside `file_name` for a file that is about to be renamed over it:
// hidden, and told apart by the time, the process and a counter.
std::string TemporaryName(const std::string& file_name) {
  static std::atomic<unsigned> counter{0};
  static const unsigned long pid = static_cast<unsigned long>(getpid());
  std::string folder = FolderOf(file_name);
  size_t slash = file_name.find_last_of('/');
  std::string base = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
  if (base.size() > 64) base.resize(64);
  std::string name = (folder == "/" ? "/" : folder + "/") + "." + base + ".";
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  unsigned long mix = static_cast<unsigned long>(ts.tv_nsec) ^ (pid << 20) ^
                      (counter.fetch_add(1) * 2654435761ul);
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int i = 0; i < 6; ++i, mix /= 36) name += kDigits[mix % 36];
  name += ".tmp";
  return name;
}

// O_EXCL with mode 0666 rather than mkstemp: mkstemp's 0600 would leave every
// saved document unreadable to the group whatever the user's umask says.
int CreateTemporary(const std::string& file_name, std::string* temp_name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(file_name);
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *temp_name = std::move(name);
      return fd;
    }
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  errno = EEXIST;
  return -1;
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

// Gives the unnamed file `fd` the name `name`; false with errno when it cannot,
// EEXIST when something already stands under that name.
bool LinkUnnamed(int fd, const std::string& name) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, path, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A folder or a read-only file under the name stops the save before anything
// is written over it.
void CheckTarget(const std::string& file_name) {
  struct stat st {};
  if (stat(file_name.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) ThrowSaveError(file_name, "a folder of that name is in the way");
  if (S_ISREG(st.st_mode) && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) {
    ThrowSaveError(file_name, "the existing file is read-only");
  }
}

[[noreturn]] void ThrowWriteFailed(const std::string& file_name, int err) {
  ThrowSaveError(file_name, err == ENOSPC || err == EDQUOT
                                ? "the disk is full"
                                : std::string("writing failed (") + std::strerror(err) + ")");
}

bool WriteAll(int fd, const Piece* pieces, size_t count) {
  std::vector<iovec> iov;
  iov.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (pieces[i].size) iov.push_back({const_cast<void*>(pieces[i].data), pieces[i].size});
  }
  size_t first = 0;
  while (first < iov.size()) {
    int n = static_cast<int>(std::min<size_t>(iov.size() - first, IOV_MAX));
    ssize_t written = writev(fd, iov.data() + first, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    size_t left = static_cast<size_t>(written);
    while (first < iov.size() && left >= iov[first].iov_len) left -= iov[first++].iov_len;
    if (left) {
      iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
      iov[first].iov_len -= left;
    }
  }
  return true;
}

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

namespace {

// Through a named temporary file beside the target, renamed over it: for
// filesystems that cannot make unnamed files. A crash while writing leaves the
// temporary file behind.
void WriteThroughNamedFile(const std::string& file_name, const Piece* pieces, size_t count) {
  CheckTarget(file_name);
  std::string temp_name;
  int fd = CreateTemporary(file_name, &temp_name);
  if (fd < 0) ThrowSaveError(file_name, ReasonFor(errno, FolderOf(file_name)));
  bool ok = WriteAll(fd, pieces, count);
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(temp_name.c_str(), file_name.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(temp_name.c_str());
    ThrowWriteFailed(file_name, err);
  }
}

}  // namespace

void WriteFileAtomically(const std::string& file_name, const Piece* pieces, size_t count) {
  if (file_name.empty()) ThrowSaveError(file_name, "no file name was given");
  if (file_name.back() == '/') ThrowSaveError(file_name, "the name is a folder's, not a file's");
  // The calls below would read the name only up to a zero byte and write
  // another file.
  if (file_name.find('\0') != std::string::npos) {
    ThrowSaveError(file_name, "a file name cannot hold a zero character");
  }
  // The document is written into a file without a name and linked under its
  // name once complete: a partial document is never visible, not even after a
  // crash, and a new name costs four calls (open, write, link, close).
  const std::string folder = FolderOf(file_name);
  FdCloser file{open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)};
  if (file.fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
      WriteThroughNamedFile(file_name, pieces, count);
      return;
    }
    int err = errno;
    CheckTarget(file_name);
    ThrowSaveError(file_name, ReasonFor(err, folder));
  }
  if (!WriteAll(file.fd, pieces, count)) {
    int err = errno;
    CheckTarget(file_name);
    ThrowWriteFailed(file_name, err);
  }
  if (LinkUnnamed(file.fd, file_name)) return;
  if (errno != EEXIST) {
    // Linking through /proc failed (not mounted, or the folder went away): the
    // named way either works or says why.
    WriteThroughNamedFile(file_name, pieces, count);
    return;
  }
  // Something stands under the name: the file gets a temporary name beside it
  // and replaces it by a rename, as atomic as the link.
  CheckTarget(file_name);
  std::string temp_name;
  for (int attempt = 0;; ++attempt) {
    temp_name = TemporaryName(file_name);
    if (LinkUnnamed(file.fd, temp_name)) break;
    if ((errno != EEXIST && errno != EINTR) || attempt == 100) {
      int err = errno;
      ThrowSaveError(file_name, ReasonFor(err, folder));
    }
  }
  if (rename(temp_name.c_str(), file_name.c_str()) != 0) {
    int err = errno;
    unlink(temp_name.c_str());
    ThrowWriteFailed(file_name, err);
  }
}

}  // namespace corvane::word::zip
