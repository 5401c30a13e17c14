#include "platform/word/package.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/automation/error.h"
#include "platform/word/package_new_document.h"
#include "platform/word/word_errors.h"
#include "tests/support/docx_builder.h"
#include "tests/support/docx_reader.h"
#include "tests/support/test_files.h"

namespace corvane::word {
namespace {

namespace fs = std::filesystem;
using test::ZipEntries;

constexpr char kDotx[] =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
constexpr char kDocx[] =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr char kDotm[] = "application/vnd.ms-word.template.macroEnabledTemplate.main+xml";
constexpr char kDocm[] = "application/vnd.ms-word.document.macroEnabled.main+xml";

using test::Listing;
using test::ReadFile;
using test::WriteFile;

std::string Serialize(const pugi::xml_document& doc) {
  std::ostringstream s;
  doc.save(s, "", pugi::format_raw | pugi::format_no_declaration);
  return s.str();
}

// The document as the standard library's zip and XML modules read it.
std::map<std::string, std::string> Inspect(const std::string& document,
                                           const std::string& template_path = "") {
  std::vector<std::string> args = {"--package", document};
  if (!template_path.empty()) args.push_back(template_path);
  std::map<std::string, std::string> values;
  std::istringstream lines(test::ReadDocument(args));
  for (std::string line; std::getline(lines, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// A zip written byte by byte, so that headers can lie about sizes and CRCs.
struct RawEntry {
  std::string name;
  std::string content;
  bool deflate = true;
  long long declared_size = -1;  // -1: the real size
  long long crc = -1;            // -1: the real CRC
  uint16_t flags = 0;
};

std::string CraftZip(const std::vector<RawEntry>& entries) {
  auto put16 = [](std::string* s, uint32_t v) {
    s->push_back(char(v)), s->push_back(char(v >> 8));
  };
  auto put32 = [&](std::string* s, uint32_t v) { put16(s, v & 0xffff), put16(s, v >> 16); };
  std::string body, directory;
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  for (const RawEntry& e : entries) {
    std::string data = e.content;
    if (e.deflate) {
      data.resize(libdeflate_deflate_compress_bound(c, e.content.size()));
      data.resize(libdeflate_deflate_compress(c, e.content.data(), e.content.size(), data.data(),
                                              data.size()));
    }
    uint32_t crc =
        e.crc >= 0 ? uint32_t(e.crc) : libdeflate_crc32(0, e.content.data(), e.content.size());
    uint32_t size = e.declared_size >= 0 ? uint32_t(e.declared_size) : uint32_t(e.content.size());
    uint32_t offset = uint32_t(body.size());
    for (std::string* s : {&body, &directory}) {
      put32(s, s == &body ? 0x04034b50 : 0x02014b50);
      if (s == &directory) put16(s, 20);
      put16(s, 20), put16(s, e.flags), put16(s, e.deflate ? 8 : 0), put16(s, 0), put16(s, 0x21);
      put32(s, crc), put32(s, uint32_t(data.size())), put32(s, size);
      put16(s, uint16_t(e.name.size())), put16(s, 0);
      if (s == &directory) put16(s, 0), put16(s, 0), put16(s, 0), put32(s, 0), put32(s, offset);
      s->append(e.name);
    }
    body += data;
  }
  libdeflate_free_compressor(c);
  std::string zip = body + directory;
  put32(&zip, 0x06054b50), put16(&zip, 0), put16(&zip, 0);
  put16(&zip, uint16_t(entries.size())), put16(&zip, uint16_t(entries.size()));
  put32(&zip, uint32_t(directory.size())), put32(&zip, uint32_t(body.size())), put16(&zip, 0);
  return zip;
}

// The parts of a minimal valid template, for crafted zips.
std::vector<RawEntry> MinimalParts(const std::string& main_xml) {
  ZipEntries parts;
  std::string folder = test::MakeTempDir("parts");
  test::WriteTemplate(folder + "/t.dotx", "<w:p/>");
  std::vector<RawEntry> raw;
  for (auto& [name, bytes] : test::ReadZip(folder + "/t.dotx")) {
    raw.push_back({name, name == "word/document.xml" ? main_xml : bytes});
  }
  return raw;
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTempDir("package"); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

struct BadInput {
  const char* label;
  std::function<void(const std::string& path)> make;
  int32_t number;
  const char* reason;
};

TEST_F(PackageTest, BadInputFailsWithNumberAndReasonNamingTheFile) {
  const std::string valid_main = test::DocumentXml(test::Para(test::TextRun("x")));
  auto crafted = [](std::vector<RawEntry> entries) {
    return [entries](const std::string& p) { WriteFile(p, CraftZip(entries)); };
  };
  auto with_entry = [&](RawEntry extra) {
    std::vector<RawEntry> entries = MinimalParts(valid_main);
    entries.push_back(extra);
    return crafted(entries);
  };
  auto with_main = [&](RawEntry main) {
    std::vector<RawEntry> entries = MinimalParts(valid_main);
    for (RawEntry& e : entries) {
      if (e.name == "word/document.xml") e = main;
    }
    return crafted(entries);
  };
  auto templ = [](const std::string& body, test::TemplateOptions options = {}) {
    return [=](const std::string& p) { test::WriteTemplate(p, body, options); };
  };
  test::TemplateOptions presentation;
  presentation.main_content_type =
      "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
  std::string bomb(3u << 20, 'a');

  const BadInput cases[] = {
      // Not a file.
      {"missing", [](const std::string&) {}, kErrTemplateNotFound, "does not exist"},
      {"folder", [](const std::string& p) { fs::create_directory(p); }, kErrTemplateNotFound,
       "folder"},
      // Not a zip.
      {"empty", [](const std::string& p) { WriteFile(p, ""); }, kErrNotAPackage, "empty"},
      {"binary doc",
       [](const std::string& p) {
         WriteFile(p, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'));
       },
       kErrNotAPackage, ".doc or .dot"},
      {"rtf", [](const std::string& p) { WriteFile(p, "{\\rtf1\\ansi hello}"); }, kErrNotAPackage,
       "RTF"},
      {"xml", [](const std::string& p) { WriteFile(p, "<?xml version=\"1.0\"?><a/>"); },
       kErrNotAPackage, "XML"},
      {"text", [](const std::string& p) { WriteFile(p, "Dear customer"); }, kErrNotAPackage,
       "not a zip"},
      {"truncated zip",
       [](const std::string& p) { WriteFile(p, std::string("PK\x03\x04", 4) + "rest"); },
       kErrNotAPackage, "damaged"},
      // A zip, but no word-processing main part.
      {"plain zip", crafted({{"notes.txt", "hello"}}), kErrNoMainPart, "_rels/.rels"},
      {"main part missing",
       [](const std::string& p) {
         test::WriteTemplate(p, "<w:p/>");
         ZipEntries e = test::ReadZip(p);
         std::erase_if(e, [](const auto& kv) { return kv.first == "word/document.xml"; });
         test::WriteZip(p, e);
       },
       kErrNoMainPart, "\"word/document.xml\" is missing"},
      {"presentation", templ("<w:p/>", presentation), kErrNoMainPart, "presentationml"},
      // Parts that are not XML.
      {"malformed main", with_main({"word/document.xml", "<w:document><w:body></w:document>"}),
       kErrMalformedPart,
       "\"word/document.xml\" is not well-formed XML (Start-end tags mismatch at offset"},
      // Unsafe or damaged zips.
      {"dot-dot name", with_entry({"word/../../evil.xml", "x"}), kErrUnsafePackage, "\"..\""},
      {"absolute name", with_entry({"/etc/evil.xml", "x"}), kErrUnsafePackage, "absolute"},
      {"duplicate name", with_entry({"WORD/document.xml", "x"}), kErrUnsafePackage, "two entries"},
      {"absurd size", with_entry({"word/media/big.bin", "x", true, 3000000000ll}),
       kErrUnsafePackage, "declares 3000000000 bytes"},
      {"bomb in a part", with_main({"word/document.xml", bomb, true, 1000}), kErrUnsafePackage,
       "inflates to more than the 1000 bytes it declares"},
      {"bad crc", with_main({"word/document.xml", valid_main, true, -1, 12345}), kErrDamagedPackage,
       "CRC"},
      {"encrypted", with_entry({"word/media/x.bin", "x", false, -1, -1, 1}), kErrUnsupportedPackage,
       "encrypted"},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = Path(std::string(c.label) + ".dotx");
    c.make(path);
    try {
      TemplatePackage::Open(path);
      ADD_FAILURE() << "opened";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), c.number) << e.description();
      EXPECT_NE(e.description().find("\"" + path + "\""), std::string::npos) << e.description();
      EXPECT_NE(e.description().find(c.reason), std::string::npos) << e.description();
    }
  }
}

// What a new document changes in the template, read back by another zip reader.
TEST_F(PackageTest, NewDocumentSwitchesTypeAttachesTemplateAndKeepsOtherParts) {
  test::TemplateOptions options;
  options.settings_body =
      "<w:zoom w:percent=\"100\"/><w:proofState w:spelling=\"clean\"/>"
      "<w:attachedTemplate r:id=\"rId7\"/>"
      "<w:mailMerge><w:mainDocumentType w:val=\"formLetters\"/><w:linkToQuery/>"
      "<w:dataType w:val=\"textFile\"/><w:query w:val=\"SELECT * FROM x\"/>"
      "<w:dataSource r:id=\"rId3\"/></w:mailMerge>";
  options.extra_parts = {
      {"word/_rels/settings.xml.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/mailMergeSource\" Target=\"file:///data.txt\" TargetMode=\"External\"/>"
       "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/attachedTemplate\" Target=\"file:///old.dotx\" TargetMode=\"External\"/>"
       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/image\" Target=\"media/keep.png\"/>"
       "</Relationships>"},
      {"word/styles.xml",
       "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>"},
      {"word/media/keep.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(2000, '\x07')},
  };
  std::string template_path = Path("My Letter.dotx");
  test::WriteTemplate(template_path,
                      test::Para(test::TextRun(" ")) + test::Para(test::TextRun("Dear")), options);
  // Entries zip writers also produce: stored, and deflated larger than the data.
  std::vector<RawEntry> raw;
  for (auto& [name, bytes] : test::ReadZip(template_path)) {
    if (name == "_rels/.rels") {
      bytes.insert(
          bytes.find("</Relationships>"),
          "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
          "2006/relationships/extended-properties\" Target=\"docProps/app.xml\"/>");
    }
    raw.push_back({name, bytes});
  }
  raw.push_back(
      {"docProps/app.xml",
       "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "extended-properties\"><Template>Normal.dotm</Template><Pages>1</Pages></Properties>"});
  std::string noise;
  for (uint32_t x = 1; noise.size() < 3000;) noise += char((x = x * 1103515245 + 12345) >> 23);
  raw.push_back({"word/media/noise.bin", noise});
  raw.push_back({"word/media/stored.txt", "kept as stored", false});
  WriteFile(template_path, CraftZip(raw));

  auto package = TemplatePackage::Open(template_path);
  EXPECT_EQ(package->main_part_name(), "word/document.xml");
  PackageWriter writer;
  std::string out = Path("Out1.doc");
  package->SaveDocument(Serialize(package->main_document()), out, writer);

  auto v = Inspect(out, template_path);
  EXPECT_EQ(v["crc_ok"], "1");
  EXPECT_EQ(v["main_content_type"], kDocx);
  EXPECT_EQ(
      v["entries"],
      R"(["[Content_Types].xml", "_rels/.rels", "word/document.xml", )"
      R"("word/_rels/document.xml.rels", "word/settings.xml", "word/_rels/settings.xml.rels", )"
      R"("word/styles.xml", "word/media/keep.png", "docProps/app.xml", "word/media/noise.bin", )"
      R"("word/media/stored.txt"])");
  // White space alone in a run survives the parse and the save.
  EXPECT_EQ(v["main_texts"], R"([" ", "Dear"])");
  // attachedTemplate replaces the old one, after proofState; mailMerge and its
  // data source are gone; nothing asks for a field update.
  EXPECT_EQ(v["settings_children"],
            R"(["zoom", "proofState", "attachedTemplate", "defaultTabStop"])");
  EXPECT_EQ(v["mail_merge"], "0");
  EXPECT_EQ(v["update_fields"], "0");
  EXPECT_EQ(v["attached_ids"], R"(["rId2"])");
  EXPECT_EQ(v["settings_rels"], R"([["rId1", "image", "media/keep.png", ""], )"
                                R"(["rId2", "attachedTemplate", ")" +
                                    FileUri(template_path) + R"(", "External"]])");
  EXPECT_NE(v["settings_rels"].find("/My%20Letter.dotx"), std::string::npos);
  // Everything else is copied as stored.
  EXPECT_EQ(
      v["same_raw"],
      R"(["_rels/.rels", "word/_rels/document.xml.rels", "word/styles.xml", "word/media/keep.png", )"
      R"("word/media/noise.bin", "word/media/stored.txt"])");
  EXPECT_EQ(v["app_template"], R"(["My Letter.dotx"])");
  EXPECT_EQ(v["dates"], "[[1980, 1, 1, 0, 0, 0]]");
}

// The main part found through the relationships wherever it is, with its type
// from a Default, in a strict package, with no settings part at all.
TEST_F(PackageTest, MainPartFoundThroughRelationshipsAndSettingsCreatedWhenMissing) {
  std::string path = Path("odd.dotm");
  test::WriteTemplate(path, test::Para(test::TextRun("odd")));
  ZipEntries parts;
  for (auto& [name, bytes] : test::ReadZip(path)) {
    if (name == "word/settings.xml" || name == "word/_rels/document.xml.rels") continue;
    if (name == "word/document.xml") {
      parts.emplace_back("content/main.xml", bytes);
    } else if (name == "[Content_Types].xml") {
      parts.emplace_back(
          name,
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"xml\" ContentType=\"" +
              std::string(kDotm) + "\"/></Types>");
    } else {
      parts.emplace_back(
          name,
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"R1\" Type=\"http://purl.oclc.org/ooxml/officeDocument/"
          "relationships/officeDocument\" Target=\"/content/./main.xml\"/></Relationships>");
    }
  }
  test::WriteZip(path, parts);

  auto package = TemplatePackage::Open(path);
  EXPECT_EQ(package->main_part_name(), "content/main.xml");
  PackageWriter writer;
  package->SaveDocument(Serialize(package->main_document()), Path("out.docx"), writer);
  auto v = Inspect(Path("out.docx"));
  EXPECT_EQ(v["main_content_type"], kDocm);
  EXPECT_EQ(v["settings_part"], "content/settings.xml");
  EXPECT_EQ(v["settings_children"], R"(["attachedTemplate"])");
  EXPECT_EQ(v["settings_rels"],
            R"([["rId1", "attachedTemplate", ")" + FileUri(path) + R"(", "External"]])");
}

// Streaming writers put sizes in data descriptors; others use zip64 fields.
TEST_F(PackageTest, TemplatesFromStreamingAndZip64Writers) {
  test::WriteTemplate(Path("plain.dotx"), test::Para(test::TextRun("streamed")));
  const char* script =
      "import io, sys, zipfile\n"
      "src = zipfile.ZipFile(sys.argv[1])\n"
      "class Pipe(io.RawIOBase):\n"
      "  def __init__(s, f): s.f = f\n"
      "  def writable(s): return True\n"
      "  def write(s, b): return s.f.write(b)\n"
      "for target, zip64 in ((sys.argv[2], False), (sys.argv[3], True)):\n"
      "  with open(target, 'wb') as f:\n"
      "    z = zipfile.ZipFile(f if zip64 else Pipe(f), 'w', zipfile.ZIP_DEFLATED)\n"
      "    for i in src.infolist():\n"
      "      with z.open(i.filename, 'w', force_zip64=zip64) as w: w.write(src.read(i))\n"
      "    z.close()\n";
  WriteFile(Path("rewrite.py"), script);
  ASSERT_EQ(
      std::system((std::string(test::PythonInterpreter()) + " " + Path("rewrite.py") + " " +
                   Path("plain.dotx") + " " + Path("streamed.dotx") + " " + Path("zip64.dotx"))
                      .c_str()),
      0);
  for (const char* name : {"streamed.dotx", "zip64.dotx"}) {
    SCOPED_TRACE(name);
    auto package = TemplatePackage::Open(Path(name));
    PackageWriter writer;
    package->SaveDocument(Serialize(package->main_document()), Path("out.doc"), writer);
    auto v = Inspect(Path("out.doc"), Path(name));
    EXPECT_EQ(v["crc_ok"], "1");
    EXPECT_EQ(v["main_texts"], R"(["streamed"])");
    EXPECT_EQ(v["same_raw"], R"(["_rels/.rels", "word/_rels/document.xml.rels"])");
  }
}

TEST_F(PackageTest, ContentTypeOfEachKindOfTemplate) {
  const std::pair<const char*, const char*> cases[] = {
      {kDotx, kDocx}, {kDotm, kDocm}, {kDocx, kDocx}, {kDocm, kDocm}};
  for (const auto& [template_type, document_type] : cases) {
    SCOPED_TRACE(template_type);
    test::TemplateOptions options;
    options.main_content_type = template_type;
    test::WriteTemplate(Path("t"), "<w:p/>", options);
    PackageWriter writer;
    auto package = TemplatePackage::Open(Path("t"));
    package->SaveDocument(Serialize(package->main_document()), Path("d"), writer);
    std::string types;
    for (const auto& [name, bytes] : test::ReadZip(Path("d"))) {
      if (name == "[Content_Types].xml") types = bytes;
    }
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(types.c_str()));
    EXPECT_STREQ(doc.select_node("//Override[@PartName='/word/document.xml']/@ContentType")
                     .attribute()
                     .value(),
                 document_type);
  }
}

TEST_F(PackageTest, SavesAreDeterministicAndReplaceTheTargetWhole) {
  test::WriteTemplate(Path("t.dotx"), test::Para(test::TextRun("same")));
  auto package = TemplatePackage::Open(Path("t.dotx"));
  PackageWriter writer;
  std::string xml = Serialize(package->main_document());
  WriteFile(Path("b.doc"), "an older file of the same name");
  package->SaveDocument(xml, Path("a.doc"), writer);
  package->SaveDocument(xml + " ", Path("c.doc"), writer);  // a larger main part in between
  package->SaveDocument(xml, Path("b.doc"), writer);
  EXPECT_EQ(ReadFile(Path("a.doc")), ReadFile(Path("b.doc")));
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"a.doc", "b.doc", "c.doc", "t.dotx"}));
  EXPECT_EQ(Inspect(Path("c.doc"))["crc_ok"], "1");
}

