#include "platform/word/atomic_file.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/word/word_errors.h"

namespace corvane::word::zip {
namespace {

constexpr size_t kMaxBaseInName = 64;
constexpr size_t kMaxHostInName = 32;
constexpr size_t kUniqueChars = 6;
constexpr size_t kMaxPidDigits = 10;
constexpr mode_t kFileMode = 0666;

std::string FolderOf(const std::string& file_name) {
  size_t slash = file_name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return file_name.substr(0, slash);
}

std::string InFolder(const std::string& folder, std::string_view name) {
  return (folder == "/" ? "/" : folder + "/") + std::string(name);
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

[[noreturn]] void ThrowWriteFailed(const std::string& file_name, int err) {
  ThrowSaveError(file_name, err == ENOSPC || err == EDQUOT
                                ? "the disk is full"
                                : std::string("writing failed (") + std::strerror(err) + ")");
}

// A descriptor closed through the file system on every way out.
class OpenFile {
 public:
  OpenFile(FileSystem* files, int fd) : files_(files), fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) files_->Close(fd_);
  }
  int fd() const { return fd_; }
  // False with errno when the close reports an error (a network file system may
  // say only then that the data could not be written).
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return files_->Close(fd) == 0;
  }

 private:
  FileSystem* files_;
  int fd_;
};

