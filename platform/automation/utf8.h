// Decoding UTF-8 as XML takes it, for the XML loader's checks and for the word
// engine's writing of text into documents, which both build on this layer.
#ifndef CORVANE_PLATFORM_AUTOMATION_UTF8_H_
#define CORVANE_PLATFORM_AUTOMATION_UTF8_H_

#include <cstddef>
#include <cstdint>

namespace corvane {

// Length of the UTF-8 sequence at p, before `end` (p < end), or 0 when it is broken:
// a stray continuation byte, a lead byte that starts no sequence, a sequence cut
// short, an overlong form, a surrogate or a code point past U+10FFFF. Stores the
// code point in *c.
inline size_t DecodeUtf8(const unsigned char* p, const unsigned char* end, uint32_t* c) {
  unsigned b = p[0];
  size_t n;
  uint32_t min;
  if (b < 0x80) {
    *c = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    n = 2, min = 0x80, *c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, min = 0x800, *c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, min = 0x10000, *c = b & 0x07;
  } else {
    return 0;
  }
  if (static_cast<size_t>(end - p) < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    *c = (*c << 6) | (p[i] & 0x3F);
  }
  if (*c < min || *c > 0x10FFFF || (*c >= 0xD800 && *c <= 0xDFFF)) return 0;
  return n;
}

}  // namespace corvane

#endif  // CORVANE_PLATFORM_AUTOMATION_UTF8_H_
