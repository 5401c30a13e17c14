// The XML DOM the merge reads its data through: the operations it uses, under the
// names the DOM gives them. Every call may throw corvane::Error. Strings are UTF-8.
#ifndef CORVANE_PLATFORM_XML_XML_DOM_H_
#define CORVANE_PLATFORM_XML_XML_DOM_H_

#include <cstdint>
#include <string>

#include "platform/automation/ref.h"

namespace corvane::xml {

// DOM node-type numbers.
enum NodeType : int32_t {
  kElementNode = 1,
  kAttributeNode = 2,
  kTextNode = 3,
  kCDataSectionNode = 4,
  kProcessingInstructionNode = 7,
  kCommentNode = 8,
};

class Node;
class NodeList;
class AttributeMap;

class Node {
 public:
  virtual ~Node() = default;
  virtual int32_t nodeType() = 0;
  // Local name without prefix; "" for text, CDATA and comments.
  virtual std::string baseName() = 0;
  virtual Ref<NodeList> childNodes() = 0;
  virtual bool hasChildNodes() = 0;
  // Text node: its data; attribute: its value; element: the text of its
  // descendants. Leading and trailing white space trimmed.
  virtual std::string text() = 0;
  // An element's attributes (possibly empty); none for every other node.
  virtual Ref<AttributeMap> attributes() = 0;
  virtual Ref<Node> previousSibling() = 0;
  virtual Ref<Node> nextSibling() = 0;
};

// Children of a node, in document order.
class NodeList {
 public:
  virtual ~NodeList() = default;
  virtual int32_t length() = 0;
  // Node i (0-based), or none past the end.
  virtual Ref<Node> item(int32_t index) = 0;
};

// Attribute nodes of an element, in document order; namespace declarations are
// not attributes.
class AttributeMap {
 public:
  virtual ~AttributeMap() = default;
  virtual int32_t length() = 0;
  virtual Ref<Node> item(int32_t index) = 0;
};

// Why a load failed: the parser's reason and where.
struct ParseError {
  std::string reason;  // "" after a successful load
  int32_t line = 0;    // 1-based; 0 when not known
  int32_t column = 0;  // 1-based; 0 when not known
};

class Document {
 public:
  virtual ~Document() = default;
  virtual void put_async(bool value) = 0;
  // Loads the file synchronously. Never throws: on failure returns false, leaves
  // no document element and keeps the reason in parseError().
  virtual bool load(const std::string& path) = 0;
  // The root element, or none when nothing loaded.
  virtual Ref<Node> documentElement() = 0;
  virtual const ParseError& parseError() const = 0;
};

// The ProgID the merge creates its parser from.
inline constexpr const char* kDomDocumentProgId = "MSXML2.DOMDocument";

// A new empty document of the pugixml-backed implementation.
Ref<Document> NewDocument();

}  // namespace corvane::xml

#endif  // CORVANE_PLATFORM_XML_XML_DOM_H_
