// `corvane annotate`: completes the merge fields of a template that name their
// node by bare name (" MERGEFIELD City ") or in quotes (" MERGEFIELD "City" ",
// " MERGEFIELD "City <Orders/Order>" ", as other word processors write them) with
// the code the merge reads, " MERGEFIELD City <Orders/Order> ", the path taken
// from the data. Only field codes change.
#ifndef CORVANE_TOOLS_ANNOTATE_H_
#define CORVANE_TOOLS_ANNOTATE_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvane/template_tools.h"
#include "tools/data_paths.h"

namespace corvane {

// A merge field's code as a person meant it: the node's name, its parent path
// when the code gives one, and the switches after them.
struct IntendedCode {
  std::string name;
  std::optional<std::string> path;
  std::string switches;  // e.g. "\* MERGEFORMAT", "" when none
  bool quoted = false;   // the name was written in double quotes
};

// Reads `code` leniently: MERGEFIELD in any case, blanks, tabs or line breaks
// between items, the name bare or quoted, the path after it or inside the
// quotes. Nothing when `code` is not a MERGEFIELD with a name.
std::optional<IntendedCode> ReadIntendedCode(const std::string& code);

// " MERGEFIELD name <path> " and the switches, the way the merge reads a code.
std::string MergeCode(const std::string& name, const std::string& path,
                      const std::string& switches);

// What Annotate makes of one code, on data already taken stock of; nothing when
// the code is not a MERGEFIELD. `chosen_paths` as in AnnotateOptions.
std::optional<AnnotatedField> AnnotateCode(const std::string& code, const DataInventory& data,
                                           const std::map<std::string, std::string>& chosen_paths);

}  // namespace corvane

#endif  // CORVANE_TOOLS_ANNOTATE_H_