// Main parts past a few hundred kilobytes are deflated as they are written;
// smaller ones are held whole. The pieces are of odd sizes.
TEST_F(PackageTest, MainPartsLargeAndSmallSaveWhatWasWritten) {
  test::WriteTemplate(Path("t.dotx"), test::Para(test::TextRun("x")));
  auto package = TemplatePackage::Open(Path("t.dotx"));
  const std::string small = Serialize(package->main_document());
  std::string body;
  for (int i = 0; i < 20000; ++i) {
    body += test::Para(test::TextRun("line " + std::to_string(i)));
  }
  const std::string large = test::DocumentXml(body);
  ASSERT_GT(large.size(), size_t{1} << 20);

  PackageWriter writer;
  auto save = [&](const std::string& xml, const std::string& name) {
    pugi::xml_writer& out = writer.StartMainPart();
    const size_t pieces[] = {1, 7, 4096, 65536, 100000, 3};
    for (size_t at = 0, i = 0; at < xml.size(); ++i) {
      size_t n = std::min(pieces[i % 6], xml.size() - at);
      out.write(xml.data() + at, n);
      at += n;
    }
    package->SaveDocument(writer.FinishMainPart(), Path(name), writer);
  };
  save(large, "large1.doc");
  save(small, "small.doc");
  save(large, "large2.doc");
  package->SaveDocument(large, Path("whole.doc"), writer);

  for (const char* name : {"large1.doc", "small.doc", "large2.doc", "whole.doc"}) {
    SCOPED_TRACE(name);
    const std::string expected = std::string(name) == "small.doc" ? small : large;
    std::string main_part;
    for (auto& [entry, bytes] : test::ReadZip(Path(name))) {
      if (entry == "word/document.xml") main_part = bytes;
    }
    EXPECT_EQ(main_part, expected);
    EXPECT_EQ(Inspect(Path(name))["crc_ok"], "1");
  }
  EXPECT_EQ(ReadFile(Path("large1.doc")), ReadFile(Path("large2.doc")));
  EXPECT_NE(test::ReadDocument({Path("large2.doc")}).find("line 19999"), std::string::npos);
}

