// What a data file offers to merge fields: every element and attribute, named as a
// field must name it (base name, parent path in angle brackets), with how often it
// occurs and whether it repeats. Also the keys that the first-node walk meets,
// which decide what the clean-up keeps.
#ifndef CORVANE_TOOLS_DATA_PATHS_H_
#define CORVANE_TOOLS_DATA_PATHS_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "corvane/template_tools.h"
#include "platform/xml/xml_dom.h"

namespace corvane {

// Walks the whole tree under `root` (the document element). Throws Error for a
// failing DOM call.
DataInventory InventoryData(const Ref<xml::Node>& root);

}  // namespace corvane

#endif  // CORVANE_TOOLS_DATA_PATHS_H_
