// The run starts a child list of the DOM knows, against the rule asked node by node
// through the list: an element whose previous sibling is none, not an element, or an
// element of another base name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xml/xml_dom.h"
#include "tests/xml/xml_test_util.h"

namespace corvane::xml {
namespace {

// The indexes of the run starts, as the walk that asks every child finds them.
std::vector<int32_t> StartsAskedOneByOne(NodeList& children) {
  std::vector<int32_t> starts;
  for (int32_t i = 0; i < children.length(); ++i) {
    Ref<Node> child = children.item(i);
    if (child->nodeType() != kElementNode) continue;
    Ref<Node> previous = child->previousSibling();
    if (previous && previous->nodeType() == kElementNode &&
        previous->baseName() == child->baseName()) {
      continue;
    }
    starts.push_back(i);
  }
  return starts;
}

// The run starts as the list knows them.
std::vector<int32_t> StartsKnown(NodeList& children) {
  const RunStarts* runs = RunStartsOf(children);
  if (runs == nullptr) {
    ADD_FAILURE() << "a list of the DOM without run starts";
    return {};
  }
  return runs->indexes();
}

struct RunCase {
  const char* name;
  std::string xml;
  std::vector<int32_t> starts;  // of the root's children
};

TEST(RunStartsTest, MatchTheRuleAskedNodeByNode) {
  const RunCase cases[] = {
      {"no children", "<r/>", {}},
      {"one run", "<r><a/><a>1</a><a v='2'/></r>", {0}},
      {"names a, a, b, a", "<r><a/><a/><b/><a/></r>", {0, 2, 3}},
      {"names compared with their case", "<r><a/><A/><a/></r>", {0, 1, 2}},
      {"a longer name is another name", "<r><a/><ab/><a/></r>", {0, 1, 2}},
      // What breaks a run: any node between two same-named elements.
      {"broken by a comment", "<r><a/><!--c--><a/><a/></r>", {0, 2}},
      {"broken by text", "<r><a/>t<a/><a/></r>", {0, 2}},
      {"broken by CDATA", "<r><a/><![CDATA[x]]><a/></r>", {0, 2}},
      {"broken by an instruction of the same name", "<r><a/><?a x?><a/></r>", {0, 2}},
      // The leading text the parser keeps in the element is a child of its own.
      {"leading text first", "<r>lead<a/><a/><b/></r>", {1, 3}},
      {"leading text alone", "<r>lead</r>", {}},
      {"text and comments only", "<r><!--c-->t</r>", {}},
      // Base names: prefixes do not count.
      {"prefixes dropped", "<r xmlns:x='u' xmlns:y='v'><x:a/><y:a/><a/><x:b/><b/></r>", {0, 3}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Document> doc = NewDocument();
    ASSERT_TRUE(doc->load(test::WriteFile(c.xml))) << doc->parseError().reason;
    Ref<NodeList> children = doc->documentElement()->childNodes();
    EXPECT_EQ(StartsAskedOneByOne(*children), c.starts);
    EXPECT_EQ(StartsKnown(*children), c.starts);
  }
}

// Deeper lists have their own starts, and asking twice gives the same index.
TEST(RunStartsTest, EveryListHasItsOwnAndKeepsIt) {
  Ref<Document> doc = NewDocument();
  ASSERT_TRUE(doc->load(test::WriteFile("<r><a><l/><l/><m/></a><a/></r>")));
  Ref<NodeList> top = doc->documentElement()->childNodes();
  Ref<NodeList> inner = top->item(0)->childNodes();
  EXPECT_EQ(StartsKnown(*top), std::vector<int32_t>({0}));
  EXPECT_EQ(StartsKnown(*inner), std::vector<int32_t>({0, 2}));
  EXPECT_EQ(RunStartsOf(*top), RunStartsOf(*top));
  // An attribute's list holds its value, never a start.
  Ref<Document> with_attribute = NewDocument();
  ASSERT_TRUE(with_attribute->load(test::WriteFile("<r v='1'/>")));
  Ref<NodeList> value = with_attribute->documentElement()->attributes()->item(0)->childNodes();
  EXPECT_EQ(StartsKnown(*value), std::vector<int32_t>());
}

// The list reads the children through the tree's own links from a cursor: any
// order of access gives what the sibling links give, before and after the run
// starts are known, and past either end gives none.
TEST(RunStartsTest, ItemsInAnyOrderAreTheSiblingsInDocumentOrder) {
  std::string xml = "<r>lead";
  for (int i = 0; i < 40; ++i) {
    xml += i % 7 == 3 ? "<!--c" + std::to_string(i) + "-->"
                      : "<e" + std::to_string(i / 5) + " n='" + std::to_string(i) + "'/>";
  }
  xml += "tail</r>";
  Ref<Document> doc = NewDocument();
  ASSERT_TRUE(doc->load(test::WriteFile(xml))) << doc->parseError().reason;
  // What the sibling links say, one line per child.
  auto line = [](const Ref<Node>& n) {
    Ref<AttributeMap> attributes = n->attributes();
    return std::to_string(n->nodeType()) + n->baseName() + n->text() +
           (attributes && attributes->length() ? attributes->item(0)->text() : "");
  };
  std::vector<std::string> expected;
  for (Ref<Node> n = doc->documentElement()->childNodes()->item(0); n; n = n->nextSibling()) {
    expected.push_back(line(n));
  }
  ASSERT_EQ(expected.size(), 42u);

  std::vector<int32_t> forward, backward, jumping;
  for (int32_t i = 0; i < 42; ++i) forward.push_back(i);
  for (int32_t i = 41; i >= 0; --i) backward.push_back(i);
  for (int32_t i = 0, k = 0; k < 200; ++k, i = (i * 17 + 5) % 42) jumping.push_back(i);
  for (bool runs_first : {false, true}) {
    for (const std::vector<int32_t>* order : {&forward, &backward, &jumping}) {
      Ref<NodeList> list = doc->documentElement()->childNodes();
      if (runs_first) StartsKnown(*list);
      for (int32_t i : *order) {
        Ref<Node> n = list->item(i);
        ASSERT_TRUE(n) << i;
        EXPECT_EQ(line(n), expected[static_cast<size_t>(i)]) << i;
      }
      EXPECT_TRUE(list->item(42).IsNothing());
      EXPECT_TRUE(list->item(-1).IsNothing());
      EXPECT_EQ(list->length(), 42);
      EXPECT_TRUE(list->item(1000).IsNothing());
      EXPECT_EQ(line(list->item(41)), expected[41]);
    }
  }
}

// A list that only forwards to one of the DOM's is not one: its callers must go
// through its calls.
TEST(RunStartsTest, OtherListsHaveNone) {
  class Forwarding : public NodeList {
   public:
    explicit Forwarding(Ref<NodeList> inner) : inner_(std::move(inner)) {}
    int32_t length() override { return inner_->length(); }
    Ref<Node> item(int32_t index) override { return inner_->item(index); }

   private:
    Ref<NodeList> inner_;
  };
  Ref<Document> doc = NewDocument();
  ASSERT_TRUE(doc->load(test::WriteFile("<r><a/><a/></r>")));
  Forwarding forwarding(doc->documentElement()->childNodes());
  EXPECT_EQ(RunStartsOf(forwarding), nullptr);
}

}  // namespace
}  // namespace corvane::xml
