// How the merge reads a field code: its name is item 2 of the code split at every
// single blank, its path the text between the first "<" and the first ">".
//
// A service of the word engine to the merge engine above it: the rule is the
// merge's, but the story's field registry keeps its merge fields indexed by it so
// that MailMergeFields::FindFirst answers the merge's scans without reading every
// code, and an index below cannot call up to a rule above. The merge engine, the
// authoring helpers and the registry all read codes through these functions.
#ifndef CORVANE_PLATFORM_WORD_FIELD_CODE_H_
#define CORVANE_PLATFORM_WORD_FIELD_CODE_H_

#include <string>
#include <string_view>
#include <vector>

namespace corvane::word {

// The code split at every single U+0020; consecutive blanks give empty items.
std::vector<std::string_view> SplitAtBlanks(std::string_view code);

// Item 2 of SplitAtBlanks(code). Throws error 9 when there are fewer than three.
std::string FieldNameOf(std::string_view code);
std::string_view FieldNameView(std::string_view code);  // the same, inside `code`

// The text between the first "<" and the first ">" when "<" comes first, else "".
// Throws error 6 when either position, counted in UTF-16 units from 1, exceeds
// 32767.
std::string BracketPathOf(std::string_view code);
std::string_view BracketPathView(std::string_view code);  // the same, inside `code`

// What FieldNameOf and BracketPathOf give for a code, without throwing: error is 0,
// or the number either of them would throw (9 before 6, in the order the merge
// reads them).
struct FieldKey {
  std::string name;
  std::string path;
  int error = 0;
};
FieldKey ParseFieldKey(std::string_view code);

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_FIELD_CODE_H_
