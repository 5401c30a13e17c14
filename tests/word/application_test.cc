// Application and document life: saving, closing, quitting, the active
// application of the thread.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/env.h"
#include "platform/word/word_errors.h"
#include "tests/word/word_fixture.h"

namespace corvane::word {
namespace {

class ApplicationTest : public WordTest {};

TEST_F(ApplicationTest, DocumentsAreIndependentCopiesOfTheTemplate) {
  std::string tmpl = MakeTemplate(Para(TextRun("Hi ") + ComplexField(" MERGEFIELD n ", "n")));
  Ref<Document> a = app_->Documents()->Add(tmpl, false);
  Ref<Document> b = app_->Documents()->Add(tmpl, true);
  Fill(a, 0, "Ann");
  EXPECT_EQ(Codes(b), std::vector<std::string>{" MERGEFIELD n "});
  std::string pa = SavePath(a, "a.doc");
  std::string pb = SavePath(b, "b.docx");
  EXPECT_EQ(DocxText(pa), "Hi Ann\n");
  EXPECT_EQ(DocxText(pb), "Hi {MERGEFIELD n}\n");
  // Saving again replaces the file; the template is untouched.
  Fill(b, 0, "Bo");
  SavePath(b, "a.doc");
  EXPECT_EQ(DocxText(pa), "Hi Bo\n");
  EXPECT_EQ(DocxText(tmpl), "Hi {MERGEFIELD n}\n");
}

TEST_F(ApplicationTest, AClosedDocumentAndItsObjectsRefuseCalls) {
  Ref<Document> doc = NewDoc(Para(ComplexField(" MERGEFIELD n ", "n")));
  Ref<MailMergeFields> fields = doc->MailMerge()->Fields();
  Ref<MailMergeField> f = FieldAt(doc, 0);
  Ref<Range> range = doc->Range(0, 1);
  f->Select();
  doc->Close();
  ErrorOf([&] { doc->SaveAs(dir_ + "/x.docx"); }, kErrDocumentClosed);
  ErrorOf([&] { doc->Close(); }, kErrDocumentClosed);
  ErrorOf([&] { fields->Count(); }, kErrDocumentClosed);
  ErrorOf([&] { f->Code(); }, kErrDocumentClosed);
  ErrorOf([&] { range->Text(); }, kErrDocumentClosed);
  ErrorOf([&] { app_->Selection()->Range(); }, kErrDocumentClosed);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/x.docx"));
  // The application goes on.
  EXPECT_EQ(Codes(NewDoc(Para(ComplexField(" MERGEFIELD m ", "m")))).size(), 1u);
}

TEST_F(ApplicationTest, QuitClosesEverythingAndLaterCallsFail) {
  Ref<Document> doc = NewDoc(Para(ComplexField(" MERGEFIELD n ", "n")));
  Ref<Documents> docs = app_->Documents();
  Ref<Selection> sel = app_->Selection();
  app_->SetVisible(true);
  EXPECT_TRUE(app_->Visible());
  app_->Quit();
  ErrorOf([&] { app_->Documents(); }, kErrApplicationQuit);
  ErrorOf([&] { app_->Visible(); }, kErrApplicationQuit);
  ErrorOf([&] { app_->Quit(); }, kErrApplicationQuit);
  ErrorOf([&] { docs->Add(MakeTemplate(Para("")), false); }, kErrApplicationQuit);
  ErrorOf([&] { sel->InsertAfter("x"); }, kErrApplicationQuit);
  ErrorOf([&] { doc->MailMerge(); }, kErrApplicationQuit);
}

TEST_F(ApplicationTest, AnApplicationNobodyHoldsClosesItsDocuments) {
  Ref<Document> doc = NewDoc(Para(""));
  app_.Release();
  ErrorOf([&] { doc->Tables(); }, kErrDocumentClosed);
}

TEST_F(ApplicationTest, TemplateErrorsNameTheFile) {
  std::string e =
      ErrorOf([&] { app_->Documents()->Add(dir_ + "/missing.dotx", false); }, kErrTemplateNotFound);
  EXPECT_NE(e.find("missing.dotx"), std::string::npos) << e;
  std::string tmpl = MakeTemplate(Para(""));
  Ref<Document> doc = app_->Documents()->Add(tmpl, false);
  ErrorOf([&] { doc->SaveAs(dir_ + "/no/such/folder/out.docx"); }, kErrSaveFailed);
}

// How the process's malloc behaves, from glibc's own statistics. With glibc's
// default settings a block above the largest threshold the library adapts its
// mapping threshold to (32 MB) gets a mapping of its own, and freed memory at the
// top of the heap goes back to the kernel.
struct MallocBehaviour {
  bool maps_large_block = false;
  bool trims_freed_top = false;
};

void* volatile g_escape;  // keeps the compiler from eliding malloc/free pairs

MallocBehaviour ObserveMalloc() {
  MallocBehaviour seen;
  const size_t mapped = mallinfo2().hblks;
  void* large = std::malloc(size_t{40} << 20);
  g_escape = large;
  seen.maps_large_block = mallinfo2().hblks == mapped + 1;
  std::free(large);

  std::vector<void*> blocks(256);  // 16 MB in blocks below any mapping threshold
  for (void*& block : blocks) g_escape = block = std::malloc(64 << 10);
  const size_t grown = mallinfo2().arena;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
  seen.trims_freed_top = mallinfo2().arena + (size_t{8} << 20) < grown;
  return seen;
}

// The engine lives in a library that other programs load: starting it and
// making, filling, saving and closing a document must leave their malloc as it
// was. Seen before the fixture starts the engine, so a test process of its own
// (as ctest runs it) tells the defaults from a change.
class EngineMallocTest : public WordTest {
 protected:
  void SetUp() override {
    before_ = ObserveMalloc();
    WordTest::SetUp();
  }
  MallocBehaviour before_;
};

TEST_F(EngineMallocTest, LeavesTheProcessMallocAsItFoundIt) {
  if (!before_.maps_large_block || !before_.trims_freed_top) {
    GTEST_SKIP() << "malloc does not behave as glibc's with default settings here";
  }
  Ref<Document> doc = NewDoc(Para(TextRun("Dear ") + ComplexField(" MERGEFIELD n ", "n")));
  Fill(doc, 0, "Ann");
  SavePath(doc, "a.doc");
  doc->Close();
  MallocBehaviour after = ObserveMalloc();
  EXPECT_TRUE(after.maps_large_block) << "a 40 MB block no longer gets its own mapping";
  EXPECT_TRUE(after.trims_freed_top) << "freed memory at the heap's top is no longer returned";
}

TEST(ActiveApplication, AttachesCreatesAndForgetsAfterQuit) {
  Env* env = Env::Default();
  EXPECT_THROW(env->GetActiveApplication(kApplicationProgId), Error);
  Ref<Application> created = env->CreateApplication(kApplicationProgId);
  Ref<Application> found = env->GetActiveApplication(kApplicationProgId);
  EXPECT_EQ(found.get(), created.get());
  created->SetVisible(true);
  EXPECT_TRUE(found->Visible());
  found->Quit();
  EXPECT_THROW(env->GetActiveApplication(kApplicationProgId), Error);
  // A new one takes its place.
  Ref<Application> next = env->CreateApplication(kApplicationProgId);
  EXPECT_EQ(env->GetActiveApplication(kApplicationProgId).get(), next.get());
  next->Quit();
}

}  // namespace
}  // namespace corvane::word
