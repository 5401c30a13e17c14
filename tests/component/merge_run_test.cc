// The run as a client sees it: properties, saved names, the cases that end a run
// with and without events, cancel, and the ExecutionError event's contract.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/automation/error.h"
#include "tests/support/merge_fixture.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const char kTwoRecords[] = "<Orders><Order><A>1</A></Order><Order><A>2</A></Order></Orders>";

TEST(MergeWordXMLTest, NewObjectAndProperties) {
  MergeWordXML merge;
  EXPECT_FALSE(merge.saveAuto());
  EXPECT_EQ(merge.OutputFileName(), "");
  EXPECT_FALSE(merge.displayEmptyFields());
  merge.saveAuto(true);
  merge.OutputFileName("Out \xC3\xA9t\xC3\xA9");
  merge.displayEmptyFields(true);
  EXPECT_TRUE(merge.saveAuto());
  EXPECT_EQ(merge.OutputFileName(), "Out \xC3\xA9t\xC3\xA9");
  EXPECT_TRUE(merge.displayEmptyFields());
  merge.OutputFileName("");
  EXPECT_EQ(merge.OutputFileName(), "");
}

using MergeRunTest = MergeFixture;

TEST_F(MergeRunTest, SavedNamesBesideTheTemplate) {
  std::string data = WriteData(kTwoRecords);
  std::string model = WriteModel(Para(MergeField("A", "Orders/Order")));
  EXPECT_THAT(Run(data, model), IsEmpty());
  EXPECT_THAT(SavedTexts("Out"), ElementsAre("1", "2"));
  EXPECT_FALSE(fs::exists(dir_ + "/Out3.doc"));

  merge_.OutputFileName("");
  EXPECT_THAT(Run(data, model), IsEmpty());
  EXPECT_THAT(SavedTexts(""), ElementsAre("1", "2"));
  // Each run numbers its documents from 1 again and quits the word processor.
  EXPECT_THAT(
      env_.plan().Details("Document.SaveAs"),
      ElementsAre(dir_ + "/Out1.doc", dir_ + "/Out2.doc", dir_ + "/1.doc", dir_ + "/2.doc"));
  EXPECT_EQ(env_.plan().Calls("Application.Quit"), 2);
  EXPECT_EQ(env_.plan().Calls("Application.SetVisible"), 0);
  EXPECT_THAT(
      env_.plan().Details("Documents.Add"),
      ElementsAre(model + ",hidden", model + ",hidden", model + ",hidden", model + ",hidden"));
}

TEST_F(MergeRunTest, TemplatePathWithoutFolderSavesInTheWorkingFolder) {
  WriteModel(Para(MergeField("A", "Orders/Order")), "letter.dotx");
  std::string data = WriteData(kTwoRecords);
  fs::path before = fs::current_path();
  fs::current_path(dir_);
  std::vector<std::string> events = Run(data, "letter.dotx");
  fs::current_path(before);
  EXPECT_THAT(events, IsEmpty());
  EXPECT_THAT(env_.plan().Details("Document.SaveAs"), ElementsAre("Out1.doc", "Out2.doc"));
  EXPECT_THAT(SavedTexts(), ElementsAre("1", "2"));
}

TEST_F(MergeRunTest, WithoutSaveAutoEverythingStaysOpenAndVisible) {
  merge_.saveAuto(false);
  std::string model = WriteModel(Para(MergeField("A", "Orders/Order")));
  EXPECT_THAT(Run(WriteData(kTwoRecords), model), IsEmpty());
  EXPECT_THAT(env_.plan().Details("Application.SetVisible"), ElementsAre("true"));
  EXPECT_THAT(env_.plan().Details("Documents.Add"),
              ElementsAre(model + ",visible", model + ",visible"));
  EXPECT_EQ(env_.plan().Calls("Document.SaveAs"), 0);
  EXPECT_EQ(env_.plan().Calls("Document.Close"), 0);
  EXPECT_EQ(env_.plan().Calls("Application.Quit"), 0);
  EXPECT_THAT(MadeTexts(), ElementsAre("1", "2"));
}

TEST_F(MergeRunTest, RootWithoutElementChildren) {
  EXPECT_THAT(
      RunWith("<Orders>only text<!-- and a comment --></Orders>", Para(MergeField("Orders"))),
      IsEmpty());
  EXPECT_EQ(env_.plan().Calls("Documents.Add"), 0);
  EXPECT_EQ(env_.plan().Calls("Application.Quit"), 1);
}

