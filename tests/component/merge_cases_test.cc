// Merge cases: data, template and properties in, saved documents' text and
// events out. Data use the root Orders with records Order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/word/word_errors.h"
#include "tests/support/merge_fixture.h"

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
       Para(TextRun("A=") + MergeField("A", kOO)),
       false,
       {"A=1", "A=2"},
       {}},

      // Root fields: the root's leading text, or the empty-field text.
      {"root field takes the root's leading text",
       Orders("Summer<Order><A>1</A></Order>"),
       Para(TextRun("Season: ") + MergeField("Orders")) + Para(MergeField("A", kOO)),
       false,
       {"Season: Summer\n1"},
       {}},
      {"root field without leading text, empty-field text shown",
       Orders("<Order/>"),
       Para(TextRun("Season: ") + MergeField("Orders")),
       true,
       {"Season: Field empty"},
       {}},
      {"root field without leading text, nothing shown",
       Orders("<Order/>"),
       Para(TextRun("Season: ") + MergeField("Orders")),
       false,
       {"Season: "},
       {}},
      {"root field name compared with its case",
       "<orders>Summer<Order/></orders>",
       Para(MergeField("orders")) + Para(MergeField("Orders")),
       false,
       {"Summer\n"},
       {}},

      // Names and paths: exact, case-sensitive, prefixes ignored.
      {"names and paths compared exactly",
       Orders("<Order><Price>12</Price></Order>"),
       Para(MergeField("Price", kOO)) + Para(MergeField("price", kOO)) +
           Para(MergeField("Price", "Orders")) + Para(MergeField("Price")) +
           Para(MergeField("Price", "orders/order")),
       false,
       {"12\n\n\n\n"},
       {}},
      {"namespace prefixes ignored",
       "<o:Orders xmlns:o=\"urn:o\" xmlns:p=\"urn:p\"><o:Order p:id=\"5\"><p:City>Bern</p:City>"
       "</o:Order></o:Orders>",
       Para(MergeField("City", kOO) + TextRun(" ") + MergeField("id", kOO)),
       false,
       {"Bern 5"},
       {}},

      // Attributes are merged before children, and a fill serves every field.
      {"attributes before children",
       Orders("<Order x=\"attr\"><x>child</x></Order>"),
       Para(MergeField("x", kOO) + TextRun("/") + MergeField("x", kOO)),
       false,
       {"attr/attr"},
       {}},

      // Values: the first child, when it is text.
      {"first text child only, empty-field text shown",
       Orders("<Order><Price>12<Unit>kg</Unit>more</Price><Cost><Unit>g</Unit>9</Cost></Order>"),
       Para(MergeField("Price", kOO) + TextRun(" ") + MergeField("Unit", kOO + "/Price")) +
           Para(MergeField("Cost", kOO) + TextRun(" ") + MergeField("Unit", kOO + "/Cost")),
       true,
       {"12 kg\nField empty g"},
       {}},
      {"first text child only, nothing shown",
       Orders("<Order><Cost><Unit>g</Unit>9</Cost></Order>"),
       Para(MergeField("Cost", kOO) + TextRun(" ") + MergeField("Unit", kOO + "/Cost")),
       false,
       {" g"},
       {}},
      {"empty, CDATA and comment-first elements, empty-field text shown",
       Orders("<Order><A/><B></B><C><![CDATA[12]]></C><D> </D><E><!--c-->5</E></Order>"),
       Para(TextRun("A=") + MergeField("A", kOO)) + Para(TextRun("B=") + MergeField("B", kOO)) +
           Para(TextRun("C=") + MergeField("C", kOO)) + Para(TextRun("D=") + MergeField("D", kOO)) +
           Para(TextRun("E=") + MergeField("E", kOO)),
       true,
       {"A=Field empty\nB=Field empty\nC=Field empty\nD=\nE=Field empty"},
       {}},
      {"empty, CDATA and comment-first elements, nothing shown",
       Orders("<Order><A/><B></B><C><![CDATA[12]]></C><D> </D><E><!--c-->5</E></Order>"),
       Para(TextRun("A=") + MergeField("A", kOO)) + Para(TextRun("B=") + MergeField("B", kOO)) +
           Para(TextRun("C=") + MergeField("C", kOO)) + Para(TextRun("D=") + MergeField("D", kOO)) +
           Para(TextRun("E=") + MergeField("E", kOO)),
       false,
       {"A=\nB=\nC=\nD=\nE="},
       {}},

      // Clean-up of fields the data cannot fill.
      {"clean-up: alone in a cell, with a label, outside tables, in a lower row",
       Orders("<Order><Have>1</Have></Order>"),
       Table({{MergeField("Missing", kOO), TextRun("x")}}) + Para("") +
           Table({{TextRun("Qty: ") + MergeField("Gone", kOO) + TextRun(" pcs"),
                   MergeField("Have", kOO)}}) +
           Para("") + Para(TextRun("Before ") + MergeField("Nothing", kOO) + TextRun(" after")) +
           Table({{TextRun("head")}, {TextRun("Lower: ") + MergeField("Low", kOO)}}) + Para(""),
       false,
       {" | x\n\n | 1\n\nBefore  after\nhead\nLower: \n"},
       {}},
      {"clean-up follows the first record only",
       Orders("<Order><A>1</A></Order><Order><A>2</A><B>late</B></Order>"),
       Para(MergeField("A", kOO) + TextRun(",") + MergeField("B", kOO)),
       false,
       {"1,", "2,"},
       {}},

      // Repeated elements and table growth.
      {"Name and Qty columns",
       Orders("<Order><Name>a</Name><Name>b</Name><Name>c</Name><Qty>1</Qty><Qty>2</Qty></Order>"),
       Table({{MergeField("Name", kOO), TextRun("Qty: ") + MergeField("Qty", kOO)}}) + Para(""),
       false,
       {"a | Qty: 1\nb | Qty: 2\nc | \n"},
       {}},
      {"repeated element with children and a field of its own",
       Orders("<Order><Line><Qty>1</Qty><Desc>x</Desc></Line><Line><Qty>2</Qty><Desc>y</Desc>"
              "</Line><Line><Qty>3</Qty><Desc>z</Desc></Line></Order>"),
       Table({{MergeField("Line", kOO), MergeField("Desc", kOO + "/Line"),
               MergeField("Qty", kOO + "/Line")}}) +
           Para(""),
       false,
       {" | x | 1\n | y | 2\n | z | 3\n"},
       {}},
      {"repeated element with children but no field of its own: one row, last wins",
       Orders("<Order><Line><Qty>1</Qty><Desc>x</Desc></Line><Line><Qty>2</Qty><Desc>y</Desc>"
              "</Line><Line><Qty>3</Qty><Desc>z</Desc></Line></Order>"),
       Table({{MergeField("Desc", kOO + "/Line"), MergeField("Qty", kOO + "/Line")}}) + Para(""),
       false,
       {"z | 3\n"},
       {}},
      {"a comment breaks a run",
       Orders("<Order><Name>a</Name><!-- x --><Name>b</Name></Order>"),
       Table({{MergeField("Name", kOO)}}) + Para(""),
       false,
       {"b\n"},
       {}},
      {"a repeated element outside tables is written once",
       Orders("<Order><Name>a</Name><Name>b</Name></Order>"),
       Para(MergeField("Name", kOO)),
       false,
       {"a"},
       {}},
      {"a field in a lower row cannot grow its table",
       Orders("<Order><Name>a</Name><Name>b</Name><Name>c</Name></Order>"),
       Table({{TextRun("head")}, {MergeField("Name", kOO)}}) + Para(""),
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
