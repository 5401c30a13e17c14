// Every story of a document and its fields of every kind (StoryRange, Field, Row):
// what a field's code holds, replacing a field by text, copying a table row, and
// saving the parts that changed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/docx_reader.h"
#include "tests/word/word_fixture.h"

namespace corvane::word {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const char kBegin[] = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
const char kSeparate[] = "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
const char kEnd[] = "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
std::string Instr(const std::string& text) {
  return "<w:r><w:instrText xml:space=\"preserve\">" + text + "</w:instrText></w:r>";
}

class StoryRangesTest : public WordTest {
 protected:
  Ref<Document> NewDocWith(const std::string& body, const test::TemplateOptions& options) {
    return app_->Documents()->Add(MakeTemplate(body, options), false);
  }
  static std::vector<Ref<Field>> MainFields(const Ref<Document>& doc) {
    return doc->StoryRanges().at(0)->Fields();
  }
  // The code as text, nested fields shown as {...}.
  static std::string CodeOf(const Ref<Field>& field) {
    std::string code;
    for (const FieldCodePiece& piece : field->CodePieces()) {
      code += piece.field ? "{" + CodeOf(piece.field) + "}" : piece.text;
    }
    return code;
  }
};

TEST_F(StoryRangesTest, FieldsOfEveryKindOutermostFirstWithNestedCodes) {
  Ref<Document> doc =
      NewDoc(Para(std::string(kBegin) + Instr(" IF ") + ComplexField(" MERGEFIELD A ", "A") +
                  Instr(" = \"x\" \"") + ComplexField(" MERGEFIELD B ", "B") + Instr("\" \"\" ") +
                  kSeparate + TextRun("r") + kEnd) +
             Para(SimpleField(" MERGEREC ", "1") + ComplexField(" PAGE ", "1")) +
             // Marks that never close are no field.
             Para(std::string(kBegin) + Instr(" MERGEFIELD Open ")));
  std::vector<Ref<Field>> fields = MainFields(doc);
  std::vector<std::string> codes;
  for (const Ref<Field>& f : fields) codes.push_back(CodeOf(f));
  EXPECT_THAT(codes,
              ::testing::ElementsAre(" IF { MERGEFIELD A } = \"x\" \"{ MERGEFIELD B }\" \"\" ",
                                     " MERGEREC ", " PAGE "));
  // The same record is given again for the same field.
  std::vector<FieldCodePiece> pieces = fields[0]->CodePieces();
  ASSERT_EQ(pieces.size(), 5u);
  pieces[1].field->ReplaceWith("a");
  EXPECT_EQ(CodeOf(MainFields(doc)[0]), " IF a = \"x\" \"{ MERGEFIELD B }\" \"\" ");
}

TEST_F(StoryRangesTest, ReplaceKeepsTheResultsFormattingAndWhatSharesTheMarksRuns) {
  Ref<Document> doc = NewDoc(Para(
      "<w:r><w:rPr><w:i/></w:rPr><w:t>before </w:t><w:fldChar w:fldCharType=\"begin\"/></w:r>" +
      Instr(" MERGEFIELD A ") + kSeparate +
      "<w:bookmarkStart w:id=\"1\" w:name=\"kept\"/>"
      "<w:r><w:rPr><w:b/></w:rPr><w:t>old</w:t></w:r><w:bookmarkEnd w:id=\"1\"/>"
      "<w:r><w:fldChar w:fldCharType=\"end\"/><w:t xml:space=\"preserve\"> after</w:t></w:r>"));
  Ref<Field> field = MainFields(doc).at(0);
  field->ReplaceWith("new\tx\ny\x01");
  EXPECT_FALSE(field->Exists());
  ErrorOf([&] { field->ReplaceWith("again"); }, 5023);
  std::string path = SavePath(doc);
  EXPECT_EQ(DocxRuns(path), "[before |i][new\tx\\ny|b] after\n");
  EXPECT_EQ(DocxProblems(path), "");
  EXPECT_THAT(test::ReadDocument({"--outline", path}), HasSubstr("bookmarkStart(id=1,name=kept)"));
}

TEST_F(StoryRangesTest, ReplacingAFieldEndsTheFieldsInside) {
  Ref<Document> doc =
      NewDoc(Para(std::string(kBegin) + Instr(" IF ") + ComplexField(" MERGEFIELD A ", "A") +
                  Instr(" = 1 y n ") + kSeparate + TextRun("y") + kEnd));
  Ref<Field> outer = MainFields(doc).at(0);
  Ref<Field> inner = outer->CodePieces().at(1).field;
  outer->ReplaceWith("");
  EXPECT_FALSE(inner->Exists());
  ErrorOf([&] { inner->CodePieces(); }, 5023);
  EXPECT_EQ(DocxText(SavePath(doc)), "\n");
}

TEST_F(StoryRangesTest, CopiedRowsHoldTheirOwnFieldsAndUniqueIds) {
  Ref<Document> doc = NewDoc(
      test::Table(
          {{TextRun("Head")},
           {"<w:bookmarkStart w:id=\"3\" w:name=\"row\"/>" + ComplexField(" MERGEFIELD Q ", "Q") +
            "<w:bookmarkEnd w:id=\"3\"/><w:r><w:drawing><wp:inline><wp:extent cx=\"1\" cy=\"1\"/>"
            "<wp:docPr id=\"5\" name=\"P\"/></wp:inline></w:drawing></w:r>"}}) +
      Para(""));
  Ref<Field> field = MainFields(doc).at(0);
  Ref<Row> row = field->Row();
  ASSERT_TRUE(row);
  Ref<Row> copy = row->InsertCopyBelow();
  Ref<Row> third = copy->InsertCopyBelow();
  EXPECT_TRUE(copy->InSameTable(row));
  EXPECT_FALSE(copy->IsSame(row));
  EXPECT_TRUE(row->IsSame(field->Row()));
  third->Fields().at(0)->ReplaceWith("3");
  copy->Fields().at(0)->ReplaceWith("2");
  field->ReplaceWith("1");
  EXPECT_EQ(MainFields(doc).size(), 0u);
  std::string path = SavePath(doc);
  EXPECT_EQ(DocxText(path), "Head\n1\n2\n3\n\n");
  EXPECT_EQ(DocxProblems(path), "");
}

TEST_F(StoryRangesTest, OnlyTheEditedPartsAreWrittenAgain) {
  test::TemplateOptions options;
  options.story_parts = {{"header", Para(ComplexField(" MERGEFIELD H ", "H"))},
                         {"footer", Para(ComplexField(" MERGEFIELD F ", "F"))}};
  Ref<Document> doc = NewDocWith(Para(TextRun("body")), options);
  std::vector<Ref<StoryRange>> stories = doc->StoryRanges();
  ASSERT_EQ(stories.size(), 3u);
  EXPECT_EQ(stories[1]->StoryType() + " " + stories[1]->PartName(), "header word/header1.xml");
  EXPECT_EQ(stories[2]->StoryType() + " " + stories[2]->PartName(), "footer word/footer1.xml");
  stories[1]->Fields().at(0)->ReplaceWith("Header text");
  std::string path = SavePath(doc);
  std::string package = test::ReadDocument({"--package", path, dir_ + "/t1.dotx"});
  EXPECT_THAT(package, HasSubstr("crc_ok=1"));
  EXPECT_THAT(package, HasSubstr("word/footer1.xml"));
  std::string same_raw = package.substr(package.find("same_raw="));
  same_raw = same_raw.substr(0, same_raw.find('\n'));
  EXPECT_THAT(same_raw, HasSubstr("word/footer1.xml"));
  EXPECT_THAT(same_raw, Not(HasSubstr("word/header1.xml")));
  EXPECT_THAT(test::ReadDocument({"--stories", path}), HasSubstr("== header word/header1.xml\n"
                                                                 "Header text\n"));
}

TEST_F(StoryRangesTest, StoriesOfAClosedOrClassicallyEditedDocumentRefuse) {
  Ref<Document> doc = NewDoc(Para(ComplexField(" MERGEFIELD A ", "A")));
  std::vector<Ref<StoryRange>> stories = doc->StoryRanges();
  doc->Close();
  ErrorOf([&] { stories[0]->Fields(); }, 5022);
  Ref<Document> classic = NewDoc(Para(ComplexField(" MERGEFIELD A ", "A")));
  classic->MailMerge()->Fields()->Count();
  ErrorOf([&] { classic->StoryRanges(); }, 5024);
}

}  // namespace
}  // namespace corvane::word