TEST_F(MergeRunTest, MissingTemplateIsReportedAndEndsTheRun) {
  // Reported rather than silent: no document comes out, so the client must hear
  // of it. The run otherwise ends as a normal one (the word processor is quit).
  std::string data = WriteData(kTwoRecords);
  EXPECT_THAT(Run(data, dir_ + "/missing.dotx"),
              ElementsAre(TrappedInSaying("ExecuteMergeXML", 53, "missing.dotx")));
  EXPECT_EQ(env_.plan().Calls("Documents.Add"), 0);
  EXPECT_EQ(env_.plan().Calls("Application.Quit"), 1);

  merge_.saveAuto(false);
  EXPECT_THAT(Run(data, dir_ + "/missing.dotx"),
              ElementsAre(TrappedInSaying("ExecuteMergeXML", 53, "missing.dotx")));
  EXPECT_EQ(env_.plan().Calls("Application.Quit"), 1);
  EXPECT_EQ(env_.plan().Calls("Application.SetVisible"), 1);

  // A cancelled object says nothing, as for every trapped error.
  merge_.CancelMerge();
  EXPECT_THAT(Run(data, dir_ + "/missing.dotx"), IsEmpty());
}

TEST_F(MergeRunTest, MissingDataFileSaysWhy) {
  std::string model = WriteModel(Para(MergeField("A", "Orders/Order")));
  EXPECT_THAT(Run(dir_ + "/absent.xml", model),
              ElementsAre(TrappedInSaying("ExecuteMergeXML", kErrObjectNotSet, "absent.xml")));
  EXPECT_EQ(env_.plan().Calls("Documents.Add"), 0);
  EXPECT_EQ(env_.plan().Calls("Application.Quit"), 0);
  // The word processor was attached before the data were found missing.
  EXPECT_EQ(env_.plan().Calls("Env.CreateApplication"), 1);
}

TEST_F(MergeRunTest, MalformedDataFileSaysWhereAndWhy) {
  std::string model = WriteModel(Para(MergeField("A", "Orders/Order")));
  std::string data = WriteData("<Orders>\n<Order><A>1</B></Order>\n</Orders>", "broken.xml");
  std::vector<std::string> events = Run(data, model);
  ASSERT_THAT(events,
              ElementsAre(TrappedInSaying("ExecuteMergeXML", kErrObjectNotSet, "broken.xml:2:")));
  EXPECT_EQ(env_.plan().Calls("Documents.Add"), 0);
}

TEST_F(MergeRunTest, DeepDataLoadsUpToTheLimitAndFailsBeyondIt) {
  auto nested = [](int depth) {
    std::string open, close;
    for (int i = 0; i < depth - 2; ++i) {
      open += "<n>";
      close += "</n>";
    }
    return "<Orders><Order>" + open + "deep" + close + "</Order></Orders>";
  };
  std::string path = "Orders/Order";
  for (int i = 0; i < 253; ++i) path += "/n";
  std::string model = WriteModel(Para(MergeField("n", path)));
  EXPECT_THAT(Run(WriteData(nested(256)), model), IsEmpty());
  EXPECT_THAT(SavedTexts(), ElementsAre("deep"));
  EXPECT_THAT(Run(WriteData(nested(100000)), model),
              ElementsAre(TrappedIn("ExecuteMergeXML", kErrObjectNotSet)));
}

TEST_F(MergeRunTest, NoXmlParserEndsTheRunBeforeTheWordProcessor) {
  env_.plan().FailAt("Env.CreateXmlDocument", 1, 429, "cannot create object");
  EXPECT_THAT(RunWith(kTwoRecords, Para(MergeField("A", "Orders/Order"))),
              ElementsAre("Error in ExecuteMergeXML;429;cannot create object"));
  EXPECT_EQ(env_.plan().Calls("Env.GetActiveApplication"), 0);
}

TEST_F(MergeRunTest, NoWordProcessor) {
  env_.plan().FailAt("Env.CreateApplication", 1, 429, "cannot create object", 0);
  std::string data = WriteData(kTwoRecords);
  std::string model = WriteModel(Para(MergeField("A", "Orders/Order")));
  // Saving automatically: reported rather than silent, then the normal end.
  EXPECT_THAT(Run(data, model), ElementsAre(TrappedIn("ExecuteMergeXML", 429)));
  EXPECT_EQ(env_.plan().Calls("Documents.Add"), 0);
  // Showing the documents: making the word processor visible fails.
  merge_.saveAuto(false);
  EXPECT_THAT(Run(data, model), ElementsAre(TrappedIn("ExecuteMergeXML", kErrObjectNotSet)));
  EXPECT_EQ(env_.plan().Calls("Env.FindFirstFile"), 1);
}

