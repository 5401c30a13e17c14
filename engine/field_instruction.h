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

// Reads `code`. Never fails: any text gives some instruction. A switch is a
// backslash that starts a word outside quotes; the next word or quoted text is its
// argument for \*, \#, \@ and for letter switches that take one (\b, \f, \d, \l,
// \s, ...); \m, \v, \h, \o, \u and \! take none. A word of a "=" or "<>" ... that
// follows another word without a blank stays part of that word: the reader does
// not split operators, as Word does not.
FieldInstruction ParseFieldInstruction(std::string_view code);

}  // namespace corvane

#endif  // CORVANE_ENGINE_FIELD_INSTRUCTION_H_
