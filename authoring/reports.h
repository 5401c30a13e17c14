// The text that `corvane fields`, `paths` and `check` print: aligned columns for
// people, one item per line, problems marked so that grep finds them.
#ifndef CORVANE_AUTHORING_REPORTS_H_
#define CORVANE_AUTHORING_REPORTS_H_

#include <cstdint>
#include <ostream>
#include <string>

#include "authoring/data_paths.h"
#include "authoring/merge_check.h"
#include "authoring/template_fields.h"

namespace corvane::authoring {

// Returns the number of problems listed.
int32_t PrintFields(std::ostream& out, const TemplateInventory& inventory);
void PrintPaths(std::ostream& out, const DataInventory& data);
void PrintCheck(std::ostream& out, const CheckReport& report);

// " MERGEFIELD name <path> ", the code a field writes for a node.
std::string FieldCode(const std::string& name, const std::string& path);

}  // namespace corvane::authoring

#endif  // CORVANE_AUTHORING_REPORTS_H_