TEST_F(MergeRunTest, FieldCodeWithoutLeadingBlank) {
  std::string body =
      Para(MergeField("A", "Orders/Order")) + Para(ComplexField("MERGEFIELD Price", "Price"));
  EXPECT_THAT(RunWith(kTwoRecords, body), ElementsAre(TrappedIn("GetAllMergeFields", kErrSubscript),
                                                      TrappedIn("CleanDoc", kErrSubscript),
                                                      TrappedIn("ExecuteMergeXML", kErrSubscript)));
  // The run ended at the first record's root-field step: nothing saved, the
  // document left open, the word processor still running.
  EXPECT_EQ(env_.plan().Calls("Documents.Add"), 1);
  EXPECT_EQ(env_.plan().Calls("Document.SaveAs"), 0);
  EXPECT_EQ(env_.plan().Calls("Application.Quit"), 0);
}

TEST_F(MergeRunTest, CancelFromAHandlerDuringRecordOneOfThree) {
  merge_.SubscribeExecutionError([this](const std::string&) { merge_.CancelMerge(); });
  env_.plan().FailWhen("Range.SetText", [](std::string_view text) { return text == "1"; });
  std::string body = Para(TextRun("A=") + MergeField("A", "Orders/Order")) +
                     Para(TextRun("B=") + MergeField("B", "Orders/Order"));
  EXPECT_THAT(RunWith("<Orders><Order><A>1</A><B>x</B></Order><Order><A>2</A></Order>"
                      "<Order><A>3</A></Order></Orders>",
                      body),
              ElementsAre(TrappedIn("MergeXML", kInjectedError)));
  // Record 1 is saved as it stood; no further document; the word processor runs on.
  EXPECT_EQ(env_.plan().Calls("Documents.Add"), 1);
  EXPECT_THAT(SavedTexts(),
              ElementsAre("A=" + Shown("A", "Orders/Order") + "\nB=" + Shown("B", "Orders/Order")));
  EXPECT_EQ(env_.plan().Calls("Application.Quit"), 0);
  EXPECT_NO_THROW(env_.last_application()->Visible());

  // A second run of the cancelled object: every record's document, unfilled,
  // saved; the failure that started it all raises no event now.
  env_.plan().FailWhen("Range.SetText", [](std::string_view text) { return text == "1"; });
  std::string unfilled = "A=" + Shown("A", "Orders/Order") + "\nB=" + Shown("B", "Orders/Order");
  EXPECT_THAT(Run(dir_ + "/data.xml", dir_ + "/model.dotx"), IsEmpty());
  EXPECT_THAT(SavedTexts(), ElementsAre(unfilled, unfilled, unfilled));
  EXPECT_EQ(env_.plan().Calls("Application.Quit"), 1);
}

TEST_F(MergeRunTest, CancelBeforeTheRootFieldsLeavesTheDocumentOpen) {
  env_.plan().OnCall("Documents.Add", 1, [this] { merge_.CancelMerge(); });
  EXPECT_THAT(
      RunWith(kTwoRecords, Para(MergeField("Orders")) + Para(MergeField("A", "Orders/Order"))),
      IsEmpty());
  EXPECT_EQ(env_.plan().Calls("Documents.Add"), 1);
  EXPECT_EQ(env_.plan().Calls("Document.SaveAs"), 0);
  EXPECT_EQ(env_.plan().Calls("Document.Close"), 0);
}

TEST_F(MergeRunTest, RunsOfACancelledObjectFillOnlyRootFields) {
  merge_.CancelMerge();
  std::string data =
      WriteData("<Orders>Head<Order><A>1</A></Order><Order><A>2</A></Order></Orders>");
  // A root field is named by its name alone: the path plays no part here, and
  // without the walk and the clean-up nothing removes it.
  std::string model = WriteModel(
      Para(MergeField("Orders", "any/path") + TextRun(":") + MergeField("A", "Orders/Order")));
  EXPECT_THAT(Run(data, model), IsEmpty());
  EXPECT_THAT(SavedTexts(), ElementsAre("Head:" + Shown("A", "Orders/Order"),
                                        "Head:" + Shown("A", "Orders/Order")));
  EXPECT_EQ(env_.plan().Calls("Application.Quit"), 1);

  // Trapped errors raise no event any more: this code fails the inventory and
  // then ends the run at the root-field step, silently.
  model = WriteModel(Para(MergeField("Orders")) + Para(ComplexField("MERGEFIELD Bad", "Bad")),
                     "bad.dotx");
  EXPECT_THAT(Run(data, model), IsEmpty());
  EXPECT_EQ(env_.plan().Calls("Documents.Add"), 3);
  EXPECT_EQ(env_.plan().Calls("Document.SaveAs"), 2);
}

