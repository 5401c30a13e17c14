// The IF field, once the fields nested in it are merged: its condition and the
// text it chooses. The caller keeps the chosen text's formatting; these functions
// only decide.
#ifndef CORVANE_ENGINE_FIELD_IF_H_
#define CORVANE_ENGINE_FIELD_IF_H_

#include <string>
#include <string_view>
#include <vector>

#include "engine/field_instruction.h"

namespace corvane {

// IF's condition on operands already merged and unquoted; `op` is one of = <> <
// <= > >=. When both operands read as numbers they are compared as numbers;
// otherwise as text, where `right` may hold the ? (any one character) and *
// (any characters) wildcards for = and <>. An unknown `op` is false.
bool EvaluateIfCondition(std::string_view left, std::string_view op, std::string_view right);

struct IfChoice {
  // The condition's value.
  bool condition = false;
  // Index into the instruction's arguments of the chosen text; -1 when the
  // instruction has no text for the outcome (the result is then empty).
  int argument = -1;
  // The chosen text (empty when `argument` is -1).
  std::string text;
  // Why the instruction could not be read as it stands (no operator, no
  // operands), in English, for `check`; empty when it was read in full.
  std::vector<std::string> problems;
};

// Evaluates a whole IF instruction (type "IF"): arguments {expr1, op, expr2,
// true text, false text}, the texts optional. Also read: an operator written onto
// its operands ("a=b", "a= b", "a =b"), an operator first (an unquoted nested
// field that merged to nothing: the left operand is empty), and a lone expression
// (true when it is neither empty nor a number equal to zero, with a problem). A
// quoted "=" is an operand, not an operator.
IfChoice EvaluateIfInstruction(const FieldInstruction& instruction);

}  // namespace corvane

#endif  // CORVANE_ENGINE_FIELD_IF_H_
