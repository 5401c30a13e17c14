// The XML DOM the merge reads its data through: the operations it uses, under the
// names the DOM gives them. Every call may throw corvane::Error. Strings are UTF-8.
#ifndef CORVANE_PLATFORM_XML_XML_DOM_H_
#define CORVANE_PLATFORM_XML_XML_DOM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
  // Local name without prefix; a processing instruction's target; "" for text,
  // CDATA and comments.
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

// Where the runs of same-named sibling elements start in a child list. A child starts
// a run when it is an element and the child before it is none, not an element, or an
// element of another base name. Walks that see each run through its first element
// go from one run start to the next instead of asking every sibling.
class RunStarts {
 public:
  explicit RunStarts(std::vector<int32_t> indexes) : indexes_(std::move(indexes)) {}
  // The indexes in the list of the children that start a run, ascending.
  const std::vector<int32_t>& indexes() const { return indexes_; }

 private:
  std::vector<int32_t> indexes_;
};

// The run starts of `children` when it is a child list of this DOM, which answers from
// an index it builds on first use; null for a list of any other implementation, such
// as a wrapper that forwards calls: its callers ask child by child, so that every call
// goes through it. The index lives as long as the list.
const RunStarts* RunStartsOf(NodeList& children);

// True when `node` is one of this DOM's own nodes rather than one of another
// implementation (such as a wrapper that forwards calls). Our own nodes stand for
// data that never change once loaded, so callers may keep what they found out about
// them between calls.
bool IsOwnNode(const Node& node);

// Attribute nodes of an element, in document order; namespace declarations are
// not attributes.
class AttributeMap {
 public:
  virtual ~AttributeMap() = default;
  virtual int32_t length() = 0;
  virtual Ref<Node> item(int32_t index) = 0;
};

// Why a load failed: the parser's reason and where. `reason` is a whole message that
// names the file and, when known, the position, ready to show as it is:
// "data.xml:3:14: end tag 'b' does not match the open element", or
// "data.xml: file not found". line and column repeat the position for callers that
// want it apart.
struct ParseError {
  std::string reason;  // "" after a successful load
  int32_t line = 0;    // 1-based; 0 when not known
  int32_t column = 0;  // 1-based, in characters; 0 when not known
};

// Elements nested deeper than this fail the load, so that code walking the tree
// recursively (one call per level) can rely on a bounded depth. The document
// element is at depth 1.
inline constexpr int32_t kMaxElementDepth = 256;

// Loading accepts UTF-8 and UTF-16 (with or without a byte-order mark), UTF-32, and
// any encoding the XML declaration names that iconv can convert (ISO-8859-1,
// ISO-8859-15, windows-1252, ...). It never fetches anything: a DOCTYPE is skipped,
// and a reference to any entity other than the five predefined ones and character
// references fails the load, as do malformed XML, broken encodings, characters XML
// does not allow, more than one root element, nesting past kMaxElementDepth and a
// file larger than the document's size limit (NewDocument).
// White space alone between elements is dropped; an element's only content is kept
// even when it is white space.
class Document {
 public:
  virtual ~Document() = default;
  // The load is always synchronous; the flag changes nothing.
  virtual void put_async(bool value) = 0;
  // Loads the file synchronously. Never throws: on failure returns false, leaves
  // no document element and keeps the reason in parseError(). Nodes handed out
  // earlier stay valid: each keeps the tree it belongs to alive.
  virtual bool load(const std::string& path) = 0;
  // The root element, or none when nothing loaded.
  virtual Ref<Node> documentElement() = 0;
  virtual const ParseError& parseError() const = 0;
};

// The ProgID the merge creates its parser from.
inline constexpr const char* kDomDocumentProgId = "MSXML2.DOMDocument";

// The most a load reads unless told otherwise: 2 GiB.
inline constexpr uint64_t kDefaultMaxDataSize = uint64_t{2} << 30;

// A new empty document of the pugixml-backed implementation. Its loads read at
// most `max_size` bytes: a larger file, or a pipe or device that gives more, fails
// the load ("... more than the 2 GiB a data file may have") without being read
// further. Pipes and devices are read as regular files are, to their end.
Ref<Document> NewDocument(uint64_t max_size = kDefaultMaxDataSize);

// A data file loaded once for several threads. The parsed tree is never changed
// after the load; each thread reads it through a document of its own
// (OpenShared), whose nodes only that thread uses.
struct SharedData;

// Loads `path` as NewDocument(max_size)->load(path) does, once. Never throws but
// std::bad_alloc; a failed load is kept with its parseError().
std::shared_ptr<const SharedData> LoadShared(const std::string& path, uint64_t max_size);

// A new document for the calling thread over `data`: its load of `data`'s path
// gives the shared tree, or the shared failure, without reading the file again;
// any other path is loaded as NewDocument(max_size) loads it.
Ref<Document> OpenShared(std::shared_ptr<const SharedData> data);

}  // namespace corvane::xml

#endif  // CORVANE_PLATFORM_XML_XML_DOM_H_
