#include "platform/xml/xml_nodes.h"

#include <algorithm>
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
  if (n > static_cast<size_t>(INT32_MAX)) {
    ThrowOverflow("a node list holds at most 2,147,483,647 nodes");
  }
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

// The children of an element, read through pugixml's own sibling links: the list
// holds a cursor rather than a copy of the children, so that a list of millions
// of records costs what one node does. Walks go forward or backward from the
// nearest of the first child, the cursor and the last child; the run starts, once
// asked for, are kept with their nodes, so a walk from run to run jumps.
class ChildList final : public NodeList {
 public:
  ChildList(Tree tree, Ref<Node> lead, pugi::xml_node parent)
      : tree_(std::move(tree)), lead_(std::move(lead)), parent_(parent) {}

  int32_t length() override {
    if (count_ == kUnknown) {
      size_t n = 0;
      for (pugi::xml_node c = parent_.first_child(); c; c = c.next_sibling()) ++n;
      count_ = n;
    }
    return CheckedCount(count_ + (lead_ ? 1 : 0));
  }

  Ref<Node> item(int32_t index) override {
    if (index < 0) return nullptr;
    size_t i = static_cast<size_t>(index);
    if (lead_) {
      if (i == 0) return lead_;
      --i;
    }
    return WrapNode(tree_, Child(i));
  }

  const RunStarts& Runs() {
    if (!runs_) FindRunStarts();
    return *runs_;
  }

 private:
  static constexpr size_t kUnknown = static_cast<size_t>(-1);

  static size_t Distance(size_t a, size_t b) { return a > b ? a - b : b - a; }

  // The i-th child that is a pugixml node, or an empty node past the end.
  pugi::xml_node Child(size_t i) {
    if (count_ != kUnknown && i >= count_) return pugi::xml_node();
    if (runs_) {
      const std::vector<int32_t>& starts = runs_->indexes();
      const int32_t wanted = static_cast<int32_t>(i) + (lead_ ? 1 : 0);
      auto at = std::lower_bound(starts.begin(), starts.end(), wanted);
      if (at != starts.end() && *at == wanted) return Move(i, run_nodes_[at - starts.begin()]);
    }
    size_t from = 0;
    pugi::xml_node node = parent_.first_child();
    if (cursor_ && Distance(cursor_index_, i) < Distance(from, i)) {
      from = cursor_index_;
      node = cursor_;
    }
    if (count_ != kUnknown && count_ > 0 && Distance(count_ - 1, i) < Distance(from, i)) {
      from = count_ - 1;
      node = parent_.last_child();
    }
    for (; node && from < i; ++from) node = node.next_sibling();
    for (; node && from > i; --from) node = node.previous_sibling();
    if (!node) {
      // Walked off the end: the list is shorter than i + 1.
      if (count_ == kUnknown) count_ = from;
      return node;
    }
    return Move(i, node);
  }

  pugi::xml_node Move(size_t i, pugi::xml_node node) {
    cursor_index_ = i;
    cursor_ = node;
    return node;
  }

  // The lead is text, never a run start, and the first node follows it.
  void FindRunStarts() {
    const int32_t offset = lead_ ? 1 : 0;
    std::vector<int32_t> starts;
    std::vector<pugi::xml_node> nodes;
    size_t i = 0;
    pugi::xml_node previous;
    for (pugi::xml_node c = parent_.first_child(); c; previous = c, c = c.next_sibling(), ++i) {
      if (c.type() != pugi::node_element) continue;
      if (previous && previous.type() == pugi::node_element &&
          LocalView(previous.name()) == LocalView(c.name())) {
        continue;
      }
      starts.push_back(CheckedCount(i) + offset);
      nodes.push_back(c);
    }
    count_ = i;
    starts.shrink_to_fit();
    nodes.shrink_to_fit();
    run_nodes_ = std::move(nodes);
    runs_ = std::make_unique<RunStarts>(std::move(starts));
  }

  Tree tree_;
  Ref<Node> lead_;           // a child that is no pugixml node, or none
  pugi::xml_node parent_;    // empty for a list of the lead alone
  size_t count_ = kUnknown;  // children that are pugixml nodes, once known
  size_t cursor_index_ = 0;
  pugi::xml_node cursor_;                  // the child last handed out, at cursor_index_
  std::unique_ptr<RunStarts> runs_;        // built on first use
  std::vector<pugi::xml_node> run_nodes_;  // the node at each run start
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
  pugi::xml_node parent;
  if (IsElement()) {
    if (HasEmbeddedText(node_)) lead = MakeRef<DomNode>(tree_, Kind::kEmbeddedText, node_);
    parent = node_;
  } else if (kind_ == Kind::kAttribute && *attribute_.value() != '\0') {
    lead = MakeRef<DomNode>(tree_, Kind::kAttributeText, pugi::xml_node(), attribute_);
  }
  children_ = MakeRef<ChildList>(tree_, std::move(lead), parent);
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
