// Arbitrary bytes through the XML loader, as a file like any data file, then every
// DOM operation over whatever tree came out. Crashes, sanitizer reports and broken
// invariants (a trap) are findings.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/xml/xml_dom.h"

namespace {

using corvane::Ref;
using namespace corvane::xml;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void Walk(const Ref<Node>& node, int depth) {
  // Elements below the limit, plus an attribute and its text child.
  Check(depth <= kMaxElementDepth + 2);
  int32_t type = node->nodeType();
  Check(type == kElementNode || type == kAttributeNode || type == kTextNode ||
        type == kCDataSectionNode || type == kProcessingInstructionNode || type == kCommentNode);
  (void)node->baseName();
  std::string text = node->text();
  Check(text.empty() || (text.front() != ' ' && text.back() != ' '));
  (void)node->previousSibling();
  (void)node->nextSibling();
  Ref<AttributeMap> attributes = node->attributes();
  Check(attributes.IsNothing() == (type != kElementNode));
  if (attributes) {
    for (int32_t i = 0; i < attributes->length(); ++i) Walk(attributes->item(i), depth + 1);
  }
  Ref<NodeList> children = node->childNodes();
  Check(node->hasChildNodes() == (children->length() > 0));
  for (int32_t i = 0; i < children->length(); ++i) Walk(children->item(i), depth + 1);
  Check(children->item(children->length()).IsNothing());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("xml-fuzz", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  Check(fd >= 0);
  Check(ftruncate(fd, 0) == 0);
  Check(size == 0 || pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));

  Ref<Document> doc = NewDocument();
  bool loaded = doc->load(path);
  Ref<Node> root = doc->documentElement();
  Check(loaded == !root.IsNothing());
  Check(loaded == doc->parseError().reason.empty());
  if (root) Walk(root, 1);
  return 0;
}
