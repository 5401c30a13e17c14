// What a path names when it is not a regular file, in words a message can use.
#ifndef CORVANE_PLATFORM_FILE_KIND_H_
#define CORVANE_PLATFORM_FILE_KIND_H_

#include <sys/types.h>

#include <string>

namespace corvane {

// "a folder", "a FIFO (named pipe)", "a character device", "a block device",
// "a socket", "a regular file" or "a special file", for a stat() mode.
std::string FileKindName(mode_t mode);

// The kind of what `path` names, symbolic links followed, when it exists and is
// not a regular file; "" when it is a regular file or names nothing.
std::string NonRegularFileKind(const std::string& path);

// Whether `a` and `b` both exist and name the same file (device and inode, links
// followed): a hard link or another spelling of one path counts.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace corvane

#endif  // CORVANE_PLATFORM_FILE_KIND_H_
