// Reading the zip container of a template: every entry with its stored
// (compressed) bytes, checked against limits, and inflation of the few parts the
// package layer has to look into. Internal to platform/word.
#ifndef CORVANE_PLATFORM_WORD_ZIP_READER_H_
#define CORVANE_PLATFORM_WORD_ZIP_READER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::word::zip {

// Limits a template must stay within. Declared sizes beyond them are taken for
// a zip bomb or a damaged file rather than trusted.
inline constexpr uint64_t kMaxFileBytes = 1ull << 30;            // the template file
inline constexpr uint64_t kMaxEntryBytes = 1ull << 30;           // one entry, inflated
inline constexpr uint64_t kMaxTotalBytes = 4ull << 30;           // all entries, inflated
inline constexpr uint64_t kMaxInflatedPartBytes = 256ull << 20;  // a part we inflate
// A part we inflate may hold at most kMaxPartInflation times the bytes of the
// whole template file, or kMinInflationBound bytes when that is more: real
// parts come to a few to a few dozen times their package (XML deflates about
// 5:1 to 20:1; generated, repetitive parts a few hundred to one, which the
// floor leaves room for), while a zip bomb packs hundreds of megabytes into
// kilobytes, and every document made from the template holds its main part
// again.
inline constexpr uint64_t kMaxPartInflation = 100;
inline constexpr uint64_t kMinInflationBound = 32ull << 20;
inline constexpr size_t kMaxEntries = 10000;
// Deflate cannot do better than about 1032:1; a larger declared ratio is a lie.
inline constexpr uint64_t kMaxDeflateRatio = 1032;

inline constexpr uint16_t kStored = 0;
inline constexpr uint16_t kDeflated = 8;

struct Entry {
  std::string name;
  uint16_t flags = 0;  // general purpose bits as found
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint64_t package_size = 0;  // the bytes of the zip it came from
  std::string raw;            // the stored bytes, exactly as in the file
};

// Reads every entry of the zip held in `bytes`, in the order of its central
// directory. Throws Error (word_errors.h) naming `path` when the zip cannot be
// read, breaks a limit above, or has an entry name that is absolute, climbs out
// with "..", holds a NUL or repeats another name (case folded).
std::vector<Entry> ReadEntries(std::string_view bytes, const std::string& path);

// The inflated content of `entry`. Throws Error naming `path` when the entry is
// larger than kMaxInflatedPartBytes or than the bound kMaxPartInflation sets
// relative to its package, inflates to another size than declared,
// fails its CRC, or uses a method other than stored or deflated.
std::string Inflate(const Entry& entry, const std::string& path);

}  // namespace corvane::word::zip

#endif  // CORVANE_PLATFORM_WORD_ZIP_READER_H_
