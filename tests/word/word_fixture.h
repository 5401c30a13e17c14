// Fixture of the object-model tests: an application, documents made from template
// bodies written at test time, and readers of what a saved document holds.
#ifndef CORVANE_TESTS_WORD_WORD_FIXTURE_H_
#define CORVANE_TESTS_WORD_WORD_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation/error.h"
#include "platform/word/word.h"
#include "tests/support/docx_builder.h"

namespace corvane::word {

// The body builders the object-model tests write their templates with.
using test::ComplexField;
using test::Para;
using test::SimpleField;
using test::TextRun;

class WordTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A template holding `body` (the content of w:body); gives its path.
  std::string MakeTemplate(const std::string& body, const test::TemplateOptions& options = {});
  // A new document from a template holding `body`.
  Ref<Document> NewDoc(const std::string& body);

  // Codes of the document's merge fields, in collection order.
  static std::vector<std::string> Codes(const Ref<Document>& doc);
  static Ref<MailMergeField> FieldAt(const Ref<Document>& doc, int index);
  // Replaces the index-th merge field by text through the selection.
  void Fill(const Ref<Document>& doc, int index, const std::string& text);

  // Saves and gives the main part as saved.
  std::string SaveMain(const Ref<Document>& doc, const std::string& name = "out.docx");
  std::string SavePath(const Ref<Document>& doc, const std::string& name = "out.docx");

  Ref<Application> app_;
  std::string dir_;
  int templates_ = 0;
};

// The main-story text of a saved document as the reader (docx_reader.h) gives it.
std::string DocxText(const std::string& path);
// The same with each formatted run shown as [text|props] (--runs).
std::string DocxRuns(const std::string& path);
// What the reader's --check reports: "" when the document has the
// structure Word opens without a repair, else the problems, one a line.
std::string DocxProblems(const std::string& path);

// Expects `call` to throw corvane::Error with `number`; gives the description.
template <class F>
std::string ErrorOf(F&& call, int32_t number) {
  try {
    call();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), number) << e.description();
    return e.description();
  }
  ADD_FAILURE() << "no error, expected " << number;
  return std::string();
}

}  // namespace corvane::word

#endif  // CORVANE_TESTS_WORD_WORD_FIXTURE_H_
