#include "platform/xml/xml_nodes.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation/checked.h"
#include "platform/xml/xml_check.h"

namespace corvane::xml::internal {

namespace {

// What a DomNode stands for. Two DOM nodes have no pugixml node of their own: an
// element's leading text, which the parser keeps in the element (kEmbeddedText),
// and the text child that holds an attribute's value (kAttributeText).
enum class Kind { kTree, kEmbeddedText, kAttribute, kAttributeText };

std::string Trimmed(std::string_view s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && IsXmlSpace(s[begin])) ++begin;
  while (end > begin && IsXmlSpace(s[end - 1])) --end;
  return std::string(s.substr(begin, end - begin));
}

std::string_view LocalView(const char* name) {
  const char* colon = strchr(name, ':');
  return colon ? colon + 1 : name;
}

std::string LocalName(const char* name) { return std::string(LocalView(name)); }

bool IsNamespaceDeclaration(const char* name) {
  return strncmp(name, "xmlns", 5) == 0 && (name[5] == '\0' || name[5] == ':');
}

bool HasEmbeddedText(pugi::xml_node node) {
  return node.type() == pugi::node_element && *node.value() != '\0';
}

// Text and CDATA of the descendants in document order, without recursion.
std::string ElementText(pugi::xml_node element) {
  std::string text = element.value();
  pugi::xml_node n = element.first_child();
  while (n) {
    pugi::xml_node_type type = n.type();
    if (type == pugi::node_pcdata || type == pugi::node_cdata) {
      text += n.value();
    } else if (type == pugi::node_element) {
      text += n.value();
      if (pugi::xml_node child = n.first_child()) {
        n = child;
        continue;
      }
    }
    while (!n.next_sibling()) {
      n = n.parent();
      if (n == element) return Trimmed(text);
    }
    n = n.next_sibling();
  }
  return Trimmed(text);
}

int32_t CheckedCount(size_t n) {
  if (n > static_cast<size_t>(INT32_MAX)) ThrowOverflow();
  return static_cast<int32_t>(n);
}

class DomNode final : public Node {
 public:
  DomNode(Tree tree, Kind kind, pugi::xml_node node, pugi::xml_attribute attribute = {})
      : tree_(std::move(tree)), kind_(kind), node_(node), attribute_(attribute) {}

  int32_t nodeType() override;
  std::string baseName() override;
  Ref<NodeList> childNodes() override;
  bool hasChildNodes() override;
  std::string text() override;
  Ref<AttributeMap> attributes() override;
  Ref<Node> previousSibling() override;
  Ref<Node> nextSibling() override;

 private:
  Ref<Node> Wrap(pugi::xml_node node) const {
    if (!node) return nullptr;
    return MakeRef<DomNode>(tree_, Kind::kTree, node);
  }
  bool IsElement() const { return kind_ == Kind::kTree && node_.type() == pugi::node_element; }

  Tree tree_;
  Kind kind_;
  pugi::xml_node node_;  // kTree: the node; kEmbeddedText: the element holding the text
  pugi::xml_attribute attribute_;
  Ref<NodeList> children_;  // built on first use; the tree never changes
};

// The children, taken once so that item(i) is a lookup.
class ChildList final : public NodeList {
 public:
  ChildList(Tree tree, Ref<Node> lead, std::vector<pugi::xml_node> nodes)
      : tree_(std::move(tree)), lead_(std::move(lead)), nodes_(std::move(nodes)) {}

  int32_t length() override { return CheckedCount(nodes_.size() + (lead_ ? 1 : 0)); }

  Ref<Node> item(int32_t index) override {
    if (index < 0) return nullptr;
    size_t i = static_cast<size_t>(index);
    if (lead_) {
      if (i == 0) return lead_;
      --i;
    }
    if (i >= nodes_.size()) return nullptr;
    return WrapNode(tree_, nodes_[i]);
  }

  const RunStarts& Runs() {
    if (!runs_) runs_ = std::make_unique<RunStarts>(FindRunStarts());
    return *runs_;
  }

 private:
  // The lead is text, never a run start, and the first node follows it.
  std::vector<int32_t> FindRunStarts() const {
    const int32_t offset = lead_ ? 1 : 0;
    std::vector<int32_t> starts;
    for (size_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].type() != pugi::node_element) continue;
      if (i > 0 && nodes_[i - 1].type() == pugi::node_element &&
          LocalView(nodes_[i - 1].name()) == LocalView(nodes_[i].name())) {
        continue;
      }
      starts.push_back(CheckedCount(i) + offset);
    }
    starts.shrink_to_fit();
    return starts;
  }

  Tree tree_;
  Ref<Node> lead_;  // a child that is no pugixml node, or none
  std::vector<pugi::xml_node> nodes_;
  std::unique_ptr<RunStarts> runs_;  // built on first use
};

