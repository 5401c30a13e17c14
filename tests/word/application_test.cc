// Application and document life: saving, closing, quitting, the active
// application of the thread.
#include <gtest/gtest.h>

#include <filesystem>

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
      ErrorOf([&] { app_->Documents()->Add(dir_ + "/missing.dotx", false); }, kErrFileNotFound);
  EXPECT_NE(e.find("missing.dotx"), std::string::npos) << e;
  std::string tmpl = MakeTemplate(Para(""));
  Ref<Document> doc = app_->Documents()->Add(tmpl, false);
  ErrorOf([&] { doc->SaveAs(dir_ + "/no/such/folder/out.docx"); }, kErrSaveFailed);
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