// False with errno when a write fails. A write that takes fewer bytes than asked
// is followed by another for the rest; one that takes none stops the save as a
// full disk would.
bool WriteAll(FileSystem* files, int fd, const Piece* pieces, size_t count) {
  std::vector<iovec> iov;
  iov.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (pieces[i].size) iov.push_back({const_cast<void*>(pieces[i].data), pieces[i].size});
  }
  size_t first = 0;
  while (first < iov.size()) {
    int n = static_cast<int>(std::min<size_t>(iov.size() - first, IOV_MAX));
    ssize_t written = files->Write(fd, iov.data() + first, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = ENOSPC;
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

// The data on the disk: after a crash of the machine, a name given to the file
// afterwards stands for the complete file, never for one whose blocks were not
// written yet. A file system that cannot sync (EINVAL, ENOSYS) has nothing to
// wait for.
bool SyncData(FileSystem* files, int fd) {
  while (files->Sync(fd) != 0) {
    if (errno == EINTR) continue;
    return errno == EINVAL || errno == ENOSYS;
  }
  return true;
}

// Errors of linking through /proc/self/fd that say the way is closed here
// (/proc not mounted, a file system without hard links) rather than why the
// save cannot be made; the named way then either works or says why.
bool LinkUnsupported(int err) {
  return err == ENOENT || err == EPERM || err == EOPNOTSUPP || err == EXDEV || err == EMLINK ||
         err == ENOSYS;
}

// Whether the process `pid` of this host may still be saving: running, or
// running as another user, or not a number a process can have.
bool MayBeRunning(long pid) {
  if (pid <= 0 || pid > INT_MAX || pid == static_cast<long>(getpid())) return true;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsUniqueChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The part of `rest` after its last dot, which is cut off with it; empty when
// there is no dot.
std::string_view TakeLast(std::string_view* rest) {
  size_t dot = rest->rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string_view last = rest->substr(dot + 1);
  *rest = rest->substr(0, dot);
  return last;
}

}  // namespace

const std::string& TemporaryHost() {
  static const std::string host = [] {
    char buffer[256] = {};
    std::string name;
    if (gethostname(buffer, sizeof buffer - 1) == 0) name = buffer;
    std::string out;
    for (char c : name) {
      if (out.size() == kMaxHostInName) break;
      out += IsHostChar(c) ? c : '-';
    }
    return out.empty() ? std::string("host") : out;
  }();
  return host;
}

std::string TemporaryName(const std::string& file_name) {
  static std::atomic<unsigned> counter{0};
  const unsigned long pid = static_cast<unsigned long>(getpid());
  size_t slash = file_name.find_last_of('/');
  std::string base = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
  if (base.size() > kMaxBaseInName) base.resize(kMaxBaseInName);
  std::string name = InFolder(FolderOf(file_name),
                              "." + base + "." + TemporaryHost() + "." + std::to_string(pid) + ".");
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  unsigned long mix =
      static_cast<unsigned long>(ts.tv_nsec) ^ (pid << 20) ^ (counter.fetch_add(1) * 2654435761ul);
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (size_t i = 0; i < kUniqueChars; ++i, mix /= 36) name += kDigits[mix % 36];
  name += kTemporarySuffix;
  return name;
}

bool ParseTemporaryName(const std::string& name, std::string* host, long* pid) {
  const std::string_view suffix = kTemporarySuffix;
  std::string_view rest = name;
  if (rest.size() <= suffix.size() || rest.substr(rest.size() - suffix.size()) != suffix ||
      rest[0] != '.') {
    return false;
  }
  rest.remove_suffix(suffix.size());
  std::string_view unique = TakeLast(&rest);
  if (unique.size() != kUniqueChars || !std::all_of(unique.begin(), unique.end(), IsUniqueChar)) {
    return false;
  }
  std::string_view digits = TakeLast(&rest);
  if (digits.empty() || digits.size() > kMaxPidDigits || digits[0] == '0' ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  std::string_view owner = TakeLast(&rest);
  if (owner.empty() || owner.size() > kMaxHostInName ||
      !std::all_of(owner.begin(), owner.end(), IsHostChar)) {
    return false;
  }
  // What is left is the dot and the target's name.
  if (rest.size() < 2) return false;
  long value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  *host = std::string(owner);
  *pid = value;
  return true;
}

AtomicFileWriter::AtomicFileWriter(FileSystem* files)
    : files_(files ? files : FileSystem::Default()) {}

void AtomicFileWriter::CheckTarget(const std::string& file_name) {
  // A folder or a read-only file under the name stops the save before anything
  // is written over it.
  struct stat st {};
  if (files_->Stat(file_name, &st) != 0) return;
  if (S_ISDIR(st.st_mode)) ThrowSaveError(file_name, "a folder of that name is in the way");
  if (S_ISREG(st.st_mode) && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) {
    ThrowSaveError(file_name, "the existing file is read-only");
  }
}

void AtomicFileWriter::SweepOnce(const std::string& folder) {
  // Once per folder: a save into a folder of thousands of documents reads it
  // once, not once a document.
  if (!swept_.insert(folder).second) return;
  const std::string& host = TemporaryHost();
  std::vector<std::string> stale;
  std::string owner;
  long pid = 0;
  files_->List(folder, [&](const char* name) {
    if (name[0] == '.' && ParseTemporaryName(name, &owner, &pid) && owner == host &&
        !MayBeRunning(pid)) {
      stale.emplace_back(name);
    }
  });
  // Another save may remove the same file first: its failures are of no concern.
  for (const std::string& name : stale) files_->Unlink(InFolder(folder, name));
}

void AtomicFileWriter::Write(const std::string& file_name, const Piece* pieces, size_t count) {
  if (file_name.empty()) ThrowSaveError(file_name, "no file name was given");
  if (file_name.back() == '/') ThrowSaveError(file_name, "the name is a folder's, not a file's");
  // The calls below would read the name only up to a zero byte and write
  // another file.
  if (file_name.find('\0') != std::string::npos) {
    ThrowSaveError(file_name, "a file name cannot hold a zero character");
  }
  // The document is written into a file without a name and linked under its
  // name once complete and on the disk: a partial document is never visible,
  // not even after a crash, and a new name costs five calls (open, write, sync,
  // link, close).
  const std::string folder = FolderOf(file_name);
  OpenFile file(files_, files_->OpenUnnamed(folder, kFileMode));
  if (file.fd() < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
      WriteThroughNamedFile(file_name, pieces, count);
      return;
    }
    int err = errno;
    CheckTarget(file_name);
    ThrowSaveError(file_name, ReasonFor(err, folder));
  }
  if (!WriteAll(files_, file.fd(), pieces, count) || !SyncData(files_, file.fd())) {
    int err = errno;
    CheckTarget(file_name);
    ThrowWriteFailed(file_name, err);
  }
  SweepOnce(folder);
  if (files_->Link(file.fd(), file_name) == 0) return;
  if (errno != EEXIST) {
    int err = errno;
    if (LinkUnsupported(err)) {
      WriteThroughNamedFile(file_name, pieces, count);
      return;
    }
    CheckTarget(file_name);
    ThrowSaveError(file_name, ReasonFor(err, folder));
  }
  // Something stands under the name: the file gets a temporary name beside it
  // and replaces it by a rename, as atomic as the link. A kill between the two
  // leaves the temporary file, which the next save into the folder removes.
  CheckTarget(file_name);
  std::string temp_name;
  for (int attempt = 0;; ++attempt) {
    temp_name = TemporaryName(file_name);
    if (files_->Link(file.fd(), temp_name) == 0) break;
    if ((errno != EEXIST && errno != EINTR) || attempt == 100) {
      int err = errno;
      ThrowSaveError(file_name, ReasonFor(err, folder));
    }
  }
  if (files_->Rename(temp_name, file_name) != 0) {
    int err = errno;
    files_->Unlink(temp_name);
    ThrowWriteFailed(file_name, err);
  }
}

// Through a named temporary file beside the target, renamed over it: for file
// systems that cannot make unnamed files. A kill while it is written leaves it
// behind, for the next save into the folder to remove.
void AtomicFileWriter::WriteThroughNamedFile(const std::string& file_name, const Piece* pieces,
                                             size_t count) {
  CheckTarget(file_name);
  const std::string folder = FolderOf(file_name);
  std::string temp_name;
  // O_EXCL with mode 0666 rather than mkstemp: mkstemp's 0600 would leave every
  // saved document unreadable to the group whatever the user's umask says.
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp_name = TemporaryName(file_name);
    fd = files_->CreateNew(temp_name, kFileMode);
    if (fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (fd < 0) {
    int err = errno;
    ThrowSaveError(file_name, ReasonFor(err, folder));
  }
  OpenFile file(files_, fd);
  SweepOnce(folder);
  int err = 0;
  if (!WriteAll(files_, fd, pieces, count) || !SyncData(files_, fd) || !file.Close() ||
      files_->Rename(temp_name, file_name) != 0) {
    err = errno;
  }
  if (err != 0) {
    files_->Unlink(temp_name);
    ThrowWriteFailed(file_name, err);
  }
}

AtomicFileStream::AtomicFileStream(FileSystem* files)
    : files_(files ? files : FileSystem::Default()) {}

AtomicFileStream::~AtomicFileStream() { Abandon(); }

void AtomicFileStream::Open(const std::string& file_name) {
  Abandon();
  if (file_name.empty()) ThrowSaveError(file_name, "no file name was given");
  if (file_name.back() == '/') ThrowSaveError(file_name, "the name is a folder's, not a file's");
  if (file_name.find('\0') != std::string::npos) {
    ThrowSaveError(file_name, "a file name cannot hold a zero character");
  }
  file_name_ = file_name;
  size_ = 0;
  const std::string folder = FolderOf(file_name);
  AtomicFileWriter checker(files_);
  checker.CheckTarget(file_name);
  fd_ = files_->OpenUnnamed(folder, kFileMode);
  if (fd_ >= 0) return;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    int err = errno;
    ThrowSaveError(file_name, ReasonFor(err, folder));
  }
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temp_name_ = TemporaryName(file_name);
    fd_ = files_->CreateNew(temp_name_, kFileMode);
    if (fd_ < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (fd_ < 0) {
    int err = errno;
    temp_name_.clear();
    ThrowSaveError(file_name, ReasonFor(err, folder));
  }
}

void AtomicFileStream::Fail(int err) {
  std::string name = file_name_;
  Abandon();
  ThrowWriteFailed(name, err);
}

void AtomicFileStream::Append(const Piece* pieces, size_t count) {
  if (fd_ < 0) ThrowSaveError(file_name_, "the file is not open");
  if (!WriteAll(files_, fd_, pieces, count)) Fail(errno);
  for (size_t i = 0; i < count; ++i) size_ += pieces[i].size;
}

void AtomicFileStream::Commit() {
  if (fd_ < 0) ThrowSaveError(file_name_, "the file is not open");
  const std::string folder = FolderOf(file_name_);
  if (!SyncData(files_, fd_)) Fail(errno);
  if (!temp_name_.empty()) {
    int fd = fd_;
    fd_ = -1;
    if (files_->Close(fd) != 0 || files_->Rename(temp_name_, file_name_) != 0) {
      int err = errno;
      files_->Unlink(temp_name_);
      temp_name_.clear();
      ThrowWriteFailed(file_name_, err);
    }
    temp_name_.clear();
    return;
  }
  if (files_->Link(fd_, file_name_) != 0) {
    if (errno != EEXIST) {
      int err = errno;
      Abandon();
      ThrowSaveError(file_name_, ReasonFor(err, folder));
    }
    // Something stands under the name: a temporary name beside it, renamed over it.
    std::string temp_name;
    for (int attempt = 0;; ++attempt) {
      temp_name = TemporaryName(file_name_);
      if (files_->Link(fd_, temp_name) == 0) break;
      if ((errno != EEXIST && errno != EINTR) || attempt == 100) {
        int err = errno;
        Abandon();
        ThrowSaveError(file_name_, ReasonFor(err, folder));
      }
    }
    if (files_->Rename(temp_name, file_name_) != 0) {
      int err = errno;
      files_->Unlink(temp_name);
      Abandon();
      ThrowWriteFailed(file_name_, err);
    }
  }
  files_->Close(fd_);
  fd_ = -1;
}

void AtomicFileStream::Abandon() {
  if (fd_ >= 0) files_->Close(fd_);
  fd_ = -1;
  if (!temp_name_.empty()) files_->Unlink(temp_name_);
  temp_name_.clear();
}

}  // namespace corvane::word::zip
