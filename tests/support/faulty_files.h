// A fault-injecting wrapper over the file system saves go through, in the manner
// of faulty_word.h: every call goes through a FaultPlan as "File.OpenUnnamed",
// "File.CreateNew", "File.Write", "File.Sync", "File.Link", "File.Rename",
// "File.Unlink", "File.Close", "File.Stat" and "File.List" (detail: the path, or
// for Write the number of bytes asked), and a failure the plan raises comes out
// as the call's own failure: -1 with errno set to the failure's number
// (plan.FailAt("File.Sync", 1, ENOSPC)). A write can also be made to take fewer
// bytes than asked, as a nearly full disk does.
#ifndef CORVANE_TESTS_SUPPORT_FAULTY_FILES_H_
#define CORVANE_TESTS_SUPPORT_FAULTY_FILES_H_

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "tests/support/fault_plan.h"

namespace corvane::test {

class FaultyFiles : public FileSystemWrapper {
 public:
  explicit FaultyFiles(FileSystem* target = FileSystem::Default()) : FileSystemWrapper(target) {}

  FaultPlan& plan() { return plan_; }
  // The `nth` write (counted as the plan counts "File.Write") takes at most
  // `bytes` bytes.
  void ShortWriteAt(int nth, size_t bytes) { short_writes_[nth] = bytes; }
  // Descriptors opened through this wrapper and not closed yet.
  int OpenDescriptors() const;

  int OpenUnnamed(const std::string& folder, mode_t mode) override;
  int CreateNew(const std::string& path, mode_t mode) override;
  ssize_t Write(int fd, const struct iovec* iov, int count) override;
  int Sync(int fd) override;
  int Link(int fd, const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  int Close(int fd) override;
  int Stat(const std::string& path, struct stat* st) override;
  int List(const std::string& folder, const std::function<void(const char* name)>& each) override;

 private:
  // Runs the plan for the call; false with errno set when it fails the call.
  bool Enter(std::string_view operation, std::string_view detail);

  mutable std::mutex mutex_;
  FaultPlan plan_;
  std::map<int, size_t> short_writes_;
  int open_ = 0;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_FAULTY_FILES_H_
