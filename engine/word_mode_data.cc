#include "engine/word_mode_data.h"

namespace corvane::engine {

namespace {

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> steps;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    steps.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return steps;
}

}  // namespace

Ref<xml::Node> FirstChildElement(const Ref<xml::Node>& node, const std::string& name) {
  Ref<xml::NodeList> children = node->childNodes();
  const int32_t n = children->length();
  for (int32_t i = 0; i < n; ++i) {
    Ref<xml::Node> child = children->item(i);
    if (child->nodeType() == xml::kElementNode && child->baseName() == name) return child;
  }
  return nullptr;
}

WordModeData::WordModeData(const Ref<xml::Node>& root, const Ref<xml::Node>& record) {
  std::string root_path = root->baseName();
  bindings_.push_back({root_path, root});
  bindings_.push_back({root_path + "/" + record->baseName(), record});
}

void WordModeData::Bind(const std::string& path, const Ref<xml::Node>& element) {
  bindings_.push_back({path, element});
}

const WordModeData::Binding* WordModeData::Base(const std::string& path,
                                                std::vector<std::string>* steps) const {
  steps->clear();
  for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b) {
    if (path == b->path) return &*b;
    if (path.size() > b->path.size() && path.compare(0, b->path.size(), b->path) == 0 &&
        path[b->path.size()] == '/') {
      *steps = SplitPath(path.substr(b->path.size() + 1));
      return &*b;
    }
  }
  return nullptr;
}

Ref<xml::Node> WordModeData::Find(const NodeRef& ref) const {
  if (ref.name.empty()) return nullptr;
  const std::string full = ref.path.empty() ? std::string() : ref.path + "/" + ref.name;
  for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b) {
    if (!full.empty() && b->path == full) return b->element;
  }
  Ref<xml::Node> node;
  if (ref.path.empty()) {
    node = bindings_.back().element;
    // A repeated row without an element of its own: nothing in it is there.
    if (!node) return nullptr;
  } else {
    std::vector<std::string> steps;
    const Binding* base = Base(ref.path, &steps);
    if (!base || !base->element) return nullptr;
    node = base->element;
    for (const std::string& step : steps) {
      node = FirstChildElement(node, step);
      if (!node) return nullptr;
    }
  }
  if (Ref<xml::AttributeMap> attributes = node->attributes()) {
    const int32_t n = attributes->length();
    for (int32_t i = 0; i < n; ++i) {
      Ref<xml::Node> attribute = attributes->item(i);
      if (attribute->baseName() == ref.name) return attribute;
    }
  }
  return FirstChildElement(node, ref.name);
}

std::vector<Ref<xml::Node>> WordModeData::Instances(const std::string& path) const {
  std::vector<std::string> steps;
  const Binding* base = Base(path, &steps);
  if (!base || !base->element) return {};
  std::vector<Ref<xml::Node>> level{base->element};
  for (const std::string& step : steps) {
    std::vector<Ref<xml::Node>> next;
    for (const Ref<xml::Node>& node : level) {
      Ref<xml::NodeList> children = node->childNodes();
      const int32_t n = children->length();
      for (int32_t i = 0; i < n; ++i) {
        Ref<xml::Node> child = children->item(i);
        if (child->nodeType() == xml::kElementNode && child->baseName() == step) {
          next.push_back(child);
        }
      }
    }
    level = std::move(next);
  }
  return level;
}

}  // namespace corvane::engine