// A part dropped halfway, by a new one or by the writer's end, leaves the next
// part whole.
TEST_F(PackageTest, MainPartDroppedHalfwayLeavesTheNextWhole) {
  test::WriteTemplate(Path("t.dotx"), test::Para(test::TextRun("x")));
  auto package = TemplatePackage::Open(Path("t.dotx"));
  const std::string junk(size_t{3} << 20, 'j');
  const std::string small = Serialize(package->main_document());
  {
    PackageWriter writer;
    writer.StartMainPart().write(junk.data(), junk.size());
    writer.StartMainPart().write(small.data(), small.size());
    package->SaveDocument(writer.FinishMainPart(), Path("a.doc"), writer);
    writer.StartMainPart().write(junk.data(), junk.size());
    writer.StartMainPart().write(small.data(), small.size());
    package->SaveDocument(writer.FinishMainPart(), Path("b.doc"), writer);
    writer.StartMainPart().write(junk.data(), junk.size());
  }  // destroyed with a part half written
  for (const char* name : {"a.doc", "b.doc"}) {
    std::string main_part;
    for (auto& [entry, bytes] : test::ReadZip(Path(name))) {
      if (entry == "word/document.xml") main_part = bytes;
    }
    EXPECT_EQ(main_part, small) << name;
  }
}

