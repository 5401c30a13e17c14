// The one UTF-8 decoder the loader's checks and the word engine's text writing
// share: what it takes, what it refuses, and that it never reads past the end.
#include "platform/automation/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(DecodeUtf8Test, TakesShortestFormsAndRefusesTheRest) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t length;      // 0: broken
    uint32_t code = 0;  // when not broken
  } cases[] = {
      {"ASCII", "A", 1, 'A'},
      {"NUL", std::string(1, '\0'), 1, 0},
      {"two bytes", "\xC3\xA9", 2, 0xE9},
      {"three bytes", "\xE2\x82\xAC", 3, 0x20AC},
      {"four bytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
      {"largest", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"only the first sequence", "\xC3\xA9\xC3\xA9", 2, 0xE9},
      {"stray continuation", "\x80", 0},
      {"overlong two bytes", "\xC0\x80", 0},
      {"overlong two bytes, C1", "\xC1\xBF", 0},
      {"overlong three bytes", "\xE0\x80\x80", 0},
      {"overlong four bytes", "\xF0\x80\x80\x80", 0},
      {"surrogate", "\xED\xA0\x80", 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"lead F5", "\xF5\x80\x80\x80", 0},
      {"lead FF", "\xFF", 0},
      {"cut short", "\xE2\x82", 0},
      {"continuation missing", "\xE2\x41\x41", 0},
  };
  for (const Case& c : cases) {
    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
    uint32_t code = 0;
    EXPECT_EQ(DecodeUtf8(p, p + c.bytes.size(), &code), c.length) << c.what;
    if (c.length != 0) {
      EXPECT_EQ(code, c.code) << c.what;
    }
  }
}

TEST(DecodeUtf8Test, StopsAtTheEndItIsGiven) {
  // A whole sequence in memory, but the end given cuts it: broken.
  const std::string bytes = "\xF0\x9F\x98\x80";
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  uint32_t code = 0;
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    EXPECT_EQ(DecodeUtf8(p, p + cut, &code), 0u) << cut;
  }
}

}  // namespace
}  // namespace corvane
