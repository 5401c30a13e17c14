// Many edits of every kind in a seeded random order, with objects held across
// them: every call either works or fails with one of our errors, and the saved
// document keeps the structure Word opens without a repair. Run under the
// sanitizers, this is where a stale node or a broken tree shows.
#include <gtest/gtest.h>

#include <random>

#include "platform/word/word_errors.h"
#include "tests/support/long_sweep.h"
#include "tests/word/word_fixture.h"

namespace corvane::word {
namespace {

class RandomEditsTest : public WordTest {};

TEST_F(RandomEditsTest, EveryEditKeepsTheDocumentWhole) {
  const std::string body =
      Para(TextRun("Dear ") + ComplexField(" MERGEFIELD a ", "a") + TextRun(", ") +
           SimpleField(" MERGEFIELD b ", "b")) +
      test::Table(
          {{TextRun("x: ") + ComplexField(" MERGEFIELD c &lt;r/l&gt; ", "c") + TextRun(" y"),
            ComplexField(" MERGEFIELD d ", "d")},
           {TextRun("p"), "<w:bookmarkStart w:id=\"1\" w:name=\"m\"/>" + TextRun("q") +
                              "<w:bookmarkEnd w:id=\"1\"/>"}}) +
      Para("<w:hyperlink w:anchor=\"m\">" + ComplexField(" MERGEFIELD e ", "e") +
           "</w:hyperlink>") +
      Para(ComplexField(" IF ", "i") + TextRun(" tail"));
  const char* const texts[] = {"v",  "",   "two\rlines", "tab\there",
                               "  ", "\r", "a\nb\r\n",   "\x01x\xFF"};
  std::mt19937 rng(20240517);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

  // Each round starts from the document afresh and goes on with the same random
  // sequence: the suite's rounds are the first of the long run's.
  const int rounds = test::LongSweep() ? 40 : 4;
  for (int round = 0; round < rounds; ++round) {
    Ref<Document> doc = NewDoc(body);
    Ref<MailMergeFields> fields = doc->MailMerge()->Fields();
    Ref<Table> table = doc->Tables()->Item(1);
    std::vector<Ref<Range>> held;  // ranges kept across later edits
    std::vector<Ref<MailMergeField>> old_fields;
    int done = 0;
    for (int step = 0; step < 120; ++step) {
      try {
        int32_t count = fields->Count();
        const int32_t length = 160;  // past the end at times: refused, never harmful
        switch (pick(10)) {
          case 0:
          case 1:
            if (count > 0) {
              Ref<MailMergeField> f = FieldAt(doc, pick(count));
              old_fields.push_back(f);
              f->Select();
              app_->Selection()->Range()->SetText(texts[pick(8)]);
            }
            break;
          case 2:
            if (count > 0) {
              FieldAt(doc, pick(count))->Select();
              app_->Selection()->InsertBefore(texts[pick(8)]);
              app_->Selection()->InsertAfter(texts[pick(8)]);
            }
            break;
          case 3:
            table->Rows()->Add();
            break;
          case 4: {
            int32_t row = 1 + pick(table->Rows()->Count());
            Ref<Range> cell = table->Cell(row, 1 + pick(2))->Range();
            held.push_back(cell);
            fields->Add(cell, "n" + std::to_string(step));
            break;
          }
          case 5: {
            Ref<Range> cell = table->Cell(1 + pick(table->Rows()->Count()), 1 + pick(2))->Range();
            doc->Range(cell->Start(), cell->End())->Delete();
            break;
          }
          case 6: {
            int32_t s = pick(length + 1), e = s + pick(6);
            Ref<Range> r = doc->Range(s, e);
            held.push_back(r);
            if (pick(2) == 0) {
              r->Delete();
            } else {
              r->SetText(texts[pick(8)]);
            }
            break;
          }
          case 7:
            if (count > 0) FieldAt(doc, pick(count))->Delete();
            break;
          case 8:
            if (count > 0) {
              Ref<Range> code = FieldAt(doc, pick(count))->Code();
              code->SetText(code->Text() + "<z>");
            }
            break;
          case 9:
            // Objects held from earlier: they work or say they are gone.
            for (auto& r : held) {
              try {
                r->Text();
                r->InRange(table->Range());
              } catch (const Error& e) {
                EXPECT_TRUE(e.number() == kErrObjectDeleted || e.number() == kErrNoSuchMember)
                    << e.description();
              }
            }
            for (auto& f : old_fields) {
              try {
                f->Code()->Text();
              } catch (const Error& e) {
                EXPECT_EQ(e.number(), kErrObjectDeleted) << e.description();
              }
            }
            break;
        }
        ++done;
      } catch (const Error& e) {
        EXPECT_TRUE(e.number() == kErrBadRange || e.number() == kErrNoSuchMember ||
                    e.number() == kErrObjectDeleted)
            << "step " << step << ": " << e.number() << " " << e.description();
      }
    }
    // Most edits are ones the story takes; the refusals are the exceptions.
    EXPECT_GT(done, 80) << "round " << round;
    std::string path = SavePath(doc, "r" + std::to_string(round) + ".docx");
    EXPECT_EQ(DocxProblems(path), "") << "round " << round;
    // What the document says of itself agrees with a fresh reading of it.
    Ref<Document> reread = app_->Documents()->Add(path, false);
    EXPECT_EQ(Codes(reread), Codes(doc)) << "round " << round;
    EXPECT_EQ(DocxText(SavePath(reread, "again.docx")), DocxText(path)) << "round " << round;
  }
}

}  // namespace
}  // namespace corvane::word
