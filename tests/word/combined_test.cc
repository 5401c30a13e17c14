// The combined document: every record of a run in one package, read back with
// Python's zipfile and ElementTree (combined_facts.py), checked with the
// package checker the other tests use (docx_files.py --check), and where
// LibreOffice is installed, laid out by it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "platform/word/combined_document.h"
#include "platform/word/word_errors.h"
#include "tests/support/faulty_files.h"
#include "tests/support/test_files.h"
#include "tests/word/word_fixture.h"

namespace corvane::word {
namespace {

namespace fs = std::filesystem;

constexpr char kLetterNamespaces[] =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "mc:Ignorable=\"w14\"";
constexpr char kLetterDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr char kLetterRelType[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string LetterPart(const std::string& root, const std::string& content) {
  return std::string(kLetterDecl) + "<w:" + root + " " + kLetterNamespaces + ">" + content +
         "</w:" + root + ">";
}

// A 1x1 PNG.
std::string LetterPng() {
  static const unsigned char kBytes[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
      0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
      0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
      0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(kBytes), sizeof kBytes);
}

// A letter of two pages with what a combined document must keep apart per
// record: a numbered list, a bookmark with a hyperlink and a REF field to it, a
// footnote, a comment over a tracked insertion, a picture, a VML shape, and a
// landscape section with a header and a footer.
void WriteLetterTemplate(const std::string& path) {
  const std::string numbered =
      "<w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/>"
      "</w:numPr></w:pPr>";
  const std::string body =
      "<w:p>" + numbered + "<w:bookmarkStart w:id=\"0\" w:name=\"Top\"/>" + TextRun("Dear ") +
      ComplexField(" MERGEFIELD Name ", "Name") +
      "<w:bookmarkEnd w:id=\"0\"/></w:p>"
      "<w:p>" +
      numbered + TextRun("Second item") +
      "<w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>"
      "<w:p w14:paraId=\"1A2B3C4D\" w14:textId=\"77777777\"><w:commentRangeStart w:id=\"0\"/>"
      "<w:ins w:id=\"1\" w:author=\"a\" w:date=\"2020-01-01T00:00:00Z\">" +
      TextRun("inserted") +
      "</w:ins><w:commentRangeEnd w:id=\"0\"/><w:r><w:commentReference w:id=\"0\"/></w:r></w:p>"
      "<w:p><w:hyperlink w:anchor=\"Top\">" +
      TextRun("back") + "</w:hyperlink>" + ComplexField(" REF Top \\h ", "Dear") +
      "</w:p>"
      "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"95250\" cy=\"95250\"/>"
      "<wp:docPr id=\"1\" name=\"Picture 1\"/><a:graphic><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:nvPicPr>"
      "<pic:cNvPr id=\"0\" name=\"dot.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill>"
      "<a:blip r:embed=\"rId10\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr>"
      "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"95250\" cy=\"95250\"/></a:xfrm>"
      "<a:prstGeom prst=\"rect\"/></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline>"
      "</w:drawing></w:r></w:p>"
      "<w:p><w:r><w:pict><v:shape id=\"_x0000_s1026\" o:spid=\"_x0000_s1026\" "
      "style=\"width:10pt;height:10pt\"/></w:pict></w:r></w:p>"
      "<w:p><w:r><w:br w:type=\"page\"/></w:r>" +
      TextRun("Page two") +
      "</w:p>"
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/>"
      "<w:footerReference w:type=\"default\" r:id=\"rId3\"/>"
      "<w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>"
      "<w:pgMar w:top=\"1417\" w:right=\"1417\" w:bottom=\"1134\" w:left=\"1417\" "
      "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>";
  auto rel = [](const std::string& id, const std::string& kind, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kLetterRelType + kind + "\" Target=\"" +
           target + "\"/>";
  };
  auto over = [](const std::string& part, const std::string& type) {
    return "<Override PartName=\"/word/" + part +
           "\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml." +
           type + "+xml\"/>";
  };
  test::ZipEntries entries = {
      {"[Content_Types].xml",
       std::string(kLetterDecl) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Default Extension=\"png\" ContentType=\"image/png\"/>" +
           over("document.xml", "template.main") + over("settings.xml", "settings") +
           over("header1.xml", "header") + over("footer1.xml", "footer") +
           over("footnotes.xml", "footnotes") + over("comments.xml", "comments") +
           over("numbering.xml", "numbering") + "</Types>"},
      {"_rels/.rels",
       std::string(kLetterDecl) +
           "<Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           rel("rId1", "officeDocument", "word/document.xml") + "</Relationships>"},
      {"word/document.xml", LetterPart("document", "<w:body>" + body + "</w:body>")},
      {"word/_rels/document.xml.rels",
       std::string(kLetterDecl) +
           "<Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           rel("rId1", "settings", "settings.xml") + rel("rId2", "header", "header1.xml") +
           rel("rId3", "footer", "footer1.xml") + rel("rId4", "footnotes", "footnotes.xml") +
           rel("rId5", "comments", "comments.xml") + rel("rId6", "numbering", "numbering.xml") +
           rel("rId10", "image", "media/image1.png") + "</Relationships>"},
      {"word/settings.xml", LetterPart("settings", "<w:defaultTabStop w:val=\"708\"/>")},
      {"word/header1.xml", LetterPart("hdr", Para(TextRun("Letter header")))},
      {"word/footer1.xml", LetterPart("ftr", Para(TextRun("Letter footer")))},
      {"word/footnotes.xml",
       LetterPart(
           "footnotes",
           "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p>"
           "</w:footnote><w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r>"
           "<w:continuationSeparator/></w:r></w:p></w:footnote><w:footnote w:id=\"1\"><w:p>"
           "<w:r><w:footnoteRef/></w:r>" +
               TextRun(" A note") + "</w:p></w:footnote>")},
      {"word/comments.xml",
       LetterPart("comments", "<w:comment w:id=\"0\" w:author=\"a\" w:initials=\"a\">" +
                                  Para(TextRun("A comment")) + "</w:comment>")},
      {"word/numbering.xml",
       LetterPart("numbering",
                  "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
                  "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>"
                  "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>")},
      {"word/media/image1.png", LetterPng()},
  };
  test::WriteZip(path, entries);
}

// The facts combined_facts.py reads, by key, as JSON text.
std::map<std::string, std::string> CombinedFacts(const std::string& path) {
  std::string command = "python3 '" CORVANE_COMBINED_FACTS "' '" + path + "'";
  std::map<std::string, std::string> facts;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return facts;
  char line[65536];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    size_t eq = s.find('=');
    if (eq != std::string::npos) facts[s.substr(0, eq)] = s.substr(eq + 1);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return facts;
}

class CombinedTest : public WordTest {
 protected:
  void SetUp() override {
    WordTest::SetUp();
    template_ = dir_ + "/letter.dotx";
    WriteLetterTemplate(template_);
  }

  Ref<Document> Letter(const std::string& name) {
    Ref<Document> doc = app_->Documents()->Add(template_, false);
    Fill(doc, 0, name);
    return doc;
  }

  // Combines a letter per name into `file`; also saves each alone when
  // `separate` is given, under <file>-<n>.docx.
  void Combine(const std::vector<std::string>& names, const std::string& file,
               std::vector<std::string>* separate = nullptr) {
    CombinedDocument combined;
    combined.Begin(file);
    for (const std::string& name : names) {
      Ref<Document> doc = Letter(name);
      combined.Add(doc);
      if (separate) {
        separate->push_back(file + "-" + std::to_string(separate->size() + 1) + ".docx");
        doc->SaveAs(separate->back());
      }
      doc->Close();
    }
    EXPECT_EQ(combined.count(), static_cast<int32_t>(names.size()));
    combined.Finish();
  }

  std::string template_;
};

TEST_F(CombinedTest, EveryRecordKeepsItsSectionAndIdentifiersStayUnique) {
  const std::string path = dir_ + "/letters.docx";
  Combine({"Ann", "Bob", "Cy"}, path);
  EXPECT_EQ(DocxProblems(path), "");
  std::map<std::string, std::string> facts = CombinedFacts(path);
  const std::string landscape =
      "{\"headers\": [\"rId2\"], \"footers\": [\"rId3\"], \"page\": \"16838x11906 landscape\", ";
  const std::pair<const char*, std::string> kExpected[] = {
      // The package: every template part once, the picture among them.
      {"zip_ok", "true"},
      {"entries_duplicated", "[]"},
      {"media", "[\"word/media/image1.png\"]"},
      // Records in order, each in its own section with the template's page
      // setup, header and footer; later ones restart page numbers.
      {"greetings", "[\"Dear Ann\", \"Dear Bob\", \"Dear Cy\"]"},
      {"sections", "[" + landscape + "\"restart\": null, \"type\": null}, " + landscape +
                       "\"restart\": \"1\", \"type\": null}, " + landscape +
                       "\"restart\": \"1\", \"type\": null}]"},
      {"final_section_last", "true"},
      // Bookmarks renamed per record, with the links and fields that name them.
      {"bookmark_names", "[\"Top\", \"Top_2\", \"Top_3\"]"},
      {"anchors", "[\"Top\", \"Top_2\", \"Top_3\"]"},
      {"ref_codes", "[\"REF Top \\\\h\", \"REF Top_2 \\\\h\", \"REF Top_3 \\\\h\"]"},
      {"bookmark_ids_duplicated", "[]"},
      {"bookmarks_paired", "true"},
      {"annotation_ids_duplicated", "[]"},
      // Drawings and shapes.
      {"drawings", "3"},
      {"drawing_ids_duplicated", "[]"},
      {"shapes", "3"},
      {"shape_ids_duplicated", "[]"},
      {"para_ids_duplicated", "[]"},
      // Each record's footnote and comment copied under an id of its own.
      {"footnote_refs", "3"},
      {"footnote_ids_duplicated", "[]"},
      {"footnote_refs_resolved", "true"},
      {"footnote_texts", "[\" A note\", \" A note\", \" A note\"]"},
      {"comment_refs", "3"},
      {"comment_ids_duplicated", "[]"},
      {"comment_refs_resolved", "true"},
      {"comment_ranges_resolved", "true"},
      // Each record's list is an instance of its own that starts at 1.
      {"list_instances_used", "[\"1\", \"1\", \"2\", \"2\", \"3\", \"3\"]"},
      {"list_instances",
       "{\"1\": {\"abstract\": \"0\", \"level0_start\": null}, \"2\": {\"abstract\": \"0\", "
       "\"level0_start\": \"1\"}, \"3\": {\"abstract\": \"0\", \"level0_start\": \"1\"}}"},
      {"numbering_order_ok", "true"},
  };
  for (const auto& [key, value] : kExpected) EXPECT_EQ(facts[key], value) << key;
}

// How a record's sections end and start, two records of each template.
TEST_F(CombinedTest, SectionBreaksBetweenRecords) {
  auto section = [](const char* type, const char* restart) {
    return std::string("{\"headers\": [], \"footers\": [], \"page\": \"11906x16838 None\", ") +
           "\"restart\": " + restart + ", \"type\": " + type + "}";
  };
  const std::string continuous =
      "<w:p><w:pPr><w:sectPr><w:type w:val=\"continuous\"/><w:pgSz w:w=\"11906\" "
      "w:h=\"16838\"/></w:sectPr></w:pPr>" +
      TextRun("Dear ") + ComplexField(" MERGEFIELD Name ", "Name") + "</w:p>" +
      Para(TextRun("Second section"));
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::string> sections;
    const char* problems;  // the checker's, as for each record's document alone
  } cases[] = {
      {"a record ending in a table gets a paragraph for its break",
       Para(TextRun("Dear ") + ComplexField(" MERGEFIELD Name ", "Name")) +
           test::Table({{TextRun("cell")}}),
       {section("null", "null"), section("null", "\"1\"")},
       "the document ends with a table\n"},
      {"a record's first section starts on a new page, its others as they were",
       continuous,
       {section("\"continuous\"", "null"), section("null", "null"),
        section("\"nextPage\"", "\"1\""), section("null", "null")},
       ""},
  };
  for (const Case& c : cases) {
    std::string dotx = MakeTemplate(c.body);
    const std::string path = dir_ + "/sections.docx";
    CombinedDocument combined;
    combined.Begin(path);
    for (const char* name : {"Ann", "Bob"}) {
      Ref<Document> doc = app_->Documents()->Add(dotx, false);
      Fill(doc, 0, name);
      combined.Add(doc);
      doc->Close();
    }
    combined.Finish();
    EXPECT_EQ(DocxProblems(path), c.problems) << c.what;
    std::map<std::string, std::string> facts = CombinedFacts(path);
    std::string expected = "[";
    for (size_t i = 0; i < c.sections.size(); ++i) {
      expected += (i ? ", " : "") + c.sections[i];
    }
    EXPECT_EQ(facts["sections"], expected + "]") << c.what;
    EXPECT_EQ(facts["final_section_last"], "true") << c.what;
    EXPECT_EQ(facts["greetings"], "[\"Dear Ann\", \"Dear Bob\"]") << c.what;
  }
}

TEST_F(CombinedTest, OneRecordIsTheDocumentAsSavedAlone) {
  const std::string path = dir_ + "/one.docx";
  std::vector<std::string> separate;
  Combine({"Ann"}, path, &separate);
  EXPECT_EQ(DocxProblems(path), "");
  std::map<std::string, std::string> combined = CombinedFacts(path);
  std::map<std::string, std::string> alone = CombinedFacts(separate[0]);
  EXPECT_EQ(combined, alone);
  EXPECT_EQ(DocxText(path), DocxText(separate[0]));
}

TEST_F(CombinedTest, WrittenWholeOrNotAtAll) {
  const std::string path = dir_ + "/letters.docx";
  test::WriteFile(path, "older");
  {
    CombinedDocument combined;
    combined.Begin(path);
    combined.Add(Letter("Ann"));
    // Dropped unfinished: the older file stays, nothing is left beside it.
  }
  EXPECT_EQ(test::ReadFile(path), "older");
  {
    CombinedDocument combined;
    combined.Begin(path);
    combined.Finish();  // no record: nothing written
  }
  EXPECT_EQ(test::ReadFile(path), "older");
  CombinedDocument combined;
  combined.Begin(path);
  combined.Add(Letter("Ann"));
  EXPECT_EQ(test::ReadFile(path), "older");
  combined.Finish();
  EXPECT_EQ(DocxProblems(path), "");
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);  // the template and the combined document
}

// A failing file call at any step of the writing leaves the older file as it
// was and nothing beside it; a folder that cannot hold unnamed files is
// written through a named temporary file.
TEST_F(CombinedTest, FileFaultsLeaveTheTargetAsItWas) {
  struct Case {
    const char* call;
    int nth;
    int error;
    bool saved;
  } cases[] = {
      {"File.Write", 1, ENOSPC, false}, {"File.Write", 4, ENOSPC, false},
      {"File.Sync", 1, EIO, false},     {"File.Link", 1, EACCES, false},
      {"File.Rename", 1, EIO, false},   {"File.OpenUnnamed", 1, EOPNOTSUPP, true},
  };
  const std::string path = dir_ + "/letters.docx";
  for (const Case& c : cases) {
    test::WriteFile(path, "older");
    test::FaultyFiles files;
    files.plan().FailAt(c.call, c.nth, c.error);
    int32_t number = 0;
    try {
      CombinedDocument combined(&files);
      combined.Begin(path);
      for (const char* name : {"Ann", "Bob", "Cy"}) combined.Add(Letter(name));
      combined.Finish();
    } catch (const Error& e) {
      number = e.number();
    }
    std::string what = std::string(c.call) + " #" + std::to_string(c.nth);
    EXPECT_EQ(number, c.saved ? 0 : kErrSaveFailed) << what;
    if (c.saved) {
      EXPECT_EQ(CombinedFacts(path)["greetings"], "[\"Dear Ann\", \"Dear Bob\", \"Dear Cy\"]")
          << what;
    } else {
      EXPECT_EQ(test::ReadFile(path), "older") << what;
    }
    EXPECT_EQ(files.OpenDescriptors(), 0) << what;
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) entries += entry.is_regular_file();
    EXPECT_EQ(entries, 2u) << what;  // the template and the target, nothing beside
  }
}

TEST_F(CombinedTest, RefusesWhatCannotJoin) {
  ErrorOf([&] { CombinedDocument().Begin(dir_ + "/missing/letters.docx"); }, kErrSaveFailed);
  CombinedDocument combined;
  ErrorOf([&] { combined.Add(Letter("Ann")); }, kErrNotCombinable);  // not begun
  combined.Begin(dir_ + "/letters.docx");
  combined.Add(Letter("Ann"));
  Ref<Document> other = NewDoc(Para(TextRun("Another template")));
  std::string why = ErrorOf([&] { combined.Add(other); }, kErrNotCombinable);
  EXPECT_NE(why.find("cannot join"), std::string::npos) << why;
  ErrorOf([&] { combined.Add(Ref<Document>()); }, 91);
  // What was refused left the combined document as it was.
  combined.Add(Letter("Bob"));
  combined.Finish();
  EXPECT_EQ(CombinedFacts(dir_ + "/letters.docx")["greetings"], "[\"Dear Ann\", \"Dear Bob\"]");
  ErrorOf([&] { combined.Finish(); }, kErrNotCombinable);
}

std::string OfficeForCombined() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = dir + "/soffice";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

// Pages of a PDF as LibreOffice writes them: one page object each.
int PdfPageCount(const std::string& path) {
  std::string pdf = test::ReadFile(path);
  std::regex page("/Type\\s*/Page[^s]");
  return static_cast<int>(
      std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

TEST_F(CombinedTest, LibreOfficeLaysOutThePagesOfTheSeparateDocuments) {
  std::string office = OfficeForCombined();
  if (office.empty()) GTEST_SKIP() << "soffice is not installed (scripts/install-deps pdf)";
  const std::string path = dir_ + "/letters.docx";
  std::vector<std::string> separate;
  Combine({"Ann", "Bob", "Cy"}, path, &separate);
  std::string command = "cd '" + dir_ + "' && '" + office + "' -env:UserInstallation=file://" +
                        dir_ + "/profile --headless --convert-to pdf --outdir '" + dir_ +
                        "/pdf' '" + path + "'";
  for (const std::string& s : separate) command += " '" + s + "'";
  command += " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  int sum = 0;
  for (const std::string& s : separate) {
    int pages = PdfPageCount(dir_ + "/pdf/" + fs::path(s).stem().string() + ".pdf");
    EXPECT_EQ(pages, 2) << s;
    sum += pages;
  }
  EXPECT_EQ(PdfPageCount(dir_ + "/pdf/letters.pdf"), sum);
}

}  // namespace
}  // namespace corvane::word
