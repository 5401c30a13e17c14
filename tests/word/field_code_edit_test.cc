// Rewriting field codes in a part's own text: the new codes read back through an
// XML parser, and every byte outside the codes stays as it was.
#include "platform/word/field_code_edit.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "platform/automation/error.h"

namespace corvane::word {
namespace {

constexpr char kHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:body><w:p>";
constexpr char kTail[] = "</w:p></w:body></w:document>";

std::string Part(const std::string& runs) { return kHead + runs + kTail; }

std::string Complex(const std::vector<std::string>& instructions, const std::string& result = "x") {
  std::string out = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
  for (const std::string& i : instructions) out += "<w:r>" + i + "</w:r>";
  return out + "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>" + result +
         "</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

// What a reader finds: the codes of simple fields and the instruction texts'
// contents, in document order.
std::vector<std::string> ReadBack(const std::string& part) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(part.c_str(), pugi::parse_default | pugi::parse_ws_pcdata));
  std::vector<std::string> out;
  for (pugi::xpath_node n : doc.select_nodes("//w:fldSimple | //w:instrText | //x:instrText")) {
    pugi::xml_node e = n.node();
    out.push_back(std::string(e.name()).find("fldSimple") != std::string::npos
                      ? e.attribute("w:instr").value()
                      : e.text().get());
  }
  return out;
}

struct RewriteCase {
  const char* what;
  std::string runs;
  std::vector<std::string> seen;   // the codes the rewrite is called with
  std::vector<std::string> after;  // what a reader finds afterwards
  std::vector<std::string> kept;   // substrings that must survive byte for byte
};

TEST(FieldCodeEditTest, RewritesOnlyTheCodes) {
  const std::vector<RewriteCase> cases = {
      {"one instruction text",
       Complex({"<w:instrText xml:space=\"preserve\"> MERGEFIELD City </w:instrText>"}),
       {" MERGEFIELD City "},
       {"[ MERGEFIELD City ]"},
       {"<w:t>x</w:t>"}},
      {"a code split over three runs: the first gets it, the others are emptied",
       Complex({"<w:instrText> MERGEFIELD </w:instrText>", "<w:instrText>Ci</w:instrText>",
                "<w:instrText xml:space=\"preserve\">ty </w:instrText>"}),
       {" MERGEFIELD City "},
       {"[ MERGEFIELD City ]", "", ""},
       {}},
      {"a simple field, quotes and markup escaped in the attribute",
       "<w:fldSimple w:instr=' MERGEFIELD \"City\" ' w:dirty=\"true\"><w:r><w:t>a</w:t></w:r>"
       "</w:fldSimple>",
       {" MERGEFIELD \"City\" "},
       {"[ MERGEFIELD \"City\" ]"},
       {"w:dirty=\"true\"", "<w:r><w:t>a</w:t></w:r>"}},
      {"a nested field: each has its own code, the outer's without the inner's",
       "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> IF </w:instrText></w:r>" +
           Complex({"<w:instrText> MERGEFIELD Qty </w:instrText>"}) +
           "<w:r><w:instrText> = 1 </w:instrText></w:r><w:r><w:fldChar "
           "w:fldCharType=\"end\"/></w:r>",
       {" IF  = 1 ", " MERGEFIELD Qty "},
       {"[ IF  = 1 ]", "[ MERGEFIELD Qty ]", ""},
       {}},
      {"an empty self-closing instruction text and one with an entity",
       Complex({"<w:instrText/>", "<w:instrText> MERGEFIELD a&amp;b </w:instrText>"}),
       {" MERGEFIELD a&b "},
       {"[ MERGEFIELD a&b ]", ""},
       {}},
      {"instruction texts of the result are not the code's",
       "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> MERGEFIELD A "
       "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:instrText>"
       "stray</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>",
       {" MERGEFIELD A "},
       {"[ MERGEFIELD A ]", "stray"},
       {"<w:instrText>stray</w:instrText>"}},
  };
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string part = Part(c.runs);
    std::vector<std::string> seen;
    std::string out = RewriteFieldCodes(part, "word/document.xml", "t.dotx",
                                        [&](const std::string& code) -> std::optional<std::string> {
                                          seen.push_back(code);
                                          return "[" + code + "]";
                                        });
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(ReadBack(out), c.after);
    EXPECT_EQ(out.substr(0, sizeof kHead - 1), kHead);
    EXPECT_EQ(out.substr(out.size() - (sizeof kTail - 1)), kTail);
    for (const std::string& k : c.kept) EXPECT_NE(out.find(k), std::string::npos) << k;
    // Leaving every code alone gives the part back byte for byte.
    EXPECT_EQ(RewriteFieldCodes(part, "word/document.xml", "t.dotx",
                                [](const std::string&) { return std::nullopt; }),
              part);
  }
}

TEST(FieldCodeEditTest, KeepsBlanksOfTheNewCodeAndOtherPrefixes) {
  std::string part =
      "<x:document xmlns:x=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<x:p><x:r><x:fldChar x:fldCharType=\"begin\"/></x:r><x:r><x:instrText>MERGEFIELD "
      "&lt;a&gt;</x:instrText></x:r><x:r><x:fldChar x:fldCharType=\"end\"/></x:r></x:p>"
      "</x:document>";
  std::string out = RewriteFieldCodes(
      part, "word/document.xml", "t.dotx",
      [](const std::string&) -> std::optional<std::string> { return " MERGEFIELD A <B/C> "; });
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(out.c_str(), pugi::parse_default | pugi::parse_ws_pcdata));
  pugi::xml_node instr = doc.select_node("//x:instrText").node();
  EXPECT_STREQ(instr.text().get(), " MERGEFIELD A <B/C> ");
  EXPECT_STREQ(instr.attribute("xml:space").value(), "preserve");
}

TEST(FieldCodeEditTest, RefusesWhatIsNotWellFormed) {
  for (const std::string& bad :
       {std::string("<w:document><w:p></w:document>"), std::string("\xFF\xFE<\0a\0/\0>\0", 10)}) {
    try {
      RewriteFieldCodes(bad, "word/document.xml", "t.dotx",
                        [](const std::string&) { return std::nullopt; });
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(e.description().find("word/document.xml"), std::string::npos) << e.description();
    }
  }
}

}  // namespace
}  // namespace corvane::word
