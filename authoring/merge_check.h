// `corvane check`: a dry run of a merge that writes nothing and tells, field by
// field, what the merge will do with the template and the data. Its findings come
// from the same engine the merge uses: the template's inventory, the first-node
// walk's rule over the data, and the real merge run on documents that are never
// saved, whose results (fields left, rows grown, errors raised) are read back.
#ifndef CORVANE_AUTHORING_MERGE_CHECK_H_
#define CORVANE_AUTHORING_MERGE_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/data_paths.h"
#include "authoring/template_fields.h"
#include "platform/xml/xml_dom.h"

namespace corvane::authoring {

struct FieldFinding {
  enum class Status {
    kFilled,        // filled in every document
    kPartlyFilled,  // kept, but left unfilled in some documents
    kRemoved,       // removed by the clean-up in every document
    kNotFilled,     // kept, but never filled
    kBadCode,       // the merge cannot read its code
  };
  Status status = Status::kFilled;
  bool problem = false;
  std::string summary;             // one line: what the merge does with the field
  std::vector<std::string> notes;  // why, and what to change
};

struct TableFinding {
  int32_t table = 0;  // 1-based position
  int32_t template_rows = 0;
  std::vector<int32_t> rows;     // rows in each document, by record
  std::string first_row_fields;  // names of the first-row fields
};

struct CheckReport {
  TemplateInventory fields;
  DataInventory data;
  std::vector<FieldFinding> findings;  // one per field, in inventory order
  std::vector<TableFinding> tables;    // tables that grow in some document
  std::vector<std::string> events;     // what the merge reports, in order
  std::vector<std::string> general;    // problems of the whole run
  std::vector<std::string> info;       // what the merge will write
  int32_t documents = 0;
  int32_t problems = 0;
};

struct CheckOptions {
  std::string data_path;
  std::string template_path;
  bool display_empty_fields = false;
  std::string output_name;  // the merge's OutputFileName, for the names it will write
  uint64_t max_data_size = xml::kDefaultMaxDataSize;  // the most the data loads read
};

// Runs the check. Throws Error when the template cannot be opened or the data
// cannot be loaded (the description says why).
CheckReport CheckMerge(const CheckOptions& options);

// The nearest node the data offers for a name and path that it does not hold:
// same name and path but for case, namespace prefixes, a missing or extra part of
// the path, or a small typo. "" when nothing is near.
std::string NearestMatch(const DataInventory& data, const std::string& name,
                         const std::string& path);

// The number of one-byte insertions, deletions and substitutions that turn `a`
// into `b`.
size_t EditDistance(const std::string& a, const std::string& b);

}  // namespace corvane::authoring

#endif  // CORVANE_AUTHORING_MERGE_CHECK_H_
