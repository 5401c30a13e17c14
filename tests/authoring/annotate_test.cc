// How annotate reads the codes people and other word processors write, and what
// it makes of them against the data.
#include "tools/annotate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/authoring/data_inventory.h"
#include "tests/support/docx_builder.h"

namespace corvane::authoring {
namespace {

using test_support::Inventory;

TEST(AnnotateTest, ReadsTheCodesAsMeant) {
  struct Case {
    const char* code;
    bool merge_field;
    const char* name;
    const char* path;  // nullptr: none given
    const char* switches;
    bool quoted;
  };
  const Case cases[] = {
      {" MERGEFIELD City ", true, "City", nullptr, "", false},
      {"MERGEFIELD City", true, "City", nullptr, "", false},
      {" mergefield\tCity\n", true, "City", nullptr, "", false},
      {" MERGEFIELD \"City\" ", true, "City", nullptr, "", true},
      {" MERGEFIELD \"City <Orders/Order>\" ", true, "City", "Orders/Order", "", true},
      {" MERGEFIELD City <Orders/Order> ", true, "City", "Orders/Order", "", false},
      {" MERGEFIELD City<Orders/Order> \\* MERGEFORMAT ", true, "City", "Orders/Order",
       "\\* MERGEFORMAT", false},
      {" MERGEFIELD City \\* Upper ", true, "City", nullptr, "\\* Upper", false},
      {" MERGEFIELD \"City ", true, "City", nullptr, "", true},
      {" MERGEFIELD ", false, "", nullptr, "", false},
      {" PAGE ", false, "", nullptr, "", false},
      {" MERGEFIELDS City ", false, "", nullptr, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::optional<IntendedCode> code = ReadIntendedCode(c.code);
    ASSERT_EQ(code.has_value(), c.merge_field);
    if (!code) continue;
    EXPECT_EQ(code->name, c.name);
    EXPECT_EQ(code->path.has_value(), c.path != nullptr);
    if (c.path) {
      EXPECT_EQ(*code->path, c.path);
    }
    EXPECT_EQ(code->switches, c.switches);
    EXPECT_EQ(code->quoted, c.quoted);
  }
}

TEST(AnnotateTest, FindsEachNamesPathInTheData) {
  DataInventory data = Inventory(
      "<Orders><Order id='7'><City>Bern</City><Customer><Name>A</Name></Customer>"
      "<Supplier><Name>B</Name></Supplier><Country>CH</Country></Order></Orders>");
  using Outcome = AnnotatedField::Outcome;
  struct Case {
    const char* code;
    Outcome outcome;
    const char* new_code;
    std::vector<std::string> candidates;
  };
  const std::vector<Case> cases = {
      {" MERGEFIELD City ", Outcome::kCompleted, " MERGEFIELD City <Orders/Order> ", {}},
      {" MERGEFIELD id ", Outcome::kCompleted, " MERGEFIELD id <Orders/Order> ", {}},
      {" MERGEFIELD \"City\" \\* MERGEFORMAT ",
       Outcome::kCompleted,
       " MERGEFIELD City <Orders/Order> \\* MERGEFORMAT ",
       {}},
      {" MERGEFIELD \"City <Orders/Order>\" ",
       Outcome::kCompleted,
       " MERGEFIELD City <Orders/Order> ",
       {}},
      {"MERGEFIELD City <Orders/Order>",
       Outcome::kCompleted,
       " MERGEFIELD City <Orders/Order> ",
       {}},
      {" MERGEFIELD City <Orders/Order> ", Outcome::kKept, "", {}},
      {" MERGEFIELD Name ",
       Outcome::kAmbiguous,
       "",
       {"Orders/Order/Customer", "Orders/Order/Supplier"}},
      {" MERGEFIELD Cty ", Outcome::kUnknown, "", {"City"}},
      {" MERGEFIELD country ", Outcome::kUnknown, "", {"Country"}},
      {" MERGEFIELD Orders ", Outcome::kUnknown, "", {"Order"}},  // the root is no field's node
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::optional<AnnotatedField> field = AnnotateCode(c.code, data, {});
    ASSERT_TRUE(field.has_value());
    EXPECT_EQ(field->outcome, c.outcome);
    EXPECT_EQ(field->new_code, c.new_code);
    EXPECT_EQ(field->candidates, c.candidates);
  }
  std::optional<AnnotatedField> chosen =
      AnnotateCode(" MERGEFIELD Name ", data, {{"Name", "Orders/Order/Supplier"}});
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->new_code, " MERGEFIELD Name <Orders/Order/Supplier> ");
  EXPECT_FALSE(AnnotateCode(" PAGE ", data, {}).has_value());
}

TEST(AnnotateTest, NamesTheCopyBesideTheTemplate) {
  EXPECT_EQ(DefaultAnnotatedPath("Letter.dotx"), "Letter-annotated.dotx");
  EXPECT_EQ(DefaultAnnotatedPath("/srv/a.b/Letter.docx"), "/srv/a.b/Letter-annotated.docx");
  EXPECT_EQ(DefaultAnnotatedPath("/srv/a.b/Letter"), "/srv/a.b/Letter-annotated");
}

}  // namespace
}  // namespace corvane::authoring
