// `corvane annotate`: completes the merge fields of a template that name their
// node by bare name (" MERGEFIELD City ") or in quotes (" MERGEFIELD "City" ",
// " MERGEFIELD "City <Orders/Order>" ", as other word processors write them) with
// the code the merge reads, " MERGEFIELD City <Orders/Order> ", the path taken
// from the data. Only field codes change.
#ifndef CORVANE_AUTHORING_ANNOTATE_H_
#define CORVANE_AUTHORING_ANNOTATE_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "authoring/data_paths.h"

namespace corvane::authoring {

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

struct AnnotatedField {
  enum class Outcome {
    kCompleted,  // the code was rewritten to name its node with its path
    kKept,       // the code already read as the merge reads it
    kAmbiguous,  // the name stands under several parents; left as it is
    kUnknown,    // the data has no node of that name; left as it is
  };
  Outcome outcome = Outcome::kKept;
  std::string code;      // as stored in the template
  std::string new_code;  // kCompleted: as written now
  std::string name;
  std::vector<std::string> candidates;  // kAmbiguous: the parent paths; kUnknown:
                                        // the nearest names in the data
};

struct AnnotateOptions {
  std::string template_path;
  std::string data_path;
  std::string output_path;  // may be template_path itself only with in_place
  bool in_place = false;
  std::map<std::string, std::string> chosen_paths;  // --path NAME=PARENT/PATH
  uint64_t max_data_size = xml::kDefaultMaxDataSize;
};

struct AnnotateReport {
  std::vector<AnnotatedField> fields;  // the template's merge fields, in order
  std::string written;                 // the path written, "" when nothing was
  int32_t left = 0;                    // ambiguous and unknown fields
};

// The output path annotate uses without -o: "Letter.dotx" gives
// "Letter-annotated.dotx" in the same folder.
std::string DefaultAnnotatedPath(const std::string& template_path);

// Reads the data and the template, works out every merge field's code and writes
// the copy (with --in-place: over the template, and only when a code changed).
// Throws Error when the data does not load, the template cannot be read or the
// copy cannot be written, and when a chosen path names no node of the data or
// the output would replace the template without in_place.
AnnotateReport Annotate(const AnnotateOptions& options);

// What Annotate makes of one code, on data already taken stock of; nothing when
// the code is not a MERGEFIELD. `chosen_paths` as in AnnotateOptions.
std::optional<AnnotatedField> AnnotateCode(const std::string& code, const DataInventory& data,
                                           const std::map<std::string, std::string>& chosen_paths);

}  // namespace corvane::authoring

#endif  // CORVANE_AUTHORING_ANNOTATE_H_
