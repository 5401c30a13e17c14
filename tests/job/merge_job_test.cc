// MergeJob as a program uses it, through corvane/merge_job.h alone: a range of
// records on several threads gives the documents, names and errors of the run
// over every record on one, reported in record order.
#include "corvane/merge_job.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/docx_builder.h"
#include "tests/support/test_files.h"

namespace corvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Every call, in order, as one line each.
class Recorder : public MergeEvents {
 public:
  void Error(const std::string& text) override { calls.push_back("error " + text); }
  void DocumentSaved(const std::string& path) override { calls.push_back("saved " + path); }
  void Warning(const std::string& text) override { calls.push_back("warning " + text); }
  std::vector<std::string> calls;
};

class MergeJobTest : public ::testing::Test {
 protected:
  MergeJobTest() : dir_(MakeTempDir("merge-job")) {
    std::string xml = "<r>";
    for (int i = 1; i <= 9; ++i) xml += "<a><x>" + std::to_string(i) + "</x></a>";
    // Record 6 has no <x>: its field stays, a warning.
    xml.replace(xml.find("<a><x>6</x></a>"), 15, "<a><y>6</y></a>");
    xml += "</r>";
    WriteFile(dir_ + "/data.xml", xml);
    WriteTemplate(dir_ + "/model.dotx", Para(TextRun("x=") + MergeField("x", "r/a")));
  }

  MergeOptions Options() const {
    MergeOptions options;
    options.data_path = dir_ + "/data.xml";
    options.template_path = dir_ + "/model.dotx";
    options.output_name = "Out";
    options.language = kLanguageEnglishUS;
    return options;
  }

  std::string dir_;
};

TEST_F(MergeJobTest, RangesAndThreadsGiveTheDocumentsOfTheWholeRun) {
  Recorder whole_events;
  MergeResult whole = MergeJob(Options()).Run(&whole_events);
  ASSERT_EQ(whole.errors, 0);
  ASSERT_EQ(whole.documents.size(), 9u);
  std::vector<std::string> texts;
  for (const std::string& path : whole.documents) texts.push_back(ReadFile(path));

  struct Case {
    int64_t first, last;
    int threads;
  };
  for (const Case& c : {Case{1, MergeOptions::kLastRecord, 3}, Case{3, 7, 2}, Case{8, 20, 4}}) {
    SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last) + " on " +
                 std::to_string(c.threads));
    MergeOptions options = Options();
    options.output_name = "Part";
    options.first_record = c.first;
    options.last_record = c.last;
    options.threads = c.threads;
    options.force_threads = true;
    Recorder events;
    MergeResult part = MergeJob(options).Run(&events);
    EXPECT_EQ(part.threads, c.threads);
    EXPECT_EQ(part.errors, 0);
    std::vector<std::string> expected_calls;
    const int64_t last = std::min<int64_t>(c.last, 9);
    ASSERT_EQ(part.documents.size(), static_cast<size_t>(last - c.first + 1));
    for (int64_t n = c.first; n <= last; ++n) {
      const std::string path = dir_ + "/Part" + std::to_string(n) + ".doc";
      EXPECT_EQ(part.documents[n - c.first], path);
      EXPECT_EQ(ReadFile(path), texts[n - 1]) << path;
      expected_calls.push_back("saved " + path);
    }
    EXPECT_EQ(part.records, last - c.first + 1);
    if (c.first <= 6 && 6 <= last) {
      expected_calls.push_back("warning " + part.warnings.at(0));
      EXPECT_THAT(part.warnings, ElementsAre(HasSubstr("1 document kept 1 merge field")));
    } else {
      EXPECT_THAT(part.warnings, IsEmpty());
    }
    EXPECT_THAT(events.calls, ElementsAreArray(expected_calls));
  }
}

TEST_F(MergeJobTest, ErrorsAndTheOutputFolder) {
  // A data file that does not load: the run's own error, as the automation class
  // raises it, and nothing saved.
  MergeOptions options = Options();
  options.data_path = dir_ + "/missing.xml";
  Recorder events;
  MergeResult failed = MergeJob(options).Run(&events);
  EXPECT_EQ(failed.errors, 1);
  EXPECT_THAT(events.calls, ElementsAre(HasSubstr("error Error in ExecuteMergeXML;91;")));
  EXPECT_THAT(failed.documents, IsEmpty());

  // Another folder than the template's.
  ASSERT_EQ(mkdir((dir_ + "/out").c_str(), 0755), 0);
  options = Options();
  options.output_folder = dir_ + "/out/";
  options.last_record = 2;
  MergeResult moved = MergeJob(options).Run();
  EXPECT_THAT(moved.documents, ElementsAre(dir_ + "/out/Out1.doc", dir_ + "/out/Out2.doc"));
  EXPECT_THAT(Listing(dir_ + "/out"), ElementsAre("Out1.doc", "Out2.doc"));
}

// The data is read once per run, whatever the threads: a pipe, which gives its
// bytes to one reader only, merges on four threads as a file does.
TEST_F(MergeJobTest, TheDataIsReadOncePerRun) {
  const std::string fifo = dir_ + "/data.pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string xml = ReadFile(dir_ + "/data.xml");
  std::thread writer([&] { WriteFile(fifo, xml); });
  MergeOptions options = Options();
  options.data_path = fifo;
  options.threads = 4;
  options.force_threads = true;
  MergeResult result = MergeJob(options).Run();
  writer.join();
  EXPECT_EQ(result.errors, 0);
  EXPECT_EQ(result.documents.size(), 9u);
}

}  // namespace
}  // namespace corvane::test
