// The file calls a saved document is written through, behind one interface that a
// test can wrap to make them fail as a full disk, a short write or a failing sync
// or link would. FileSystem::Default() makes the calls themselves.
//
// Each call is the POSIX call it is named after and reports failure as that call
// does: -1 with errno set. Every call may come from any thread.
#ifndef CORVANE_PLATFORM_FILE_SYSTEM_H_
#define CORVANE_PLATFORM_FILE_SYSTEM_H_

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <functional>
#include <string>

namespace corvane {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode): a file in `folder`
  // without a name. EOPNOTSUPP, EISDIR or EINVAL where the file system cannot
  // make one.
  virtual int OpenUnnamed(const std::string& folder, mode_t mode) = 0;
  // open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode).
  virtual int CreateNew(const std::string& path, mode_t mode) = 0;
  // writev(fd, iov, count): may write fewer bytes than asked.
  virtual ssize_t Write(int fd, const struct iovec* iov, int count) = 0;
  // Called once a file's data is written, before the file gets its name. With
  // Durable() this is fdatasync(fd): the data is on the disk when it returns 0,
  // so a name never stands for unwritten blocks even after a power cut. With
  // Default() it returns 0 at once and the kernel writes the data back on its
  // own: a process killed at any moment still leaves only complete files, and a
  // merge of a thousand documents is not held up a thousand times by the disk.
  virtual int Sync(int fd) = 0;
  // Gives the unnamed file `fd` the name `path` (linkat through /proc/self/fd);
  // EEXIST when something stands under that name.
  virtual int Link(int fd, const std::string& path) = 0;
  // rename(from, to).
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // unlink(path).
  virtual int Unlink(const std::string& path) = 0;
  // close(fd).
  virtual int Close(int fd) = 0;
  // stat(path, st), symbolic links followed.
  virtual int Stat(const std::string& path, struct stat* st) = 0;
  // Calls `each` with the name of every entry of `folder`, "." and ".." left
  // out; -1 with errno when the folder cannot be read.
  virtual int List(const std::string& folder,
                   const std::function<void(const char* name)>& each) = 0;

  // The process-wide real implementations; never deleted. They differ only in
  // Sync (see there).
  static FileSystem* Default();
  static FileSystem* Durable();
};

// Forwards every call to another FileSystem; tests override what they need.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem* target) : target_(target) {}
  FileSystem* target() const { return target_; }

  int OpenUnnamed(const std::string& folder, mode_t mode) override {
    return target_->OpenUnnamed(folder, mode);
  }
  int CreateNew(const std::string& path, mode_t mode) override {
    return target_->CreateNew(path, mode);
  }
  ssize_t Write(int fd, const struct iovec* iov, int count) override {
    return target_->Write(fd, iov, count);
  }
  int Sync(int fd) override { return target_->Sync(fd); }
  int Link(int fd, const std::string& path) override { return target_->Link(fd, path); }
  int Rename(const std::string& from, const std::string& to) override {
    return target_->Rename(from, to);
  }
  int Unlink(const std::string& path) override { return target_->Unlink(path); }
  int Close(int fd) override { return target_->Close(fd); }
  int Stat(const std::string& path, struct stat* st) override { return target_->Stat(path, st); }
  int List(const std::string& folder, const std::function<void(const char* name)>& each) override {
    return target_->List(folder, each);
  }

 private:
  FileSystem* target_;
};

}  // namespace corvane

#endif  // CORVANE_PLATFORM_FILE_SYSTEM_H_
