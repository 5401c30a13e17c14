#include "platform/word/field_code.h"

#include <string>

#include "platform/automation/error.h"

namespace corvane::word {

namespace {

// 1-based position of the first `c` in UTF-16 units (exact past 32767 bytes, the
// byte position before), 0 when absent, and the byte offset where it stands.
struct Found {
  size_t utf16_pos = 0;
  size_t byte = std::string_view::npos;
};

Found FindFirst(std::string_view s, char c) {
  Found f;
  f.byte = s.find(c);
  if (f.byte == std::string_view::npos) return f;
  // A character takes at most as many UTF-16 units as bytes: within the first
  // 32767 bytes only the order of positions matters, and bytes keep it.
  if (f.byte < 32767) {
    f.utf16_pos = f.byte + 1;
    return f;
  }
  size_t units = 0;
  for (size_t i = 0; i <= f.byte; ++i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) units += (b >= 0xF0) ? 2 : 1;
  }
  f.utf16_pos = units;
  return f;
}

// 400013 as "400,013", as the other overflow texts write their numbers.
std::string GroupedThousands(size_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

}  // namespace

std::vector<std::string_view> SplitAtBlanks(std::string_view code) {
  std::vector<std::string_view> items;
  size_t start = 0;
  for (;;) {
    size_t blank = code.find(' ', start);
    if (blank == std::string_view::npos) {
      items.push_back(code.substr(start));
      return items;
    }
    items.push_back(code.substr(start, blank - start));
    start = blank + 1;
  }
}

std::string FieldNameOf(std::string_view code) { return std::string(FieldNameView(code)); }

std::string_view FieldNameView(std::string_view code) {
  // Only the first three items matter; stop splitting there.
  size_t first = code.find(' ');
  if (first == std::string_view::npos) ThrowSubscript();
  size_t second = code.find(' ', first + 1);
  if (second == std::string_view::npos) ThrowSubscript();
  size_t third = code.find(' ', second + 1);
  return code.substr(second + 1,
                     third == std::string_view::npos ? std::string_view::npos : third - second - 1);
}

std::string BracketPathOf(std::string_view code) { return std::string(BracketPathView(code)); }

std::string_view BracketPathView(std::string_view code) {
  Found lt = FindFirst(code, '<');
  Found gt = FindFirst(code, '>');
  // The positions are 16-bit numbers: a path whose brackets stand further in
  // cannot be read.
  if (lt.utf16_pos > 32767 || gt.utf16_pos > 32767) {
    const bool lt_far = lt.utf16_pos > 32767;
    ThrowOverflow(std::string("a merge reads a field's path within the first 32,767 characters "
                              "of its code; this code's '") +
                  (lt_far ? "<" : ">") + "' is character " +
                  GroupedThousands(lt_far ? lt.utf16_pos : gt.utf16_pos));
  }
  // Both present and "<" first; byte order is position order.
  if (lt.byte != std::string_view::npos && gt.byte != std::string_view::npos && lt.byte < gt.byte) {
    return code.substr(lt.byte + 1, gt.byte - lt.byte - 1);
  }
  return std::string_view();
}

FieldKey ParseFieldKey(std::string_view code) {
  FieldKey key;
  try {
    key.name = FieldNameOf(code);
    key.path = BracketPathOf(code);
  } catch (const Error& e) {
    key.error = e.number();
  }
  return key;
}

}  // namespace corvane::word
