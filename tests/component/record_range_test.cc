// Runs over part of the records: each record they merge comes out as the run
// over every record makes it, events included, and they end where that run ends:
// at the 16-bit count's overflow, and after the first record when the inventory
// cancels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "component/merge_word_xml_env.h"
#include "engine/merge_run_control.h"
#include "platform/automation/error.h"
#include "platform/word/word.h"
#include "resources/messages.h"
#include "tests/support/merge_fixture.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Merges every record and tells which one the run is on.
class Tagger : public RunControl {
 public:
  RecordChoice Choose(int32_t nOrdinal) override {
    current = nOrdinal;
    return RecordChoice::kMerge;
  }
  int32_t current = 0;
};

using Saved = std::map<std::string, std::string>;  // file name -> bytes

class RecordRangeTest : public MergeFixture {
 protected:
  // Reads and removes the documents the last run saved.
  Saved TakeSaved() {
    Saved saved;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().extension() != ".doc") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      saved[entry.path().filename().string()] = bytes.str();
      in.close();
      fs::remove(entry.path());
    }
    return saved;
  }

  // Runs the merge on a new object over `control`, on the fixture's Env.
  std::vector<std::string> RunOn(RunControl* control, const std::string& data,
                                 const std::string& model) {
    MergeWordXML merge = MergeWordXMLOn(&env_, control);
    merge.saveAuto(true);
    merge.OutputFileName("Out");
    std::vector<std::string> events;
    merge.SubscribeExecutionError([&](const std::string& text) { events.push_back(text); });
    merge.ExecuteMergeXML(data, model);
    return events;
  }

  // The run over every record: its documents, and each event with the ordinal of
  // the record it was raised in.
  std::pair<Saved, std::vector<std::pair<int32_t, std::string>>> RunFull(const std::string& data,
                                                                         const std::string& model) {
    Tagger tagger;
    MergeWordXML merge = MergeWordXMLOn(&env_, &tagger);
    merge.saveAuto(true);
    merge.OutputFileName("Out");
    std::vector<std::pair<int32_t, std::string>> events;
    merge.SubscribeExecutionError(
        [&](const std::string& text) { events.emplace_back(tagger.current, text); });
    merge.ExecuteMergeXML(data, model);
    return {TakeSaved(), events};
  }

  int Adds() { return env_.plan().Calls("Documents.Add"); }
};

std::string Out(int64_t ordinal) { return "Out" + std::to_string(ordinal) + ".doc"; }

TEST_F(RecordRangeTest, EachRecordComesOutAsTheFullRunMakesIt) {
  // A table that grows, a field the clean-up removes, a record without a field's
  // node, and a repeated element in a lower row that raises errors in records 2
  // and 4 only.
  std::string data = WriteData(
      "<Orders>Head"
      "<Order><C>ann</C><Line>a<Q>1</Q></Line><Line>b<Q>2</Q></Line><N>x</N></Order>"
      "<Order><C>bob</C><N>1</N><N>2</N><N>3</N></Order>"
      "<Order><Line>c<Q>3</Q></Line></Order>"
      "<Order><C>dan</C><N>4</N><N>5</N><Line>d<Q>4</Q></Line></Order>"
      "<Order><C>eve</C><Line>e<Q>5</Q></Line><Line>f<Q>6</Q></Line><Line>g<Q>7</Q></Line>"
      "</Order></Orders>");
  std::string model = WriteModel(
      Para(MergeField("Orders") + TextRun(": ") + MergeField("C", "Orders/Order") +
           MergeField("Gone", "Orders/Order")) +
      Table({{MergeField("Line", "Orders/Order"), MergeField("Q", "Orders/Order/Line")}}) +
      Para("") + Table({{TextRun("notes")}, {MergeField("N", "Orders/Order")}}) + Para(""));
  auto [full, tagged] = RunFull(data, model);
  ASSERT_EQ(full.size(), 5u);
  std::set<int32_t> with_events;
  for (const auto& [ordinal, text] : tagged) with_events.insert(ordinal);
  ASSERT_EQ(with_events, (std::set<int32_t>{2, 4}));

  struct Case {
    int64_t first, last;
  };
  for (Case c : {Case{1, 5}, Case{1, 1}, Case{2, 4}, Case{4, 4}, Case{5, 9}, Case{3, INT64_MAX},
                 Case{6, 8}}) {
    SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
    RecordRange range(c.first, c.last);
    std::vector<std::string> events = RunOn(&range, data, model);
    Saved expected;
    std::vector<std::string> expected_events;
    for (int64_t i = c.first; i <= std::min<int64_t>(c.last, 5); ++i)
      expected[Out(i)] = full[Out(i)];
    for (const auto& [ordinal, text] : tagged) {
      if (ordinal >= c.first && ordinal <= c.last) expected_events.push_back(text);
    }
    EXPECT_EQ(TakeSaved(), expected);
    EXPECT_EQ(events, expected_events);
    EXPECT_EQ(range.merged(), c.first <= 5);
    EXPECT_EQ(range.end(), RunEnd::kFinished);
  }
}

