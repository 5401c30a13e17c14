#include "tests/support/faulty_files.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/automation/error.h"

namespace corvane::test {

bool FaultyFiles::Enter(std::string_view operation, std::string_view detail) {
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    plan_.Enter(operation, detail);
    return true;
  } catch (const Error& e) {
    errno = e.number();
    return false;
  }
}

int FaultyFiles::OpenDescriptors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

int FaultyFiles::OpenUnnamed(const std::string& folder, mode_t mode) {
  if (!Enter("File.OpenUnnamed", folder)) return -1;
  int fd = target()->OpenUnnamed(folder, mode);
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd >= 0) ++open_;
  return fd;
}

int FaultyFiles::CreateNew(const std::string& path, mode_t mode) {
  if (!Enter("File.CreateNew", path)) return -1;
  int fd = target()->CreateNew(path, mode);
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd >= 0) ++open_;
  return fd;
}

ssize_t FaultyFiles::Write(int fd, const struct iovec* iov, int count) {
  size_t asked = 0;
  for (int i = 0; i < count; ++i) asked += iov[i].iov_len;
  if (!Enter("File.Write", std::to_string(asked))) return -1;
  size_t limit = asked;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = short_writes_.find(plan_.Calls("File.Write"));
    if (it != short_writes_.end()) limit = std::min(limit, it->second);
  }
  if (limit == asked) return target()->Write(fd, iov, count);
  // The first `limit` bytes of the vector.
  std::vector<iovec> part;
  for (int i = 0; i < count && limit > 0; ++i) {
    size_t take = std::min(limit, iov[i].iov_len);
    part.push_back({iov[i].iov_base, take});
    limit -= take;
  }
  if (part.empty()) return 0;
  return target()->Write(fd, part.data(), static_cast<int>(part.size()));
}

int FaultyFiles::Sync(int fd) {
  if (!Enter("File.Sync", {})) return -1;
  return target()->Sync(fd);
}

int FaultyFiles::Link(int fd, const std::string& path) {
  if (!Enter("File.Link", path)) return -1;
  return target()->Link(fd, path);
}

int FaultyFiles::Rename(const std::string& from, const std::string& to) {
  if (!Enter("File.Rename", to)) return -1;
  return target()->Rename(from, to);
}

int FaultyFiles::Unlink(const std::string& path) {
  if (!Enter("File.Unlink", path)) return -1;
  return target()->Unlink(path);
}

int FaultyFiles::Close(int fd) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --open_;
  }
  // A close that fails still releases the descriptor.
  if (!Enter("File.Close", {})) {
    int err = errno;
    target()->Close(fd);
    errno = err;
    return -1;
  }
  return target()->Close(fd);
}

int FaultyFiles::Stat(const std::string& path, struct stat* st) {
  if (!Enter("File.Stat", path)) return -1;
  return target()->Stat(path, st);
}

int FaultyFiles::List(const std::string& folder,
                      const std::function<void(const char* name)>& each) {
  if (!Enter("File.List", folder)) return -1;
  return target()->List(folder, each);
}

}  // namespace corvane::test
