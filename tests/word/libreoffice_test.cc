// A saved document as another word processor reads it: LibreOffice converts it
// to plain text. Skipped where LibreOffice is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/word/word_fixture.h"

namespace corvane::word {
namespace {

std::string FindOffice() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = dir + "/soffice";
    if (FILE* f = std::fopen(candidate.c_str(), "r")) {
      std::fclose(f);
      return candidate;
    }
  }
  return std::string();
}

class LibreOfficeTest : public WordTest {};

// About 5 s of processor time, nearly all of it LibreOffice starting and
// converting; skipped without soffice, which .ci/run installs and then requires.
TEST_F(LibreOfficeTest, ReadsAMergedDocumentWithGrownTable) {
  std::string office = FindOffice();
  if (office.empty()) GTEST_SKIP() << "soffice is not installed";
  Ref<Document> doc =
      NewDoc(Para(TextRun("Dear ") + ComplexField(" MERGEFIELD Name ", "Name") + TextRun(",")) +
             test::Table({{TextRun("Qty: ") + ComplexField(" MERGEFIELD Qty ", "Qty")}}) +
             Para(SimpleField(" MERGEFIELD Town ", "Town")));
  Fill(doc, 0, "Ann");
  Ref<Table> table = doc->Tables()->Item(1);
  table->Rows()->Add();
  Ref<MailMergeFields> fields = doc->MailMerge()->Fields();
  fields->Add(table->Cell(2, 1)->Range(), "Qty");
  Fill(doc, 0, "3");
  Fill(doc, 0, "4\r5");
  Fill(doc, 0, "Oslo");
  std::string path = SavePath(doc, "merged.doc");
  std::string command = "cd '" + dir_ + "' && '" + office + "' -env:UserInstallation=file://" +
                        dir_ + "/profile --headless --convert-to txt:Text --outdir '" + dir_ +
                        "' '" + path + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(dir_ + "/merged.txt");
  std::stringstream text;
  text << in.rdbuf();
  std::string t = text.str();
  for (const char* expected : {"Dear Ann,", "Qty: 3", "4", "5", "Oslo"}) {
    EXPECT_NE(t.find(expected), std::string::npos) << expected << " in:\n" << t;
  }
  EXPECT_EQ(t.find("MERGEFIELD"), std::string::npos) << t;
}

}  // namespace
}  // namespace corvane::word
