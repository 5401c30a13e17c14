#include "tools/data_paths.h"

#include <unordered_map>

#include "engine/data_rules.h"
#include "platform/automation/error.h"

namespace corvane {

namespace {

class DataWalker {
 public:
  explicit DataWalker(DataInventory* inventory) : inv_(inventory) {}

  void Visit(const Ref<xml::Node>& node, const std::string& parent_path, bool attribute,
             int32_t record, bool first_node, int64_t run) {
    std::string name = node->baseName();
    size_t index = Entry(name, parent_path, attribute);
    DataPath& path = inv_->paths[index];
    ++path.count;
    if (run > path.max_run) path.max_run = run;
    if (record > 0 && last_record_[index] != record) {
      last_record_[index] = record;
      ++path.records;
      if (path.first_record == 0) path.first_record = record;
    }
    std::string value;
    bool has_text = engine::LeadingText(node, &value);
    if (path.sample.empty() && has_text) path.sample = value;
    if (!has_text && !attribute) NoteHiddenText(node, &path);
    if (first_node) {
      // The clean-up keeps a field when one visit found a node whose first child
      // is not an empty text node.
      inv_->first_nodes[{name, parent_path}] |= !engine::FirstChildIsEmptyText(node);
    }
    if (attribute) return;

    std::string own_path = parent_path.empty() ? name : parent_path + "/" + name;
    Ref<xml::AttributeMap> attributes = node->attributes();
    if (attributes) {
      int32_t n = attributes->length();
      if (n > 0) inv_->paths[index].has_children = true;
      for (int32_t i = 0; i < n; ++i) {
        Visit(attributes->item(i), own_path, true, record, first_node, 1);
      }
    }
    if (!node->hasChildNodes()) return;
    Ref<xml::NodeList> children = node->childNodes();
    int32_t n = children->length();
    int64_t child_run = 0;
    int32_t ordinal = record;
    for (int32_t i = 0; i < n; ++i) {
      Ref<xml::Node> child = children->item(i);
      if (child->nodeType() != xml::kElementNode) continue;
      inv_->paths[index].has_children = true;
      // The first-node walk sees a run of same-named elements through its first.
      bool continues = engine::ContinuesRun(child);
      child_run = continues ? child_run + 1 : 1;
      if (parent_path.empty()) ordinal = ++records_seen_;  // a child of the root: a record
      Visit(child, own_path, false, ordinal, first_node && !continues, child_run);
    }
  }

 private:
  // Counts `node` on `path` when it holds text among its children although its
  // first child is something else, which gives its fields no value.
  static void NoteHiddenText(const Ref<xml::Node>& node, DataPath* path) {
    if (!node->hasChildNodes()) return;
    Ref<xml::NodeList> children = node->childNodes();
    int32_t n = children->length();
    bool holds_text = false;
    for (int32_t i = 1; i < n && !holds_text; ++i) {
      int32_t type = children->item(i)->nodeType();
      holds_text = type == xml::kTextNode || type == xml::kCDataSectionNode;
    }
    int32_t first = children->item(0)->nodeType();
    if (first == xml::kCDataSectionNode) holds_text = true;
    if (!holds_text) return;
    if (path->hidden_text++ > 0) return;
    path->hidden_by = first == xml::kCDataSectionNode ? "a CDATA section"
                      : first == xml::kCommentNode    ? "a comment"
                      : first == xml::kElementNode    ? "an element"
                                                      : "a processing instruction";
  }

  size_t Entry(const std::string& name, const std::string& parent_path, bool attribute) {
    std::string key = name;
    key += '\x1f';
    key += parent_path;
    key += attribute ? "\x1f@" : "\x1f";
    auto [it, added] = index_.try_emplace(std::move(key), inv_->paths.size());
    if (added) {
      DataPath path;
      path.name = name;
      path.parent_path = parent_path;
      path.attribute = attribute;
      inv_->paths.push_back(std::move(path));
      last_record_.push_back(0);
    }
    return it->second;
  }

  DataInventory* inv_;
  std::unordered_map<std::string, size_t> index_;
  std::vector<int32_t> last_record_;
  int32_t records_seen_ = 0;
};

}  // namespace

const DataPath* DataInventory::Find(const std::string& name, const std::string& parent_path) const {
  for (const DataPath& path : paths) {
    if (path.name == name && path.parent_path == parent_path) return &path;
  }
  return nullptr;
}

DataInventory InventoryData(const Ref<xml::Node>& root) {
  DataInventory inventory;
  inventory.root = root->baseName();
  DataWalker walker(&inventory);
  walker.Visit(root, "", false, 0, true, 1);
  for (const DataPath& path : inventory.paths) {
    if (path.parent_path != inventory.root || path.attribute) continue;
    inventory.records += static_cast<int32_t>(path.count);
    if (!inventory.record_names.empty()) inventory.record_names += "/";
    inventory.record_names += path.name;
  }
  return inventory;
}

DataInventory DataPaths(const std::string& data_path, uint64_t max_data_size) {
  Ref<xml::Document> doc = xml::NewDocument(max_data_size);
  doc->put_async(false);
  if (!doc->load(data_path)) {
    throw Error(kErrObjectNotSet, "the data did not load: " + doc->parseError().reason);
  }
  return InventoryData(doc->documentElement());
}

}  // namespace corvane
