// Where the registry file is, reading it, and the locked, atomic update.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "corvane/automation.h"
#include "platform/automation/error.h"
#include "platform/automation/registry_file.h"

namespace corvane::automation {

namespace {

constexpr char kFileName[] = "registry.reg";
constexpr int kMaxLinks = 16;
// What a writer's temporary file is called: the file's name, this, and six
// random characters (mkostemp). Only the writer holding the lock makes one and
// it removes it before it lets go, so one found under the lock was left by a
// writer that died.
constexpr std::string_view kTempInfix = ".new-";

std::string Reason(int err) { return std::strerror(err); }

[[noreturn]] void ThrowWrite(const std::string& what, int err) {
  throw Error(err == EACCES || err == EPERM ? E_ACCESSDENIED : REGDB_E_WRITEREGDB,
              what + ": " + Reason(err));
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A registry file kept elsewhere and linked to stays a link: the update
// replaces the file it points at. The links are resolved once, here; every
// later open refuses a link (O_NOFOLLOW), so one planted meanwhile is refused,
// not followed.
std::string FollowLinks(std::string path, HRESULT failure) {
  for (int depth = 0; depth < kMaxLinks; ++depth) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return path;
    target.resize(static_cast<size_t>(n));
    path = target.starts_with('/') ? target : FolderOf(path) + "/" + target;
  }
  throw Error(failure, "the registry path " + path + " is a chain of more than " +
                           std::to_string(kMaxLinks) + " symbolic links");
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

// Only a regular file (or nothing) is a registry file: renaming over a device
// node would replace the node, and reading a FIFO would wait for ever.
void CheckRegular(const std::string& path, const struct stat& st, HRESULT failure) {
  if (!S_ISREG(st.st_mode)) {
    throw Error(failure,
                "the registry path " + path + " is " + KindOf(st.st_mode) + ", not a regular file");
  }
}

// A path through a file names no file, just as a path to nothing.
bool Missing(int err) { return err == ENOENT || err == ENOTDIR; }

// Reads the whole file, at most kMaxRegistryFileSize bytes; false when there
// is none. The open neither follows a link nor waits on a FIFO.
bool ReadText(const std::string& path, std::string* text) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (Missing(errno)) return false;
    if (errno == ELOOP) {
      throw Error(REGDB_E_READREGDB, "the registry path " + path +
                                         " became a symbolic link while it was read; "
                                         "not followed");
    }
    throw Error(REGDB_E_READREGDB, "cannot read the registry file " + path + ": " + Reason(errno));
  }
  Fd file(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    throw Error(REGDB_E_READREGDB, "cannot read the registry file " + path + ": " + Reason(errno));
  }
  CheckRegular(path, st, REGDB_E_READREGDB);
  auto too_large = [&path] {
    return Error(REGDB_E_READREGDB, "the registry file " + path + " is larger than the " +
                                        std::to_string(kMaxRegistryFileSize >> 20) +
                                        " MiB a registry file may be");
  };
  if (st.st_size > static_cast<off_t>(kMaxRegistryFileSize)) throw too_large();
  text->clear();
  text->reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text->append(buffer, static_cast<size_t>(n));
      if (text->size() > kMaxRegistryFileSize) throw too_large();  // it grew meanwhile
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      throw Error(REGDB_E_READREGDB,
                  "cannot read the registry file " + path + ": " + Reason(errno));
    }
  }
  return true;
}

void MakeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string prefix = folder.substr(0, slash);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      ThrowWrite("cannot make the folder " + prefix, errno);
    }
    if (slash == std::string::npos) return;
  }
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Removes the temporary files that writers killed mid-update left beside the
// file. Runs under the lock, when no live writer has one.
void RemoveStaleTemporaries(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string prefix = path.substr(path.rfind('/') + 1) + std::string(kTempInfix);
  int dir_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  DIR* dir = fdopendir(dir_fd);
  if (!dir) {
    close(dir_fd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
    struct stat st {};
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == geteuid()) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

void WriteAtomically(const std::string& path, std::string_view text) {
  struct stat st {};
  mode_t mode = lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
  std::string temp = path + std::string(kTempInfix) + "XXXXXX";
  Fd fd(mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) ThrowWrite("cannot write beside the registry file " + path, errno);
  bool ok = fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), text) && fsync(fd.get()) == 0;
  int err = errno;
  if (close(fd.release()) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    ThrowWrite("cannot write the registry file " + path, err);
  }
  // The rename is only durable once the folder is; a failure here loses nothing
  // that a crash right after the rename would not.
  int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

}  // namespace

std::string RegistryFilePath() {
  const char* explicit_path = std::getenv("CORVANE_REGISTRY");
  if (explicit_path && *explicit_path) return explicit_path;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/corvane/" + kFileName;
  std::string home = HomeFolder();
  if (home.empty()) {
    throw Error(REGDB_E_READREGDB,
                "no home folder to keep the registry file in: set HOME or CORVANE_REGISTRY");
  }
  return home + "/.config/corvane/" + kFileName;
}

std::optional<RegistryFile> ReadRegistryFile(const std::string& given_path) {
  const std::string path = FollowLinks(given_path, REGDB_E_READREGDB);
  std::string text;
  if (!ReadText(path, &text)) return std::nullopt;
  return RegistryFile::Parse(text, path);
}

bool UpdateRegistryFile(const std::string& given_path,
                        const std::function<bool(RegistryFile&)>& edit) {
  const std::string path = FollowLinks(given_path, REGDB_E_READREGDB);
  // What is at the path is checked before anything is made beside it: a
  // folder, device or FIFO there gets no lock file either.
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    CheckRegular(path, st, REGDB_E_READREGDB);
  } else if (Missing(errno)) {
    // An edit that leaves an empty file as it is has nothing to do where there
    // is no file: no folder, lock or file is made for it. A file that appears
    // meanwhile is read again under the lock below.
    RegistryFile empty;
    if (!edit(empty)) return false;
    const std::string folder = FolderOf(path);
    if (stat(folder.c_str(), &st) != 0) {
      if (errno != ENOENT) ThrowWrite("cannot reach the folder " + folder, errno);
      MakeFolders(folder);
    }
  } else {
    ThrowWrite("cannot reach the registry file " + path, errno);
  }
  // The lock is a regular file of its own name: a link planted there is not
  // followed (O_NOFOLLOW), and a FIFO there does not hold the open up
  // (O_NONBLOCK) before fstat refuses it.
  const std::string lock_path = path + ".lock";
  Fd lock(open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (lock.get() < 0) {
    if (errno == ELOOP) {
      throw Error(REGDB_E_WRITEREGDB,
                  "the lock file " + lock_path + " is a symbolic link; not followed");
    }
    ThrowWrite("cannot open the lock file " + lock_path, errno);
  }
  if (fstat(lock.get(), &st) != 0) ThrowWrite("cannot open the lock file " + lock_path, errno);
  if (!S_ISREG(st.st_mode)) {
    throw Error(REGDB_E_WRITEREGDB, "the lock file " + lock_path + " is " + KindOf(st.st_mode) +
                                        ", not a regular file");
  }
  while (flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) ThrowWrite("cannot lock " + lock_path, errno);
  }
  RemoveStaleTemporaries(path);
  std::string old_text;
  bool exists = ReadText(path, &old_text);
  RegistryFile file = exists ? RegistryFile::Parse(old_text, path) : RegistryFile();
  if (!edit(file)) return false;
  std::string text = file.Serialize();
  if (exists && text == old_text) return false;
  WriteAtomically(path, text);
  return true;  // the lock goes with the descriptor
}

}  // namespace corvane::automation
