#include "engine/field_if.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(FieldIfTest, Conditions) {
  struct Case {
    const char* source;
    const char* left;
    const char* op;
    const char* right;
    bool expected;
  };
  const Case kCases[] = {
      {"Microsoft, IF field: { IF { MERGEFIELD State } = \"NY\" ... }", "NY", "=", "NY", true},
      {"Microsoft, IF field: text comparison is case-sensitive", "ny", "=", "NY", false},
      {"Microsoft, IF field: <>", "CA", "<>", "NY", true},
      {"Microsoft, IF field: <>", "NY", "<>", "NY", false},
      // Numbers compare as numbers, in the data's XML Schema forms.
      {"Microsoft, IF field: { IF Order >= 100 ... }", "150", ">=", "100", true},
      {"numbers compare as numbers, not as text", "10", ">", "9", true},
      {"numbers compare as numbers: 5.30 = 5.3", "5.30", "=", "5.3", true},
      {"numbers compare as numbers: 1e3 = 1000", "1e3", "=", "1000", true},
      {"negative numbers", "-2", "<", "-1.5", true},
      {"zero and minus zero", "-0", "=", "0", true},
      {"<= on equal numbers", "7", "<=", "7.0", true},
      {"> on equal numbers", "7", ">", "7.0", false},
      // Wildcards in the right operand, for = and <> on text.
      {"Microsoft, IF field: * stands for any characters", "Germany", "=", "Ger*", true},
      {"Microsoft, IF field: ? stands for one character", "DE", "=", "D?", true},
      {"? is one character, not two", "DEU", "=", "D?", false},
      {"? is one character of UTF-8 text", "\u00d6", "=", "?", true},
      {"* matches nothing too", "", "=", "*", true},
      {"* in the middle", "Sankt Gallen", "=", "S*G*n", true},
      {"no match through *", "Zurich", "=", "S*", false},
      {"<> with a wildcard", "Germany", "<>", "Ger*", false},
      {"wildcards are not read on the left", "Ger*", "=", "Germany", false},
      {"empty equals empty", "", "=", "", true},
      // Ordered text compares by character codes.
      {"ordered text", "abc", "<", "abd", true},
      {"ordered text, a number against text", "10", "<", "abc", true},
      {"unknown operator", "a", "==", "a", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.source) + " | " + c.left + " " + c.op + " " + c.right);
    EXPECT_EQ(EvaluateIfCondition(c.left, c.op, c.right), c.expected);
  }
}

TEST(FieldIfTest, WildcardsDoNotBlowUp) {
  const std::string text(4000, 'a');
  const std::string pattern = std::string(2000, '*') + "b";
  EXPECT_FALSE(EvaluateIfCondition(text, "=", pattern));
  EXPECT_TRUE(EvaluateIfCondition(text, "=", std::string(2000, '*') + "a"));
}

// Whole instructions once their nested fields are merged: the chosen text and
// which argument it is, so that the caller keeps its formatting.
TEST(FieldIfTest, Instructions) {
  struct Case {
    const char* source;
    const char* code;
    bool condition;
    int argument;
    const char* text;
    bool problem;
  };
  const Case kCases[] = {
      {"Microsoft, IF field: expression operator expression true false",
       " IF DE = \"DE\" \"Sehr geehrte Damen und Herren\" \"Dear Sir or Madam\" ", true, 3,
       "Sehr geehrte Damen und Herren", false},
      {"Microsoft, IF field: the false text", " IF CH = \"DE\" \"Guten Tag\" \"Gr\u00fcezi\" ",
       false, 4, "Gr\u00fcezi", false},
      {"Microsoft, IF field: the false text may be left out", " IF CH = DE \"Guten Tag\" ", false,
       -1, "", false},
      {"Microsoft, IF field: a quoted nested result", "IF \"5.30\" >= \"5\" \"high\" \"low\"", true,
       3, "high", false},
      {"the operator written onto the operands", "IF DE=DE yes no", true, 1, "yes", false},
      {"the operator written onto the left operand", "IF DE= \"DE\" yes no", true, 2, "yes", false},
      {"the operator written onto the right operand", "IF DE =DE yes no", true, 2, "yes", false},
      {"a two-character operator written on", "IF 3<=4 yes no", true, 1, "yes", false},
      {"<> written on", "IF a<>b yes no", true, 1, "yes", false},
      {"a nested field that merged to nothing leaves the operator first", "IF = \"NY\" a b", false,
       3, "b", false},
      {"a quoted operator is an operand, so there is none", "IF \"=\" x yes no", true, 1, "x",
       true},
      {"a lone expression: zero is false", "IF 0 yes no", false, 2, "no", true},
      {"a lone expression: text is true", "IF abc yes no", true, 1, "yes", true},
      {"no condition at all", "IF", false, -1, "", true},
      {"an operator without operands", "IF =", true, -1, "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.source) + " | " + c.code);
    const IfChoice choice = EvaluateIfInstruction(ParseFieldInstruction(c.code));
    EXPECT_EQ(choice.condition, c.condition);
    EXPECT_EQ(choice.argument, c.argument);
    EXPECT_EQ(choice.text, c.text);
    EXPECT_EQ(!choice.problems.empty(), c.problem);
  }
}

}  // namespace
}  // namespace corvane
