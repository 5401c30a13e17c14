// Merges on several threads at once, each with its own merge object and its
// own word processor, give byte for byte what the same merges give one after
// another. CI runs this under ThreadSanitizer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "component/merge_word_xml_env.h"
#include "corvane/merge_word_xml.h"
#include "tests/support/docx_builder.h"
#include "tests/support/faulty_word.h"
#include "tests/support/merge_fixture.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

constexpr int kMerges = 6;
const char kOrder[] = "Orders/Order";
const char kLine[] = "Orders/Order/Line";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Merge `k`'s data: its own number of records, names, lines and notes.
std::string Data(int k) {
  std::string xml = "<Orders>Batch " + std::to_string(k);
  for (int i = 1; i <= 8 + 2 * k; ++i) {
    xml += "<Order id=\"" + std::to_string(k * 100 + i) + "\"><Name>Customer " + std::to_string(k) +
           "-" + std::to_string(i) + " &amp; Søn</Name>";
    for (int line = 0; line < (i + k) % 5; ++line) {
      xml += "<Line>Item " + std::to_string(line) + "<Qty>" + std::to_string(line * k + i) +
             "</Qty></Line>";
    }
    if (i % 2 == 0) xml += "<Note>even</Note>";
    xml += "</Order>";
  }
  return xml + "</Orders>";
}

struct Outcome {
  std::vector<std::string> events;
  std::vector<std::string> documents;  // bytes of <prefix>1.doc, <prefix>2.doc, ...
};

class ThreadsTest : public ::testing::Test {
 protected:
  ThreadsTest() : dir_(MakeTempDir("threads")) {
    WriteTemplate(dir_ + "/model.dotx",
                  Para(TextRun("Dear ") + MergeField("Name", kOrder) + TextRun(", order ") +
                       MergeField("id", kOrder)) +
                      Table({{MergeField("Line", kOrder), MergeField("Qty", kLine)}}) +
                      Para(MergeField("Note", kOrder)) + Para(MergeField("Orders")));
    for (int k = 0; k < kMerges; ++k) {
      std::ofstream(DataPath(k), std::ios::binary) << Data(k);
    }
  }

  std::string DataPath(int k) const { return dir_ + "/data" + std::to_string(k) + ".xml"; }

  // Merge `k` on the calling thread, `runs` times over, into <prefix><k>_<n>.doc.
  // Even merges use the process's own platform (the word processor registered
  // on the thread, as an automation client gets it), odd ones a private word
  // processor through a wrapped Env.
  Outcome Merge(int k, const std::string& prefix, int runs) const {
    Outcome outcome;
    std::unique_ptr<FaultyEnv> env;
    if (k % 2) env = std::make_unique<FaultyEnv>();
    MergeWordXML merge = env ? MergeWordXMLOn(env.get()) : MergeWordXML();
    merge.saveAuto(true);
    merge.displayEmptyFields(k % 3 == 0);
    merge.OutputFileName(prefix + std::to_string(k) + "_");
    merge.SubscribeExecutionError([&](const std::string& text) { outcome.events.push_back(text); });
    for (int run = 0; run < runs; ++run) merge.ExecuteMergeXML(DataPath(k), dir_ + "/model.dotx");
    for (int n = 1;; ++n) {
      std::string path = dir_ + "/" + prefix + std::to_string(k) + "_" + std::to_string(n) + ".doc";
      if (!fs::exists(path)) break;
      outcome.documents.push_back(ReadFile(path));
    }
    return outcome;
  }

  std::string dir_;
};

TEST_F(ThreadsTest, MergesOnThreadsGiveTheSerialBytes) {
  std::vector<Outcome> serial;
  for (int k = 0; k < kMerges; ++k) serial.push_back(Merge(k, "S", 1));

  // Every thread merges twice on its object, the second time over the
  // documents of the first, all of them into the one folder.
  std::vector<Outcome> threaded(kMerges);
  std::vector<std::thread> threads;
  for (int k = 0; k < kMerges; ++k) {
    threads.emplace_back([&, k] { threaded[k] = Merge(k, "T", 2); });
  }
  for (std::thread& t : threads) t.join();

  for (int k = 0; k < kMerges; ++k) {
    SCOPED_TRACE("merge " + std::to_string(k));
    ASSERT_EQ(serial[k].documents.size(), static_cast<size_t>(8 + 2 * k));
    ASSERT_EQ(threaded[k].documents.size(), serial[k].documents.size());
    for (size_t n = 0; n < serial[k].documents.size(); ++n) {
      EXPECT_TRUE(threaded[k].documents[n] == serial[k].documents[n]) << "document " << n + 1;
    }
    std::vector<std::string> twice = serial[k].events;
    twice.insert(twice.end(), serial[k].events.begin(), serial[k].events.end());
    EXPECT_EQ(threaded[k].events, twice);
  }
  // Nothing but the documents, the data and the template.
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    const std::string name = e.path().filename();
    EXPECT_NE(name[0], '.') << name;
    ++entries;
  }
  size_t documents = 0;
  for (const Outcome& o : serial) documents += 2 * o.documents.size();
  EXPECT_EQ(entries, documents + kMerges + 1);
}

}  // namespace
}  // namespace corvane::test
