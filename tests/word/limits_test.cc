// Templates at the edge of what the engine takes: story elements nested up to the
// depth limit and past it, and fields nested in fields without a bound.
#include <gtest/gtest.h>

#include <string>

#include "platform/word/package_opc.h"
#include "platform/word/word_errors.h"
#include "tests/support/parser_memory_budget.h"
#include "tests/word/word_fixture.h"

namespace corvane::word {
namespace {

class LimitsTest : public WordTest {};

// The main part's root is at depth 1, w:body at 2, so a block at the top of the
// body stands at depth 3.
constexpr int kBodyDepth = 2;
// Below the innermost level: the paragraph, the run, its w:rPr and w:noProof.
constexpr int kFieldDepth = 4;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Family {
  const char* what;
  std::string open, close;  // one level
  int levels_per_open;      // elements one level adds
  // `n` levels around `inner`.
  std::string Body(int n, const std::string& inner) const {
    return Repeat(open, n) + inner + Repeat(close, n);
  }
};

const std::string kField = ComplexField(" MERGEFIELD f ", "f");

// Each family of elements the story's walks descend into.
const Family kFamilies[] = {
    // p / hyperlink* / r
    {"inline", "<w:hyperlink>", "</w:hyperlink>", 1},
    // customXml* / p / r
    {"block", "<w:customXml>", "</w:customXml>", 1},
    // (tbl / tr / tc)* / p / r, each cell ending with a paragraph
    {"table", "<w:tbl><w:tr><w:tc>", "<w:p/></w:tc></w:tr></w:tbl>", 3},
};

std::string BodyAtDepth(const Family& f, int levels) {
  if (std::string(f.what) == "inline") {
    return "<w:p>" + f.Body(levels, kField) + "</w:p>" + Para("");
  }
  return f.Body(levels, Para(kField)) + Para("");
}

TEST_F(LimitsTest, StoriesNestedToTheDepthLimitMergeAndDeeperOnesAreRefused) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.what);
    // The deepest nesting the limit allows: the field's deepest element at or just
    // above kMaxPartDepth.
    int levels = (opc::kMaxPartDepth - kBodyDepth - kFieldDepth) / f.levels_per_open;
    Ref<Document> doc = NewDoc(BodyAtDepth(f, levels));
    ASSERT_EQ(Codes(doc).size(), 1u);
    Fill(doc, 0, "deep\rvalue");
    std::string path = SavePath(doc);
    EXPECT_EQ(DocxProblems(path), "");
    EXPECT_NE(DocxText(path).find("value"), std::string::npos);

    for (int too_many : {levels + 1, 100000}) {
      std::string body = BodyAtDepth(f, too_many);
      std::string description =
          ErrorOf([&] { app_->Documents()->Add(MakeTemplate(body), false); }, kErrUnsafePackage);
      EXPECT_NE(description.find("the part \"word/document.xml\" nests elements deeper than " +
                                 std::to_string(opc::kMaxPartDepth) + " levels"),
                std::string::npos)
          << description;
    }
  }
}

TEST_F(LimitsTest, RunningOutOfMemoryInAPartSaysSo) {
  std::string body;
  for (int i = 0; i < 5000; ++i) body += Para(TextRun("line " + std::to_string(i)));
  std::string path = MakeTemplate(body);
  std::string description;
  {
    test::ParserMemoryBudget limit(size_t{1} << 20);
    description = ErrorOf([&] { app_->Documents()->Add(path, false); }, kErrOutOfMemory);
  }
  EXPECT_EQ(description,
            "Out of memory: reading the part \"word/document.xml\" of \"" + path + "\"");
  EXPECT_EQ(Codes(app_->Documents()->Add(path, false)).size(), 0u);
}

// About 2 s of processor time: the depth has to be far past what a recursive walk
// of the fields would survive on a thread's stack.
TEST_F(LimitsTest, FieldsNestedInFieldsWithoutBoundAreReadAndReplaced) {
  // Nesting of fields is a matter of marks in a row, not of elements: any depth
  // stays within one paragraph.
  constexpr int kDepth = 100000;
  std::string runs = Repeat(
      "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
      "<w:r><w:instrText xml:space=\"preserve\"> MERGEFIELD f </w:instrText></w:r>",
      kDepth);
  runs += Repeat("<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>", kDepth);
  Ref<Document> doc = NewDoc(Para(TextRun("x") + runs) + Para(""));
  ASSERT_EQ(Codes(doc).size(), static_cast<size_t>(kDepth));
  // The outermost field goes as a whole, every field inside it with it.
  Fill(doc, 0, "flat");
  EXPECT_TRUE(Codes(doc).empty());
  std::string path = SavePath(doc);
  EXPECT_EQ(DocxText(path), "xflat\n\n");
  EXPECT_EQ(DocxProblems(path), "");
}

}  // namespace
}  // namespace corvane::word
