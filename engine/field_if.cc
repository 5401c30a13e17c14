#include "engine/field_if.h"

#include <array>
#include <optional>

#include "engine/field_number.h"
#include "engine/utf8_text.h"

namespace corvane {

namespace {

constexpr std::array<std::string_view, 6> kOperators = {"<>", "<=", ">=", "=", "<", ">"};

bool IsOperator(std::string_view s) {
  for (std::string_view op : kOperators) {
    if (s == op) return true;
  }
  return false;
}

// Whether `text` matches `pattern` from their starts, ? standing for one
// character and * for any run of them. Iterative, with one point to come back
// to, so that no pattern takes longer than the product of the lengths.
bool WildcardMatch(std::string_view text, std::string_view pattern) {
  size_t t = 0, p = 0;
  std::optional<size_t> star_p;
  size_t star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = ++p;
      star_t = t;
    } else if (p < pattern.size() && pattern[p] == '?') {
      t += Utf8CharLength(text, t);
      ++p;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++t;
      ++p;
    } else if (star_p) {
      star_t += Utf8CharLength(text, star_t);
      t = star_t;
      p = *star_p;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

struct Operand {
  std::string_view text;
  size_t argument;
};

}  // namespace

bool EvaluateIfCondition(std::string_view left, std::string_view op, std::string_view right) {
  int order;
  const std::optional<FieldNumber> a = ReadFieldNumber(left);
  const std::optional<FieldNumber> b = ReadFieldNumber(right);
  if (a && b) {
    order = CompareFieldNumbers(*a, *b);
  } else {
    if (op == "=") return WildcardMatch(left, right);
    if (op == "<>") return !WildcardMatch(left, right);
    // Ordered text compares by character codes, as UTF-8 bytes order them.
    const int c = left.compare(right);
    order = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (op == "=") return order == 0;
  if (op == "<>") return order != 0;
  if (op == "<") return order < 0;
  if (op == "<=") return order <= 0;
  if (op == ">") return order > 0;
  if (op == ">=") return order >= 0;
  return false;
}

IfChoice EvaluateIfInstruction(const FieldInstruction& instruction) {
  IfChoice choice;
  const std::vector<std::string>& args = instruction.arguments;
  const auto quoted = [&](size_t i) {
    return i < instruction.argument_spans.size() && instruction.argument_spans[i].quoted;
  };
  const auto is_op = [&](size_t i) { return i < args.size() && !quoted(i) && IsOperator(args[i]); };

  std::string left, op, right;
  size_t texts = 0;  // the index of the true text
  if (args.empty()) {
    choice.problems.push_back("IF has no condition");
    return choice;
  }
  if (is_op(1)) {
    // expr1 op expr2
    left = args[0];
    op = args[1];
    if (args.size() > 2) right = args[2];
    texts = 3;
  } else if (is_op(0)) {
    // A left operand that merged to nothing, unquoted, leaves the operator first.
    op = args[0];
    if (args.size() > 1) right = args[1];
    texts = 2;
  } else {
    // The operator written onto an operand: "a=b", "a=" "b", "a" "=b".
    const auto split = [&](const std::string& word) -> std::optional<size_t> {
      for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '=' || word[i] == '<' || word[i] == '>') return i;
      }
      return std::nullopt;
    };
    std::optional<size_t> at = quoted(0) ? std::nullopt : split(args[0]);
    if (at) {
      left = args[0].substr(0, *at);
      size_t len = 1;
      if (*at + 1 < args[0].size() &&
          (args[0][*at + 1] == '=' || (args[0][*at] == '<' && args[0][*at + 1] == '>')))
        len = 2;
      op = args[0].substr(*at, len);
      right = args[0].substr(*at + len);
      texts = 1;
      if (right.empty() && args.size() > 1) {
        right = args[1];
        texts = 2;
      }
    } else if (args.size() > 1 && !quoted(1) && split(args[1]) == 0) {
      left = args[0];
      const std::string& word = args[1];
      const size_t len = word.size() > 1 && (word[1] == '=' || word.substr(0, 2) == "<>") ? 2 : 1;
      op = word.substr(0, len);
      right = word.substr(len);
      texts = 2;
    } else {
      // A lone expression: true when it is neither empty nor a number equal to 0.
      const std::optional<FieldNumber> n = ReadFieldNumber(args[0]);
      choice.condition = n ? !n->IsZero() : !args[0].empty();
      choice.problems.push_back("IF has no comparison operator; \"" + args[0] +
                                "\" is taken as the condition");
      texts = 1;
    }
  }
  if (!op.empty()) {
    if (!IsOperator(op)) {
      choice.problems.push_back("IF has an unknown operator \"" + op + "\"");
    }
    choice.condition = EvaluateIfCondition(left, op, right);
  }
  const size_t chosen = choice.condition ? texts : texts + 1;
  if (chosen < args.size()) {
    choice.argument = static_cast<int>(chosen);
    choice.text = args[chosen];
  }
  return choice;
}

}  // namespace corvane