TEST_F(PackageTest, SaveReplacesWhateverFileStandsUnderTheName) {
  test::WriteTemplate(Path("t.dotx"), test::Para(test::TextRun("new")));
  auto package = TemplatePackage::Open(Path("t.dotx"));
  PackageWriter writer;
  const std::string xml = Serialize(package->main_document());
  fs::create_directory(Path("sub"));
  WriteFile(Path("sub/linked.txt"), "the link's file");
  WriteFile(Path("sub/other name.txt"), "a second name's file");
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;
  };
  const Case cases[] = {
      {"absent.doc", [](const std::string&) {}},
      {"file.doc", [](const std::string& p) { WriteFile(p, "an older file"); }},
      // The name is replaced, not what it points at or shares its data with.
      {"symlink.doc", [](const std::string& p) { fs::create_symlink("linked.txt", p); }},
      {"dangling.doc", [](const std::string& p) { fs::create_symlink("nowhere.txt", p); }},
      {"hardlink.doc",
       [&](const std::string& p) { fs::create_hard_link(Path("sub/other name.txt"), p); }},
  };
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = Path(std::string("sub/") + c.name);
    c.prepare(target);
    package->SaveDocument(xml, target, writer);
    EXPECT_FALSE(fs::is_symlink(target));
    if (expected.empty()) expected = ReadFile(target);
    EXPECT_EQ(ReadFile(target), expected);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  }
  EXPECT_EQ(ReadFile(Path("sub/linked.txt")), "the link's file");
  EXPECT_EQ(ReadFile(Path("sub/other name.txt")), "a second name's file");
  EXPECT_EQ(Listing(Path("sub")),
            (std::vector<std::string>{"absent.doc", "dangling.doc", "file.doc", "hardlink.doc",
                                      "linked.txt", "other name.txt", "symlink.doc"}));
}

