// The data side of the authoring helpers: what `paths` counts, which nodes the
// first-node walk meets (what the clean-up keeps), and the nearest-match hints.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/authoring/data_inventory.h"
#include "tests/support/docx_builder.h"
#include "tools/data_paths.h"
#include "tools/merge_check.h"

namespace corvane::authoring {
namespace {

using test_support::Inventory;

TEST(DataInventoryTest, CountsOccurrencesRecordsAndRuns) {
  DataInventory data = Inventory(
      "<o:Orders xmlns:o='urn:x'><Order id='1'><Line><Q>1</Q></Line><Line><Q>2</Q></Line>"
      "<!-- c --><Line><Q>3</Q></Line></Order><Order id='2'><Line><Q>4</Q></Line>"
      "<Note>n</Note></Order></o:Orders>");
  EXPECT_EQ(data.root, "Orders");
  EXPECT_EQ(data.records, 2);
  EXPECT_EQ(data.record_names, "Order");
  const DataPath* line = data.Find("Line", "Orders/Order");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->count, 4);
  EXPECT_EQ(line->records, 2);
  EXPECT_EQ(line->max_run, 2);  // the comment breaks the run, as it does for the merge
  EXPECT_TRUE(line->has_children);
  const DataPath* id = data.Find("id", "Orders/Order");
  ASSERT_NE(id, nullptr);
  EXPECT_TRUE(id->attribute);
  EXPECT_EQ(id->sample, "1");
  const DataPath* note = data.Find("Note", "Orders/Order");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->first_record, 2);
}

TEST(DataInventoryTest, FirstNodesFollowTheWalk) {
  DataInventory data = Inventory(
      "<r><a k='v'><b>1</b><b><only2nd>x</only2nd></b><e> </e><c/><d><x/></d><b>"
      "<again>y</again></b></a><a><late>z</late></a></r>");
  auto kept = [&](const std::string& name, const std::string& path) {
    auto it = data.first_nodes.find({name, path});
    return it == data.first_nodes.end() ? std::string("unseen") : it->second ? "kept" : "empty";
  };
  EXPECT_EQ(kept("r", ""), "kept");
  EXPECT_EQ(kept("a", "r"), "kept");
  EXPECT_EQ(kept("k", "r/a"), "kept");
  EXPECT_EQ(kept("b", "r/a"), "kept");
  EXPECT_EQ(kept("only2nd", "r/a/b"), "unseen");  // second of a run
  EXPECT_EQ(kept("again", "r/a/b"), "kept");      // a new run after <d>
  EXPECT_EQ(kept("e", "r/a"), "empty");           // first child is empty text
  EXPECT_EQ(kept("c", "r/a"), "kept");            // no child at all
  EXPECT_EQ(kept("d", "r/a"), "kept");            // first child is an element
  EXPECT_EQ(kept("late", "r/a"), "unseen");       // only in the second record
}

TEST(NearestMatchTest, NamesTheNodeAFieldProbablyMeant) {
  DataInventory data = Inventory(
      "<Orders xmlns:p='urn:p'><Order><Customer>A</Customer><Line><Qty>1</Qty></Line>"
      "<p:Total>3</p:Total></Order></Orders>");
  struct Case {
    const char* name;
    const char* path;
    const char* nearest;
  } cases[] = {
      {"customer", "Orders/Order", "Customer <Orders/Order> (the case differs)"},
      {"Customer", "orders/order", "Customer <Orders/Order> (the case differs)"},
      {"p:Total", "Orders/Order",
       "Total <Orders/Order> (fields name nodes without namespace "
       "prefixes)"},
      {"Customer", "", "Customer <Orders/Order> (the field has no path in angle brackets)"},
      {"Qty", "Order/Line",
       "Qty <Orders/Order/Line> (the path must start at the root "
       "element, Orders)"},
      {"Qty", "Orders/Order/Line/Qty",
       "Qty <Orders/Order/Line> (the path names the node "
       "itself: write its parent's path)"},
      {"Qty", "Orders/Order", "Qty <Orders/Order/Line> (the path differs)"},
      {"Custmer", "Orders/Order", "Customer <Orders/Order> (spelling)"},
      {"Qtty", "Orders/Order/Lin", "Qty <Orders/Order/Line> (spelling)"},
      {"Discount", "Orders/Order", ""},
      {"X", "Orders/Order", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestMatch(data, c.name, c.path), c.nearest) << c.name << " <" << c.path << ">";
  }
}

}  // namespace
}  // namespace corvane::authoring
