// The text that `corvane fields`, `paths` and `check` print: aligned columns for
// people, one item per line, problems marked so that grep finds them.
#ifndef CORVANE_AUTHORING_REPORTS_H_
#define CORVANE_AUTHORING_REPORTS_H_

#include <cstdint>
#include <ostream>
#include <string>

#include "tools/annotate.h"
#include "tools/data_paths.h"
#include "tools/merge_check.h"
#include "tools/template_fields.h"

namespace corvane::authoring {

// Returns the number of problems listed.
int32_t PrintFields(std::ostream& out, const TemplateInventory& inventory);
void PrintPaths(std::ostream& out, const DataInventory& data);
void PrintCheck(std::ostream& out, const CheckReport& report);
// Returns the number of fields left without a path.
int32_t PrintAnnotate(std::ostream& out, const AnnotateReport& report);

// The same as one JSON document (--json): the fields' or nodes' entries with stable
// keys, for scripts and editors.
int32_t PrintFieldsJson(std::ostream& out, const TemplateInventory& inventory);
void PrintPathsJson(std::ostream& out, const DataInventory& data);
void PrintCheckJson(std::ostream& out, const CheckReport& report);
int32_t PrintAnnotateJson(std::ostream& out, const AnnotateReport& report);

// A saved document's path as one line of standard output: as it is, unless it
// holds a control character (a line feed would make two lines of one path) or
// starts with a double quote; then in double quotes with C escapes (\n, \t,
// \", \\, \xHH).
std::string PathLine(const std::string& path);
// The path a line PathLine wrote stands for.
std::string PathFromLine(const std::string& line);

// One CSV line whose columns are the codes of the data's nodes, "City
// <Orders/Order>", for a word processor to offer as a data source's fields.
std::string FieldCodesCsv(const DataInventory& data);

// " MERGEFIELD name <path> ", the code a field writes for a node.
std::string FieldCode(const std::string& name, const std::string& path);

}  // namespace corvane::authoring

#endif  // CORVANE_AUTHORING_REPORTS_H_
