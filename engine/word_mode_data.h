// How Word mode finds a field's node: the record as context, the root above it,
// and the element of a repeated row bound while its copy is filled.
#ifndef CORVANE_ENGINE_WORD_MODE_DATA_H_
#define CORVANE_ENGINE_WORD_MODE_DATA_H_

#include <string>
#include <vector>

#include "platform/automation/ref.h"
#include "platform/xml/xml_dom.h"

namespace corvane::engine {

// A field's reference to a node: `name` under the element path `path` (names from
// the root element down, joined by "/"; empty when the code gives none).
struct NodeRef {
  std::string name;
  std::string path;
};

// Elements bound to their paths, innermost last: the root, the record, then the
// element of each repeated row being filled.
class WordModeData {
 public:
  WordModeData(const Ref<xml::Node>& root, const Ref<xml::Node>& record);

  const std::string& record_path() const { return bindings_[1].path; }

  // The node `ref` names, or none: an element bound to exactly that path; else,
  // from the innermost bound element whose path is the field's path or lies above
  // it, the first element of each further step, then its attribute or first
  // child element of that name. A field without a path is read in the innermost
  // context. Throws what the DOM throws.
  Ref<xml::Node> Find(const NodeRef& ref) const;
  // Every element at `path` (below the innermost bound element that lies above
  // it), in document order.
  std::vector<Ref<xml::Node>> Instances(const std::string& path) const;

  void Bind(const std::string& path, const Ref<xml::Node>& element);
  void Unbind() { bindings_.pop_back(); }

 private:
  struct Binding {
    std::string path;
    Ref<xml::Node> element;
  };
  // The innermost binding at `path` or above it, and the steps left below it.
  const Binding* Base(const std::string& path, std::vector<std::string>* steps) const;

  std::vector<Binding> bindings_;
};

// The first element child of `node` named `name`, or none.
Ref<xml::Node> FirstChildElement(const Ref<xml::Node>& node, const std::string& name);

}  // namespace corvane::engine

#endif  // CORVANE_ENGINE_WORD_MODE_DATA_H_
