#include "tests/xml/xml_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "tests/support/docx_builder.h"

namespace corvane::xml::test {

namespace {

std::string Shallow(const Ref<Node>& node) {
  if (!node) return "none";
  return std::to_string(node->nodeType()) + ":" + node->baseName() + ":" + node->text();
}

std::string DumpAttribute(const Ref<Node>& attribute) {
  EXPECT_EQ(attribute->nodeType(), kAttributeNode);
  EXPECT_TRUE(attribute->attributes().IsNothing());
  EXPECT_TRUE(attribute->previousSibling().IsNothing());
  EXPECT_TRUE(attribute->nextSibling().IsNothing());
  // The value is the attribute's one text child, unless it is empty.
  Ref<NodeList> children = attribute->childNodes();
  EXPECT_EQ(attribute->hasChildNodes(), children->length() == 1);
  if (children->length() == 1) {
    Ref<Node> value = children->item(0);
    EXPECT_EQ(value->nodeType(), kTextNode);
    EXPECT_EQ(value->text(), attribute->text());
    EXPECT_EQ(value->childNodes()->length(), 0);
    EXPECT_TRUE(value->nextSibling().IsNothing());
  }
  return "@" + attribute->baseName() + "=" + attribute->text();
}

}  // namespace

std::string WriteFile(std::string_view bytes) {
  static std::atomic<int> counter{0};
  static const std::string dir = corvane::test::MakeTempDir("xml");
  std::string path = dir + "/input" + std::to_string(counter++) + ".xml";
  std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
  return path;
}

std::string Dump(const Ref<Node>& node) {
  switch (node->nodeType()) {
    case kTextNode:
      return "'" + node->text() + "'";
    case kCDataSectionNode:
      return "<[" + node->text() + "]>";
    case kCommentNode:
      return "<!" + node->text() + ">";
    case kProcessingInstructionNode:
      return "<?" + node->baseName() + " " + node->text() + ">";
    case kElementNode:
      break;
    default:
      ADD_FAILURE() << "unexpected node type " << node->nodeType();
      return "?";
  }
  std::string out = node->baseName();
  Ref<AttributeMap> attributes = node->attributes();
  if (attributes->length() > 0) {
    out += "[";
    for (int32_t i = 0; i < attributes->length(); ++i) {
      out += (i ? " " : "") + DumpAttribute(attributes->item(i));
    }
    out += "]";
  }
  EXPECT_TRUE(attributes->item(attributes->length()).IsNothing());

  Ref<NodeList> children = node->childNodes();
  int32_t n = children->length();
  EXPECT_EQ(node->hasChildNodes(), n > 0) << out;
  EXPECT_TRUE(children->item(n).IsNothing());
  EXPECT_TRUE(children->item(-1).IsNothing());
  if (n > 0) out += "(";
  for (int32_t i = 0; i < n; ++i) {
    Ref<Node> child = children->item(i);
    EXPECT_EQ(Shallow(child->previousSibling()), i ? Shallow(children->item(i - 1)) : "none")
        << out << " child " << i;
    EXPECT_EQ(Shallow(child->nextSibling()), i + 1 < n ? Shallow(children->item(i + 1)) : "none")
        << out << " child " << i;
    if (child->nodeType() != kElementNode) {
      EXPECT_TRUE(child->attributes().IsNothing());
      EXPECT_FALSE(child->hasChildNodes());
    }
    out += (i ? " " : "") + Dump(child);
  }
  if (n > 0) out += ")";
  return out;
}

}  // namespace corvane::xml::test
