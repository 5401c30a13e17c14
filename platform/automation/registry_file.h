// The per-user registry file: the class, ProgID, type library and interface
// entries that self-registration writes and object creation reads, kept as a
// text file in the registry-export form:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Classes\Corvane.MergeWordXML]
//   @="MergeWordXML"
//   "Name"="text with \\ and \" escaped"
//   "Flags"=dword:00000001
//
// Keys and value names compare without regard to ASCII case and are written as
// given. Values that are not strings (dword:, hex:, ... with their continuation
// lines) are kept as the lines that were read. Comment lines (;) stay with the
// key or value they stand above, or at the top of the file when a blank line
// parts them from the first key; blank lines are not kept.
//
// Errors are corvane::Error whose number is an HRESULT from corvane/automation.h.
#ifndef CORVANE_PLATFORM_AUTOMATION_REGISTRY_FILE_H_
#define CORVANE_PLATFORM_AUTOMATION_REGISTRY_FILE_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::automation {

// The first line of every file this code writes.
inline constexpr std::string_view kRegistryHeader = "Windows Registry Editor Version 5.00";

// The largest registry file read: 32 MiB, room for several hundred thousand
// keys (a class registers about ten, some 1.5 KB). Reading is linear in the
// file's size; a larger file is refused rather than held in memory.
inline constexpr size_t kMaxRegistryFileSize = size_t{32} << 20;

struct RegistryValue {
  std::vector<std::string> comments;  // ; lines just above the value, as read
  std::string name;                   // "" is the key's default value (@)
  std::optional<std::string> text;    // the string, for a "..." value
  std::string raw;                    // the line(s) as read, for any other kind
};

struct RegistryKey {
  std::vector<std::string> comments;  // ; lines just above the key line
  std::string path;                   // e.g. HKEY_CURRENT_USER\Software\Classes\X
  std::vector<RegistryValue> values;
};

class RegistryFile {
 public:
  // Reads `text`. A key given twice is read as one key (a later value of the
  // same name replaces the earlier one). Throws Error(REGDB_E_INVALIDVALUE,
  // "<origin>:<line>: <reason>") for a value before any key, an unterminated key
  // line or string, a bad escape, a UTF-16 file or a line that is none of header,
  // key, value, comment or blank.
  static RegistryFile Parse(std::string_view text, std::string_view origin);

  // The header, a blank line, then each key with its values, keys separated by
  // blank lines. Parse(Serialize()) gives back an equal file.
  std::string Serialize() const;

  const std::vector<RegistryKey>& keys() const { return keys_; }
  const RegistryKey* FindKey(std::string_view path) const;

  // The string value `name` ("" for the default) of key `path`; nullopt when the
  // key or value is missing or the value is not a string.
  std::optional<std::string> GetString(std::string_view path, std::string_view name) const;

  // Sets a string value, adding the key (at the end) and the value as needed.
  // Throws Error(E_INVALIDARG) for a path, name or value the file cannot hold (a
  // line break or NUL; an empty path), and then changes nothing.
  void SetString(std::string_view path, std::string_view name, std::string_view value);

  // Removes every key at or below one of `roots`. Returns whether any was there.
  bool RemoveTrees(const std::vector<std::string>& roots);

  // Removes the trees at `roots` and puts `keys` where the first removed key
  // stood (at the end when none was there), so that writing the same keys again
  // leaves the file as it was. Checks `keys` as SetString does before changing
  // anything.
  void ReplaceTrees(const std::vector<std::string>& roots, std::vector<RegistryKey> keys);

 private:
  RegistryKey* FindMutableKey(std::string_view path);

  std::vector<std::string> preamble_;  // comments before the first key
  std::vector<RegistryKey> keys_;
  std::vector<std::string> trailer_;  // comments after the last value
};

// The registry file's path: $CORVANE_REGISTRY when set and not empty, else
// $XDG_CONFIG_HOME/corvane/registry.reg (when that is an absolute path), else
// ~/.config/corvane/registry.reg, home being $HOME or the password database's.
// Throws Error(REGDB_E_READREGDB) when no home folder can be found.
std::string RegistryFilePath();

// The file at `path`, or nullopt when there is none. Symbolic links at `path`
// are resolved once; the file they lead to must be a regular file (a folder,
// device, FIFO or socket there is refused, and opening it neither follows a
// link nor waits). Readers take no lock: the file is only ever replaced whole.
// Throws Error: REGDB_E_READREGDB when it cannot be read, is no regular file or
// is larger than kMaxRegistryFileSize; REGDB_E_INVALIDVALUE when it cannot be
// parsed.
std::optional<RegistryFile> ReadRegistryFile(const std::string& path);

// Reads the file at `path` (empty when there is none), lets `edit` change it and,
// when `edit` returns true and the text differs, replaces the file: written to a
// temporary file in the same folder, flushed to disk and renamed over it. All of
// it runs under an exclusive lock on the file's path + ".lock", so concurrent
// updates from any process are applied one after the other and none is lost.
// When there is no file and `edit` changes nothing in an empty one, nothing at
// all is made; else missing folders are made (mode 0700) as needed. Symbolic
// links at `path` are resolved once and the file they lead to is replaced, its
// lock beside it; the file must be a regular file or absent, and the lock a
// regular file or absent (a link planted at the lock's name is refused, not
// followed): else REGDB_E_WRITEREGDB and nothing is made. Temporary files that
// a writer killed mid-update left beside the file are removed. `edit` may be called more than once
// and must depend only on the file it is given. A file that cannot be parsed is
// left untouched. Returns whether the file was written. Throws Error:
// REGDB_E_READREGDB, REGDB_E_INVALIDVALUE as ReadRegistryFile; E_ACCESSDENIED
// when a folder or file may not be written; REGDB_E_WRITEREGDB for any other
// failure to lock or write; whatever `edit` throws (nothing is then written).
bool UpdateRegistryFile(const std::string& path, const std::function<bool(RegistryFile&)>& edit);

}  // namespace corvane::automation

#endif  // CORVANE_PLATFORM_AUTOMATION_REGISTRY_FILE_H_
