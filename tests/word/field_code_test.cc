#include "platform/word/field_code.h"

#include <gtest/gtest.h>

#include "platform/automation/error.h"

namespace corvane::word {
namespace {

TEST(FieldCodeTest, BracketPath) {
  struct {
    const char* code;
    const char* path;
  } cases[] = {
      {"a<b>c", "b"},
      {"<>", ""},
      {"x>y<z>", ""},
      {"a<b", ""},
      {"a>b", ""},
      {"<a<b>c>", "a<b"},
      {" MERGEFIELD Price <Orders/Order> ", "Orders/Order"},
      {"\xC3\xA9<\xC3\xA9>", "\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(BracketPathOf(c.code), c.path) << c.code;
}

TEST(FieldCodeTest, NameIsItemTwo) {
  EXPECT_EQ(FieldNameOf(" MERGEFIELD Price "), "Price");
  EXPECT_EQ(FieldNameOf(" MERGEFIELD  Price "), "");  // double blank: empty item 2
  EXPECT_EQ(FieldNameOf(" MERGEFIELD Price"), "Price");
  EXPECT_EQ(SplitAtBlanks(" a  b ").size(), 5u);
  EXPECT_THROW(FieldNameOf("MERGEFIELD Price"), Error);
  EXPECT_EQ(ParseFieldKey("MERGEFIELD Price").error, kErrSubscript);
}

TEST(FieldCodeTest, PositionPast32767Overflows) {
  std::string code = " MERGEFIELD x " + std::string(32760, 'a') + "<p>";
  EXPECT_EQ(ParseFieldKey(code).error, kErrOverflow);
  // The description says what overflowed, and where: a path of 200,000
  // components ends far past the first 32,767 characters.
  std::string components = " MERGEFIELD x <a";
  for (int i = 0; i < 200000; ++i) components += "/a";
  components += ">";
  for (const auto& [text, expected] :
       {std::pair{code, std::string("'<' is character 32,775")},
        std::pair{components, std::string("'>' is character 400,017")}}) {
    try {
      BracketPathOf(text);
      ADD_FAILURE() << "no overflow";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kErrOverflow);
      EXPECT_EQ(e.description(),
                "Overflow: a merge reads a field's path within the first 32,767 characters of "
                "its code; this code's " +
                    expected);
    }
  }
  // Four-byte characters count as two positions.
  std::string wide = " MERGEFIELD x <p>";
  for (int i = 0; i < 16380; ++i) wide = "\xF0\x9F\x98\x80" + wide;
  EXPECT_EQ(ParseFieldKey(wide).error, kErrOverflow);
  EXPECT_EQ(ParseFieldKey(std::string(32700, 'a') + " M x <p>").error, 0);
  // Past 32767 bytes but not 32767 positions: two-byte characters count once.
  std::string accents;
  for (int i = 0; i < 20000; ++i) accents += "\xC3\xA9";
  FieldKey long_path = ParseFieldKey(" MERGEFIELD x <" + accents + ">");
  EXPECT_EQ(long_path.error, 0);
  EXPECT_EQ(long_path.path, accents);
  FieldKey late_path = ParseFieldKey(" MERGEFIELD x " + accents + "<p>");
  EXPECT_EQ(late_path.error, 0);
  EXPECT_EQ(late_path.path, "p");
}

}  // namespace
}  // namespace corvane::word
