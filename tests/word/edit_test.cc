// Edits through ranges and the selection: replacing fields, writing text with
// control characters, inserting around the selection, deleting.
#include <gtest/gtest.h>

#include <functional>

#include "platform/word/word_errors.h"
#include "tests/word/word_fixture.h"

namespace corvane::word {
namespace {

class EditTest : public WordTest {};

std::string FormattedField(const std::string& code, const std::string& rpr) {
  return "<w:r><w:rPr><w:i/></w:rPr><w:fldChar w:fldCharType=\"begin\"/></w:r>"
         "<w:r><w:instrText xml:space=\"preserve\">" +
         code +
         "</w:instrText></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
         "<w:r><w:rPr>" +
         rpr +
         "</w:rPr><w:t>\xC2\xABx\xC2\xBB</w:t></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

TEST_F(EditTest, AReplacedFieldKeepsTheFormattingOfItsResultWithoutNoProof) {
  Ref<Document> doc = NewDoc(Para(
      TextRun("To ") + FormattedField(" MERGEFIELD a ", "<w:b/><w:noProof/><w:sz w:val=\"28\"/>") +
      SimpleField(" MERGEFIELD s ", "s") +
      // No result: the begin mark's formatting.
      "<w:r><w:rPr><w:u w:val=\"single\"/></w:rPr><w:fldChar w:fldCharType=\"begin\"/></w:r>"
      "<w:r><w:instrText> MERGEFIELD n </w:instrText></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"));
  Fill(doc, 0, "Ann");
  Fill(doc, 0, " & co");
  Fill(doc, 0, "!");
  std::string path = SavePath(doc);
  EXPECT_EQ(DocxRuns(path), "To [Ann|b,sz=28] & co[!|u=single]\n");
  EXPECT_EQ(DocxProblems(path), "");
}

struct WriteCase {
  const char* what;
  std::string text;
  std::string saved;       // docx_text.py's reading
  std::string range_text;  // the document's text afterwards
};

TEST_F(EditTest, TextWithControlCharactersBecomesParagraphsBreaksAndTabs) {
  const WriteCase cases[] = {
      {"paragraph", "a\rb", "[a|b]\n[b|b]\n", "a\rb\r"},
      {"line feed", "a\nb", "[a\\nb|b]\n", "a\vb\r"},
      {"CR LF is one break", "a\r\nb", "[a\\nb|b]\n", "a\vb\r"},
      {"vertical tab", "a\vb", "[a\\nb|b]\n", "a\vb\r"},
      {"tab", "a\tb", "[a\tb|b]\n", "a\tb\r"},
      {"what XML cannot hold", std::string("a\x01\x0c\x1f") + "\xEF\xBF\xBE" + "b\xFF" + "c",
       "[abc|b]\n", "abc\r"},
      {"blanks kept", "  two  ", "[  two  |b]\n", "  two  \r"},
      {"leading and trailing breaks", "\rmid\r", "\n[mid|b]\n\n", "\rmid\r\r"},
      {"nothing", "", "\n", "\r"},
  };
  // One paragraph per case, its field filled with the case's text; the range text
  // is checked case by case, the saved document once for all.
  std::string body, saved;
  for (const WriteCase& c : cases) {
    body += "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr>" +
            FormattedField(" MERGEFIELD f ", "<w:b/>") + "</w:p>";
    saved += c.saved;
  }
  Ref<Document> doc = NewDoc(body);
  int32_t at = 0;
  for (const WriteCase& c : cases) {
    Fill(doc, 0, c.text);
    int32_t end = at + static_cast<int32_t>(c.range_text.size());
    EXPECT_EQ(doc->Range(at, end)->Text(), c.range_text) << c.what;
    at = end;
  }
  std::string path = SavePath(doc);
  EXPECT_EQ(DocxRuns(path), saved);
  EXPECT_EQ(DocxProblems(path), "");
}

TEST_F(EditTest, NewParagraphsKeepTheParagraphFormattingAndTheSectionEndsLast) {
  Ref<Document> doc = NewDoc(
      "<w:p><w:pPr><w:jc w:val=\"center\"/><w:sectPr><w:cols w:num=\"2\"/></w:sectPr></w:pPr>" +
      TextRun("x") + ComplexField(" MERGEFIELD f ", "f") + "</w:p>" + Para(TextRun("next")));
  Fill(doc, 0, "1\r2");
  std::string xml = SaveMain(doc);
  // Both halves centred; the section break stays with the second.
  size_t first = xml.find("<w:jc w:val=\"center\"/>");
  size_t second = xml.find("<w:jc w:val=\"center\"/>", first + 1);
  size_t sect = xml.find("<w:cols w:num=\"2\"/>");
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(xml.find("<w:sectPr>"), xml.rfind("<w:sectPr><w:cols"));
  EXPECT_GT(sect, second);
  EXPECT_LT(xml.find("<w:t>1</w:t>"), second);
}

TEST_F(EditTest, InsertBeforeAndAfterGrowTheSelection) {
  Ref<Document> doc = NewDoc(test::Table({{ComplexField(" MERGEFIELD q ", "q")}}) + Para(""));
  Ref<MailMergeField> f = FieldAt(doc, 0);
  f->Select();
  Ref<Selection> sel = app_->Selection();
  sel->InsertBefore("Qty: ");
  sel->InsertAfter(" pcs");
  sel->InsertBefore("");
  EXPECT_EQ(sel->Range()->Text(), "Qty: \xC2\xABq\xC2\xBB pcs");
  EXPECT_EQ(sel->Range()->Start(), 0);
  EXPECT_EQ(doc->Tables()->Item(1)->Cell(1, 1)->Range()->Text(), "Qty: \xC2\xABq\xC2\xBB pcs\r\a");
  std::string path = SavePath(doc);
  EXPECT_EQ(DocxText(path), "Qty: {MERGEFIELD q} pcs\n\n");
  // The grown selection is replaced as a whole, the field with it.
  sel->Range()->SetText("7");
  EXPECT_EQ(doc->MailMerge()->Fields()->Count(), 0);
  EXPECT_EQ(doc->Tables()->Item(1)->Cell(1, 1)->Range()->Text(), "7\r\a");
  ErrorOf([&] { f->Delete(); }, kErrObjectDeleted);
}

TEST_F(EditTest, InsertingParagraphsAroundTheSelection) {
  Ref<Document> doc =
      NewDoc(Para(TextRun("a") + ComplexField(" MERGEFIELD f ", "f") + TextRun("b")));
  FieldAt(doc, 0)->Select();
  Ref<Selection> sel = app_->Selection();
  sel->InsertBefore("1\r");
  sel->InsertAfter("\r2");
  EXPECT_EQ(sel->Range()->Text(),
            "1\r\xC2\xAB"
            "f\xC2\xBB\r2");
  EXPECT_EQ(doc->Range(0, 27)->Text(),
            "a1\r\xC2\xAB"
            "f\xC2\xBB\r2b\r");
  std::string path = SavePath(doc);
  EXPECT_EQ(DocxText(path), "a1\n{MERGEFIELD f}\n2b\n");
  EXPECT_EQ(DocxProblems(path), "");
}

TEST_F(EditTest, DeletingAWholeCellKeepsTheCellWithItsFirstParagraph) {
  Ref<Document> doc = NewDoc(
      "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w=\"100\"/></w:tcPr>"
      "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr><w:bookmarkStart w:id=\"7\" w:name=\"m\"/>" +
      TextRun("Price: ") + ComplexField(" MERGEFIELD p ", "p") + "</w:p>" + Para(TextRun("more")) +
      "<w:tbl><w:tr><w:tc>" + Para(ComplexField(" MERGEFIELD n ", "n")) +
      "</w:tc></w:tr></w:tbl><w:p><w:bookmarkEnd w:id=\"7\"/></w:p></w:tc></w:tr></w:tbl>" +
      Para(TextRun("after")));
  Ref<Range> cell = doc->Tables()->Item(1)->Cell(1, 1)->Range();
  doc->Range(cell->Start(), cell->End())->Delete();
  EXPECT_EQ(doc->MailMerge()->Fields()->Count(), 0);
  EXPECT_EQ(cell->Text(), "\r\a");
  EXPECT_EQ(doc->Range(0, 7)->Text(), "\r\a\r\aafter");
  std::string path = SavePath(doc);
  EXPECT_EQ(DocxText(path), "\nafter\n");
  EXPECT_EQ(DocxProblems(path), "");
  std::string xml = SaveMain(doc);
  EXPECT_NE(xml.find("<w:jc w:val=\"right\"/>"), std::string::npos);
  EXPECT_NE(xml.find("w:bookmarkEnd w:id=\"7\""), std::string::npos);
}

TEST_F(EditTest, DeletingTextJoinsParagraphsAndRefusesPartsOfFields) {
  Ref<Document> doc =
      NewDoc(Para(TextRun("abcd")) + Para(TextRun("ef") + ComplexField(" MERGEFIELD g ", "g")) +
             Para(TextRun("h")));
  doc->Range(1, 3)->Delete();
  EXPECT_EQ(doc->Range(0, 5)->Text(), "ad\ref");
  doc->Range(1, 4)->Delete();  // "d", the mark, "e"
  EXPECT_EQ(doc->Range(0, 23)->Text(), "af\xC2\xABg\xC2\xBB\r");
  // The field begins at 2; a range over part of it is refused and changes nothing.
  ErrorOf([&] { doc->Range(1, 5)->Delete(); }, kErrBadRange);
  ErrorOf([&] { doc->Range(4, 25)->SetText("x"); }, kErrBadRange);
  EXPECT_EQ(Codes(doc), std::vector<std::string>{" MERGEFIELD g "});
  // A range over the whole field and the paragraph mark after it.
  Ref<Range> all = doc->Range(1, 23);
  all->SetText("-");
  EXPECT_EQ(doc->Range(0, 4)->Text(), "a-h\r");
  EXPECT_EQ(doc->MailMerge()->Fields()->Count(), 0);
  EXPECT_EQ(DocxProblems(SavePath(doc)), "");
}

TEST_F(EditTest, DeletingAFieldKeepsBookmarksAndTheTextAround) {
  Ref<Document> doc =
      NewDoc(Para(TextRun("a") +
                  "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                  "<w:bookmarkStart w:id=\"3\" w:name=\"_GoBack\"/>"
                  "<w:r><w:instrText> MERGEFIELD x </w:instrText></w:r>"
                  "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>r</w:t></w:r>"
                  "<w:bookmarkEnd w:id=\"3\"/><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" +
                  TextRun("b") + SimpleField(" MERGEFIELD y ", "y")));
  FieldAt(doc, 0)->Delete();
  FieldAt(doc, 0)->Delete();
  EXPECT_EQ(doc->Range(0, 3)->Text(), "ab\r");
  std::string path = SavePath(doc);
  EXPECT_EQ(DocxProblems(path), "");
  EXPECT_NE(SaveMain(doc).find("w:bookmarkStart w:id=\"3\""), std::string::npos);
}

// A field standing alone in its runs is replaced by reusing its result run when no
// range holds nodes; with a range held elsewhere the run is written afresh. Both
// must save the same document.
TEST_F(EditTest, ReplacingAFieldSavesTheSameWhetherOrNotARangeIsHeld) {
  const std::string field =
      "<w:r w:rsidR=\"00A1\"><w:rPr><w:i/></w:rPr><w:fldChar w:fldCharType=\"begin\"/></w:r>"
      "<w:r><w:instrText xml:space=\"preserve\"> MERGEFIELD a </w:instrText></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
      "<w:bookmarkStart w:id=\"4\" w:name=\"m\"/>"
      "<w:r w:rsidR=\"00B2\"><w:rPr><w:b/><w:noProof/></w:rPr>"
      "<w:t xml:space=\"preserve\">\xC2\xAB" "a\xC2\xBB</w:t></w:r>"
      "<w:bookmarkEnd w:id=\"4\"/><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  const std::string body = Para(TextRun("x") + field + TextRun("y")) + test::Table({{TextRun("c")}});
  const char* const texts[] = {"Ann", " two  blanks ", "caf\xC3\xA9", "a\tb", "", "bad\xFF"};
  for (const char* text : texts) {
    std::string saved[2];
    for (int held = 0; held < 2; ++held) {
      Ref<Document> doc = NewDoc(body);
      Ref<Range> keep;  // a cell's range holds nodes, so removed ones are kept
      if (held) keep = doc->Tables()->Item(1)->Cell(1, 1)->Range();
      Fill(doc, 0, text);
      saved[held] = SaveMain(doc);
    }
    EXPECT_EQ(saved[0], saved[1]) << text;
    EXPECT_NE(saved[0].find("<w:bookmarkEnd w:id=\"4\"/><w:r><w:t xml:space=\"preserve\">y</w:t>"), std::string::npos)
        << saved[0];
  }
  Ref<Document> doc = NewDoc(body);
  Fill(doc, 0, "Ann");
  EXPECT_NE(SaveMain(doc).find("<w:r><w:rPr><w:b/></w:rPr><w:t>Ann</w:t></w:r>"
                               "<w:bookmarkStart w:id=\"4\" w:name=\"m\"/><w:bookmarkEnd"),
            std::string::npos);
}

TEST_F(EditTest, AddPutsAFieldInACellKeepingItsParagraphAndMarkFormatting) {
  Ref<Document> doc =
      NewDoc("<w:tbl><w:tr><w:tc><w:p><w:pPr><w:jc w:val=\"right\"/><w:rPr><w:b/></w:rPr></w:pPr>" +
             TextRun("old") + "</w:p>" + Para(TextRun("old 2")) + "</w:tc></w:tr></w:tbl>" +
             Para(ComplexField(" MERGEFIELD Price ", "Price")));
  Ref<MailMergeFields> fields = doc->MailMerge()->Fields();
  Ref<Range> cell = doc->Tables()->Item(1)->Cell(1, 1)->Range();
  Ref<MailMergeField> added = fields->Add(cell, "Price");
  EXPECT_EQ(added->Code()->Text(), " MERGEFIELD Price ");
  EXPECT_EQ(cell->Text(), "\xC2\xABPrice\xC2\xBB\r\a");
  // It comes first in the collection, before the field below the table.
  EXPECT_EQ(Codes(doc), (std::vector<std::string>{" MERGEFIELD Price ", " MERGEFIELD Price "}));
  Ref<MailMergeField> found = fields->FindFirst("Price", "", false);
  found->Code()->SetText(found->Code()->Text() + "<Orders/Order>");
  EXPECT_EQ(fields->FindFirst("Price", "Orders/Order", true)->Code()->Text(),
            " MERGEFIELD Price <Orders/Order>");
  std::string path = SavePath(doc);
  EXPECT_EQ(DocxRuns(path), "[{MERGEFIELD Price <Orders/Order>}|b]\n{MERGEFIELD Price}\n");
  std::string xml = SaveMain(doc);
  EXPECT_NE(xml.find("<w:jc w:val=\"right\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<w:rPr><w:b/><w:noProof/></w:rPr><w:t>\xC2\xABPrice\xC2\xBB</w:t>"),
            std::string::npos);
  EXPECT_EQ(DocxProblems(path), "");
}

TEST_F(EditTest, AFieldInAnotherFieldsCodeIsReplacedByInstructionText) {
  Ref<Document> doc = NewDoc(Para(
      "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> IF </w:instrText></w:r>" +
      ComplexField(" MERGEFIELD x ", "x") +
      "<w:r><w:instrText xml:space=\"preserve\"> = \"1\" \"one\" \"other\" </w:instrText></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
      TextRun("other") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"));
  Fill(doc, 0, "1");
  std::string xml = SaveMain(doc);
  EXPECT_NE(xml.find("\">1</w:instrText>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<w:t>1</w:t>"), std::string::npos) << xml;
  std::string path = SavePath(doc);
  EXPECT_EQ(DocxText(path), "other\n");
  EXPECT_EQ(DocxProblems(path), "");
}

TEST_F(EditTest, FieldsAcrossParagraphsAndInsideWrappersAreReplacedWhole) {
  Ref<Document> doc =
      NewDoc(Para(TextRun("a") +
                  "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                  "<w:r><w:instrText> MERGEFIELD long </w:instrText></w:r>"
                  "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
                  TextRun("r1")) +
             Para(TextRun("r2") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" + TextRun("b")) +
             Para("<w:hyperlink w:anchor=\"x\">" + TextRun("&lt;") +
                  ComplexField(" MERGEFIELD h ", "h") + TextRun("&gt;") +
                  "</w:hyperlink><w:sdt><w:sdtPr><w:id w:val=\"5\"/></w:sdtPr><w:sdtContent>" +
                  ComplexField(" MERGEFIELD s ", "s") + "</w:sdtContent></w:sdt>"));
  Fill(doc, 0, "X");
  Fill(doc, 0, "1\r2");
  Fill(doc, 0, "3\r4");
  std::string path = SavePath(doc);
  EXPECT_EQ(DocxText(path), "aXb\n<1\n2>3\n4\n");
  EXPECT_EQ(DocxProblems(path), "");
  std::string xml = SaveMain(doc);
  // Both halves stay links; the split content control keeps one identifier.
  size_t first = xml.find("<w:hyperlink w:anchor=\"x\">");
  EXPECT_NE(xml.find("<w:hyperlink w:anchor=\"x\">", first + 1), std::string::npos);
  EXPECT_EQ(xml.find("<w:id "), xml.rfind("<w:id "));
}

TEST_F(EditTest, AnyPrefixForTheWordprocessingNamespace) {
  // The same document with the namespace under "ns0", as some tools write it.
  const std::string body =
      "<ns0:tbl><ns0:tblGrid><ns0:gridCol/></ns0:tblGrid><ns0:tr><ns0:tc><ns0:p><ns0:r>"
      "<ns0:fldChar ns0:fldCharType=\"begin\"/></ns0:r><ns0:r><ns0:instrText> MERGEFIELD q "
      "</ns0:instrText></ns0:r><ns0:r><ns0:fldChar ns0:fldCharType=\"separate\"/></ns0:r>"
      "<ns0:r><ns0:t>q</ns0:t></ns0:r><ns0:r><ns0:fldChar ns0:fldCharType=\"end\"/></ns0:r>"
      "</ns0:p></ns0:tc></ns0:tr></ns0:tbl><ns0:p><ns0:fldSimple ns0:instr=\" MERGEFIELD s \"/>"
      "</ns0:p>";
  std::string path = MakeTemplate("");
  test::ZipEntries entries = test::ReadZip(path);
  for (auto& [name, bytes] : entries) {
    if (name != "word/document.xml") continue;
    bytes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ns0:document xmlns:ns0=\""
        "http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><ns0:body>" +
        body + "</ns0:body></ns0:document>";
  }
  test::WriteZip(path, entries);
  Ref<Document> doc = app_->Documents()->Add(path, false);
  EXPECT_EQ(Codes(doc), (std::vector<std::string>{" MERGEFIELD q ", " MERGEFIELD s "}));
  Ref<Table> table = doc->Tables()->Item(1);
  table->Rows()->Add();
  doc->MailMerge()->Fields()->Add(table->Cell(2, 1)->Range(), "q");
  Fill(doc, 0, "1\t2");
  Fill(doc, 1, "s\rt");
  std::string saved = SavePath(doc);
  EXPECT_EQ(DocxText(saved), "1\t2\n{MERGEFIELD q}\ns\nt\n");
  EXPECT_EQ(DocxProblems(saved), "");
}

TEST_F(EditTest, EditsThatCannotBeFaithfulAreRefused) {
  Ref<Document> doc = NewDoc(test::Table({{TextRun("a")}}) + Para(TextRun("b")));
  Ref<Table> table = doc->Tables()->Item(1);
  ErrorOf([&] { table->Range()->SetText("x"); }, kErrBadRange);
  ErrorOf([&] { table->Range()->Delete(); }, kErrBadRange);
  ErrorOf([&] { doc->Range(0, 4)->Delete(); }, kErrBadRange);  // over the row mark
  EXPECT_EQ(doc->Range(0, 5)->Text(), "a\r\a\r\ab\r");
}

TEST_F(EditTest, ParagraphsSplitInsideATrackedInsertionGiveEachHalfItsOwnId) {
  const std::string ins = "<w:ins w:id=\"7\" w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\">";
  Ref<Document> doc = NewDoc(
      Para(TextRun("a") + ins + TextRun("b") + ComplexField(" MERGEFIELD f ", "f") + "</w:ins>") +
      // Ids of other annotations are taken too: the new ones are above them all.
      Para("<w:bookmarkStart w:id=\"9\" w:name=\"m\"/>" + TextRun("c") +
           "<w:bookmarkEnd w:id=\"9\"/><w:del w:id=\"8\" w:author=\"A\"><w:r><w:delText>d"
           "</w:delText></w:r></w:del>"));
  Fill(doc, 0, "1\r2\r3");
  std::string path = SavePath(doc);
  EXPECT_EQ(DocxText(path), "ab1\n2\n3\nc\n");
  EXPECT_EQ(DocxProblems(path), "");
  std::string xml = SaveMain(doc, "again.docx");
  EXPECT_NE(xml.find("<w:ins w:id=\"7\""), std::string::npos);
  EXPECT_NE(xml.find("<w:ins w:id=\"10\""), std::string::npos);
  EXPECT_NE(xml.find("<w:ins w:id=\"11\""), std::string::npos);
}

TEST_F(EditTest, ACommentsRangeGoesWithItsReference) {
  const std::string start = "<w:commentRangeStart w:id=\"0\"/>";
  const std::string end = "<w:commentRangeEnd w:id=\"0\"/>";
  const std::string reference = "<w:r><w:commentReference w:id=\"0\"/></w:r>";
  const std::string other = "<w:commentRangeStart w:id=\"1\"/>" + TextRun("k") +
                            "<w:commentRangeEnd w:id=\"1\"/><w:r><w:commentReference "
                            "w:id=\"1\"/></w:r>";
  const struct {
    const char* what;
    std::string body;
    std::function<void(const Ref<Document>&)> edit;
    std::string text;
  } cases[] = {
      {"a range deleted over the reference",
       Para(TextRun("A") + start + TextRun("note") + end + reference + TextRun("B")) + Para(other),
       // "note" and "B", and the reference between them, which has no position.
       [](const Ref<Document>& doc) { doc->Range(1, 6)->Delete(); }, "A\nk\n"},
      {"a field whose result holds the reference",
       Para(start + TextRun("x") + end +
            "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> MERGEFIELD f "
            "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
            reference + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>") +
           Para(other),
       [this](const Ref<Document>& doc) { Fill(doc, 0, "v"); }, "xv\nk\n"},
      {"a cell emptied", test::Table({{start + TextRun("y") + end + reference}}) + Para(other),
       [](const Ref<Document>& doc) {
         Ref<Range> cell = doc->Tables()->Item(1)->Cell(1, 1)->Range();
         doc->Range(cell->Start(), cell->End())->Delete();
       },
       "\nk\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Document> doc = NewDoc(c.body);
    c.edit(doc);
    std::string path = SavePath(doc);
    EXPECT_EQ(DocxText(path), c.text);
    EXPECT_EQ(DocxProblems(path), "");
    // The other comment keeps its range.
    std::string xml = SaveMain(doc, "again.docx");
    EXPECT_NE(xml.find("<w:commentRangeStart w:id=\"1\"/>"), std::string::npos);
    EXPECT_EQ(xml.find("w:id=\"0\""), std::string::npos);
  }
}

}  // namespace
}  // namespace corvane::word
