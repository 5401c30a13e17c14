// The engine procedures' own behaviours and traps: the one-field-per-cell cancel
// in each language, and each procedure's error path, reached through the
// fault-injecting wrappers, with the run going on afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/automation/error.h"
#include "tests/support/merge_fixture.h"

namespace corvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kOO = "Orders/Order";
const char kTwoRecords[] =
    "<Orders><Order><A>1</A><B>2</B></Order><Order><A>3</A><B>4</B></Order></Orders>";

using MergeEngineTest = MergeFixture;

TEST_F(MergeEngineTest, TwoFieldsInOneFirstRowCellCancelInEveryLanguage) {
  struct Language {
    LanguageId id;
    const char* text;
  } languages[] = {
      {0x0C07,
       "Annulliertes Mischen.  Einige Felder k\u00f6nnen nicht in der gleichen Zelle "
       "enthalten werden.  "},
      {0x0809, "Cancelled Merge.  Several Fields cannot be contained in the same cell. "},
      {0x2C0A,
       "Fusi\u00f3n Cancelada.  Varios campos no se pueden contener en la misma "
       "c\u00e9lula.  "},
      {0x100C,
       "Fusion annul\u00e9e. Plusieurs Champs ne peuvent \u00eatre contenus dans une "
       "m\u00eame cellule."},
      {0x0810,
       "Fusione Annullata.  Parecchi campi non possono essere contenuti nella stessa "
       "cellula.  "},
      {0x0416,
       "Fus\u00e3o Cancelada.  Diversos campos n\u00e3o podem ser contidos na mesma "
       "pilha.  "},
  };
  std::string data = WriteData(kTwoRecords);
  std::string model = WriteModel(Table({{MergeField("A", kOO) + MergeField("B", kOO)}}) + Para(""));
  for (const Language& language : languages) {
    SCOPED_TRACE(language.text);
    SetThreadLanguage(language.id);
    FaultyEnv env;
    MergeWordXML merge = MergeWordXMLOn(&env);
    merge.saveAuto(true);
    merge.OutputFileName("Lang" + std::to_string(language.id));
    std::vector<std::string> events;
    merge.SubscribeExecutionError([&](const std::string& e) { events.push_back(e); });
    merge.ExecuteMergeXML(data, model);
    // The bare message; the cancel ends the run at the next record's document.
    EXPECT_THAT(events, ElementsAre(language.text));
    EXPECT_EQ(env.plan().Calls("Documents.Add"), 1);
    EXPECT_THAT(SavedTexts("Lang" + std::to_string(language.id)),
                ElementsAre(Shown("A", kOO) + Shown("B", kOO) + "\n"));
    EXPECT_EQ(env.plan().Calls("Application.Quit"), 0);
    env.last_application()->Quit();
  }
  SetThreadLanguage(kLanguageEnglishUS);
}

TEST_F(MergeEngineTest, ThreeFieldsInOneCellRaiseOneEvent) {
  EXPECT_THAT(
      RunWith(kTwoRecords,
              Table({{MergeField("A", kOO) + MergeField("B", kOO) + MergeField("C", kOO)}})),
      ElementsAre("Cancelled Merge.  Several Fields cannot be contained in the same "
                  "cell. "));
}

TEST_F(MergeEngineTest, SameColumnInOtherRowsOrTablesDoesNotCancel) {
  std::string body = Table({{MergeField("A", kOO)}, {MergeField("B", kOO)}}) + Para("") +
                     Table({{MergeField("B", kOO)}}) + Para("");
  EXPECT_THAT(RunWith(kTwoRecords, body), IsEmpty());
  EXPECT_THAT(SavedTexts(), ElementsAre("1\n2\n\n2\n", "3\n4\n\n4\n"));
}

TEST_F(MergeEngineTest, InventoryFailureKeepsTheEntriesBeforeIt) {
  // The inventory stops at A's table search: A keeps a partial entry, B has none,
  // so the clean-up removes B and the filling still fills A.
  env_.plan().FailAt("Range.InRange", 1, kInjectedError, "Injected failure", 0);
  EXPECT_THAT(RunWith(kTwoRecords,
                      Table({{MergeField("A", kOO)}}) + Para(TextRun(",") + MergeField("B", kOO))),
              ElementsAre("Error in GetAllMergeFields;5999;Injected failure",
                          "Error in GetAllMergeFields;5999;Injected failure"));
  EXPECT_THAT(SavedTexts(), ElementsAre("1\n,", "3\n,"));
}

TEST_F(MergeEngineTest, WalkFailureInOneSubtreeGoesOnWithTheNextSibling) {
  env_.plan().FailWhen(
      "Node.attributes", [](std::string_view n) { return n == "First"; }, kInjectedError,
      "Injected failure", 1);
  std::string body =
      Para(MergeField("X", kOO + "/First") + TextRun(",") + MergeField("Second", kOO));
  EXPECT_THAT(
      RunWith("<Orders><Order><First><X>1</X></First><Second>2</Second></Order></Orders>", body),
      ElementsAre(TrappedIn("GetAllFirstNodes", kInjectedError)));
  // X was not reached by the walk, so the clean-up removed it.
  EXPECT_THAT(SavedTexts(), ElementsAre(",2"));
}

