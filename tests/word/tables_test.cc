// Tables: which tables the collection lists, grid width, cells, rows and their
// growth.
#include <gtest/gtest.h>

#include "platform/word/word_errors.h"
#include "tests/word/word_fixture.h"

namespace corvane::word {
namespace {

class TablesTest : public WordTest {
 protected:
  // Text of the first cell of every table, in collection order.
  static std::vector<std::string> FirstCells(const Ref<Document>& doc) {
    std::vector<std::string> out;
    auto e = doc->Tables()->NewEnum();
    Ref<Table> t;
    while (e->Next(&t)) out.push_back(t->Cell(1, 1)->Range()->Text());
    return out;
  }
};

// Raw table markup for cases the shared Table() cannot write: a grid of its own,
// nested tables, cell properties.
std::string GridTable(const std::string& rows, int grid = 1) {
  std::string xml = "<w:tbl><w:tblGrid>";
  for (int i = 0; i < grid; ++i) xml += "<w:gridCol w:w=\"100\"/>";
  return xml + "</w:tblGrid>" + rows + "</w:tbl>";
}
std::string Row(const std::string& cells) { return "<w:tr>" + cells + "</w:tr>"; }
std::string Tc(const std::string& text, const std::string& tcpr = "") {
  return "<w:tc>" + (tcpr.empty() ? "" : "<w:tcPr>" + tcpr + "</w:tcPr>") + Para(TextRun(text)) +
         "</w:tc>";
}

TEST_F(TablesTest, ListsTopLevelTablesInDocumentOrder) {
  std::string nested = "<w:tc>" + GridTable(Row(Tc("nested"))) + "<w:p/></w:tc>";
  Ref<Document> doc =
      NewDoc(GridTable(Row(Tc("one") + nested), 2) + Para("") + "<w:sdt><w:sdtPr/><w:sdtContent>" +
             GridTable(Row(Tc("in a control"))) + "</w:sdtContent></w:sdt>" +
             "<w:customXml w:element=\"x\">" + GridTable(Row(Tc("in custom XML"))) +
             "</w:customXml>" + Para("") +
             Para("<w:r><w:drawing><w:txbxContent>" + GridTable(Row(Tc("in a text box"))) +
                  "<w:p/></w:txbxContent></w:drawing></w:r>"));
  EXPECT_EQ(doc->Tables()->Count(), 3);
  EXPECT_EQ(FirstCells(doc),
            (std::vector<std::string>{"one\r\a", "in a control\r\a", "in custom XML\r\a"}));
  EXPECT_EQ(doc->Tables()->Item(3)->Cell(1, 1)->Range()->Text(), "in custom XML\r\a");
  std::string e = ErrorOf([&] { doc->Tables()->Item(4); }, kErrNoSuchMember);
  EXPECT_NE(e.find("table 4 of 3"), std::string::npos) << e;
  ErrorOf([&] { doc->Tables()->Item(0); }, kErrNoSuchMember);
}

TEST_F(TablesTest, ColumnsAreTheGridAndCellsCountPerRow) {
  // Row 1: a cell over two grid columns, then one; row 2: a vertical merge.
  Ref<Document> doc =
      NewDoc(GridTable(Row(Tc("wide", "<w:gridSpan w:val=\"2\"/>") + Tc("c")) +
                           Row(Tc("v", "<w:vMerge w:val=\"restart\"/>") + Tc("x") + Tc("y")) +
                           Row(Tc("", "<w:vMerge/>") + Tc("p") + Tc("q")),
                       3) +
             Para(""));
  Ref<Table> t = doc->Tables()->Item(1);
  EXPECT_EQ(t->Columns()->Count(), 3);
  EXPECT_EQ(t->Rows()->Count(), 3);
  EXPECT_EQ(t->Cell(1, 2)->Range()->Text(), "c\r\a");
  EXPECT_EQ(t->Cell(3, 3)->Range()->Text(), "q\r\a");
  std::string e = ErrorOf([&] { t->Cell(1, 3); }, kErrNoSuchMember);
  EXPECT_EQ(e, "The requested cell (row 1, cell 3) of table 1 does not exist");
  ErrorOf([&] { t->Cell(4, 1); }, kErrNoSuchMember);
  ErrorOf([&] { t->Cell(1, 0); }, kErrNoSuchMember);
}

TEST_F(TablesTest, RowsAddCopiesTheLastRowsFormattingIntoEmptyCells) {
  std::string last =
      "<w:tr w14:paraId=\"1A2B3C4D\"><w:trPr><w:trHeight w:val=\"300\"/></w:trPr>"
      "<w:tc><w:tcPr><w:tcW w:w=\"4000\" w:type=\"dxa\"/><w:vMerge w:val=\"restart\"/>"
      "<w:shd w:val=\"clear\" w:fill=\"EEEEEE\"/></w:tcPr>"
      "<w:p w14:paraId=\"11111111\" w14:textId=\"22222222\"><w:pPr><w:jc w:val=\"right\"/>"
      "<w:rPr><w:b/></w:rPr></w:pPr><w:bookmarkStart w:id=\"5\" w:name=\"bm\"/>" +
      TextRun("Price") + "<w:bookmarkEnd w:id=\"5\"/></w:p>" + Para(TextRun("second")) +
      "</w:tc><w:sdt><w:sdtPr><w:id w:val=\"9\"/></w:sdtPr><w:sdtContent>"
      "<w:tc><w:p><w:r><w:drawing><wp:inline><wp:docPr id=\"4\" name=\"p\"/>"
      "</wp:inline></w:drawing></w:r></w:p></w:tc></w:sdtContent></w:sdt></w:tr>";
  Ref<Document> doc = NewDoc(GridTable(Row(Tc("head") + Tc("h2")) + last, 2) + Para(""));
  Ref<Table> t = doc->Tables()->Item(1);
  Ref<Rows> rows = t->Rows();
  rows->Add();
  // Content written into a row added stays out of the next one, whether or not
  // it split a paragraph.
  t->Cell(3, 1)->Range()->SetText("x");
  rows->Add();
  EXPECT_EQ(t->Cell(4, 1)->Range()->Text(), "\r\a");
  t->Cell(4, 1)->Range()->SetText("y\rz");
  rows->Add();
  EXPECT_EQ(rows->Count(), 5);
  EXPECT_EQ(t->Cell(5, 1)->Range()->Text(), "\r\a");
  EXPECT_EQ(t->Cell(5, 2)->Range()->Text(), "\r\a");
  std::string path = SavePath(doc);
  EXPECT_EQ(DocxText(path), "head | h2\nPrice / second | \nx | \ny / z | \n | \n\n");
  EXPECT_EQ(DocxProblems(path), "");
  std::string xml = SaveMain(doc);
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = xml.find(what); at != std::string::npos; at = xml.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<w:trHeight w:val=\"300\"/>"), 4u);
  EXPECT_EQ(count("w:fill=\"EEEEEE\""), 4u);
  EXPECT_EQ(count("<w:vMerge"), 1u);
  EXPECT_EQ(count("<w:pPr><w:jc w:val=\"right\"/><w:rPr><w:b/></w:rPr></w:pPr>"), 5u);
  EXPECT_EQ(count("w14:paraId"), 2u);
  EXPECT_EQ(count("<w:sdt>"), 1u);
}

