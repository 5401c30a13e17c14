// Merge fields: which fields the collection holds and with which codes, how they
// are replaced, enumerated, found and added.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/word/field_code.h"
#include "platform/word/word_errors.h"
#include "tests/word/word_fixture.h"

namespace corvane::word {
namespace {

std::string Begin() { return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"; }
std::string Sep() { return "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"; }
std::string End() { return "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"; }
std::string Instr(const std::string& code) {
  return "<w:r><w:instrText xml:space=\"preserve\">" + code + "</w:instrText></w:r>";
}

struct DiscoveryCase {
  const char* what;
  std::string body;
  std::vector<std::string> codes;
};

class DiscoveryTest : public WordTest, public ::testing::WithParamInterface<DiscoveryCase> {};

TEST_P(DiscoveryTest, FindsTheMergeFieldsOfTheMainStoryWithTheirCodes) {
  Ref<Document> doc = NewDoc(GetParam().body);
  EXPECT_EQ(Codes(doc), GetParam().codes);
  EXPECT_EQ(doc->MailMerge()->Fields()->Count(), static_cast<int32_t>(GetParam().codes.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DiscoveryTest,
    ::testing::Values(
        // The two forms, side by side, codes exactly as stored.
        DiscoveryCase{"both forms",
                      Para(ComplexField(" MERGEFIELD A &lt;R/x&gt; ", "A") +
                           SimpleField(" MERGEFIELD  B \\* MERGEFORMAT ", "B")),
                      {" MERGEFIELD A <R/x> ", " MERGEFIELD  B \\* MERGEFORMAT "}},
        DiscoveryCase{
            "code split over runs, keyword in any case",
            Para(Begin() + Instr(" merge") + "<w:proofErr w:type=\"spellStart\"/>" +
                 Instr("Field Na") + Instr("me &lt;a/b&gt; ") + Sep() + TextRun("x") + End()),
            {" mergeField Name <a/b> "}},
        DiscoveryCase{"whole field in one run",
                      Para("<w:r><w:fldChar w:fldCharType=\"begin\"/><w:instrText> MERGEFIELD One "
                           "</w:instrText><w:fldChar w:fldCharType=\"separate\"/><w:t>1</w:t>"
                           "<w:fldChar w:fldCharType=\"end\"/></w:r>"),
                      {" MERGEFIELD One "}},
        DiscoveryCase{
            "field without result and a blank code",
            Para(Begin() + Instr(" MERGEFIELD NoResult ") + End() + Begin() + Instr(" ") + End()),
            {" MERGEFIELD NoResult "}},
        DiscoveryCase{
            "other fields stay out",
            Para(ComplexField(" PAGE ", "1") + SimpleField(" DATE ", "d") +
                 ComplexField(" MERGEFIELDX a ", "a") + ComplexField(" MERGEFIELD a ", "a")),
            {" MERGEFIELD a "}},
        DiscoveryCase{
            "nested in an IF's code and result, in document order",
            Para(Begin() + Instr(" IF ") + ComplexField(" MERGEFIELD Inner ", "i") +
                 Instr(" = \"x\" \"") + SimpleField(" MERGEFIELD InCode ", "c") +
                 Instr("\" \"n\" ") + Sep() + ComplexField(" MERGEFIELD InResult ", "r") + End()),
            {" MERGEFIELD Inner ", " MERGEFIELD InCode ", " MERGEFIELD InResult "}},
        DiscoveryCase{"inside wrappers",
                      Para("<w:hyperlink w:anchor=\"x\">" + ComplexField(" MERGEFIELD H ", "H") +
                           "</w:hyperlink><w:sdt><w:sdtPr/><w:sdtContent>" +
                           SimpleField(" MERGEFIELD S ", "S") +
                           "</w:sdtContent></w:sdt><w:smartTag w:uri=\"u\" w:element=\"e\">" +
                           ComplexField(" MERGEFIELD T ", "T") +
                           "</w:smartTag><w:customXml w:element=\"c\">" +
                           ComplexField(" MERGEFIELD C ", "C") +
                           "</w:customXml><w:ins w:id=\"1\" w:author=\"a\">" +
                           ComplexField(" MERGEFIELD I ", "I") + "</w:ins>") +
                          "<w:sdt><w:sdtContent>" + Para(ComplexField(" MERGEFIELD Block ", "b")) +
                          "</w:sdtContent></w:sdt>",
                      {" MERGEFIELD H ", " MERGEFIELD S ", " MERGEFIELD T ", " MERGEFIELD C ",
                       " MERGEFIELD I ", " MERGEFIELD Block "}},
        DiscoveryCase{"result over two paragraphs",
                      Para(Begin() + Instr(" MERGEFIELD Long ") + Sep() + TextRun("a")) +
                          Para(TextRun("b") + End()),
                      {" MERGEFIELD Long "}},
        DiscoveryCase{
            "not the main story: text boxes, fallbacks, deleted text",
            Para("<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>"
                 "<w:txbxContent>" +
                 Para(ComplexField(" MERGEFIELD Box ", "b")) +
                 "</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict>" +
                 Para(ComplexField(" MERGEFIELD Fallback ", "f")) +
                 "</w:pict></mc:Fallback></mc:AlternateContent></w:r>"
                 "<w:del w:id=\"2\" w:author=\"a\"><w:r><w:fldChar w:fldCharType=\"begin\"/>"
                 "</w:r><w:r><w:delInstrText> MERGEFIELD Gone </w:delInstrText></w:r>"
                 "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:del>" +
                 ComplexField(" MERGEFIELD Kept ", "k")),
            {" MERGEFIELD Kept "}},
        DiscoveryCase{"in tables, nested ones too",
                      "<w:tbl><w:tr><w:tc>" + Para(ComplexField(" MERGEFIELD A1 ", "a")) +
                          "</w:tc><w:tc><w:tbl><w:tr><w:tc>" +
                          Para(ComplexField(" MERGEFIELD Nested ", "n")) +
                          "</w:tc></w:tr></w:tbl><w:p/></w:tc></w:tr></w:tbl>" + Para(""),
                      {" MERGEFIELD A1 ", " MERGEFIELD Nested "}},
        DiscoveryCase{"unbalanced marks are not fields",
                      Para(Begin() + Instr(" MERGEFIELD Open ") + Sep() + TextRun("x")) +
                          Para(End() + End() + ComplexField(" MERGEFIELD After ", "a")),
                      {" MERGEFIELD Open ", " MERGEFIELD After "}}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& c : name) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

class FieldsTest : public WordTest {};

TEST_F(FieldsTest, ReplacingASelectedFieldLeavesPlainTextAndTheCollection) {
  Ref<Document> doc = NewDoc(Para(TextRun("Dear ") + ComplexField(" MERGEFIELD Name ", "Name") +
                                  TextRun(", ") + SimpleField(" MERGEFIELD Town ", "Town")));
  Fill(doc, 0, "Ann");
  EXPECT_EQ(Codes(doc), std::vector<std::string>{" MERGEFIELD Town "});
  Fill(doc, 0, "Oslo");
  EXPECT_TRUE(Codes(doc).empty());
  std::string path = SavePath(doc);
  EXPECT_EQ(DocxText(path), "Dear Ann, Oslo\n");
  EXPECT_EQ(DocxProblems(path), "");
}

TEST_F(FieldsTest, EnumerationSurvivesReplacementsAndIgnoresAddedFields) {
  Ref<Document> doc =
      NewDoc(Para(ComplexField(" MERGEFIELD a ", "a") + ComplexField(" MERGEFIELD b ", "b") +
                  SimpleField(" MERGEFIELD c ", "c") + ComplexField(" MERGEFIELD d ", "d")));
  Ref<MailMergeFields> fields = doc->MailMerge()->Fields();
  auto e = fields->NewEnum();
  std::vector<std::string> seen;
  Ref<MailMergeField> f;
  while (e->Next(&f)) {
    std::string code = f->Code()->Text();
    seen.push_back(code);
    if (code == " MERGEFIELD a ") {
      // Replace the current field, delete a later one, add one at the start.
      f->Select();
      app_->Selection()->Range()->SetText("A");
      FieldAt(doc, 1)->Delete();  // c
      fields->Add(doc->Range(0, 0), "new");
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{" MERGEFIELD a ", " MERGEFIELD b ", " MERGEFIELD d "}));
  EXPECT_EQ(Codes(doc),
            (std::vector<std::string>{" MERGEFIELD new ", " MERGEFIELD b ", " MERGEFIELD d "}));
}

TEST_F(FieldsTest, CountOrderAndLookupsHoldWhileManyFieldsGoAtOnce) {
  // Fields deleted through objects held from one enumeration, with nothing in
  // between that walks the collection: the count, the lookups, additions and the
  // order must each see exactly the fields that remain.
  std::string body;
  std::vector<std::string> model;
  for (int i = 0; i < 12; ++i) {
    std::string name = "f" + std::to_string(i);
    body += ComplexField(" MERGEFIELD " + name + " ", name);
    model.push_back(" MERGEFIELD " + name + " ");
  }
  Ref<Document> doc = NewDoc(Para(body));
  Ref<MailMergeFields> fields = doc->MailMerge()->Fields();
  std::vector<Ref<MailMergeField>> held;
  auto e = fields->NewEnum();
  for (Ref<MailMergeField> f; e->Next(&f);) held.push_back(f);
  auto drop = [&](int i) {
    held[static_cast<size_t>(i)]->Delete();
    model.erase(std::find(model.begin(), model.end(), " MERGEFIELD f" + std::to_string(i) + " "));
    EXPECT_EQ(fields->Count(), static_cast<int32_t>(model.size())) << "after f" << i;
  };
  for (int i : {1, 3, 5}) drop(i);
  EXPECT_FALSE(fields->FindFirst("f3", "", false));
  EXPECT_TRUE(fields->FindFirst("f4", "", false));
  for (int i : {0, 2, 4, 6, 11, 9}) drop(i);  // past half the fields
  EXPECT_EQ(Codes(doc), model);
  fields->Add(doc->Range(0, 0), "first");
  model.insert(model.begin(), " MERGEFIELD first ");
  drop(8);
  fields->Add(doc->Range(0, 0), "second");
  model.insert(model.begin(), " MERGEFIELD second ");
  EXPECT_EQ(Codes(doc), model);
  EXPECT_EQ(fields->Count(), static_cast<int32_t>(model.size()));
  EXPECT_EQ(DocxProblems(SavePath(doc)), "");
}

TEST_F(FieldsTest, AFieldObjectOfAReplacedFieldFailsClearly) {
  Ref<Document> doc = NewDoc(Para(ComplexField(" MERGEFIELD a ", "a")));
  Ref<MailMergeField> f = FieldAt(doc, 0);
  Ref<Range> code = f->Code();
  f->Select();
  app_->Selection()->Range()->SetText("x");
  ErrorOf([&] { f->Select(); }, kErrObjectDeleted);
  ErrorOf([&] { f->Code(); }, kErrObjectDeleted);
  ErrorOf([&] { code->Text(); }, kErrObjectDeleted);
}

// The field a plain scan over the collection would stop at, reading each code as
// the merge reads it.
Ref<MailMergeField> ScanFor(const Ref<Document>& doc, const std::string& name,
                            const std::string& path, bool match_path) {
  auto e = doc->MailMerge()->Fields()->NewEnum();
  Ref<MailMergeField> f;
  while (e->Next(&f)) {
    std::string code = f->Code()->Text();
    try {
      if (FieldNameOf(code) != name) continue;
      if (!match_path || BracketPathOf(code) == path) return f;
    } catch (const Error&) {
      return f;
    }
  }
  return nullptr;
}

TEST_F(FieldsTest, FindFirstGivesWhatAScanGivesAsFieldsComeAndGo) {
  std::string far(40000, 'x');  // a "<" past 32767 units: the path cannot be read
  Ref<Document> doc =
      NewDoc(test::Table({{ComplexField(" MERGEFIELD Qty &lt;a/b&gt; ", "q")}, {""}}) +
             Para(ComplexField(" MERGEFIELD Qty ", "q") +
                  SimpleField(" MERGEFIELD Qty &lt;a/b&gt; ", "q") +
                  ComplexField(" MERGEFIELD Price &lt;a&gt; ", "p")) +
             Para(ComplexField(" MERGEFIELD Long " + far + "&lt;a&gt; ", "l")) +
             Para(ComplexField("MERGEFIELD Bad", "b")));
  Ref<MailMergeFields> fields = doc->MailMerge()->Fields();
  struct Query {
    std::string name, path;
    bool match_path;
  };
  const Query queries[] = {{"Qty", "a/b", true}, {"Qty", "", false},  {"Qty", "", true},
                           {"Price", "a", true}, {"Long", "", false}, {"None", "", false},
                           {"Price", "", false}};
  auto check = [&](const char* when) {
    for (const Query& q : queries) {
      Ref<MailMergeField> fast = fields->FindFirst(q.name, q.path, q.match_path);
      Ref<MailMergeField> slow = ScanFor(doc, q.name, q.path, q.match_path);
      ASSERT_EQ(fast.IsNothing(), slow.IsNothing()) << when << " " << q.name;
      if (fast) {
        fast->Select();
        int32_t at = app_->Selection()->Range()->Start();
        slow->Select();
        EXPECT_EQ(at, app_->Selection()->Range()->Start()) << when << " " << q.name;
      }
    }
  };
  check("as made");
  FieldAt(doc, 5)->Delete();  // the code without blanks
  check("without the unreadable name");
  FieldAt(doc, 4)->Delete();  // the unreadable path
  check("without the unreadable path");
  Fill(doc, 0, "1");  // the table's field
  check("after a fill");
  Ref<MailMergeField> added = fields->Add(doc->Tables()->Item(1)->Cell(2, 1)->Range(), "Qty");
  added->Code()->SetText(added->Code()->Text() + "<a/b>");
  check("after an addition in the table");
  fields->Add(doc->Range(0, 0), "Price");
  check("after an addition at the start");
}

TEST_F(FieldsTest, FindFirstFindsNamesAndPathsOfEveryLengthAsTheIndexGrows) {
  // Names and paths whose joins end on every byte of an eight-byte word, more of
  // them than the index first has room for: a key must be found by its parts after
  // the index has grown and placed it again by its whole.
  std::string body;
  std::vector<std::pair<std::string, std::string>> keys;
  for (int n = 1; n <= 17; ++n) {
    for (int p : {0, n % 9, 16 - n % 8}) {
      std::string name = std::string(1, static_cast<char>('A' + n)) + std::string(n - 1, 'n');
      std::string path = p == 0 ? "" : "r/" + std::string(p, 'p');
      keys.emplace_back(name, path);
      std::string written = p == 0 ? "" : "&lt;" + path + "&gt; ";
      body += ComplexField(" MERGEFIELD " + name + " " + written, "x");
    }
  }
  Ref<Document> doc = NewDoc(Para(body));
  Ref<MailMergeFields> fields = doc->MailMerge()->Fields();
  for (const auto& [name, path] : keys) {
    for (bool match_path : {true, false}) {
      Ref<MailMergeField> fast = fields->FindFirst(name, path, match_path);
      Ref<MailMergeField> slow = ScanFor(doc, name, path, match_path);
      ASSERT_TRUE(fast) << name << " <" << path << "> " << match_path;
      fast->Select();
      int32_t at = app_->Selection()->Range()->Start();
      slow->Select();
      EXPECT_EQ(at, app_->Selection()->Range()->Start()) << name << " <" << path << ">";
    }
  }
}

TEST_F(FieldsTest, CodeSetTextRewritesTheInstructionText) {
  Ref<Document> doc = NewDoc(Para(Begin() + Instr(" MERGEFIELD ") + Instr("Qty ") + Sep() +
                                  TextRun("q") + End() + SimpleField(" MERGEFIELD S ", "s")));
  FieldAt(doc, 0)->Code()->SetText(" MERGEFIELD Qty <a/b>");
  FieldAt(doc, 1)->Code()->SetText(" MERGEFIELD S <c>");
  EXPECT_EQ(Codes(doc), (std::vector<std::string>{" MERGEFIELD Qty <a/b>", " MERGEFIELD S <c>"}));
  std::string path = SavePath(doc);
  EXPECT_EQ(DocxText(path), "{MERGEFIELD Qty <a/b>}{MERGEFIELD S <c>}\n");
  // A code that is no longer a merge field's leaves the collection.
  FieldAt(doc, 0)->Code()->SetText(" PAGE ");
  EXPECT_EQ(Codes(doc), std::vector<std::string>{" MERGEFIELD S <c>"});
}

// Found by the story fuzzer: a w:fldChar inside a w:instrText marks nothing when
// the code is read, so rewriting the code must not take it for the field's end
// and leave the instruction texts after it in the document.
TEST_F(FieldsTest, CodeSetTextIgnoresAMarkInsideTheInstructionText) {
  Ref<Document> doc = NewDoc(Para(
      Begin() + "<w:r><w:instrText><w:fldChar w:fldCharType=\"end\"/> MERGE</w:instrText></w:r>" +
      Instr("FIELD Qty ") + Instr("&lt;a/b&gt;") + End()));
  ASSERT_EQ(Codes(doc), std::vector<std::string>{" MERGEFIELD Qty <a/b>"});
  FieldAt(doc, 0)->Code()->SetText(" MERGEFIELD S <c>");
  EXPECT_EQ(Codes(doc), std::vector<std::string>{" MERGEFIELD S <c>"});
  Ref<Document> again = app_->Documents()->Add(SavePath(doc), false);
  EXPECT_EQ(Codes(again), std::vector<std::string>{" MERGEFIELD S <c>"});
}

}  // namespace
}  // namespace corvane::word