TEST_F(MergeEngineTest, CleanUpFailureLeavesTheRemainingFields) {
  env_.plan().FailAt("MailMergeField.Delete", 1);
  std::string body = Para(MergeField("Gone1", kOO) + TextRun(",") + MergeField("Gone2", kOO) +
                          TextRun(",") + MergeField("A", kOO));
  EXPECT_THAT(RunWith("<Orders><Order><A>1</A></Order></Orders>", body),
              ElementsAre(TrappedIn("CleanDoc", kInjectedError)));
  EXPECT_THAT(SavedTexts(), ElementsAre(Shown("Gone1", kOO) + "," + Shown("Gone2", kOO) + ",1"));
}

TEST_F(MergeEngineTest, CleanUpClearsTheFirstOccurrencesCellForEveryOccurrence) {
  // One field placed twice with labels in two tables, without data: each
  // occurrence clears the first occurrence's cell, so the second stays.
  std::string body = Table({{TextRun("L1: ") + MergeField("Gone", kOO)}}) + Para("") +
                     Table({{TextRun("L2: ") + MergeField("Gone", kOO)}}) + Para("");
  EXPECT_THAT(RunWith("<Orders><Order><A>1</A></Order></Orders>", body), IsEmpty());
  EXPECT_THAT(SavedTexts(), ElementsAre("\n\nL2: " + Shown("Gone", kOO) + "\n"));
}

TEST_F(MergeEngineTest, FillFailureSkipsTheNodesRestButNotItsSiblings) {
  env_.plan().FailWhen("Range.SetText", [](std::string_view text) { return text == "12"; });
  std::string body =
      Para(MergeField("Price", kOO) + TextRun(" ") + MergeField("currency", kOO + "/Price") +
           TextRun(" ") + MergeField("Qty", kOO));
  EXPECT_THAT(RunWith("<Orders><Order><Price currency=\"EUR\">12</Price><Qty>3</Qty></Order>"
                      "</Orders>",
                      body),
              ElementsAre(TrappedIn("MergeXML", kInjectedError)));
  EXPECT_THAT(SavedTexts(),
              ElementsAre(Shown("Price", kOO) + " " + Shown("currency", kOO + "/Price") + " 3"));
}

TEST_F(MergeEngineTest, TableGrowthFailureKeepsTheRowsAdded) {
  env_.plan().FailAt("Rows.Add", 2, kInjectedError, "Injected failure", 0);
  EXPECT_THAT(RunWith("<Orders><Order><Name>a</Name><Name>b</Name><Name>c</Name></Order></Orders>",
                      Table({{MergeField("Name", kOO)}}) + Para("")),
              ElementsAre(TrappedIn("InsertInTable", kInjectedError),
                          TrappedIn("InsertInTable", kInjectedError)));
  EXPECT_THAT(SavedTexts(), ElementsAre("a\nb\n"));
}

TEST_F(MergeEngineTest, CellFieldFailureLetsTheTableGrowthGoOn) {
  // The new field of row 2 is in place and tagged when inserting the label fails.
  env_.plan().FailAt("Selection.InsertBefore", 1);
  EXPECT_THAT(
      RunWith("<Orders><Order><Qty>1</Qty><Qty>2</Qty><Qty>3</Qty></Order></Orders>",
              Table({{TextRun("Qty: ") + MergeField("Qty", kOO) + TextRun(" pcs")}}) + Para("")),
      ElementsAre(TrappedIn("CellField", kInjectedError)));
  EXPECT_THAT(SavedTexts(), ElementsAre("Qty: 1 pcs\n2\nQty: 3 pcs\n"));
}

TEST_F(MergeEngineTest, RunFailureWhileSavingEndsTheRun) {
  env_.plan().FailAt("Document.SaveAs", 1, 5010, "cannot write");
  EXPECT_THAT(RunWith(kTwoRecords, Para(MergeField("A", kOO))),
              ElementsAre("Error in ExecuteMergeXML;5010;cannot write"));
  EXPECT_EQ(env_.plan().Calls("Documents.Add"), 1);
  EXPECT_EQ(env_.plan().Calls("Application.Quit"), 0);
}

TEST_F(MergeEngineTest, QuitFailureIsTheRunsError) {
  env_.plan().FailAt("Application.Quit", 1, 5021, "already quit");
  EXPECT_THAT(RunWith(kTwoRecords, Para(MergeField("A", kOO))),
              ElementsAre("Error in ExecuteMergeXML;5021;already quit"));
  EXPECT_THAT(SavedTexts(), ElementsAre("1", "3"));
}

}  // namespace
}  // namespace corvane::test