TEST_F(TablesTest, GrowingATableByThousandsOfRows) {
  Ref<Document> doc = NewDoc(
      GridTable(Row(Tc("a") + "<w:tc>" + Para(ComplexField(" MERGEFIELD q ", "q")) + "</w:tc>"),
                2) +
      Para(TextRun("end")));
  Ref<Table> t = doc->Tables()->Item(1);
  Ref<MailMergeFields> fields = doc->MailMerge()->Fields();
  Fill(doc, 0, "1");
  for (int row = 2; row <= 3000; ++row) {
    t->Rows()->Add();
    fields->Add(t->Cell(row, 2)->Range(), "q");
    Ref<MailMergeField> f = fields->FindFirst("q", "", false);
    f->Select();
    app_->Selection()->InsertBefore("n");
    f->Select();
    app_->Selection()->Range()->SetText(std::to_string(row));
  }
  EXPECT_EQ(t->Rows()->Count(), 3000);
  EXPECT_EQ(fields->Count(), 0);
  EXPECT_EQ(t->Cell(3000, 2)->Range()->Text(), "n3000\r\a");
  EXPECT_EQ(t->Cell(1, 2)->Range()->Text(), "1\r\a");
  EXPECT_EQ(DocxProblems(SavePath(doc)), "");
}

TEST_F(TablesTest, TableObjectsOfAClosedDocumentFail) {
  Ref<Document> doc = NewDoc(GridTable(Row(Tc("a"))) + Para(""));
  Ref<Table> t = doc->Tables()->Item(1);
  Ref<Rows> rows = t->Rows();
  Ref<Range> cell = t->Cell(1, 1)->Range();
  doc->Close();
  ErrorOf([&] { rows->Add(); }, kErrDocumentClosed);
  ErrorOf([&] { cell->Text(); }, kErrDocumentClosed);
  ErrorOf([&] { t->Columns(); }, kErrDocumentClosed);
}

}  // namespace
}  // namespace corvane::word