TEST_F(PackageTest, FailedSaveNamesTheFileAndLeavesNothingBehind) {
  test::WriteTemplate(Path("t.dotx"), "<w:p/>");
  auto package = TemplatePackage::Open(Path("t.dotx"));
  PackageWriter writer;
  fs::create_directory(Path("sub"));
  fs::create_directory(Path("sub/taken.doc"));
  WriteFile(Path("sub/locked.doc"), "keep me");
  chmod(Path("sub/locked.doc").c_str(), 0444);
  const std::pair<std::string, const char*> cases[] = {
      {Path("missing/out.doc"), "does not exist"},
      {Path("sub/taken.doc"), "folder"},
      {Path("sub/locked.doc"), "read-only"},
  };
  for (const auto& [target, reason] : cases) {
    SCOPED_TRACE(target);
    try {
      package->SaveDocument("<x/>", target, writer);
      ADD_FAILURE() << "saved";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kErrSaveFailed);
      EXPECT_NE(e.description().find("\"" + target + "\""), std::string::npos) << e.description();
      EXPECT_NE(e.description().find(reason), std::string::npos) << e.description();
    }
  }
  EXPECT_EQ(Listing(Path("sub")), (std::vector<std::string>{"locked.doc", "taken.doc"}));
  EXPECT_EQ(ReadFile(Path("sub/locked.doc")), "keep me");
}

