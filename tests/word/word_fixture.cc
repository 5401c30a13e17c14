#include "tests/word/word_fixture.h"

#include <filesystem>

#include "tests/support/docx_reader.h"

namespace corvane::word {

void WordTest::SetUp() {
  app_ = NewApplication();
  dir_ = test::MakeTempDir("word");
}

void WordTest::TearDown() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string WordTest::MakeTemplate(const std::string& body, const test::TemplateOptions& options) {
  std::string path = dir_ + "/t" + std::to_string(++templates_) + ".dotx";
  test::WriteTemplate(path, body, options);
  return path;
}

Ref<Document> WordTest::NewDoc(const std::string& body) {
  return app_->Documents()->Add(MakeTemplate(body), false);
}

std::vector<std::string> WordTest::Codes(const Ref<Document>& doc) {
  std::vector<std::string> codes;
  auto e = doc->MailMerge()->Fields()->NewEnum();
  Ref<MailMergeField> f;
  while (e->Next(&f)) codes.push_back(f->Code()->Text());
  return codes;
}

Ref<MailMergeField> WordTest::FieldAt(const Ref<Document>& doc, int index) {
  auto e = doc->MailMerge()->Fields()->NewEnum();
  Ref<MailMergeField> f;
  for (int i = 0; e->Next(&f); ++i) {
    if (i == index) return f;
  }
  ADD_FAILURE() << "no field " << index;
  return nullptr;
}

void WordTest::Fill(const Ref<Document>& doc, int index, const std::string& text) {
  FieldAt(doc, index)->Select();
  app_->Selection()->Range()->SetText(text);
}

std::string WordTest::SavePath(const Ref<Document>& doc, const std::string& name) {
  std::string path = dir_ + "/" + name;
  doc->SaveAs(path);
  return path;
}

std::string WordTest::SaveMain(const Ref<Document>& doc, const std::string& name) {
  for (const auto& [entry, bytes] : test::ReadZip(SavePath(doc, name))) {
    if (entry == "word/document.xml") return bytes;
  }
  ADD_FAILURE() << "no main part in the saved document";
  return std::string();
}

std::string DocxText(const std::string& path) { return test::ReadDocument({path}); }

std::string DocxRuns(const std::string& path) { return test::ReadDocument({"--runs", path}); }

std::string DocxProblems(const std::string& path) { return test::ReadDocument({"--check", path}); }

}  // namespace corvane::word
