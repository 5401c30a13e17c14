// A field's instruction (its code, as the document holds it between the field's
// begin and separate marks) read into its type, its arguments and its switches, as
// Word reads it: words separated by blanks, "quoted text" as one argument with \"
// and \\ escapes inside, and switches (\*, \#, \@, \b, \f, \m, \v, ...) each with
// its argument, quoted or bare.
#ifndef CORVANE_ENGINE_FIELD_INSTRUCTION_H_
#define CORVANE_ENGINE_FIELD_INSTRUCTION_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct FieldSwitch {
  // '*', '#', '@', or the lower-case letter of a letter switch (\b gives 'b', \F
  // gives 'f').
  char name;
  // The switch's argument, unquoted and unescaped; empty when it has none (\m).
  std::string argument;
};

// Where one argument stands in the code, as byte offsets [begin, end) of its
// text with its quotes, so that a caller can find the runs that hold it.
struct FieldArgumentSpan {
  size_t begin;
  size_t end;
  bool quoted = false;  // written as "quoted text"
};

struct FieldInstruction {
  // The first word, upper-cased: "MERGEFIELD", "IF", "MERGEREC", "MERGESEQ", ...
  // Empty for a code of blanks only.
  std::string type;
  // The words and quoted texts after the type, unquoted, switches excluded.
  std::vector<std::string> arguments;
  // In code order.
  std::vector<FieldSwitch> switches;
  // One per argument, in the same order.
  std::vector<FieldArgumentSpan> argument_spans;
  // Whether a quoted text ran to the end of the code without its closing quote
  // (the text up to the end is then taken, as Word does).
  bool unterminated_quote = false;
};

// Reads `code`. Never fails: any text gives some instruction. Blanks are spaces,
// tabs and line breaks. A quote opens a quoted text wherever it stands outside
// one, and ends the word before it. A word that opens with < runs to its > (a
// bracketed parent path may hold blanks). A switch is a backslash that opens a
// word outside quotes, its name the character after it; the next word or quoted
// text is its argument (written onto the name or after blanks: \#"0.00", \# 0.00),
// except for \m, \v, \h, \u, \z, \w, \x, \n and \!, which take none, and except
// when the next word is a switch itself. A code that opens with = is a formula:
// type "=", the rest as words. Operators are not split off the words they are
// written onto ("a=b" is one argument): EvaluateIfInstruction reads those.
FieldInstruction ParseFieldInstruction(std::string_view code);

}  // namespace corvane

#endif  // CORVANE_ENGINE_FIELD_INSTRUCTION_H_
