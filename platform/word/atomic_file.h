// Saving a file so that a crash, a kill or a full disk at any moment leaves its
// target either as it was or complete, with no partial or temporary file in
// sight. Internal to platform/word.
#ifndef CORVANE_PLATFORM_WORD_ATOMIC_FILE_H_
#define CORVANE_PLATFORM_WORD_ATOMIC_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "platform/file_system.h"

namespace corvane::word::zip {

struct Piece {
  const void* data;
  size_t size;
};

// Writes saved documents so that a crash or a kill at any moment leaves each
// target either as it was or complete. One per application: not for use from
// two threads at once (separate writers may work side by side, in one folder
// too).
class AtomicFileStream;

class AtomicFileWriter {
 public:
  // Makes every file call through `files` (null: FileSystem::Default()), which
  // must outlive the writer.
  explicit AtomicFileWriter(FileSystem* files = nullptr);

  // Writes the pieces, in order, to a new file in the folder of `file_name` that
  // has no name until its data is complete and on the disk, then gives it that
  // name (replacing a file that stands there by a rename). Where the file system
  // cannot make unnamed files, a named temporary file beside the target is
  // renamed over it instead. The first save into a folder removes the temporary
  // files that saves of processes no longer running left there (TemporaryName).
  // Throws Error kErrSaveFailed naming `file_name` and the reason (missing
  // folder, no permission, disk full, a folder or a read-only file in the way);
  // the target is then as it was, and nothing of the new file is left.
  void Write(const std::string& file_name, const Piece* pieces, size_t count);

 private:
  friend class AtomicFileStream;
  void WriteThroughNamedFile(const std::string& file_name, const Piece* pieces, size_t count);
  void SweepOnce(const std::string& folder);
  void CheckTarget(const std::string& file_name);

  FileSystem* files_;
  std::unordered_set<std::string> swept_;
};

// A file written piece by piece over a long time (a document that grows as a run
// goes on) with the same promise as AtomicFileWriter: until Commit nothing is
// visible under its name, and afterwards it is complete. Not for use from two
// threads at once.
class AtomicFileStream {
 public:
  explicit AtomicFileStream(FileSystem* files = nullptr);
  // Abandons an uncommitted file.
  ~AtomicFileStream();
  AtomicFileStream(const AtomicFileStream&) = delete;
  AtomicFileStream& operator=(const AtomicFileStream&) = delete;

  // Starts the file that will be named `file_name`: an unnamed file in its
  // folder, or where the file system cannot make one, a named temporary file
  // beside it (TemporaryName). Throws Error kErrSaveFailed as
  // AtomicFileWriter::Write does (missing folder, no permission, a folder or a
  // read-only file in the way).
  void Open(const std::string& file_name);
  // Writes the pieces after what was written before. Throws kErrSaveFailed
  // (disk full, a failing write); the file is then abandoned.
  void Append(const Piece* pieces, size_t count);
  // Bytes written so far.
  uint64_t size() const { return size_; }
  // Syncs the data and gives the file its name, replacing what stands there by
  // a rename. Throws kErrSaveFailed; the target is then as it was.
  void Commit();
  // Drops the file; the target stays as it was. Does nothing when none is open.
  void Abandon();

 private:
  [[noreturn]] void Fail(int err);

  FileSystem* files_;
  std::string file_name_;
  std::string temp_name_;  // the named temporary file, if one is used
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The name, beside `file_name`, of a temporary file this process writes before
// it is renamed over `file_name`: hidden, holding the target's name, this host's
// name and process id and a unique part, and ending in kTemporarySuffix:
// ".Out1.doc.myhost.4242.k3x9qa.corvane-tmp".
inline constexpr char kTemporarySuffix[] = ".corvane-tmp";
std::string TemporaryName(const std::string& file_name);

// Whether the folder entry `name` is such a temporary file; its owner's host (as
// TemporaryName writes it) and process id.
bool ParseTemporaryName(const std::string& name, std::string* host, long* pid);

// This host's name as TemporaryName writes it.
const std::string& TemporaryHost();

}  // namespace corvane::word::zip

#endif  // CORVANE_PLATFORM_WORD_ATOMIC_FILE_H_