TEST_F(PackageTest, UnwritableFolderFailsTheSave) {
  test::WriteTemplate(Path("t.dotx"), "<w:p/>");
  auto package = TemplatePackage::Open(Path("t.dotx"));
  std::string folder = Path("ro");
  fs::create_directory(folder);
  chmod(folder.c_str(), 0555);
  if (geteuid() == 0) folder = "/sys";  // permissions do not stop root; sysfs does
  if (FILE* probe = fopen((folder + "/.probe").c_str(), "w")) {
    fclose(probe);
    remove((folder + "/.probe").c_str());
    GTEST_SKIP() << folder << " is writable here";
  }
  PackageWriter writer;
  try {
    package->SaveDocument("<x/>", folder + "/out.doc", writer);
    ADD_FAILURE() << "saved";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kErrSaveFailed);
    EXPECT_NE(e.description().find("cannot be written"), std::string::npos) << e.description();
  }
}

TEST_F(PackageTest, CacheOpensOnceAndAgainWhenTheFileChanges) {
  std::string path = Path("t.dotx");
  test::WriteTemplate(path, test::Para(test::TextRun("first")));
  TemplateCache cache;
  auto first = cache.Get(path);
  EXPECT_EQ(cache.Get(path), first);
  test::WriteTemplate(path, test::Para(test::TextRun("second version")));
  auto second = cache.Get(path);
  EXPECT_NE(second, first);
  EXPECT_NE(Serialize(second->main_document()).find("second version"), std::string::npos);
  fs::remove(path);
  EXPECT_THROW(cache.Get(path), Error);
}

}  // namespace
}  // namespace corvane::word
