#include "engine/field_instruction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

struct ParseCase {
  const char* code;
  const char* type;
  std::vector<std::string> arguments;
  std::vector<std::pair<char, std::string>> switches;
  bool unterminated = false;
};

std::vector<std::pair<char, std::string>> SwitchesOf(const FieldInstruction& instruction) {
  std::vector<std::pair<char, std::string>> out;
  for (const FieldSwitch& s : instruction.switches) out.emplace_back(s.name, s.argument);
  return out;
}

TEST(FieldInstructionTest, ReadsCodesAsWordDoes) {
  const ParseCase kCases[] = {
      // Word's own insertion, with and without the MERGEFORMAT switch.
      {" MERGEFIELD fieldname \\* MERGEFORMAT ",
       "MERGEFIELD",
       {"fieldname"},
       {{'*', "MERGEFORMAT"}}},
      {" MERGEFIELD Price ", "MERGEFIELD", {"Price"}, {}},
      // Double blanks, a quoted name, a lower-case keyword.
      {" mergefield  \"Titel\"  ", "MERGEFIELD", {"Titel"}, {}},
      // The bracketed parent path is an argument of its own, blanks and all.
      {" MERGEFIELD Average <Students/Student> \\# \"0.00\" ",
       "MERGEFIELD",
       {"Average", "<Students/Student>"},
       {{'#', "0.00"}}},
      {"MERGEFIELD a <x y/z>", "MERGEFIELD", {"a", "<x y/z>"}, {}},
      // Every MERGEFIELD switch; \m and \v take no argument.
      {"MERGEFIELD Amount \\b \"Ref: \" \\f \" EUR\" \\m \\v \\@ \"d MMMM yyyy\"",
       "MERGEFIELD",
       {"Amount"},
       {{'b', "Ref: "}, {'f', " EUR"}, {'m', ""}, {'v', ""}, {'@', "d MMMM yyyy"}}},
      // Arguments written onto the switch, bare or quoted; letters read in any case.
      {"MERGEFIELD x \\#\"0.00\"\\*Upper \\B Ref",
       "MERGEFIELD",
       {"x"},
       {{'#', "0.00"}, {'*', "Upper"}, {'b', "Ref"}}},
      // A switch written onto another is no argument of it.
      {"MERGEFIELD x \\b\\f \"EUR\"", "MERGEFIELD", {"x"}, {{'b', ""}, {'f', "EUR"}}},
      {"MERGEFIELD x \\# 0.00 \\* Caps \\* MERGEFORMAT",
       "MERGEFIELD",
       {"x"},
       {{'#', "0.00"}, {'*', "Caps"}, {'*', "MERGEFORMAT"}}},
      // Escapes inside quotes; a quote ends the word before it.
      {"IF \"a\\\"b\"=\"c\\\\d\" yes", "IF", {"a\"b", "=", "c\\d", "yes"}, {}},
      {"IF x=\"DE\" \"Sehr geehrte\" \"Dear\"", "IF", {"x=", "DE", "Sehr geehrte", "Dear"}, {}},
      // Smart quotes, as typed with AutoFormat on.
      {"MERGEFIELD x \\b \u201CRef: \u201D", "MERGEFIELD", {"x"}, {{'b', "Ref: "}}},
      // An empty quoted text is an argument.
      {"IF \"\" = \"\" \"empty\" \"\"", "IF", {"", "=", "", "empty", ""}, {}},
      // A formula.
      {"=4+5 \\# 00.00", "=", {"4+5"}, {{'#', "00.00"}}},
      {"MERGEREC", "MERGEREC", {}, {}},
      // Hostile: nothing, blanks, a lone backslash, an unterminated quote, a
      // switch with no argument at the end.
      {"", "", {}, {}},
      {" \t\r\n ", "", {}, {}},
      {"MERGEFIELD x \\", "MERGEFIELD", {"x"}, {}},
      {"MERGEFIELD x \\b \"Ref", "MERGEFIELD", {"x"}, {{'b', "Ref"}}, true},
      {"MERGEFIELD x \\#", "MERGEFIELD", {"x"}, {{'#', ""}}},
      {"MERGEFIELD x <unclosed y", "MERGEFIELD", {"x", "<unclosed", "y"}, {}},
      {"\\* Upper", "", {}, {{'*', "Upper"}}},
  };
  for (const ParseCase& c : kCases) {
    SCOPED_TRACE(c.code);
    const FieldInstruction instruction = ParseFieldInstruction(c.code);
    EXPECT_EQ(instruction.type, c.type);
    EXPECT_EQ(instruction.arguments, c.arguments);
    EXPECT_EQ(SwitchesOf(instruction), c.switches);
    EXPECT_EQ(instruction.unterminated_quote, c.unterminated);
    EXPECT_EQ(instruction.argument_spans.size(), instruction.arguments.size());
  }
}

TEST(FieldInstructionTest, SpansLocateEachArgumentWithItsQuotes) {
  const std::string code = " IF  Country = \"DE\" \"Guten Tag\" \\* Upper";
  const FieldInstruction instruction = ParseFieldInstruction(code);
  ASSERT_EQ(instruction.argument_spans.size(), 4u);
  std::vector<std::string> texts;
  for (const FieldArgumentSpan& span : instruction.argument_spans) {
    texts.push_back(code.substr(span.begin, span.end - span.begin));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Country", "=", "\"DE\"", "\"Guten Tag\""}));
  EXPECT_FALSE(instruction.argument_spans[1].quoted);
  EXPECT_TRUE(instruction.argument_spans[2].quoted);
}

TEST(FieldInstructionTest, SurvivesAnyBytes) {
  // Every short string over the characters the reader treats specially.
  const std::string alphabet = "\\\"<> a*\xE2\x80\x9C";
  std::string code;
  for (int n = 0; n < 6 * 6 * 6 * 6 * 6; ++n) {
    code.clear();
    for (int k = n; k > 0; k /= static_cast<int>(alphabet.size())) {
      code.push_back(alphabet[k % alphabet.size()]);
    }
    const FieldInstruction instruction = ParseFieldInstruction(code);
    for (const FieldArgumentSpan& span : instruction.argument_spans) {
      ASSERT_LE(span.begin, span.end);
      ASSERT_LE(span.end, code.size());
    }
  }
}

}  // namespace
}  // namespace corvane
