// `corvane check`: a dry run of a merge that writes nothing and tells, field by
// field, what the merge will do with the template and the data. Its findings come
// from the same engine the merge uses: the template's inventory, the first-node
// walk's rule over the data, and the real merge run on documents that are never
// saved, whose results (fields left, rows grown, errors raised) are read back.
#ifndef CORVANE_TOOLS_MERGE_CHECK_H_
#define CORVANE_TOOLS_MERGE_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "corvane/template_tools.h"
#include "platform/xml/xml_dom.h"
#include "tools/data_paths.h"
#include "tools/template_fields.h"

namespace corvane {

// The nearest node the data offers for a name and path that it does not hold:
// same name and path but for case, namespace prefixes, a missing or extra part of
// the path, or a small typo. "" when nothing is near.
std::string NearestMatch(const DataInventory& data, const std::string& name,
                         const std::string& path);

// The number of one-byte insertions, deletions and substitutions that turn `a`
// into `b`.
size_t EditDistance(const std::string& a, const std::string& b);

}  // namespace corvane

#endif  // CORVANE_TOOLS_MERGE_CHECK_H_
