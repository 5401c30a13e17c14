#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/file_system.h"

namespace corvane {

namespace {

// No file name holds a zero byte: the calls would read the name only up to it
// and reach another file.
bool NamesNoFile(const std::string& path) {
  if (path.find('\0') == std::string::npos) return false;
  errno = ENOENT;
  return true;
}

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(bool durable) : durable_(durable) {}

  int OpenUnnamed(const std::string& folder, mode_t mode) override {
    if (NamesNoFile(folder)) return -1;
    return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  }
  int CreateNew(const std::string& path, mode_t mode) override {
    if (NamesNoFile(path)) return -1;
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  }
  ssize_t Write(int fd, const struct iovec* iov, int count) override {
    return writev(fd, iov, count);
  }
  int Sync(int fd) override { return durable_ ? fdatasync(fd) : 0; }
  int Link(int fd, const std::string& path) override {
    if (NamesNoFile(path)) return -1;
    char proc[32];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
  }
  int Rename(const std::string& from, const std::string& to) override {
    if (NamesNoFile(from) || NamesNoFile(to)) return -1;
    return rename(from.c_str(), to.c_str());
  }
  int Unlink(const std::string& path) override {
    return NamesNoFile(path) ? -1 : unlink(path.c_str());
  }
  int Close(int fd) override { return close(fd); }
  int Stat(const std::string& path, struct stat* st) override {
    return NamesNoFile(path) ? -1 : stat(path.c_str(), st);
  }
  int List(const std::string& folder, const std::function<void(const char* name)>& each) override {
    if (NamesNoFile(folder)) return -1;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) return -1;
    while (dirent* entry = readdir(dir.get())) {
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      each(name);
    }
    return 0;
  }

 private:
  const bool durable_;
};

}  // namespace

FileSystem* FileSystem::Default() {
  static FileSystem* files = new PosixFileSystem(false);
  return files;
}

FileSystem* FileSystem::Durable() {
  static FileSystem* files = new PosixFileSystem(true);
  return files;
}

}  // namespace corvane
