// The first-node walk through the library's own DOM, which jumps from one run of
// same-named siblings to the next and keeps its table for the next records, against
// the same walk through a forwarding wrapper, which asks sibling by sibling for every
// record: the same documents and the same events.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/error.h"
#include "tests/support/merge_fixture.h"

namespace corvane::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// An env that hands out the XML documents unwrapped, so that the walk sees the
// library's own DOM; the word processor stays private as in FaultyEnv.
class OwnXmlEnv : public FaultyEnv {
 public:
  Ref<xml::Document> CreateXmlDocument(const std::string& prog_id) override {
    return target()->CreateXmlDocument(prog_id);
  }
};

class FirstNodeWalkTest : public MergeFixture {
 protected:
  FirstNodeWalkTest() {
    own_.saveAuto(true);
    own_.OutputFileName("Own");
    own_.SubscribeExecutionError([this](const std::string& text) { own_events_.push_back(text); });
  }
  ~FirstNodeWalkTest() override {
    const Ref<word::Application>& app = own_env_.last_application();
    if (app.IsNothing()) return;
    try {
      app->Quit();
    } catch (const Error&) {
      // Already quit by the merge.
    }
  }

  // Merges through the wrapper (documents Out1.doc ...), then through the library's
  // own DOM (Own1.doc ...); expects the same events and byte-identical documents and
  // returns the events and the documents' text.
  std::pair<std::vector<std::string>, std::vector<std::string>> BothWays(const std::string& data,
                                                                         const std::string& model) {
    std::vector<std::string> events = Run(data, model);
    own_events_.clear();
    own_.ExecuteMergeXML(data, model);
    EXPECT_EQ(own_events_, events);
    size_t n = 0;
    for (;; ++n) {
      std::string out = Bytes("Out", n + 1), own = Bytes("Own", n + 1);
      EXPECT_TRUE(own == out) << "document " << n + 1 << " differs";
      if (out.empty() || own.empty()) break;
    }
    std::vector<std::string> texts = SavedTexts("Out");
    EXPECT_EQ(texts.size(), n);
    for (size_t i = 1; i <= n; ++i) {
      for (const char* base : {"Out", "Own"}) std::filesystem::remove(Name(base, i));
    }
    return {events, texts};
  }

