// Rewriting the codes of a part's fields in the part's own text: only the bytes
// that hold a code change, every other byte of the part stays as it was stored.
// What `corvane annotate` uses to complete the codes of a template.
#ifndef CORVANE_PLATFORM_WORD_FIELD_CODE_EDIT_H_
#define CORVANE_PLATFORM_WORD_FIELD_CODE_EDIT_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::word {

// Called with the code of each field, in the order the fields begin in the part:
// a simple field's w:instr, or a complex field's instruction texts joined (those
// between its begin and separate marks, its nested fields' left out). Returns the
// new code, or nothing to leave the field as it is.
using FieldCodeRewrite = std::function<std::optional<std::string>(const std::string& code)>;

// `part` with the codes `rewrite` gives: a simple field gets the new code as its
// w:instr; a complex field gets it in its first instruction text (made to keep
// its blanks with xml:space="preserve") and its other instruction texts emptied.
// A field whose instruction texts hold markup (a comment or CDATA section) is
// passed to `rewrite` all the same, and rewritten. Throws Error
// (word_errors.h) when `part` is not well-formed UTF-8 XML (kErrMalformedPart)
// or nests elements past opc::kMaxPartDepth
// (kErrUnsafePackage); both name `part_name` and the package at `path`.
std::string RewriteFieldCodes(const std::string& part, const std::string& part_name,
                              const std::string& path, const FieldCodeRewrite& rewrite);

// A field's code as the part stores it (see FieldCodeRewrite), and whether the
// field stands in a text box (w:txbxContent).
struct StoredFieldCode {
  std::string code;
  bool in_text_box = false;
};

// The codes of every field of `part`, in the order the fields begin. Fields of
// markup-compatibility fallbacks (mc:Fallback) are left out: they repeat the
// chosen content's. Reads a UTF-16 part as the merge does; throws as
// RewriteFieldCodes for a part that is not well-formed UTF-8 or UTF-16 XML.
std::vector<StoredFieldCode> ReadFieldCodes(const std::string& part, const std::string& part_name,
                                            const std::string& path);

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_FIELD_CODE_EDIT_H_
