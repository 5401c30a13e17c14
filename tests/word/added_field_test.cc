// A field added through MailMergeFields.Add has its runs written only when
// something needs them. Each case runs twice, once as it stands and once with the
// runs made to be written right after every Add (a read of the document's text
// needs them), and both runs must see the same values and save the same bytes.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/word/word_fixture.h"

namespace corvane::word {
namespace {

const char kRow[] =
    "<w:tbl><w:tblGrid><w:gridCol w:w=\"100\"/><w:gridCol w:w=\"100\"/></w:tblGrid>"
    "<w:tr><w:tc><w:p><w:r><w:t>head</w:t></w:r></w:p></w:tc>"
    "<w:tc><w:p><w:pPr><w:rPr><w:b/><w:noProof/></w:rPr></w:pPr>"
    "<w:r><w:t>bold mark</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";

// What a case does with the document; it writes what it observes into `seen`.
struct Steps {
  Ref<Document> doc;
  Ref<Application> app;
  bool write_at_once;
  std::string seen;

  Ref<MailMergeField> Add(const Ref<Range>& where, const std::string& name) {
    Ref<MailMergeField> f = doc->MailMerge()->Fields()->Add(where, name);
    if (write_at_once) doc->Range(0, 0)->Text();  // reading text needs the runs
    return f;
  }
  Ref<Range> Cell(int row, int column) {
    return doc->Tables()->Item(1)->Cell(row, column)->Range();
  }
  void Fill(const Ref<MailMergeField>& f, const std::string& text) {
    f->Select();
    app->Selection()->Range()->SetText(text);
  }
  void Note(const std::string& what) { seen += what + "|"; }
};

struct Case {
  const char* name;
  std::function<void(Steps&)> run;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"code set, then filled as the merge does",
     [](Steps& s) {
       Ref<MailMergeField> f = s.Add(s.Cell(1, 1), "Qty");
       s.Note(f->Code()->Text());
       f->Code()->SetText(f->Code()->Text() + "<a/b>");
       s.Note(f->Code()->Text());
       s.Fill(f, "12");
     }},
    {"filled with nothing",
     [](Steps& s) {
       Ref<MailMergeField> f = s.Add(s.Cell(1, 1), "Qty");
       s.Fill(f, "");
       s.app->Selection()->InsertAfter("x");
     }},
    {"filled with text that is not plain",
     [](Steps& s) { s.Fill(s.Add(s.Cell(1, 1), "Qty"), "a\tb\vc"); }},
    {"in a cell whose mark is formatted",
     [](Steps& s) {
       Ref<MailMergeField> f = s.Add(s.Cell(1, 2), "Qty");
       s.Fill(f, "12");
       s.Note(s.Cell(1, 2)->Text());
     }},
    {"left as a field and saved",
     [](Steps& s) {
       Ref<MailMergeField> f = s.Add(s.Cell(1, 2), "Qty");
       f->Code()->SetText(" MERGEFIELD Qty <a/b> ");
     }},
    {"its code made another field's",
     [](Steps& s) {
       Ref<MailMergeField> f = s.Add(s.Cell(1, 1), "Qty");
       f->Code()->SetText(" PAGE ");
       s.Note(std::to_string(s.doc->MailMerge()->Fields()->Count()));
     }},
    {"positions and text read while unwritten",
     [](Steps& s) {
       Ref<MailMergeField> f = s.Add(s.Cell(1, 1), "Qty");
       s.Note(std::to_string(f->Code()->Start()) + "-" + std::to_string(f->Code()->End()));
       f->Select();
       Ref<Range> r = s.app->Selection()->Range();
       s.Note(std::to_string(r->Start()) + "-" + std::to_string(r->End()) + ":" + r->Text());
       s.Fill(f, "12");
     }},
    {"text put around it, then filled",
     [](Steps& s) {
       Ref<MailMergeField> f = s.Add(s.Cell(1, 1), "Qty");
       f->Select();
       s.app->Selection()->InsertBefore("(");
       s.app->Selection()->InsertAfter(")");
       s.Fill(f, "12");
     }},
    {"a row added under it, then filled",
     [](Steps& s) {
       Ref<MailMergeField> f = s.Add(s.Cell(1, 1), "Qty");
       s.doc->Tables()->Item(1)->Rows()->Add();
       s.Fill(f, "12");
       s.Fill(s.Add(s.Cell(2, 1), "Qty"), "13");
     }},
    {"deleted",
     [](Steps& s) {
       s.Add(s.Cell(1, 1), "Qty")->Delete();
       s.Note(std::to_string(s.doc->MailMerge()->Fields()->Count()));
     }},
    {"added outside a table, in running text",
     [](Steps& s) {
       Ref<MailMergeField> f = s.Add(s.doc->Range(2, 4), "Name");
       s.Fill(f, "Ann");
     }},
    {"two added before either is filled",
     [](Steps& s) {
       Ref<MailMergeField> a = s.Add(s.Cell(1, 1), "A");
       Ref<MailMergeField> b = s.Add(s.Cell(1, 2), "B");
       s.Fill(b, "2");
       s.Fill(a, "1");
     }},
    {"filled while a range holds nodes",
     [](Steps& s) {
       Ref<MailMergeField> f = s.Add(s.Cell(1, 1), "Qty");
       Ref<Range> held = s.Cell(1, 2);
       s.Fill(f, "12");
       s.Note(held->Text());
     }},
    {"enumerated and found while unwritten",
     [](Steps& s) {
       s.Add(s.Cell(1, 2), "B");
       s.Add(s.doc->Range(0, 0), "A");
       Ref<MailMergeField> f;
       auto e = s.doc->MailMerge()->Fields()->NewEnum();
       while (e->Next(&f)) s.Note(f->Code()->Text());
       s.Fill(s.doc->MailMerge()->Fields()->FindFirst("B", "", false, nullptr), "2");
     }},
};

class AddedFieldTest : public WordTest, public ::testing::WithParamInterface<Case> {};

TEST_P(AddedFieldTest, SameAsWrittenAtOnce) {
  const std::string body = Para(TextRun("Dear Sir,")) + kRow + Para("");
  std::string seen[2], saved[2], path;
  for (int at_once = 0; at_once < 2; ++at_once) {
    Steps s{NewDoc(body), app_, at_once == 1, ""};
    GetParam().run(s);
    seen[at_once] = s.seen;
    path = SavePath(s.doc, at_once ? "at_once.docx" : "deferred.docx");
    saved[at_once] = SaveMain(s.doc, at_once ? "at_once2.docx" : "deferred2.docx");
    EXPECT_EQ(DocxProblems(path), "");
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(saved[0], saved[1]);
}

INSTANTIATE_TEST_SUITE_P(Cases, AddedFieldTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string n = info.param.name;
                           for (char& c : n) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return n;
                         });

}  // namespace
}  // namespace corvane::word
