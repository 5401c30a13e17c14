// Word mode, one record into one document: every story, values per record, header
// and totals rows around repeated ones, IF, MERGEREC and MERGESEQ. Each document is
// saved and read back by the reader we did not write (docx_files.py --stories).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/merge_record_word_mode.h"
#include "platform/word/word.h"
#include "platform/xml/xml_dom.h"
#include "tests/support/docx_builder.h"
#include "tests/support/docx_reader.h"

namespace corvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Pieces of fields written by hand: a field whose code holds other fields.
std::string FieldBegin() { return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"; }
std::string Code(const std::string& text) {
  return "<w:r><w:instrText xml:space=\"preserve\">" + text + "</w:instrText></w:r>";
}
std::string FieldEnd(const std::string& display, const std::string& rpr = "") {
  return "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r>" + rpr + "<w:t>" + display +
         "</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}
// A merge field with switches after its path.
std::string MergeFieldWith(const std::string& name, const std::string& path,
                           const std::string& switches) {
  return ComplexField(" MERGEFIELD " + name + " &lt;" + path + "&gt; " + switches + " ", name);
}

// A text box anchored in a run: the drawing and its fallback picture, each with
// `content` (paragraphs).
std::string TextBox(const std::string& content, int id) {
  const std::string n = std::to_string(id);
  return "<w:r><mc:AlternateContent "
         "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
         "xmlns:v=\"urn:schemas-microsoft-com:vml\"><mc:Choice Requires=\"wps\"><w:drawing>"
         "<wp:inline><wp:extent cx=\"900000\" cy=\"300000\"/><wp:docPr id=\"" +
         n + "\" name=\"Text Box " + n +
         "\"/><a:graphic><a:graphicData "
         "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp>"
         "<wps:txbx><w:txbxContent>" +
         content +
         "</w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic>"
         "</wp:inline></w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape "
         "style=\"width:70pt;height:24pt\"><v:textbox><w:txbxContent>" +
         content + "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback>" +
         "</mc:AlternateContent></w:r>";
}

std::string ContentControl(const std::string& runs) {
  return "<w:sdt><w:sdtPr><w:id w:val=\"7\"/></w:sdtPr><w:sdtContent>" + runs +
         "</w:sdtContent></w:sdt>";
}

struct Outcome {
  std::vector<std::string> documents;  // what the reader shows, record by record
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  std::vector<std::string> paths;
};

class WordModeTest : public ::testing::Test, public WordModeEvents {
 protected:
  void OnError(const Error& error) override {
    outcome_.errors.push_back(std::to_string(error.number()) + ";" + error.description());
  }
  void OnWarning(const std::string& text) override { outcome_.warnings.push_back(text); }

  // Merges every record of `data` into a document from a template holding `body`
  // (and `options`' parts), in Word mode; reads each saved document back with
  // `reader_mode` and checks that it needs no repair.
  Outcome Merge(const std::string& data, const std::string& body,
                const TemplateOptions& options = {}, bool display_empty = false,
                LanguageId language = kLanguageEnglishUS,
                const std::string& reader_mode = "--stories") {
    outcome_ = Outcome();
    const std::string data_path = dir_ + "/data.xml";
    std::ofstream(data_path, std::ios::binary) << data;
    const std::string model = dir_ + "/model.dotx";
    WriteTemplate(model, body, options);

    Ref<xml::Document> xml = xml::NewDocument();
    xml->put_async(false);
    EXPECT_TRUE(xml->load(data_path)) << xml->parseError().reason;
    Ref<xml::Node> root = xml->documentElement();
    Ref<word::Application> app = word::NewApplication();
    Ref<xml::NodeList> children = root->childNodes();
    int32_t number = 0;
    for (int32_t i = 0; i < children->length(); ++i) {
      Ref<xml::Node> record = children->item(i);
      if (record->nodeType() != xml::kElementNode) continue;
      ++number;
      Ref<word::Document> doc = app->Documents()->Add(model, false);
      WordModeContext ctx;
      ctx.root = root;
      ctx.record_number = number;
      ctx.merged_count = number;
      ctx.language = language;
      ctx.display_empty_fields = display_empty;
      MergeRecordWordMode(doc, record, ctx, *this);
      const std::string out = dir_ + "/Out" + std::to_string(++saved_) + ".docx";
      doc->SaveAs(out);
      doc->Close();
      outcome_.paths.push_back(out);
      std::string text = ReadDocument({reader_mode, out});
      if (!text.empty() && text.back() == '\n') text.pop_back();
      outcome_.documents.push_back(text);
      EXPECT_EQ(ReadDocument({"--check", out}), "") << out;
    }
    app->Quit();
    return outcome_;
  }

  // The main story of a --stories reading, without its heading line.
  static std::string Main(const std::string& stories) {
    size_t start = stories.find('\n');
    if (start == std::string::npos) return "";
    size_t end = stories.find("\n== ", start);
    return stories.substr(start + 1,
                          end == std::string::npos ? std::string::npos : end - start - 1);
  }

  std::string dir_ = MakeTempDir("word_mode");
  int saved_ = 0;
  Outcome outcome_;
};

const std::string kSS = "Students/Student";

// Rule 1: every story kind, each filled from the record; comments left alone.
TEST_F(WordModeTest, EveryStoryIsMergedFromTheRecord) {
  const std::string data =
      "<Students school=\"Lindenhof\"><Student><Name>Ada</Name><Class>3b</Class></Student>"
      "<Student><Name>Ben</Name><Class>4a</Class></Student></Students>";
  auto name = [&] { return MergeField("Name", kSS); };
  TemplateOptions options;
  options.story_parts = {
      {"header", Para(TextRun("Default: ") + name()) +
                     Table({{TextRun("Class"), MergeField("Class", kSS)}}) + Para("")},
      {"header", Para(TextRun("First: ") + ContentControl(name())), "first"},
      {"footer", Para(TextRun("Even: ") + MergeField("school", "Students")), "even"},
      {"footnotes",
       "<w:footnote w:id=\"1\">" + Para(TextRun("Note for ") + name()) + "</w:footnote>"},
      {"endnotes", "<w:endnote w:id=\"1\">" + Para(TextRun("End for ") + name()) + "</w:endnote>"},
      {"comments", "<w:comment w:id=\"0\" w:author=\"T\">" + Para(name()) + "</w:comment>"},
  };
  options.settings_body = "<w:evenAndOddHeaders/>";
  const std::string body = Para(TextRun("Body: ") + name() +
                                "<w:r><w:footnoteReference "
                                "w:id=\"1\"/></w:r><w:r><w:endnoteReference w:id=\"1\"/></w:r>") +
                           Para(ContentControl(TextRun("Control: ") + name())) +
                           Para(TextBox(Para(TextRun("Box: ") + name()), 1)) +
                           Table({{TextRun("In table"), ContentControl(name())}}) + Para("");
  Outcome out = Merge(data, body, options);
  ASSERT_EQ(out.documents.size(), 2u);
  EXPECT_EQ(out.documents[1],
            "== main word/document.xml\n"
            "Body: Ben\n"
            "Control: Ben\n"
            "\n"
            "In table | Ben\n"
            "\n"
            "-- text box\n"
            "Box: Ben\n"
            "-- text box (fallback)\n"
            "Box: Ben\n"
            "== header word/header1.xml\n"
            "Default: Ben\n"
            "Class | 4a\n"
            "\n"
            "== header word/header2.xml\n"
            "First: Ben\n"
            "== footer word/footer1.xml\n"
            "Even: Lindenhof\n"
            "== footnotes word/footnotes.xml\n"
            "-- note 1\n"
            "Note for Ben\n"
            "== endnotes word/endnotes.xml\n"
            "-- note 1\n"
            "End for Ben");
  EXPECT_THAT(out.documents[0], HasSubstr("First: Ada\n"));
  EXPECT_THAT(out.errors, IsEmpty());
  // The comment keeps its field: the comments part is saved as the template has it.
  ZipEntries saved = ReadZip(out.paths[0]);
  ZipEntries model = ReadZip(dir_ + "/model.dotx");
  auto part = [](const ZipEntries& entries, const std::string& name) {
    for (const auto& [n, bytes] : entries) {
      if (n == name) return bytes;
    }
    return std::string("(missing)");
  };
  EXPECT_EQ(part(saved, "word/comments.xml"), part(model, "word/comments.xml"));
  EXPECT_EQ(part(saved, "word/settings.xml").find("mailMerge"), std::string::npos);
}

// Rule 2: each document from its own record; what a record lacks is empty in its
// document only, never a placeholder; paths above the record read the root.
TEST_F(WordModeTest, ValuesComeFromEachRecord) {
  const std::string data =
      "<Students term=\"Spring\"><Student id=\"s1\"><Name>Ada</Name></Student>"
      "<Student id=\"s2\"><Name>Ben</Name><Grade>5.5</Grade>"
      "<Address><City>Bern</City></Address></Student>"
      "<Student id=\"s3\"><Name>Cleo</Name><Grade/><Address><City>Biel</City></Address>"
      "</Student></Students>";
  const std::string body = Para(MergeField("Name", kSS) + TextRun(" (") + MergeField("id", kSS) +
                                TextRun(") ") + MergeField("term", "Students")) +
                           Para(TextRun("Grade: ") + MergeField("Grade", kSS)) +
                           Para(TextRun("City: ") + MergeField("City", kSS + "/Address")) +
                           // Without a path: the record's own node.
                           Para(TextRun("Plain: ") + MergeField("Name")) +
                           // A node no record has, and a path that is not the data's.
                           Para(MergeField("Phone", kSS) + MergeField("Name", "Teachers/Teacher"));
  struct Case {
    bool display_empty;
    std::vector<std::string> grades;
  } cases[] = {
      {false, {"Grade: ", "Grade: 5.5", "Grade: "}},
      {true, {"Grade: Field empty", "Grade: 5.5", "Grade: Field empty"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display_empty);
    Outcome out = Merge(data, body, {}, c.display_empty);
    ASSERT_EQ(out.documents.size(), 3u);
    const std::string empty = c.display_empty ? "Field empty" : "";
    EXPECT_EQ(Main(out.documents[0]), "Ada (s1) Spring\n" + c.grades[0] + "\nCity: " + empty +
                                          "\nPlain: Ada\n" + empty + empty);
    EXPECT_EQ(Main(out.documents[1]),
              "Ben (s2) Spring\n" + c.grades[1] + "\nCity: Bern\nPlain: Ben\n" + empty + empty);
    EXPECT_EQ(Main(out.documents[2]),
              "Cleo (s3) Spring\n" + c.grades[2] + "\nCity: Biel\nPlain: Cleo\n" + empty + empty);
    EXPECT_THAT(out.errors, IsEmpty());
  }
}

// Rule 3: the repeating row is the one holding a repeated element's first field;
// rows above and below stay once; several repeating rows grow for their own
// element.
TEST_F(WordModeTest, RepeatedRowsBetweenHeaderAndTotalsRows) {
  const std::string kOO = "Orders/Order";
  const std::string kLine = kOO + "/Line";
  const std::string data =
      "<Orders><Order no=\"1\"><Line sku=\"A\">Lamp<Qty>4</Qty></Line>"
      "<Line sku=\"B\">Bulb<Qty>12</Qty></Line><Note>fragile</Note><Note>by Friday</Note>"
      "<Total>16</Total></Order>"
      "<Order no=\"2\"><Total>0</Total></Order>"
      "<Order no=\"3\"><Line sku=\"C\">Cable<Qty>1</Qty><Tax>7.7</Tax></Line>"
      "<Note>none</Note><Total>1</Total></Order></Orders>";
  const std::string body =
      Table({{TextRun("Order "), MergeField("no", kOO), TextRun("")},
             {TextRun("Item"), TextRun("SKU"), TextRun("Qty")},
             // The element's own text, then what it holds.
             {MergeField("Line", kOO), MergeField("sku", kLine), MergeField("Qty", kLine)},
             {TextRun("Total"), TextRun(""), MergeField("Total", kOO)},
             {TextRun("Note:"), MergeField("Note", kOO + "/Note") + MergeField("Note", kOO),
              TextRun("")},
             {TextRun("End of order "), MergeField("no", kOO), MergeField("Tax", kLine)}}) +
      Para("");
  Outcome out = Merge(data, body);
  ASSERT_EQ(out.documents.size(), 3u);
  EXPECT_EQ(Main(out.documents[0]),
            "Order  | 1 | \n"
            "Item | SKU | Qty\n"
            "Lamp | A | 4\n"
            "Bulb | B | 12\n"
            "Total |  | 16\n"
            "Note: | fragile | \n"
            "Note: | by Friday | \n"
            "End of order  | 1 | \n");
  // Without the element the row stays once, empty.
  EXPECT_EQ(Main(out.documents[1]),
            "Order  | 2 | \n"
            "Item | SKU | Qty\n"
            " |  | \n"
            "Total |  | 0\n"
            "Note: |  | \n"
            "End of order  | 2 | \n");
  EXPECT_THAT(Main(out.documents[2]), HasSubstr("Cable | C | 1\nTotal |  | 1\n"));
  // A field of the element outside its row reads the first one.
  EXPECT_THAT(Main(out.documents[2]), HasSubstr("End of order  | 3 | 7.7\n"));
  EXPECT_THAT(out.errors, IsEmpty());
}

// Rule 5: IF with nested fields, MERGEREC and MERGESEQ replace the field with the
// formatting of its result; the fields a one-record merge cannot do stay, named
// by a warning.
TEST_F(WordModeTest, IfMergeRecAndMergeSeq) {
  const std::string kCC = "Clients/Client";
  const std::string data =
      "<Clients><Client><Country>CH</Country><City>Bern</City><Amount>1500</Amount></Client>"
      "<Client><Country>DE</Country><City>Köln</City><Amount>80</Amount></Client>"
      "<Client><City>Oslo</City><Amount>1000</Amount></Client></Clients>";
  const std::string bold = "<w:rPr><w:b/></w:rPr>";
  const std::string body =
      // Nested fields in the expression and in the chosen text.
      Para(FieldBegin() + Code(" IF ") + MergeField("Country", kCC) + Code(" = \"CH\" \"Inland, ") +
           MergeField("City", kCC) + Code("\" \"Abroad\" ") + FieldEnd("x", bold)) +
      // Numbers compared as numbers.
      Para(FieldBegin() + Code(" IF ") + MergeField("Amount", kCC) +
           Code(" >= 1000 \"big\" \"small\" ") + FieldEnd("x")) +
      // Wildcards, and a missing operand compared as empty text.
      Para(FieldBegin() + Code(" IF \"") + MergeField("Country", kCC) +
           Code("\" = \"C*\" \"C-country\" \"other\" ") + FieldEnd("x")) +
      Para(TextRun("Record ") + ComplexField(" MERGEREC ", "1") + TextRun(" seq ") +
           ComplexField(" MERGESEQ ", "1")) +
      // A field of another kind stays; the fields in its code are merged into it.
      Para(FieldBegin() + Code(" HYPERLINK \"https://example.org/") + MergeField("Country", kCC) +
           Code("\" ") + FieldEnd("link")) +
      Para(ComplexField(" NEXT ", "") + SimpleField(" SKIPIF 1 = 1 ", "") +
           ComplexField(" ASK q \"Why?\" ", ""));
  Outcome out = Merge(data, body, {}, false, kLanguageEnglishUS, "--runs");
  ASSERT_EQ(out.documents.size(), 3u);
  // The unsupported fields keep their results («»).
  const std::string kept = "[\u00ab\u00bb|noProof][\u00ab\u00bb|noProof][\u00ab\u00bb|noProof]";
  EXPECT_EQ(out.documents[0],
            "[Inland, Bern|b]\nbig\nC-country\nRecord [1|noProof] seq [1|noProof]\nlink\n" + kept);
  EXPECT_EQ(out.documents[1],
            "[Abroad|b]\nsmall\nother\nRecord [2|noProof] seq [2|noProof]\nlink\n" + kept);
  EXPECT_EQ(out.documents[2],
            "[Abroad|b]\nbig\nother\nRecord [3|noProof] seq [3|noProof]\nlink\n" + kept);
  EXPECT_THAT(out.errors, IsEmpty());
  ASSERT_EQ(out.warnings.size(), 9u);
  EXPECT_THAT(out.warnings[0], HasSubstr("NEXT fields are not supported in Word mode"));
  EXPECT_THAT(out.warnings[1], HasSubstr("SKIPIF fields are not supported in Word mode"));
  EXPECT_THAT(out.warnings[2], HasSubstr("ASK fields are not supported in Word mode"));
  EXPECT_THAT(out.warnings[2], HasSubstr("in the main (word/document.xml)"));
  // The fields stay in the document.
  std::string outline = ReadDocument({"--outline", out.paths[0]});
  EXPECT_THAT(outline, HasSubstr("NEXT"));
  EXPECT_THAT(outline, HasSubstr("SKIPIF"));
  EXPECT_THAT(outline, HasSubstr("instrText\"CH\""));
  EXPECT_THAT(ReadDocument({"--outline", out.paths[2]}), Not(HasSubstr("MERGEFIELD")));
}

// A field that cannot be replaced is reported and left; the others still merge.
TEST_F(WordModeTest, FieldAcrossParagraphsIsReportedAndLeft) {
  const std::string data = "<R><Rec><A>1</A></Rec></R>";
  const std::string body = "<w:p>" + FieldBegin() + Code(" IF 1 = 1 \"yes\" \"no\" ") +
                           "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>first</w:t>"
                           "</w:r></w:p><w:p><w:r><w:t>second</w:t></w:r>"
                           "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>" +
                           Para(MergeField("A", "R/Rec"));
  Outcome out = Merge(data, body);
  ASSERT_EQ(out.documents.size(), 1u);
  EXPECT_EQ(Main(out.documents[0]), "first\nsecond\n1");
  ASSERT_EQ(out.errors.size(), 1u);
  EXPECT_THAT(out.errors[0], HasSubstr("5024;The field spans paragraphs"));
  EXPECT_THAT(out.errors[0], HasSubstr("IF 1 = 1"));
}

// The invoice a word-processor user makes: customer in the page header, number in
// the footer, the bank in a footnote, a table with a header row, line items and a
// totals row, pictures, a case switch, text before, an IF on the country,
// MERGEREC, and a first record without a node that later records have.
struct Invoice {
  std::string data, body;
  TemplateOptions options;
};

Invoice WordUsersInvoice() {
  Invoice invoice;
  const std::string kII = "Invoices/Invoice";
  const std::string kLine = kII + "/Line";
  invoice.data =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<Invoices company=\"Corvane Lamps\" bank=\"Alpenbank, IBAN CH93 0070 0110\">"
      "<Invoice number=\"2026-0117\" date=\"2026-03-04\" country=\"CH\">"
      "<Customer><Name>Café Zürcher</Name></Customer>"
      "<Line><Item>Pendant lamp</Item><Qty>4</Qty><Amount>1234.5</Amount></Line>"
      "<Line><Item>LED bulb</Item><Qty>12</Qty><Amount>96</Amount></Line>"
      "<Total>1330.5</Total></Invoice>"
      "<Invoice number=\"2026-0118\" date=\"2026-12-24\" country=\"AT\">"
      "<Customer><Name>Haus am See</Name></Customer><Reference>po-77</Reference>"
      "<Line><Item>Floor lamp</Item><Qty>1</Qty><Amount>2500</Amount></Line>"
      "<Total>2500</Total></Invoice></Invoices>";
  invoice.options.story_parts = {
      {"header",
       Para(TextRun("Customer: ") + MergeFieldWith("Name", kII + "/Customer", "\\* Upper"))},
      {"footer", Para(TextRun("Invoice ") + MergeField("number", kII))},
      {"footnotes", "<w:footnote w:id=\"1\">" +
                        Para(TextRun("Bank: ") + MergeField("bank", "Invoices")) + "</w:footnote>"},
  };
  invoice.body =
      Para(MergeField("company", "Invoices")) +
      Para(TextRun("Date: ") + MergeFieldWith("date", kII, "\\@ \"d MMMM yyyy\"")) +
      Para(MergeFieldWith("Reference", kII, "\\b \"Ref: \"")) +
      Para(TextRun("Payment within 30 days") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>") +
      Table({{TextRun("Item"), TextRun("Qty"), TextRun("Amount")},
             {MergeField("Item", kLine), MergeField("Qty", kLine),
              MergeFieldWith("Amount", kLine, "\\# \"#,##0.00\"")},
             {TextRun("Total"), TextRun(""), MergeFieldWith("Total", kII, "\\# \"#,##0.00\"")}}) +
      Para(FieldBegin() + Code(" IF ") + MergeField("country", kII) +
           Code(" = \"CH\" \"VAT included\" \"Export without VAT\" ") + FieldEnd("x")) +
      Para(TextRun("Record ") + ComplexField(" MERGEREC ", "1"));
  return invoice;
}

TEST_F(WordModeTest, WordUsersInvoice) {
  const Invoice invoice = WordUsersInvoice();
  Outcome out = Merge(invoice.data, invoice.body, invoice.options);
  ASSERT_EQ(out.documents.size(), 2u);
  EXPECT_EQ(out.documents[0],
            "== main word/document.xml\n"
            "Corvane Lamps\n"
            "Date: 4 March 2026\n"
            "\n"
            "Payment within 30 days\n"
            "Item | Qty | Amount\n"
            "Pendant lamp | 4 | 1,234.50\n"
            "LED bulb | 12 | 96.00\n"
            "Total |  | 1,330.50\n"
            "VAT included\n"
            "Record 1\n"
            "== header word/header1.xml\n"
            "Customer: CAFÉ ZÜRCHER\n"
            "== footer word/footer1.xml\n"
            "Invoice 2026-0117\n"
            "== footnotes word/footnotes.xml\n"
            "-- note 1\n"
            "Bank: Alpenbank, IBAN CH93 0070 0110");
  EXPECT_EQ(out.documents[1],
            "== main word/document.xml\n"
            "Corvane Lamps\n"
            "Date: 24 December 2026\n"
            "Ref: po-77\n"
            "Payment within 30 days\n"
            "Item | Qty | Amount\n"
            "Floor lamp | 1 | 2,500.00\n"
            "Total |  | 2,500.00\n"
            "Export without VAT\n"
            "Record 2\n"
            "== header word/header1.xml\n"
            "Customer: HAUS AM SEE\n"
            "== footer word/footer1.xml\n"
            "Invoice 2026-0118\n"
            "== footnotes word/footnotes.xml\n"
            "-- note 1\n"
            "Bank: Alpenbank, IBAN CH93 0070 0110");
  EXPECT_THAT(out.errors, IsEmpty());
  EXPECT_THAT(out.warnings, IsEmpty());

  // The same invoice merged in German: month names of the merge's language.
  Outcome de = Merge(invoice.data, invoice.body, invoice.options, false, 0x0407);
  ASSERT_EQ(de.documents.size(), 2u);
  EXPECT_THAT(de.documents[0], HasSubstr("Date: 4 März 2026\n"));
}

// Another word processor opens what Word mode saves: LibreOffice converts the
// invoices to text. Skipped where it is not installed.
TEST_F(WordModeTest, LibreOfficeReadsTheInvoices) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "soffice is not installed";
  }
  const Invoice invoice = WordUsersInvoice();
  Outcome out = Merge(invoice.data, invoice.body, invoice.options);
  ASSERT_EQ(out.paths.size(), 2u);
  std::string command = "cd '" + dir_ + "' && soffice -env:UserInstallation=file://" + dir_ +
                        "/profile --headless --convert-to txt:Text --outdir '" + dir_ + "'";
  for (const std::string& path : out.paths) command += " '" + path + "'";
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
  auto text = [&](const std::string& name) {
    std::ifstream in(dir_ + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string first = text("Out1.txt");
  std::string second = text("Out2.txt");
  EXPECT_THAT(first, HasSubstr("Date: 4 March 2026"));
  EXPECT_THAT(first, HasSubstr("1,234.50"));
  EXPECT_THAT(first, HasSubstr("VAT included"));
  EXPECT_THAT(first, Not(HasSubstr("MERGEFIELD")));
  EXPECT_THAT(second, HasSubstr("Ref: po-77"));
  EXPECT_THAT(second, HasSubstr("Floor lamp"));
  EXPECT_THAT(second, HasSubstr("Export without VAT"));
}

}  // namespace
}  // namespace corvane::test
