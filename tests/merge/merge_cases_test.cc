// Merge cases: data, template and properties in, saved documents' text and
// events out. Data use the root Orders with records Order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/word/word_errors.h"
#include "tests/merge/merge_fixture.h"

namespace corvane::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::Matcher;

struct MergeCase {
  const char* name;
  std::string xml;
  std::string body;
  bool display_empty_fields;
  std::vector<std::string> documents;
  std::vector<Matcher<const std::string&>> events;
};

std::string Orders(const std::string& records) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orders>" + records + "</Orders>";
}

std::vector<MergeCase> Cases() {
  const std::string kOO = "Orders/Order";
  return {
      // Records: only element children of the root make documents.
      {"records are element children of the root",
       Orders("<Order><A>1</A></Order><!-- note --><?step two?>loose text<Order><A>2</A></Order>"),
       P(T("A=") + F("A", kOO)),
       false,
       {"A=1", "A=2"},
       {}},

      // Root fields: the root's leading text, or the empty-field text.
      {"root field takes the root's leading text",
       Orders("Summer<Order><A>1</A></Order>"),
       P(T("Season: ") + F("Orders")) + P(F("A", kOO)),
       false,
       {"Season: Summer\n1"},
       {}},
      {"root field without leading text, empty-field text shown",
       Orders("<Order/>"),
       P(T("Season: ") + F("Orders")),
       true,
       {"Season: Field empty"},
       {}},
      {"root field without leading text, nothing shown",
       Orders("<Order/>"),
       P(T("Season: ") + F("Orders")),
       false,
       {"Season: "},
       {}},
      {"root field name compared with its case",
       "<orders>Summer<Order/></orders>",
       P(F("orders")) + P(F("Orders")),
       false,
       {"Summer\n"},
       {}},

      // Names and paths: exact, case-sensitive, prefixes ignored.
      {"names and paths compared exactly",
       Orders("<Order><Price>12</Price></Order>"),
       P(F("Price", kOO)) + P(F("price", kOO)) + P(F("Price", "Orders")) + P(F("Price")) +
           P(F("Price", "orders/order")),
       false,
       {"12\n\n\n\n"},
       {}},
      {"namespace prefixes ignored",
       "<o:Orders xmlns:o=\"urn:o\" xmlns:p=\"urn:p\"><o:Order p:id=\"5\"><p:City>Bern</p:City>"
       "</o:Order></o:Orders>",
       P(F("City", kOO) + T(" ") + F("id", kOO)),
       false,
       {"Bern 5"},
       {}},

      // Attributes are merged before children, and a fill serves every field.
      {"attributes before children",
       Orders("<Order x=\"attr\"><x>child</x></Order>"),
       P(F("x", kOO) + T("/") + F("x", kOO)),
       false,
       {"attr/attr"},
       {}},

      // Values: the first child, when it is text.
      {"first text child only, empty-field text shown",
       Orders("<Order><Price>12<Unit>kg</Unit>more</Price><Cost><Unit>g</Unit>9</Cost></Order>"),
       P(F("Price", kOO) + T(" ") + F("Unit", kOO + "/Price")) +
           P(F("Cost", kOO) + T(" ") + F("Unit", kOO + "/Cost")),
       true,
       {"12 kg\nField empty g"},
       {}},
      {"first text child only, nothing shown",
       Orders("<Order><Cost><Unit>g</Unit>9</Cost></Order>"),
       P(F("Cost", kOO) + T(" ") + F("Unit", kOO + "/Cost")),
       false,
       {" g"},
       {}},
      {"empty, CDATA and comment-first elements, empty-field text shown",
       Orders("<Order><A/><B></B><C><![CDATA[12]]></C><D> </D><E><!--c-->5</E></Order>"),
       P(T("A=") + F("A", kOO)) + P(T("B=") + F("B", kOO)) + P(T("C=") + F("C", kOO)) +
           P(T("D=") + F("D", kOO)) + P(T("E=") + F("E", kOO)),
       true,
       {"A=Field empty\nB=Field empty\nC=Field empty\nD=\nE=Field empty"},
       {}},
      {"empty, CDATA and comment-first elements, nothing shown",
       Orders("<Order><A/><B></B><C><![CDATA[12]]></C><D> </D><E><!--c-->5</E></Order>"),
       P(T("A=") + F("A", kOO)) + P(T("B=") + F("B", kOO)) + P(T("C=") + F("C", kOO)) +
           P(T("D=") + F("D", kOO)) + P(T("E=") + F("E", kOO)),
       false,
       {"A=\nB=\nC=\nD=\nE="},
       {}},

      // Clean-up of fields the data cannot fill.
      {"clean-up: alone in a cell, with a label, outside tables, in a lower row",
       Orders("<Order><Have>1</Have></Order>"),
       Tbl({{F("Missing", kOO), T("x")}}) + P("") +
           Tbl({{T("Qty: ") + F("Gone", kOO) + T(" pcs"), F("Have", kOO)}}) + P("") +
           P(T("Before ") + F("Nothing", kOO) + T(" after")) +
           Tbl({{T("head")}, {T("Lower: ") + F("Low", kOO)}}) + P(""),
       false,
       {" | x\n\n | 1\n\nBefore  after\nhead\nLower: \n"},
       {}},
      {"clean-up follows the first record only",
       Orders("<Order><A>1</A></Order><Order><A>2</A><B>late</B></Order>"),
       P(F("A", kOO) + T(",") + F("B", kOO)),
       false,
       {"1,", "2,"},
       {}},

      // Repeated elements and table growth.
      {"Name and Qty columns",
       Orders("<Order><Name>a</Name><Name>b</Name><Name>c</Name><Qty>1</Qty><Qty>2</Qty></Order>"),
       Tbl({{F("Name", kOO), T("Qty: ") + F("Qty", kOO)}}) + P(""),
       false,
       {"a | Qty: 1\nb | Qty: 2\nc | \n"},
       {}},
      {"repeated element with children and a field of its own",
       Orders("<Order><Line><Qty>1</Qty><Desc>x</Desc></Line><Line><Qty>2</Qty><Desc>y</Desc>"
              "</Line><Line><Qty>3</Qty><Desc>z</Desc></Line></Order>"),
       Tbl({{F("Line", kOO), F("Desc", kOO + "/Line"), F("Qty", kOO + "/Line")}}) + P(""),
       false,
       {" | x | 1\n | y | 2\n | z | 3\n"},
       {}},
      {"repeated element with children but no field of its own: one row, last wins",
       Orders("<Order><Line><Qty>1</Qty><Desc>x</Desc></Line><Line><Qty>2</Qty><Desc>y</Desc>"
              "</Line><Line><Qty>3</Qty><Desc>z</Desc></Line></Order>"),
       Tbl({{F("Desc", kOO + "/Line"), F("Qty", kOO + "/Line")}}) + P(""),
       false,
       {"z | 3\n"},
       {}},
      {"a comment breaks a run",
       Orders("<Order><Name>a</Name><!-- x --><Name>b</Name></Order>"),
       Tbl({{F("Name", kOO)}}) + P(""),
       false,
       {"b\n"},
       {}},
      {"a repeated element outside tables is written once",
       Orders("<Order><Name>a</Name><Name>b</Name></Order>"),
       P(F("Name", kOO)),
       false,
       {"a"},
       {}},
      {"a field in a lower row cannot grow its table",
       Orders("<Order><Name>a</Name><Name>b</Name><Name>c</Name></Order>"),
       Tbl({{T("head")}, {F("Name", kOO)}}) + P(""),
       false,
       {"head\na\n\n"},
       {TrappedIn("CellField", word::kErrNoSuchMember),
        TrappedIn("CellField", word::kErrNoSuchMember),
        TrappedIn("CellField", word::kErrNoSuchMember),
        TrappedIn("CellField", word::kErrNoSuchMember)}},
  };
}

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeCasesTest : public MergeFixture, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeCasesTest, DocumentsAndEvents) {
  const MergeCase& c = GetParam();
  merge_.displayEmptyFields(c.display_empty_fields);
  std::vector<std::string> events = RunWith(c.xml, c.body);
  EXPECT_THAT(events, ElementsAreArray(c.events));
  EXPECT_EQ(SavedTexts(), c.documents);
}

std::string CaseName(const ::testing::TestParamInfo<MergeCase>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) {
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Merge, MergeCasesTest, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace corvane::test
