// The template tools of the corvane command, for programs: what a merge will do
// with a template and a data file (CheckMerge), a template's merge fields as the
// merge reads them (TemplateFields), the nodes a data file offers to fields
// (DataPaths), and a template's bare or quoted field names completed with the
// paths the merge reads (Annotate). Each returns the structure the command
// prints, as a table or as JSON.
//
// Each runs on the calling thread, with a word processor and data document of
// its own. On failure each throws a std::exception whose what() says why (the
// file and the reason); nothing is written then.
#ifndef CORVANE_TEMPLATE_TOOLS_H_
#define CORVANE_TEMPLATE_TOOLS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

// A template's merge fields as the merge's inventory sees them: name and bracket
// path read from the code, the table that holds the field, the first-row column
// and the cell's text around it.
struct TemplateField {
  std::string code;           // the instruction text as stored
  std::string name;           // item 2 of the code split at every blank
  std::string path;           // between the first "<" and the first ">"
  int32_t code_error = 0;     // what the merge raises reading the code: 9 or 6, else 0
  bool leading_blank = true;  // the code starts with a blank, as the convention wants
  int32_t table = 0;          // 1-based table position; 0 outside tables
  int32_t row = 0;            // row of that table holding the field; 0 when not found
  int32_t column = 0;         // first-row cell number; 0 unless in row 1
  std::string text_before;    // the first-row cell's text around the field
  std::string text_after;
  int32_t shares_cell_with = 0;  // 1-based index of an earlier field in the same
                                 // first-row cell (the merge cancels); 0 when none
};

struct TemplateInventory {
  std::vector<TemplateField> fields;  // in the order of the merge-field collection
  std::vector<int32_t> table_rows;    // rows of each table, by position
};

// Opens a new document from the template and takes stock of its merge fields the
// way the merge does, without stopping at a bad field.
TemplateInventory TemplateFields(const std::string& template_path);

// What a data file offers to merge fields: every element and attribute, named as
// a field must name it (base name, parent path in angle brackets), with how often
// it occurs and whether it repeats; and the keys the first-node walk meets, which
// decide what the clean-up keeps.
// Name and parent path, the pair a field code writes: " MERGEFIELD name <path> ".
using NodeKey = std::pair<std::string, std::string>;

struct DataPath {
  std::string name;         // base name
  std::string parent_path;  // node path of the parent, "" for the root
  bool attribute = false;
  int64_t count = 0;          // occurrences in the whole file
  int32_t records = 0;        // records (element children of the root) holding it
  int32_t first_record = 0;   // 1-based ordinal of the first record holding it; 0 for none
  int64_t max_run = 0;        // longest run of same-named adjacent element siblings
  bool has_children = false;  // some occurrence has element children or attributes
  std::string sample;         // the first non-empty value a field would get
  // Occurrences that hold text of their own that their fields do not show: their
  // first child is not text (a CDATA section, a comment, an element or a
  // processing instruction), so the fill gives them no value.
  int64_t hidden_text = 0;
  std::string hidden_by;  // what the first such occurrence starts with: "a CDATA
                          // section", "a comment", "an element", ...
};

struct DataInventory {
  std::string root;             // base name of the document element
  int32_t records = 0;          // element children of the root
  std::string record_names;     // distinct record names, in order, "/"-separated
  std::vector<DataPath> paths;  // in order of first appearance (pre-order)
  // Keys the first-node walk visits, mapped to whether one of those visits had a
  // value that keeps its field (first child not an empty text node).
  std::map<NodeKey, bool> first_nodes;

  const DataPath* Find(const std::string& name, const std::string& parent_path) const;
};

// Loads the data file (reading at most `max_data_size` bytes) and walks it.
DataInventory DataPaths(const std::string& data_path, uint64_t max_data_size = uint64_t{2} << 30);

// A dry run of a merge that writes nothing and tells, field by field, what the
// merge will do with the template and the data: the template's inventory, the
// first-node walk's rule over the data, and the real merge run on documents that
// are never saved, whose results are read back.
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
  uint64_t max_data_size = uint64_t{2} << 30;  // the most the data loads read
  // Word mode: a field whose node a record lacks (empty in that record's
  // document) counts as a problem.
  bool strict = false;
};

CheckReport CheckMerge(const CheckOptions& options);

// check in Word mode (MergeMode::kWord): each record merged as the merge will
// merge it, on documents that are never saved, and read back story by story.
// A story is named by its kind and part: "main (word/document.xml)",
// "header (word/header1.xml)", "footnotes (word/footnotes.xml)", ...
struct WordModeTemplateField {
  std::string story;
  std::string code;                   // the instruction, nested fields shown as {...}
  std::string type;                   // MERGEFIELD, IF, MERGEREC, ...
  std::vector<std::string> switches;  // as written: \# "#,##0.00"
  enum class Handling {
    kMerged,       // replaced by its result in every document
    kUnsupported,  // SKIPIF, NEXT, NEXTIF, ASK, FILLIN, DATABASE: stays, warned of
    kKept,         // any other kind: stays; the fields in its code are merged
  } handling = Handling::kMerged;
};

struct WordModeRecordCheck {
  int32_t record = 0;  // its number, from 1
  struct Field {
    std::string story, code, result;
  };
  struct Lack {
    std::string story, code, name, path;
  };
  struct Row {
    std::string story, element;
    int64_t rows = 0;
  };
  std::vector<Field> fields;          // in the order the merge fills them
  std::vector<Lack> lacking;          // fields left empty: the record lacks the node
  std::vector<Row> rows;              // rows repeated, and how many there are
  std::vector<std::string> warnings;  // unsupported kinds, values their picture does not fit
  std::vector<std::string> errors;    // fields the merge cannot fill
};

struct WordModeCheckReport {
  std::vector<WordModeTemplateField> fields;  // the template's, story by story
  std::vector<WordModeRecordCheck> records;   // every record the merge makes a document of
  int64_t records_in_data = 0;
  std::vector<std::string> general;  // problems of the whole run
  int32_t lacking = 0;               // fields left empty, over every record
  // Distinct errors and warnings, the general problems, and with strict the
  // lacking fields.
  int32_t problems = 0;
};

WordModeCheckReport CheckWordMode(const CheckOptions& options);

// The merge fields of a template that name their node by bare name
// (" MERGEFIELD City ") or in quotes, completed with the code the merge reads,
// " MERGEFIELD City <Orders/Order> ", the path taken from the data.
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
  uint64_t max_data_size = uint64_t{2} << 30;
};

struct AnnotateReport {
  std::vector<AnnotatedField> fields;  // the template's merge fields, in order
  std::string written;                 // the path written, "" when nothing was
  int32_t left = 0;                    // ambiguous and unknown fields
};

// The output path Annotate uses without one: "Letter.dotx" gives
// "Letter-annotated.dotx" in the same folder.
std::string DefaultAnnotatedPath(const std::string& template_path);

// Reads the data and the template, works out every merge field's code and writes
// the copy (with --in-place: over the template, and only when a code changed).
// Throws when the data does not load, the template cannot be read or the
// copy cannot be written, and when a chosen path names no node of the data or
// the output would replace the template without in_place.
AnnotateReport Annotate(const AnnotateOptions& options);

}  // namespace corvane

#endif  // CORVANE_TEMPLATE_TOOLS_H_
