// A merge test's world: a fresh folder, a template and a data file written
// there, a MergeWordXML on a fault-injecting Env with a private word processor,
// the events it raised, and the documents it saved or left open, read back as
// text by the reader of saved documents (tests/support/docx_reader.h).
#ifndef CORVANE_TESTS_SUPPORT_MERGE_FIXTURE_H_
#define CORVANE_TESTS_SUPPORT_MERGE_FIXTURE_H_

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/merge_word_xml_env.h"
#include "corvane/merge_word_xml.h"
#include "tests/support/docx_builder.h"
#include "tests/support/faulty_word.h"
#include "tests/support/merge_matchers.h"

namespace corvane::test {

// A merge field as the reader shows one that was left in a document.
std::string Shown(const std::string& name, const std::string& path);

// The text of a saved document as the reader prints it: paragraphs on their own
// lines, a table row as its cells joined by " | ".
std::string DocumentText(const std::string& path);

// What would make the word processor repair the document; "" when nothing.
std::string DocumentProblems(const std::string& path);

class MergeFixture : public ::testing::Test {
 protected:
  MergeFixture();
  ~MergeFixture() override;

  // Writes the data file / the template into the folder; returns its path.
  std::string WriteData(const std::string& xml, const std::string& name = "data.xml");
  std::string WriteModel(const std::string& body, const std::string& name = "model.dotx");

  // Runs the merge of `data` into `model` (paths) and returns the events it raised.
  std::vector<std::string> Run(const std::string& data, const std::string& model);
  // Writes both files and runs.
  std::vector<std::string> RunWith(const std::string& xml, const std::string& body);

  // The texts of Out1.doc, Out2.doc, ... in the folder, up to the first missing.
  // Each must be a document the word processor opens without a repair.
  std::vector<std::string> SavedTexts(const std::string& base = "Out") const;
  // The texts of the documents the merge made, whether saved or still open.
  std::vector<std::string> MadeTexts();

  std::string dir_;
  FaultyEnv env_;
  MergeWordXML merge_ = MergeWordXMLOn(&env_);
  std::vector<std::string> events_;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_MERGE_FIXTURE_H_
