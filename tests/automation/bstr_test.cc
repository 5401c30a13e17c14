#include "platform/automation/bstr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace corvane::automation {
namespace {

using namespace std::string_literals;

TEST(BstrTest, LayoutAndAllocation) {
  const char16_t text[] = u"ab\0cd";
  BSTR s = SysAllocStringLen(text, 5);
  ASSERT_NE(s, nullptr);
  uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const char*>(s) - 4, 4);
  EXPECT_EQ(bytes, 10u);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(std::u16string(s, 5), u"ab\0cd"s);
  EXPECT_EQ(s[5], 0);
  SysFreeString(s);

  // Without a source the units are zero; SysAllocString stops at the first zero.
  s = SysAllocStringLen(nullptr, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(std::u16string(s, 4), u"\0\0\0\0"s);
  SysFreeString(s);
  s = SysAllocString(text);
  EXPECT_EQ(SysStringLen(s), 2u);
  SysFreeString(s);

  s = SysAllocString(u"");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 0u);
  EXPECT_EQ(s[0], 0);
  SysFreeString(s);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  // A length whose byte count does not fit the prefix is refused.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
}

TEST(BstrTest, IncomingUtf16) {
  struct Case {
    std::u16string units;
    HRESULT hr;
    std::string utf8;
  } cases[] = {
      {u"", S_OK, ""},
      {u"plain", S_OK, "plain"},
      {u"Z\u00fcrich \u20ac", S_OK, "Z\xc3\xbcrich \xe2\x82\xac"},
      {u"a\0b"s, S_OK, "a\0b"s},
      // Surrogate pairs, at the ends and in the middle.
      {u"\U0001F600", S_OK, "\xf0\x9f\x98\x80"},
      {u"x\U0010FFFFy\U00010000", S_OK, "x\xf4\x8f\xbf\xbfy\xf0\x90\x80\x80"},
      // Unpaired surrogates refuse the whole string.
      {{u'a', char16_t{0xD800}}, E_INVALIDARG, ""},
      {{char16_t{0xD83D}, u'a', char16_t{0xDE00}}, E_INVALIDARG, ""},
      {{char16_t{0xDC00}, u'a'}, E_INVALIDARG, ""},
      {{char16_t{0xD83D}, char16_t{0xD83D}, char16_t{0xDE00}}, E_INVALIDARG, ""},
      {{char16_t{0xDE00}, char16_t{0xD83D}}, E_INVALIDARG, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.utf8)));
    BSTR s = SysAllocStringLen(c.units.data(), static_cast<UINT>(c.units.size()));
    std::string out = "before";
    EXPECT_EQ(BstrToUtf8(s, &out), c.hr);
    EXPECT_EQ(out, c.hr == S_OK ? c.utf8 : "before");
    SysFreeString(s);
  }
  std::string out = "before";
  EXPECT_EQ(BstrToUtf8(nullptr, &out), S_OK);
  EXPECT_EQ(out, "");
}

TEST(BstrTest, OutgoingUtf8) {
  const char16_t r = 0xFFFD;
  struct Case {
    std::string utf8;
    std::u16string units;
  } cases[] = {
      {"", u""},
      {"Caf\xc3\xa9 \xf0\x9f\x98\x80", u"Caf\u00e9 \U0001F600"},
      {"a\0b"s, u"a\0b"s},
      // A stray continuation byte, a byte that never starts a sequence.
      {"a\x80z", {u'a', r, u'z'}},
      {"\xff\xfe", {r, r}},
      // Overlong forms and encoded surrogates: each byte stands alone.
      {"\xc0\xaf", {r, r}},
      {"\xe0\x80\xaf", {r, r, r}},
      {"\xed\xa0\x80", {r, r, r}},
      // Past U+10FFFF.
      {"\xf4\x90\x80\x80", {r, r, r, r}},
      // A truncated sequence is one replacement, whatever follows it.
      {"\xe2\x82z", {r, u'z'}},
      {"\xf0\x9f\x98", {r}},
      {"\xf0\x9f\x98\xe2\x82\xac", {r, u'\u20ac'}},
      // Edges of the valid ranges.
      {"\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf", u"\uD7FF\uE000\uFFFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.utf8));
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.units);
    BSTR s = Utf8ToBstr(c.utf8);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(BstrView(s), c.units);
    EXPECT_EQ(s[SysStringLen(s)], 0);
    SysFreeString(s);
  }
}

}  // namespace
}  // namespace corvane::automation
