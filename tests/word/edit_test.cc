// Edits through ranges and the selection: replacing fields, writing text with
// control characters, inserting around the selection, deleting. Each case makes a
// document from its template body, edits it through the object model (checking
// the model on the way), saves it, and compares what a reader of the saved
// document sees: its text or its formatted runs, its markup where the case is
// about markup, and nothing that would make Word repair it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "platform/word/word_errors.h"
#include "tests/support/docx_reader.h"
#include "tests/word/word_fixture.h"

namespace corvane::word {
namespace {

class EditTest;

struct EditCase {
  const char* name;
  std::string body;  // the template's body
  std::function<void(EditTest&, const Ref<Document>&)> edit;
  // What the reader sees in the saved document: its text, or its runs with their
  // formatting ([text|props]) when `runs` is set; its markup (--outline) unless
  // "" is expected, for the cases about markup.
  std::string text;
  std::string outline = "";
  bool runs = false;
};

class EditTest : public WordTest, public ::testing::WithParamInterface<EditCase> {
 public:
  using WordTest::app_;
  using WordTest::Codes;
  using WordTest::FieldAt;
  using WordTest::Fill;
};

std::string Outline(const std::string& path) {
  std::string out = test::ReadDocument({"--outline", path});
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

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

// A right-aligned paragraph whose bold field is filled with `text`; the document's
// text afterwards is `range_text`.
EditCase Written(const char* name, const std::string& text, const std::string& range_text,
                 const std::string& runs) {
  return {name,
          "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr>" +
              FormattedField(" MERGEFIELD f ", "<w:b/>") + "</w:p>",
          [text, range_text](EditTest& t, const Ref<Document>& doc) {
            t.Fill(doc, 0, text);
            EXPECT_EQ(doc->Range(0, static_cast<int32_t>(range_text.size()))->Text(), range_text);
          },
          runs,
          "",
          true};
}

const std::string kComment0Start = "<w:commentRangeStart w:id=\"0\"/>";
const std::string kComment0End = "<w:commentRangeEnd w:id=\"0\"/>";
const std::string kComment0Reference = "<w:r><w:commentReference w:id=\"0\"/></w:r>";
// Another comment, which keeps its range whatever happens to the first.
const std::string kComment1 =
    "<w:commentRangeStart w:id=\"1\"/>" + TextRun("k") +
    "<w:commentRangeEnd w:id=\"1\"/><w:r><w:commentReference w:id=\"1\"/></w:r>";

std::vector<EditCase> Cases() {
  return {
      // Replacing a field: the text takes the formatting of the field's result
      // without its proofing flag, or of the begin mark when there is no result.
      {"a replaced field keeps its result's formatting without noProof",
       Para(TextRun("To ") +
            FormattedField(" MERGEFIELD a ", "<w:b/><w:noProof/><w:sz w:val=\"28\"/>") +
            SimpleField(" MERGEFIELD s ", "s") +
            "<w:r><w:rPr><w:u w:val=\"single\"/></w:rPr><w:fldChar w:fldCharType=\"begin\"/>"
            "</w:r><w:r><w:instrText> MERGEFIELD n </w:instrText></w:r>"
            "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"),
       [](EditTest& t, const Ref<Document>& doc) {
         t.Fill(doc, 0, "Ann");
         t.Fill(doc, 0, " & co");
         t.Fill(doc, 0, "!");
       },
       "To [Ann|b,sz=28] & co[!|u=single]\n", "", true},

      // Text with control characters becomes paragraphs, breaks and tabs; what XML
      // cannot hold is left out.
      Written("a paragraph mark", "a\rb", "a\rb\r", "[a|b]\n[b|b]\n"),
      Written("a line feed", "a\nb", "a\vb\r", "[a\\nb|b]\n"),
      Written("CR LF as one break", "a\r\nb", "a\vb\r", "[a\\nb|b]\n"),
      Written("a vertical tab", "a\vb", "a\vb\r", "[a\\nb|b]\n"),
      Written("a tab", "a\tb", "a\tb\r", "[a\tb|b]\n"),
      Written("what XML cannot hold", std::string("a\x01\x0c\x1f") + "\xEF\xBF\xBE" + "b\xFF" + "c",
              "abc\r", "[abc|b]\n"),
      Written("blanks kept", "  two  ", "  two  \r", "[  two  |b]\n"),
      Written("leading and trailing breaks", "\rmid\r", "\rmid\r\r", "\n[mid|b]\n\n"),
      Written("nothing", "", "\r", "\n"),

      // New paragraphs take the split paragraph's formatting; the section break
      // stays with the last of them.
      {"new paragraphs keep the formatting and the section ends last",
       "<w:p><w:pPr><w:jc w:val=\"center\"/><w:sectPr><w:cols w:num=\"2\"/></w:sectPr></w:pPr>" +
           TextRun("x") + ComplexField(" MERGEFIELD f ", "f") + "</w:p>" + Para(TextRun("next")),
       [](EditTest& t, const Ref<Document>& doc) { t.Fill(doc, 0, "1\r2"); }, "x1\n2\nnext\n",
       "p{pPr{jc(val=center)} r{t\"x\"} r{t\"1\"}}\n"
       "p{pPr{jc(val=center) sectPr{cols(num=2)}} r{t\"2\"}}\n"
       "p{r{t\"next\"}}\n"
       "sectPr{pgSz(w=11906,h=16838)}"},

      // Inserting around the selection grows it; replacing it then takes the
      // field with it.
      {"insert before and after grow the selection",
       test::Table({{ComplexField(" MERGEFIELD q ", "q")}}) + Para(""),
       [](EditTest& t, const Ref<Document>& doc) {
         t.FieldAt(doc, 0)->Select();
         Ref<Selection> sel = t.app_->Selection();
         sel->InsertBefore("Qty: ");
         sel->InsertAfter(" pcs");
         sel->InsertBefore("");
         EXPECT_EQ(sel->Range()->Text(), "Qty: \xC2\xABq\xC2\xBB pcs");
         EXPECT_EQ(sel->Range()->Start(), 0);
         EXPECT_EQ(doc->Tables()->Item(1)->Cell(1, 1)->Range()->Text(),
                   "Qty: \xC2\xABq\xC2\xBB pcs\r\a");
       },
       "Qty: {MERGEFIELD q} pcs\n\n"},
      {"a grown selection is replaced as a whole",
       test::Table({{ComplexField(" MERGEFIELD q ", "q")}}) + Para(""),
       [](EditTest& t, const Ref<Document>& doc) {
         Ref<MailMergeField> f = t.FieldAt(doc, 0);
         f->Select();
         Ref<Selection> sel = t.app_->Selection();
         sel->InsertBefore("Qty: ");
         sel->InsertAfter(" pcs");
         sel->Range()->SetText("7");
         EXPECT_EQ(doc->MailMerge()->Fields()->Count(), 0);
         EXPECT_EQ(doc->Tables()->Item(1)->Cell(1, 1)->Range()->Text(), "7\r\a");
         ErrorOf([&] { f->Delete(); }, kErrObjectDeleted);
       },
       "7\n\n"},
      {"inserting paragraphs around the selection",
       Para(TextRun("a") + ComplexField(" MERGEFIELD f ", "f") + TextRun("b")),
       [](EditTest& t, const Ref<Document>& doc) {
         t.FieldAt(doc, 0)->Select();
         Ref<Selection> sel = t.app_->Selection();
         sel->InsertBefore("1\r");
         sel->InsertAfter("\r2");
         EXPECT_EQ(sel->Range()->Text(),
                   "1\r\xC2\xAB"
                   "f\xC2\xBB\r2");
         EXPECT_EQ(doc->Range(0, 27)->Text(),
                   "a1\r\xC2\xAB"
                   "f\xC2\xBB\r2b\r");
       },
       "a1\n{MERGEFIELD f}\n2b\n"},

      // Deleting: a whole cell keeps the cell with its first paragraph's formatting
      // and the bookmark that ends in it; text joins paragraphs; a field goes with
      // its marks and leaves the bookmarks inside it.
      {"deleting a whole cell keeps the cell with its first paragraph",
       "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w=\"100\"/>"
       "</w:tcPr><w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr>"
       "<w:bookmarkStart w:id=\"7\" w:name=\"m\"/>" +
           TextRun("Price: ") + ComplexField(" MERGEFIELD p ", "p") + "</w:p>" +
           Para(TextRun("more")) + "<w:tbl><w:tr><w:tc>" +
           Para(ComplexField(" MERGEFIELD n ", "n")) +
           "</w:tc></w:tr></w:tbl><w:p><w:bookmarkEnd w:id=\"7\"/></w:p></w:tc></w:tr></w:tbl>" +
           Para(TextRun("after")),
       [](EditTest&, const Ref<Document>& doc) {
         Ref<Range> cell = doc->Tables()->Item(1)->Cell(1, 1)->Range();
         doc->Range(cell->Start(), cell->End())->Delete();
         EXPECT_EQ(doc->MailMerge()->Fields()->Count(), 0);
         EXPECT_EQ(cell->Text(), "\r\a");
         EXPECT_EQ(doc->Range(0, 7)->Text(), "\r\a\r\aafter");
       },
       "\nafter\n",
       "tbl\n"
       "  tblGrid{gridCol}\n"
       "  tr\n"
       "    tc\n"
       "      tcPr{tcW(w=100)}\n"
       "      p{pPr{jc(val=right)} bookmarkStart(id=7,name=m) bookmarkEnd(id=7)}\n"
       "p{r{t\"after\"}}\n"
       "sectPr{pgSz(w=11906,h=16838)}"},
      {"deleting text joins paragraphs and refuses parts of fields",
       Para(TextRun("abcd")) + Para(TextRun("ef") + ComplexField(" MERGEFIELD g ", "g")) +
           Para(TextRun("h")),
       [](EditTest& t, const Ref<Document>& doc) {
         doc->Range(1, 3)->Delete();
         EXPECT_EQ(doc->Range(0, 5)->Text(), "ad\ref");
         doc->Range(1, 4)->Delete();  // "d", the mark, "e"
         EXPECT_EQ(doc->Range(0, 23)->Text(), "af\xC2\xABg\xC2\xBB\r");
         // The field begins at 2; a range over part of it is refused and changes
         // nothing.
         ErrorOf([&] { doc->Range(1, 5)->Delete(); }, kErrBadRange);
         ErrorOf([&] { doc->Range(4, 25)->SetText("x"); }, kErrBadRange);
         EXPECT_EQ(t.Codes(doc), std::vector<std::string>{" MERGEFIELD g "});
         // A range over the whole field and the paragraph mark after it.
         doc->Range(1, 23)->SetText("-");
         EXPECT_EQ(doc->Range(0, 4)->Text(), "a-h\r");
         EXPECT_EQ(doc->MailMerge()->Fields()->Count(), 0);
       },
       "a-h\n"},
      {"deleting a field keeps bookmarks and the text around",
       Para(TextRun("a") +
            "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
            "<w:bookmarkStart w:id=\"3\" w:name=\"_GoBack\"/>"
            "<w:r><w:instrText> MERGEFIELD x </w:instrText></w:r>"
            "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>r</w:t></w:r>"
            "<w:bookmarkEnd w:id=\"3\"/><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" +
            TextRun("b") + SimpleField(" MERGEFIELD y ", "y")),
       [](EditTest& t, const Ref<Document>& doc) {
         t.FieldAt(doc, 0)->Delete();
         t.FieldAt(doc, 0)->Delete();
         EXPECT_EQ(doc->Range(0, 3)->Text(), "ab\r");
       },
       "ab\n",
       "p{r{t\"a\"} bookmarkStart(id=3,name=_GoBack) bookmarkEnd(id=3) r{t\"b\"}}\n"
       "sectPr{pgSz(w=11906,h=16838)}"},

      // Adding a field to a cell keeps the cell's paragraph formatting and gives the
      // result the paragraph mark's formatting; the field comes first in the
      // collection and is found by its new code.
      {"Add puts a field in a cell keeping its paragraph and mark formatting",
       "<w:tbl><w:tr><w:tc><w:p><w:pPr><w:jc w:val=\"right\"/><w:rPr><w:b/></w:rPr></w:pPr>" +
           TextRun("old") + "</w:p>" + Para(TextRun("old 2")) + "</w:tc></w:tr></w:tbl>" +
           Para(ComplexField(" MERGEFIELD Price ", "Price")),
       [](EditTest& t, const Ref<Document>& doc) {
         Ref<MailMergeFields> fields = doc->MailMerge()->Fields();
         Ref<Range> cell = doc->Tables()->Item(1)->Cell(1, 1)->Range();
         Ref<MailMergeField> added = fields->Add(cell, "Price");
         EXPECT_EQ(added->Code()->Text(), " MERGEFIELD Price ");
         EXPECT_EQ(cell->Text(), "\xC2\xABPrice\xC2\xBB\r\a");
         EXPECT_EQ(t.Codes(doc),
                   (std::vector<std::string>{" MERGEFIELD Price ", " MERGEFIELD Price "}));
         Ref<MailMergeField> found = fields->FindFirst("Price", "", false);
         found->Code()->SetText(found->Code()->Text() + "<Orders/Order>");
         EXPECT_EQ(fields->FindFirst("Price", "Orders/Order", true)->Code()->Text(),
                   " MERGEFIELD Price <Orders/Order>");
       },
       "[{MERGEFIELD Price <Orders/Order>}|b]\n{MERGEFIELD Price}\n",
       "tbl\n"
       "  tr\n"
       "    tc\n"
       "      p{pPr{jc(val=right) rPr{b}} r{rPr{b} fldChar(fldCharType=begin)} r{rPr{b} "
       "instrText\" MERGEFIELD Price <Orders/Order>\"} r{rPr{b} fldChar(fldCharType=separate)} "
       "r{rPr{b noProof} t\"\xC2\xABPrice\xC2\xBB\"} r{rPr{b} fldChar(fldCharType=end)}}\n"
       "p{r{fldChar(fldCharType=begin)} r{instrText\" MERGEFIELD Price \"} "
       "r{fldChar(fldCharType=separate)} r{rPr{noProof} t\"\xC2\xABPrice\xC2\xBB\"} "
       "r{fldChar(fldCharType=end)}}\n"
       "sectPr{pgSz(w=11906,h=16838)}",
       true},

      // A merge field inside another field's code becomes instruction text of
      // that code; the outer field's result stays.
      {"a field in another field's code is replaced by instruction text",
       Para("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> IF "
            "</w:instrText></w:r>" +
            ComplexField(" MERGEFIELD x ", "x") +
            "<w:r><w:instrText xml:space=\"preserve\"> = \"1\" \"one\" \"other\" "
            "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
            TextRun("other") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"),
       [](EditTest& t, const Ref<Document>& doc) { t.Fill(doc, 0, "1"); }, "other\n",
       "p{r{fldChar(fldCharType=begin)} r{instrText\" IF \"} r{instrText\"1\"} r{instrText\" = "
       "\\\"1\\\" \\\"one\\\" \\\"other\\\" \"} r{fldChar(fldCharType=separate)} r{t\"other\"} "
       "r{fldChar(fldCharType=end)}}\n"
       "sectPr{pgSz(w=11906,h=16838)}"},

      // Fields across paragraphs and inside links and content controls are
      // replaced whole; split links stay links, a split control keeps one id.
      {"fields across paragraphs and inside wrappers are replaced whole",
       Para(TextRun("a") +
            "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
            "<w:r><w:instrText> MERGEFIELD long </w:instrText></w:r>"
            "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
            TextRun("r1")) +
           Para(TextRun("r2") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" + TextRun("b")) +
           Para("<w:hyperlink w:anchor=\"x\">" + TextRun("&lt;") +
                ComplexField(" MERGEFIELD h ", "h") + TextRun("&gt;") +
                "</w:hyperlink><w:sdt><w:sdtPr><w:id w:val=\"5\"/></w:sdtPr><w:sdtContent>" +
                ComplexField(" MERGEFIELD s ", "s") + "</w:sdtContent></w:sdt>"),
       [](EditTest& t, const Ref<Document>& doc) {
         t.Fill(doc, 0, "X");
         t.Fill(doc, 0, "1\r2");
         t.Fill(doc, 0, "3\r4");
       },
       "aXb\n<1\n2>3\n4\n",
       "p{r{t\"a\"} r{t\"X\"} r{t\"b\"}}\n"
       "p{hyperlink(anchor=x){r{t\"<\"} r{t\"1\"}}}\n"
       "p{hyperlink(anchor=x){r{t\"2\"} r{t\">\"}} sdt{sdtPr{id(val=5)} sdtContent{r{t\"3\"}}}}\n"
       "p{sdt{sdtPr sdtContent{r{t\"4\"}}}}\n"
       "sectPr{pgSz(w=11906,h=16838)}"},

      // Edits that would have to break a table are refused and change nothing.
      {"edits that cannot be faithful are refused",
       test::Table({{TextRun("a")}}) + Para(TextRun("b")),
       [](EditTest&, const Ref<Document>& doc) {
         Ref<Table> table = doc->Tables()->Item(1);
         ErrorOf([&] { table->Range()->SetText("x"); }, kErrBadRange);
         ErrorOf([&] { table->Range()->Delete(); }, kErrBadRange);
         ErrorOf([&] { doc->Range(0, 4)->Delete(); }, kErrBadRange);  // over the row mark
         EXPECT_EQ(doc->Range(0, 5)->Text(), "a\r\a\r\ab\r");
       },
       "a\nb\n"},

      // A paragraph split inside a tracked insertion gives each new half an id of
      // its own, above every id in the document.
      {"paragraphs split inside a tracked insertion give each half its own id",
       Para(TextRun("a") + "<w:ins w:id=\"7\" w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\">" +
            TextRun("b") + ComplexField(" MERGEFIELD f ", "f") + "</w:ins>") +
           Para("<w:bookmarkStart w:id=\"9\" w:name=\"m\"/>" + TextRun("c") +
                "<w:bookmarkEnd w:id=\"9\"/><w:del w:id=\"8\" w:author=\"A\"><w:r><w:delText>d"
                "</w:delText></w:r></w:del>"),
       [](EditTest& t, const Ref<Document>& doc) { t.Fill(doc, 0, "1\r2\r3"); }, "ab1\n2\n3\nc\n",
       "p{r{t\"a\"} ins(id=7,author=A,date=2024-01-01T00:00:00Z){r{t\"b\"} r{t\"1\"}}}\n"
       "p{ins(id=10,author=A,date=2024-01-01T00:00:00Z){r{t\"2\"}}}\n"
       "p{ins(id=11,author=A,date=2024-01-01T00:00:00Z){r{t\"3\"}}}\n"
       "p{bookmarkStart(id=9,name=m) r{t\"c\"} bookmarkEnd(id=9) "
       "del(id=8,author=A){r{delText\"d\"}}}\n"
       "sectPr{pgSz(w=11906,h=16838)}"},

      // A comment's range goes with its reference; another comment keeps its own.
      {"a comment's range goes with its reference deleted over it",
       Para(TextRun("A") + kComment0Start + TextRun("note") + kComment0End + kComment0Reference +
            TextRun("B")) +
           Para(kComment1),
       // "note" and "B", and the reference between them, which has no position.
       [](EditTest&, const Ref<Document>& doc) { doc->Range(1, 6)->Delete(); }, "A\nk\n",
       "p{r{t\"A\"}}\n"
       "p{commentRangeStart(id=1) r{t\"k\"} commentRangeEnd(id=1) r{commentReference(id=1)}}\n"
       "sectPr{pgSz(w=11906,h=16838)}"},
      {"a comment's range goes with its reference in a replaced field's result",
       Para(kComment0Start + TextRun("x") + kComment0End +
            "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> MERGEFIELD f "
            "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
            kComment0Reference + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>") +
           Para(kComment1),
       [](EditTest& t, const Ref<Document>& doc) { t.Fill(doc, 0, "v"); }, "xv\nk\n",
       "p{r{t\"x\"} r{t\"v\"}}\n"
       "p{commentRangeStart(id=1) r{t\"k\"} commentRangeEnd(id=1) r{commentReference(id=1)}}\n"
       "sectPr{pgSz(w=11906,h=16838)}"},
      {"a comment's range goes with its reference in an emptied cell",
       test::Table({{kComment0Start + TextRun("y") + kComment0End + kComment0Reference}}) +
           Para(kComment1),
       [](EditTest&, const Ref<Document>& doc) {
         Ref<Range> cell = doc->Tables()->Item(1)->Cell(1, 1)->Range();
         doc->Range(cell->Start(), cell->End())->Delete();
       },
       "\nk\n",
       "tbl\n"
       "  tblPr{tblW(w=0,type=auto)}\n"
       "  tblGrid{gridCol(w=2000)}\n"
       "  tr\n"
       "    tc\n"
       "      tcPr{tcW(w=2000,type=dxa)}\n"
       "      p\n"
       "p{commentRangeStart(id=1) r{t\"k\"} commentRangeEnd(id=1) r{commentReference(id=1)}}\n"
       "sectPr{pgSz(w=11906,h=16838)}"},
  };
}

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

TEST_P(EditTest, WhatAReaderSeesAfterTheEdit) {
  const EditCase& c = GetParam();
  Ref<Document> doc = NewDoc(c.body);
  c.edit(*this, doc);
  std::string path = SavePath(doc);
  EXPECT_EQ(c.runs ? DocxRuns(path) : DocxText(path), c.text);
  if (!c.outline.empty()) {
    EXPECT_EQ(Outline(path), c.outline);
  }
  EXPECT_EQ(DocxProblems(path), "");
}

std::string CaseName(const ::testing::TestParamInfo<EditCase>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) {
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Edit, EditTest, ::testing::ValuesIn(Cases()), CaseName);

// A field standing alone in its runs is replaced by reusing its result run when no
// range holds nodes; with a range held elsewhere the run is written afresh. Both
// save the same document, in which the text after the field follows the field's
// bookmark directly.
class ReplacedFieldTest : public WordTest {};

TEST_F(ReplacedFieldTest, SavesTheSameWhetherOrNotARangeIsHeld) {
  const std::string field =
      "<w:r w:rsidR=\"00A1\"><w:rPr><w:i/></w:rPr><w:fldChar w:fldCharType=\"begin\"/></w:r>"
      "<w:r><w:instrText xml:space=\"preserve\"> MERGEFIELD a </w:instrText></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
      "<w:bookmarkStart w:id=\"4\" w:name=\"m\"/>"
      "<w:r w:rsidR=\"00B2\"><w:rPr><w:b/><w:noProof/></w:rPr>"
      "<w:t xml:space=\"preserve\">\xC2\xAB"
      "a\xC2\xBB</w:t></w:r>"
      "<w:bookmarkEnd w:id=\"4\"/><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  const std::string body =
      Para(TextRun("x") + field + TextRun("y")) + test::Table({{TextRun("c")}});
  const char* const texts[] = {"Ann", " two  blanks ", "caf\xC3\xA9", "a\tb", "", "bad\xFF"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::string saved[2];
    std::string outline;
    for (int held = 0; held < 2; ++held) {
      Ref<Document> doc = NewDoc(body);
      Ref<Range> keep;  // a cell's range holds nodes, so removed ones are kept
      if (held) keep = doc->Tables()->Item(1)->Cell(1, 1)->Range();
      Fill(doc, 0, text);
      std::string path = SavePath(doc, held ? "held.docx" : "out.docx");
      saved[held] = SaveMain(doc);
      outline = Outline(path);
    }
    EXPECT_EQ(saved[0], saved[1]);
    EXPECT_THAT(outline, ::testing::HasSubstr("bookmarkEnd(id=4) r{t\"y\"}"));
  }
  Ref<Document> doc = NewDoc(body);
  Fill(doc, 0, "Ann");
  EXPECT_THAT(Outline(SavePath(doc)),
              ::testing::StartsWith("p{r{t\"x\"} r{rPr{b} t\"Ann\"} bookmarkStart(id=4,name=m) "
                                    "bookmarkEnd(id=4) r{t\"y\"}}"));
}

class NamespacePrefixTest : public WordTest {};

TEST_F(NamespacePrefixTest, AnyPrefixForTheWordprocessingNamespace) {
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

}  // namespace
}  // namespace corvane::word