TEST_F(RecordRangeTest, TheSixteenBitCountEndsARangeWhereItEndsTheFullRun) {
  std::string records;
  for (int i = 1; i <= 32770; ++i) records += "<a><b>" + std::to_string(i) + "</b></a>";
  std::string data = WriteData("<r>" + records + "</r>");
  std::string model = WriteModel(Para(MergeField("b", "r/a")));

  struct Case {
    int64_t first, last;
    std::vector<int64_t> saved;
    int made;  // documents added: the full run makes record 32768's before it overflows
    bool overflows;
  };
  const Case cases[] = {
      {32760, 32767, {32760, 32761, 32762, 32763, 32764, 32765, 32766, 32767}, 8, false},
      {32766, 32770, {32766, 32767}, 3, true},
      {32768, 32768, {}, 1, true},
      {32769, 40000, {}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
    RecordRange range(c.first, c.last);
    const int adds = Adds();
    std::vector<std::string> events = RunOn(&range, data, model);
    if (c.overflows) {
      EXPECT_THAT(events,
                  ElementsAre(TrappedInSaying("ExecuteMergeXML", kErrOverflow, "Overflow")));
      EXPECT_EQ(range.end(), RunEnd::kTrapped);
    } else {
      EXPECT_THAT(events, IsEmpty());
      EXPECT_EQ(range.end(), RunEnd::kFinished);
    }
    EXPECT_EQ(Adds() - adds, c.made);
    Saved saved = TakeSaved();
    for (int64_t i : c.saved) {
      EXPECT_EQ(saved.count(Out(i)), 1u) << Out(i);
    }
    EXPECT_EQ(saved.size(), c.saved.size());
  }
}

TEST_F(RecordRangeTest, ACancelInTheInventoryEndsARangeAfterTheFirstRecordWithoutADocument) {
  std::string data = WriteData(
      "<Orders><Order><A>1</A><B>1</B></Order><Order><A>2</A><B>2</B></Order>"
      "<Order><A>3</A><B>3</B></Order></Orders>");
  std::string model = WriteModel(
      Table({{MergeField("A", "Orders/Order") + MergeField("B", "Orders/Order")}}) + Para(""));
  const std::string message = resources::LoadMessage(resources::kMsgSharedCell);
  auto [full, tagged] = RunFull(data, model);
  // The full run saves its first record as it stood and stops at the next.
  ASSERT_EQ(full.size(), 1u);
  ASSERT_EQ(tagged, (std::vector<std::pair<int32_t, std::string>>{{1, message}}));

  RecordRange from_first(1, 3);
  EXPECT_THAT(RunOn(&from_first, data, model), ElementsAre(message));
  EXPECT_EQ(TakeSaved(), full);
  EXPECT_EQ(from_first.end(), RunEnd::kCancelled);

  // Past the first record: told why, nothing saved.
  RecordRange later(2, 3);
  const int adds = Adds();
  EXPECT_THAT(RunOn(&later, data, model), ElementsAre(message));
  EXPECT_THAT(TakeSaved(), IsEmpty());
  EXPECT_EQ(Adds() - adds, 1);
  EXPECT_EQ(later.end(), RunEnd::kCancelled);
}

TEST_F(RecordRangeTest, HowARunEndedTellsWhetherTheRestCanBeMergedApart) {
  std::string data = WriteData("<Orders><Order><A>1</A></Order><Order><A>2</A></Order></Orders>");
  std::string bad = WriteData("<Orders><Order></Orders>", "bad.xml");
  std::string model = WriteModel(Para(MergeField("A", "Orders/Order")));
  struct Case {
    const char* name;
    std::string data, model;
    int64_t first;
    bool merged;
    RunEnd end;
  };
  const Case cases[] = {
      {"went through", data, model, 1, true, RunEnd::kFinished},
      {"past the last record", data, model, 3, false, RunEnd::kFinished},
      {"no template", data, dir_ + "/none.dotx", 1, false, RunEnd::kFinished},
      {"data that does not load", bad, model, 1, false, RunEnd::kTrapped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordRange range(c.first, c.first);
    RunOn(&range, c.data, c.model);
    TakeSaved();
    EXPECT_EQ(range.merged(), c.merged);
    EXPECT_EQ(range.end(), c.end);
  }
}

// A worker's document for record n bears the name the full run's has, which
// error descriptions quote.
TEST_F(RecordRangeTest, DocumentsAreNumberedAsInTheFullRun) {
  std::string model = WriteModel(Para(TextRun("x")));
  Ref<word::Application> app = word::NewApplication();
  auto closed_name = [&](Ref<word::Document> doc) {
    doc->Close();
    try {
      doc->Tables();
    } catch (const Error& e) {
      return e.description();
    }
    return std::string("no error");
  };
  word::NumberNextDocument(app, 7);
  EXPECT_THAT(closed_name(app->Documents()->Add(model, false)), HasSubstr("Document7 "));
  EXPECT_THAT(closed_name(app->Documents()->Add(model, false)), HasSubstr("Document8 "));
  word::NumberNextDocument(app, 3);
  EXPECT_THAT(closed_name(app->Documents()->Add(model, false)), HasSubstr("Document3 "));
  app->Quit();
}

}  // namespace
}  // namespace corvane::test