class DomAttributeMap final : public AttributeMap {
 public:
  DomAttributeMap(Tree tree, pugi::xml_node element) : tree_(std::move(tree)) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
      if (!IsNamespaceDeclaration(a.name())) attributes_.push_back(a);
    }
  }

  int32_t length() override { return CheckedCount(attributes_.size()); }

  Ref<Node> item(int32_t index) override {
    if (index < 0 || static_cast<size_t>(index) >= attributes_.size()) return nullptr;
    return MakeRef<DomNode>(tree_, Kind::kAttribute, pugi::xml_node(), attributes_[index]);
  }

 private:
  Tree tree_;
  std::vector<pugi::xml_attribute> attributes_;
};

int32_t DomNode::nodeType() {
  switch (kind_) {
    case Kind::kEmbeddedText:
    case Kind::kAttributeText:
      return kTextNode;
    case Kind::kAttribute:
      return kAttributeNode;
    case Kind::kTree:
      break;
  }
  switch (node_.type()) {
    case pugi::node_element:
      return kElementNode;
    case pugi::node_pcdata:
      return kTextNode;
    case pugi::node_cdata:
      return kCDataSectionNode;
    case pugi::node_comment:
      return kCommentNode;
    case pugi::node_pi:
    case pugi::node_declaration:
      return kProcessingInstructionNode;
    default:
      return 0;  // the parser options leave no other kind in the tree
  }
}

std::string DomNode::baseName() {
  if (kind_ == Kind::kAttribute) return LocalName(attribute_.name());
  if (kind_ != Kind::kTree) return std::string();
  switch (node_.type()) {
    case pugi::node_element:
      return LocalName(node_.name());
    case pugi::node_pi:
      return node_.name();
    default:
      return std::string();
  }
}

Ref<NodeList> DomNode::childNodes() {
  if (children_) return children_;
  Ref<Node> lead;
  std::vector<pugi::xml_node> nodes;
  if (IsElement()) {
    if (HasEmbeddedText(node_)) lead = MakeRef<DomNode>(tree_, Kind::kEmbeddedText, node_);
    // Counted first: the root's list holds every record, and growing it by doubling
    // would leave up to half of it unused for the whole run.
    size_t count = 0;
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) ++count;
    nodes.reserve(count);
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
      nodes.push_back(child);
    }
  } else if (kind_ == Kind::kAttribute && *attribute_.value() != '\0') {
    lead = MakeRef<DomNode>(tree_, Kind::kAttributeText, pugi::xml_node(), attribute_);
  }
  children_ = MakeRef<ChildList>(tree_, std::move(lead), std::move(nodes));
  return children_;
}

bool DomNode::hasChildNodes() {
  if (IsElement()) return HasEmbeddedText(node_) || node_.first_child();
  return kind_ == Kind::kAttribute && *attribute_.value() != '\0';
}

std::string DomNode::text() {
  switch (kind_) {
    case Kind::kAttribute:
    case Kind::kAttributeText:
      return Trimmed(attribute_.value());
    case Kind::kEmbeddedText:
      return Trimmed(node_.value());
    case Kind::kTree:
      break;
  }
  if (node_.type() == pugi::node_element) return ElementText(node_);
  return Trimmed(node_.value());
}

Ref<AttributeMap> DomNode::attributes() {
  if (!IsElement()) return nullptr;
  return MakeRef<DomAttributeMap>(tree_, node_);
}

Ref<Node> DomNode::previousSibling() {
  if (kind_ != Kind::kTree) return nullptr;
  if (pugi::xml_node previous = node_.previous_sibling()) return Wrap(previous);
  pugi::xml_node parent = node_.parent();
  if (HasEmbeddedText(parent)) return MakeRef<DomNode>(tree_, Kind::kEmbeddedText, parent);
  return nullptr;
}

Ref<Node> DomNode::nextSibling() {
  if (kind_ == Kind::kEmbeddedText) return Wrap(node_.first_child());
  if (kind_ != Kind::kTree) return nullptr;
  return Wrap(node_.next_sibling());
}

}  // namespace

Ref<Node> WrapNode(Tree tree, pugi::xml_node node) {
  if (!node) return nullptr;
  return MakeRef<DomNode>(std::move(tree), Kind::kTree, node);
}

}  // namespace corvane::xml::internal

namespace corvane::xml {

bool IsOwnNode(const Node& node) {
  return dynamic_cast<const internal::DomNode*>(&node) != nullptr;
}

const RunStarts* RunStartsOf(NodeList& children) {
  auto* list = dynamic_cast<internal::ChildList*>(&children);
  return list ? &list->Runs() : nullptr;
}

}  // namespace corvane::xml