TEST_F(MergeRunTest, HandlersMayChangePropertiesAndFailWithoutHarm) {
  int later_calls = 0;
  merge_.SubscribeExecutionError([this](const std::string&) {
    merge_.OutputFileName("Late");
    throw std::runtime_error("client bug");
  });
  merge_.SubscribeExecutionError([&](const std::string&) { ++later_calls; });
  env_.plan().FailAt("Range.SetText", 1);
  EXPECT_THAT(RunWith(kTwoRecords, Para(MergeField("A", "Orders/Order"))),
              ElementsAre(TrappedIn("MergeXML", kInjectedError)));
  EXPECT_EQ(later_calls, 1);
  // The name is read when each document is saved, after the event.
  EXPECT_THAT(SavedTexts("Late"), ElementsAre(Shown("A", "Orders/Order"), "2"));
}

TEST_F(MergeRunTest, UnsubscribedHandlersAreNotCalled) {
  int calls = 0;
  MergeWordXML::HandlerToken victim = 0;
  // Runs before the victim and removes it for this event and the later ones.
  merge_.SubscribeExecutionError(
      [&](const std::string&) { merge_.UnsubscribeExecutionError(victim); });
  victim = merge_.SubscribeExecutionError([&](const std::string&) { ++calls; });
  merge_.UnsubscribeExecutionError(victim + 100);  // unknown: nothing happens
  env_.plan().FailAt("Range.SetText", 1, kInjectedError, "Injected failure", 2);
  RunWith(kTwoRecords, Para(MergeField("A", "Orders/Order")));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(events_.size(), 2u);
}

TEST_F(MergeRunTest, RecordDoneAndDocumentSavedFollowTheRun) {
  std::vector<std::string> seen;  // both events, in the order they came
  merge_.SubscribeRecordDone([&](int32_t record, int32_t records) {
    seen.push_back("done " + std::to_string(record) + " of " + std::to_string(records));
  });
  MergeWordXML::HandlerToken saved = merge_.SubscribeDocumentSaved([&](const std::string& path) {
    seen.push_back("saved " + path);
    EXPECT_TRUE(fs::exists(path));
  });
  const char kThree[] =
      "<Orders><Order><A>1</A></Order><!-- c --><Order><A>2</A></Order>text"
      "<Order><A>3</A></Order></Orders>";
  EXPECT_THAT(RunWith(kThree, Para(MergeField("A", "Orders/Order"))), IsEmpty());
  EXPECT_THAT(
      seen, ElementsAre("saved " + dir_ + "/Out1.doc", "done 1 of 3", "saved " + dir_ + "/Out2.doc",
                        "done 2 of 3", "saved " + dir_ + "/Out3.doc", "done 3 of 3"));

  // Without saveAuto nothing is saved, and every record is still done; a failing
  // handler does not stop the run or the handlers after it.
  seen.clear();
  merge_.UnsubscribeDocumentSaved(saved);
  merge_.SubscribeRecordDone([](int32_t, int32_t) { throw std::runtime_error("client bug"); });
  merge_.SubscribeRecordDone(
      [&](int32_t record, int32_t) { seen.push_back("later " + std::to_string(record)); });
  merge_.saveAuto(false);
  EXPECT_THAT(RunWith(kThree, Para(MergeField("A", "Orders/Order"))), IsEmpty());
  EXPECT_THAT(seen, ElementsAre("done 1 of 3", "later 1", "done 2 of 3", "later 2", "done 3 of 3",
                                "later 3"));
}

TEST_F(MergeRunTest, AHandlerCannotStartASecondRunOnTheSameObject) {
  std::string data = WriteData(kTwoRecords);
  std::string model = WriteModel(Para(MergeField("A", "Orders/Order")));
  bool nested = false;
  merge_.SubscribeExecutionError([&](const std::string&) {
    if (nested) return;
    nested = true;
    merge_.ExecuteMergeXML(data, model);
  });
  env_.plan().FailAt("Range.SetText", 1);
  EXPECT_THAT(Run(data, model),
              ElementsAre(TrappedIn("MergeXML", kInjectedError), TrappedIn("ExecuteMergeXML", 17)));
  EXPECT_THAT(SavedTexts(), ElementsAre(Shown("A", "Orders/Order"), "2"));
}

}  // namespace
}  // namespace corvane::test
