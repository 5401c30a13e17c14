// Character positions and range text: marks, special characters, fields, cells.
#include <gtest/gtest.h>

#include "platform/word/word_errors.h"
#include "tests/word/word_fixture.h"

namespace corvane::word {
namespace {

class PositionsTest : public WordTest {};

std::string Cell(const std::string& content) { return "<w:tc>" + Para(content) + "</w:tc>"; }

struct TextCase {
  const char* what;
  std::string body;
  int32_t start, end;
  std::string text;
};

TEST_F(PositionsTest, RangeTextCountsEveryMarkAsOnePosition) {
  const std::string kTwoCells = "<w:tbl><w:tr>" + Cell(TextRun("a")) + Cell(TextRun("b")) +
                                "</w:tr></w:tbl>" + Para(TextRun("x"));
  const std::string kPrice =
      Para(TextRun("P ") + ComplexField(" MERGEFIELD Price ", "Price") + TextRun(" EUR"));
  const TextCase cases[] = {
      // Two cells at the start: cell marks at 1 and 3, row mark 4, then "x" and its mark.
      {"whole table story", kTwoCells, 0, 7, "a\r\ab\r\a\r\ax\r"},
      {"one cell", kTwoCells, 2, 4, "b\r\a"},
      {"row mark alone", kTwoCells, 4, 5, "\r\a"},
      // "P " 0-1, begin 2, code 3-20, separator 21, «Price» 22-28, end 29, " EUR" 30-33.
      {"a whole field shows its result", kPrice, 0, 35, "P \xC2\xABPrice\xC2\xBB EUR\r"},
      {"text behind the field", kPrice, 30, 34, " EUR"},
      {"inside the code shows the code", kPrice, 4, 8, "MERG"},
      {"the result alone", kPrice, 22, 29, "\xC2\xABPrice\xC2\xBB"},
      {"special characters",
       Para("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:cr/><w:noBreakHyphen/>"
            "<w:softHyphen/><w:br w:type=\"page\"/></w:r>"),
       0, 10, "a\tb\vc\v\x1e\x1f\f\r"},
      {"surrogate pairs count twice", Para(TextRun("\xF0\x9D\x84\x9Ez")), 2, 3, "z"},
      {"simple field: begin, code, separator, result, end",
       Para(SimpleField(" MERGEFIELD S ", "S") + TextRun("!")), 0, 22, "\xC2\xABS\xC2\xBB!\r"},
      {"markup without positions",
       Para("<w:bookmarkStart w:id=\"1\" w:name=\"b\"/><w:hyperlink w:anchor=\"b\">" +
            TextRun("ab") + "</w:hyperlink><w:bookmarkEnd w:id=\"1\"/><w:proofErr/>" +
            "<w:del w:id=\"2\" w:author=\"x\"><w:r><w:delText>gone</w:delText></w:r></w:del>" +
            TextRun("c")),
       1, 3, "bc"},
  };
  for (const TextCase& c : cases) {
    Ref<Document> doc = NewDoc(c.body);
    EXPECT_EQ(doc->Range(c.start, c.end)->Text(), c.text) << c.what;
  }
}

TEST_F(PositionsTest, FieldSelectionAndCodeRanges) {
  Ref<Document> doc =
      NewDoc(Para(TextRun("P ") + ComplexField(" MERGEFIELD Price ", "Price") + TextRun(" EUR")) +
             Para(SimpleField(" MERGEFIELD S ", "S")));
  Ref<MailMergeField> price = FieldAt(doc, 0);
  price->Select();
  Ref<Range> sel = app_->Selection()->Range();
  EXPECT_EQ(sel->Start(), 2);
  EXPECT_EQ(sel->End(), 30);
  EXPECT_EQ(sel->Text(), "\xC2\xABPrice\xC2\xBB");
  Ref<Range> code = price->Code();
  EXPECT_EQ(code->Start(), 3);
  EXPECT_EQ(code->End(), 21);
  EXPECT_TRUE(code->InRange(sel));
  EXPECT_FALSE(sel->InRange(code));

  // The second paragraph starts at 35; its simple field spans 35..55.
  FieldAt(doc, 1)->Select();
  EXPECT_EQ(app_->Selection()->Range()->Start(), 35);
  EXPECT_EQ(app_->Selection()->Range()->End(), 55);
  EXPECT_EQ(FieldAt(doc, 1)->Code()->Start(), 36);
  EXPECT_EQ(FieldAt(doc, 1)->Code()->End(), 50);
}

TEST_F(PositionsTest, CellRangesEndAfterTheirMarkAndGiveTheTextAroundAField) {
  Ref<Document> doc = NewDoc(
      Para(TextRun("head")) +
      test::Table({{TextRun("Qty: ") + ComplexField(" MERGEFIELD Qty ", "Qty") + TextRun(" pcs"),
                    TextRun("two")},
                   {TextRun("low"), ""}}) +
      Para(""));
  Ref<Table> table = doc->Tables()->Item(1);
  Ref<Range> cell = table->Cell(1, 1)->Range();
  EXPECT_EQ(cell->Start(), 5);
  EXPECT_EQ(cell->Text(), "Qty: \xC2\xABQty\xC2\xBB pcs\r\a");
  FieldAt(doc, 0)->Select();
  Ref<Range> sel = app_->Selection()->Range();
  EXPECT_TRUE(sel->InRange(cell));
  EXPECT_TRUE(sel->InRange(table->Range()));
  EXPECT_FALSE(sel->InRange(table->Cell(1, 2)->Range()));
  EXPECT_EQ(doc->Range(cell->Start(), sel->Start())->Text(), "Qty: ");
  EXPECT_EQ(doc->Range(sel->End(), cell->End() - 1)->Text(), " pcs");
  // An empty cell: its range is its mark alone.
  Ref<Range> empty = table->Cell(2, 2)->Range();
  EXPECT_EQ(empty->End() - empty->Start(), 1);
  EXPECT_EQ(empty->Text(), "\r\a");
  // The table ends after the last row's mark, where the next paragraph starts.
  EXPECT_EQ(table->Range()->End(), empty->End() + 1);
  EXPECT_EQ(doc->Range(table->Range()->End(), table->Range()->End() + 1)->Text(), "\r");
}

TEST_F(PositionsTest, PositionsFollowEdits) {
  Ref<Document> doc = NewDoc(Para(ComplexField(" MERGEFIELD a ", "a") + TextRun("-") +
                                  ComplexField(" MERGEFIELD b ", "b")));
  Ref<MailMergeField> b = FieldAt(doc, 1);
  b->Select();
  EXPECT_EQ(app_->Selection()->Range()->Start(), 21);
  Fill(doc, 0, "xyz");
  b->Select();
  EXPECT_EQ(app_->Selection()->Range()->Start(), 4);
  EXPECT_EQ(doc->Range(0, 5)->Text(), "xyz-");
}

TEST_F(PositionsTest, RangesOutsideTheDocumentFail) {
  Ref<Document> doc = NewDoc(Para(TextRun("ab")));
  ErrorOf([&] { doc->Range(-1, 2); }, kErrNoSuchMember);
  ErrorOf([&] { doc->Range(0, 9)->Delete(); }, kErrNoSuchMember);
  EXPECT_EQ(doc->Range(2, 1)->Text(), "");  // an end before the start collapses
  // A range that is none is never used: error 91.
  ErrorOf([&] { doc->Range(0, 1)->InRange(nullptr); }, kErrObjectNotSet);
  ErrorOf([&] { doc->MailMerge()->Fields()->Add(nullptr, "x"); }, kErrObjectNotSet);
  // Nor is a range of another document.
  Ref<Document> other = NewDoc(Para(TextRun("cd")));
  EXPECT_FALSE(other->Range(0, 1)->InRange(doc->Range(0, 3)));
  ErrorOf([&] { doc->MailMerge()->Fields()->Add(other->Range(0, 0), "x"); }, kErrBadRange);
}

}  // namespace
}  // namespace corvane::word
