// What a data file offers to merge fields: every element and attribute, named as a
// field must name it (base name, parent path in angle brackets), with how often it
// occurs and whether it repeats. Also the keys that the first-node walk meets,
// which decide what the clean-up keeps.
#ifndef CORVANE_AUTHORING_DATA_PATHS_H_
#define CORVANE_AUTHORING_DATA_PATHS_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/xml/xml_dom.h"

namespace corvane::authoring {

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

// Walks the whole tree under `root` (the document element). Throws Error for a
// failing DOM call.
DataInventory InventoryData(const Ref<xml::Node>& root);

}  // namespace corvane::authoring

#endif  // CORVANE_AUTHORING_DATA_PATHS_H_
