// How the merge reads the data's nodes: the value a node gives the fields that
// name it, and what the first-node walk sees of the data. The merge procedures
// and `corvane check` both read the data through these.
#ifndef CORVANE_ENGINE_DATA_RULES_H_
#define CORVANE_ENGINE_DATA_RULES_H_

#include <string>

#include "platform/automation/ref.h"
#include "platform/xml/xml_dom.h"

namespace corvane::engine {

// The value of a node whose first child is `oFirst`: that child's text when it is a
// text node. Returns false, leaving `sText` as it is, for any other first child.
// Error 91 when `oFirst` is none.
bool FirstChildText(const Ref<xml::Node>& oFirst, std::string* sText);

// The value of `oNode`, which fills every field that names it: FirstChildText of
// its first child. False, leaving `sText` as it is, when it has no children.
bool LeadingText(const Ref<xml::Node>& oNode, std::string* sText);

// Whether the first-node walk passes over `oChild`, an element: its previous
// sibling is an element of the same name, so it continues a run that the walk
// sees through the run's first element.
bool ContinuesRun(const Ref<xml::Node>& oChild);

// Whether the first child of `oNode` is an empty text node: a visit of the
// first-node walk to such a node keeps none of the fields that name it.
bool FirstChildIsEmptyText(const Ref<xml::Node>& oNode);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_DATA_RULES_H_
