// Saving in a run: a document is never saved over the data file or the template,
// under any spelling of their paths, and a disk that fills up at any step of a
// save ends the run with the save error and leaves the file as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/faulty_files.h"
#include "tests/support/merge_fixture.h"
#include "tests/support/test_files.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const char kThreeRecords[] =
    "<Orders><Order><A>1</A></Order><Order><A>2</A></Order><Order><A>3</A></Order></Orders>";

class SaveGuardTest : public MergeFixture {
 protected:
  SaveGuardTest() { env_.SetFiles(&files_); }

  std::string Refused(const std::string& target, const std::string& what,
                      const std::string& input) {
    return "Error in ExecuteMergeXML;5010;Cannot save \"" + target + "\": it is the merge's " +
           what + " \"" + input + "\".";
  }

  FaultyFiles files_;
};

TEST_F(SaveGuardTest, TheDataFileIsNeverSavedOver) {
  // The data file stands where record 1's document goes, reached through "..".
  fs::create_directory(dir_ + "/sub");
  WriteData(kThreeRecords, "Out1.doc");
  const std::string data = dir_ + "/sub/../Out1.doc";
  const std::string model = WriteModel(Para(MergeField("A", "Orders/Order")));
  EXPECT_THAT(Run(data, model), ElementsAre(Refused(dir_ + "/Out1.doc", "data file", data)));
  EXPECT_EQ(ReadFile(dir_ + "/Out1.doc"), kThreeRecords);
  // The run ends as at any failed save: nothing after it.
  EXPECT_EQ(env_.plan().Calls("Document.SaveAs"), 0);
  EXPECT_EQ(env_.plan().Calls("Documents.Add"), 1);
  EXPECT_THAT(Listing(dir_), ElementsAre("Out1.doc", "model.dotx", "sub"));
}

TEST_F(SaveGuardTest, TheTemplateIsNeverSavedOver) {
  // The template is T1.doc and the documents are T1.doc, T2.doc, ...: record 2
  // would be made from record 1's document.
  const std::string data = WriteData(kThreeRecords);
  const std::string model = WriteModel(Para(MergeField("A", "Orders/Order")), "T1.doc");
  const std::string before = ReadFile(model);
  merge_.OutputFileName("T");
  EXPECT_THAT(Run(data, model), ElementsAre(Refused(model, "template", model)));
  EXPECT_EQ(ReadFile(model), before);
  EXPECT_THAT(Listing(dir_), ElementsAre("T1.doc", "data.xml"));
}

TEST_F(SaveGuardTest, LinksToTheInputsAreCaught) {
  const std::string data = WriteData(kThreeRecords);
  const std::string model = WriteModel(Para(MergeField("A", "Orders/Order")));
  const std::string template_bytes = ReadFile(model);
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::vector<std::string> saved;
    std::string event;
  };
  const Case cases[] = {
      {"a hard link to the data as record 2's name",
       [&] { fs::create_hard_link(data, dir_ + "/Out2.doc"); },
       {"1"},
       Refused(dir_ + "/Out2.doc", "data file", data)},
      {"a symbolic link to the template as record 3's name",
       [&] { fs::create_symlink("model.dotx", dir_ + "/Out3.doc"); },
       {"1", "2"},
       Refused(dir_ + "/Out3.doc", "template", model)},
      {"a link to another file is replaced as any file is",
       [&] {
         WriteFile(dir_ + "/other.txt", "other");
         fs::create_symlink("other.txt", dir_ + "/Out1.doc");
       },
       {"1", "2", "3"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"Out1.doc", "Out2.doc", "Out3.doc", "other.txt"}) {
      fs::remove(dir_ + "/" + name);
    }
    c.prepare();
    std::vector<std::string> events = Run(data, model);
    if (c.event.empty()) {
      EXPECT_THAT(events, IsEmpty());
      EXPECT_EQ(ReadFile(dir_ + "/other.txt"), "other");
    } else {
      EXPECT_THAT(events, ElementsAre(c.event));
    }
    std::vector<std::string> saved;
    for (size_t i = 1; i <= c.saved.size(); ++i) {
      saved.push_back(DocumentText(dir_ + "/Out" + std::to_string(i) + ".doc"));
    }
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(ReadFile(data), kThreeRecords);
    EXPECT_EQ(ReadFile(model), template_bytes);
  }
}

TEST_F(SaveGuardTest, ADiskThatFillsUpEndsTheRunAndLeavesTheFileAsItWas) {
  const std::string data = WriteData(kThreeRecords);
  const std::string model = WriteModel(Para(MergeField("A", "Orders/Order")));
  struct Fault {
    const char* operation;
    int nth;  // of that operation in the run
  };
  // Record 2's save, over an existing file: its write, its sync, its link
  // (the first link finds the old file, the second gives the temporary name).
  const Fault faults[] = {{"File.Write", 2}, {"File.Sync", 2}, {"File.Link", 4}};
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.operation);
    for (int i = 1; i <= 3; ++i) {
      WriteFile(dir_ + "/Out" + std::to_string(i) + ".doc", "old " + std::to_string(i));
    }
    files_.plan().Reset();
    files_.plan().FailAt(fault.operation, fault.nth, ENOSPC);
    EXPECT_THAT(Run(data, model), ElementsAre("Error in ExecuteMergeXML;5010;Cannot save \"" +
                                              dir_ + "/Out2.doc\": the disk is full."));
    EXPECT_EQ(DocumentText(dir_ + "/Out1.doc"), "1");
    EXPECT_EQ(ReadFile(dir_ + "/Out2.doc"), "old 2");
    EXPECT_EQ(ReadFile(dir_ + "/Out3.doc"), "old 3");
    EXPECT_THAT(Listing(dir_),
                ElementsAre("Out1.doc", "Out2.doc", "Out3.doc", "data.xml", "model.dotx"));
    EXPECT_EQ(files_.OpenDescriptors(), 0);
  }
}

}  // namespace
}  // namespace corvane::test