  std::string Name(const char* base, size_t i) const {
    return dir_ + "/" + base + std::to_string(i) + ".doc";
  }
  // The file's bytes; "" when there is none.
  std::string Bytes(const char* base, size_t i) const {
    std::ifstream in(Name(base, i), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  OwnXmlEnv own_env_;
  MergeWordXML own_ = MergeWordXMLOn(&own_env_);
  std::vector<std::string> own_events_;
};

struct WalkCase {
  const char* name;
  std::string xml;
  std::string body;
  std::vector<std::string> documents;  // the same through both DOMs
};

TEST_F(FirstNodeWalkTest, OwnDomAndWrapperGiveTheSameDocuments) {
  const WalkCase cases[] = {
      // Runs broken by a comment, text or a processing instruction start again: the
      // element after each break is walked, so y, z and v keep their fields; w, found
      // only in a skipped element, goes.
      {"runs broken by comments, text and instructions",
       "<r><a><x>1</x></a><a><x>2</x><w>W</w></a><!--c--><a><y>3</y></a>loose"
       "<a><z>4</z></a><?a pi?><a><v>5</v></a></r>",
       Para(MergeField("x", "r/a") + TextRun(",") + MergeField("y", "r/a") + TextRun(",") +
            MergeField("z", "r/a") + TextRun(",") + MergeField("v", "r/a") + TextRun(",") +
            MergeField("w", "r/a")),
       {"1,{MERGEFIELD y <r/a>},{MERGEFIELD z <r/a>},{MERGEFIELD v <r/a>},",
        "2,{MERGEFIELD y <r/a>},{MERGEFIELD z <r/a>},{MERGEFIELD v <r/a>},",
        "{MERGEFIELD x <r/a>},3,{MERGEFIELD z <r/a>},{MERGEFIELD v <r/a>},",
        "{MERGEFIELD x <r/a>},{MERGEFIELD y <r/a>},4,{MERGEFIELD v <r/a>},",
        "{MERGEFIELD x <r/a>},{MERGEFIELD y <r/a>},{MERGEFIELD z <r/a>},5,"}},
      // Several record names: a later run of a is walked again, a b between them
      // starts its own.
      {"record names a, a, b, a",
       "<r><a><x>1</x></a><a><x>2</x><w>-</w></a><b><x>3</x></b><a><w>4</w></a></r>",
       Para(MergeField("x", "r/a") + TextRun(",") + MergeField("w", "r/a") + TextRun(",") +
            MergeField("x", "r/b")),
       {"1,{MERGEFIELD w <r/a>},{MERGEFIELD x <r/b>}", "2,-,{MERGEFIELD x <r/b>}",
        "{MERGEFIELD x <r/a>},{MERGEFIELD w <r/a>},3",
        "{MERGEFIELD x <r/a>},4,{MERGEFIELD x <r/b>}"}},
      // Attributes: the root's (walked, so its field stays, though no record fills
      // it) and each walked element's; a skipped element's own attribute is not seen.
      {"attributes of walked and skipped elements",
       "<r k=\"K\"><a id=\"1\"/><a id=\"2\" extra=\"e\"/><b id=\"3\"/></r>",
       Para(MergeField("k", "r") + TextRun(",") + MergeField("id", "r/a") + TextRun(",") +
            MergeField("extra", "r/a") + TextRun(",") + MergeField("id", "r/b")),
       {"{MERGEFIELD k <r>},1,,{MERGEFIELD id <r/b>}",
        "{MERGEFIELD k <r>},2,,{MERGEFIELD id <r/b>}",
        "{MERGEFIELD k <r>},{MERGEFIELD id <r/a>},,3"}},
      // Runs inside a record, and names compared without their prefixes.
      {"runs inside a record and prefixed names",
       "<p:r xmlns:p=\"u\" xmlns:q=\"v\"><p:a><l>1</l><l>2<n>N</n></l><!--c--><l><m>3</m></l>"
       "</p:a><q:a><o>O</o></q:a></p:r>",
       Para(MergeField("l", "r/a") + TextRun(",") + MergeField("m", "r/a/l") + TextRun(",") +
            MergeField("n", "r/a/l") + TextRun(",") + MergeField("o", "r/a")),
       {"1,3,,", "{MERGEFIELD l <r/a>},{MERGEFIELD m <r/a/l>},,"}},
      // A walked element whose only content is white space has empty text: its
      // field goes, although a later record has text there.
      {"empty text in the walked element",
       "<r>Lead<a><x> </x><y>1</y></a><a><x>2</x><y>3</y></a></r>",
       Para(MergeField("r") + TextRun(",") + MergeField("x", "r/a") + TextRun(",") +
            MergeField("y", "r/a")),
       {"Lead,,1", "Lead,,3"}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto [events, documents] = BothWays(WriteData(c.xml), WriteModel(c.body));
    EXPECT_THAT(events, IsEmpty());
    EXPECT_EQ(documents, c.documents);
  }
}

// More first nodes than a 16-bit count holds: every walked element past the
// 32,767th entry is trapped as an overflow, through both DOMs alike, and again for
// the second record. Runs of one, two and three elements, some broken by comments,
// make the walk skip elements and start again.
TEST_F(FirstNodeWalkTest, FirstNodeOverflowIsTheSameThroughBothDoms) {
  std::string xml = "<r><a>";
  int walked = 0;
  for (int k = 0; walked < 32767 + 40; ++k) {
    const char* element = k % 2 == 0 ? "<e>1</e>" : "<f>2</f>";
    for (int i = 0; i <= k % 3; ++i) {
      if (i > 0 && k % 7 == 0) {
        xml += "<!--c-->";
        ++walked;  // the element after the comment starts a run again
      }
      xml += element;
    }
    ++walked;
  }
  xml += "</a><a><e>9</e></a></r>";
  std::string data = WriteData(xml);
  std::string model =
      WriteModel(Para(MergeField("e", "r/a") + TextRun(",") + MergeField("f", "r/a")));

  auto [events, documents] = BothWays(data, model);
  EXPECT_THAT(events, SizeIs(2 * (walked - 32767)));
  EXPECT_THAT(events, Each(TrappedIn("GetAllFirstNodes", kErrOverflow)));
  EXPECT_THAT(documents, ElementsAre("1,2", "9,{MERGEFIELD f <r/a>}"));
}

// A record whose field table comes out shorter (its inventory fails) walks with
// that table, and the records after it with the whole one again. The records are
// one run each, so every walk reaches all of them.
TEST_F(FirstNodeWalkTest, ARecordWithAnotherFieldTableWalksWithIt) {
  for (FaultyEnv* env : {static_cast<FaultyEnv*>(&env_), static_cast<FaultyEnv*>(&own_env_)}) {
    FaultPlan& plan = env->plan();
    // The third document's inventory fails at its second field.
    plan.OnCall("Documents.Add", 3, [&plan] {
      plan.FailAt("MailMergeField.Range", plan.Calls("MailMergeField.Range") + 2);
    });
  }
  std::string xml = "<r>";
  for (const char* record : {"1,A", "2,B", "3,C", "4,D", "5,E"}) {
    xml += std::string("<a><x>") + record[0] + "</x><y>" + record[2] + "</y></a><!--c-->";
  }
  xml += "</r>";
  auto [events, documents] =
      BothWays(WriteData(xml),
               WriteModel(Para(MergeField("x", "r/a") + TextRun(",") + MergeField("y", "r/a"))));
  EXPECT_THAT(events, ElementsAre(TrappedIn("GetAllMergeFields", kInjectedError)));
  EXPECT_THAT(documents, ElementsAre("1,A", "2,B", "3,", "4,D", "5,E"));
}

// Through a wrapper the walk still asks every sibling: a failure at a skipped
// element's call stops the root's loop for that record's walk, so the later run of
// b is not seen and its field leaves the first document only.
TEST_F(FirstNodeWalkTest, WrapperSeesTheCallsOfSkippedSiblings) {
  const std::string xml = "<r><a x=\"1\"/><a x=\"2\"/><b x=\"3\"/></r>";
  const std::string body = Para(MergeField("x", "r/a") + TextRun(",") + MergeField("x", "r/b"));
  struct FaultCase {
    const char* operation;
    std::string detail;  // of the call that fails: the node's name or the index
    int nth;             // among the calls with that detail
  };
  // The second a is the first element the walk skips.
  const FaultCase faults[] = {{"Node.previousSibling", "a", 2}, {"NodeList.item", "1", 1}};
  for (const FaultCase& f : faults) {
    SCOPED_TRACE(f.operation);
    env_.plan().Reset();
    int seen = 0;
    env_.plan().FailWhen(f.operation, [&seen, &f](std::string_view detail) {
      return detail == f.detail && ++seen == f.nth;
    });
    EXPECT_THAT(RunWith(xml, body), ElementsAre(TrappedIn("GetAllFirstNodes", kInjectedError)));
    EXPECT_THAT(SavedTexts(),
                ElementsAre("1,", "2,{MERGEFIELD x <r/b>}", "{MERGEFIELD x <r/a>},3"));
  }
}

}  // namespace
}  // namespace corvane::test
