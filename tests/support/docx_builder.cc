#include "tests/support/docx_builder.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace corvane::test {

const char kWordNamespaces[] =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "mc:Ignorable=\"w14\"";

void WriteZip(const std::string& path, const ZipEntries& entries) {
  zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) {
    std::fprintf(stderr, "cannot create %s\n", path.c_str());
    std::abort();
  }
  for (const auto& [name, bytes] : entries) {
    zip_fileinfo info{};
    info.tmz_date.tm_year = 2020;
    info.tmz_date.tm_mday = 1;
    if (zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION) != ZIP_OK ||
        zipWriteInFileInZip(zf, bytes.data(), static_cast<unsigned>(bytes.size())) != ZIP_OK ||
        zipCloseFileInZip(zf) != ZIP_OK) {
      std::fprintf(stderr, "cannot write %s in %s\n", name.c_str(), path.c_str());
      std::abort();
    }
  }
  zipClose(zf, nullptr);
}

ZipEntries ReadZip(const std::string& path) {
  ZipEntries out;
  unzFile uf = unzOpen(path.c_str());
  if (!uf) return out;
  for (int rc = unzGoToFirstFile(uf); rc == UNZ_OK; rc = unzGoToNextFile(uf)) {
    char name[1024];
    unz_file_info info;
    if (unzGetCurrentFileInfo(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      break;
    std::string bytes(info.uncompressed_size, '\0');
    if (unzOpenCurrentFile(uf) != UNZ_OK) break;
    int n = bytes.empty()
                ? 0
                : unzReadCurrentFile(uf, bytes.data(), static_cast<unsigned>(bytes.size()));
    unzCloseCurrentFile(uf);
    if (n < 0) break;
    bytes.resize(static_cast<size_t>(n));
    out.emplace_back(name, std::move(bytes));
  }
  unzClose(uf);
  return out;
}

std::string DocumentXml(const std::string& body) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document ") +
         kWordNamespaces + "><w:body>" + body +
         "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
}

namespace {

constexpr char kRelationshipBase[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

struct StoryPartFile {
  std::string name;  // beside the main part
  std::string id;
  std::string kind;
  std::string content_type;
  std::string xml;
};

std::vector<StoryPartFile> StoryPartFiles(const TemplateOptions& options) {
  std::vector<StoryPartFile> files;
  int headers = 0, footers = 0;
  for (size_t i = 0; i < options.story_parts.size(); ++i) {
    const StoryPart& part = options.story_parts[i];
    StoryPartFile f;
    f.kind = part.kind;
    f.id = "rIdS" + std::to_string(i + 1);
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const std::string ns = kWordNamespaces;
    if (part.kind == "header" || part.kind == "footer") {
      const bool header = part.kind == "header";
      f.name = part.kind + std::to_string(header ? ++headers : ++footers) + ".xml";
      const std::string root = header ? "w:hdr" : "w:ftr";
      f.xml = decl + "<" + root + " " + ns + ">" + part.content + "</" + root + ">";
    } else if (part.kind != "footnotes" && part.kind != "endnotes") {
      f.name = part.kind + ".xml";  // comments, ...
      f.xml = decl + "<w:" + part.kind + " " + ns + ">" + part.content + "</w:" + part.kind + ">";
    } else {
      const bool foot = part.kind == "footnotes";
      const std::string note = foot ? "w:footnote" : "w:endnote";
      f.name = part.kind + ".xml";
      f.xml = decl + "<w:" + part.kind + " " + ns + "><" + note +
              " w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></" + note +
              "><" + note +
              " w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/>"
              "</w:r></w:p></" +
              note + ">" + part.content + "</w:" + part.kind + ">";
    }
    f.content_type =
        "application/vnd.openxmlformats-officedocument.wordprocessingml." + part.kind + "+xml";
    files.push_back(std::move(f));
  }
  return files;
}

}  // namespace

void WriteTemplate(const std::string& path, const std::string& body,
                   const TemplateOptions& options) {
  const std::string& main = options.main_part;
  size_t slash = main.find_last_of('/');
  std::string main_dir = slash == std::string::npos ? "" : main.substr(0, slash + 1);
  std::string main_name = slash == std::string::npos ? main : main.substr(slash + 1);
  std::vector<StoryPartFile> story_files = StoryPartFiles(options);
  std::string overrides, relationships, references;
  for (size_t i = 0; i < story_files.size(); ++i) {
    const StoryPartFile& f = story_files[i];
    overrides += "<Override PartName=\"/" + main_dir + f.name + "\" ContentType=\"" +
                 f.content_type + "\"/>";
    relationships += "<Relationship Id=\"" + f.id + "\" Type=\"" + kRelationshipBase + f.kind +
                     "\" Target=\"" + f.name + "\"/>";
    if (f.kind == "header" || f.kind == "footer") {
      references += "<w:" + f.kind + "Reference w:type=\"" + options.story_parts[i].type +
                    "\" r:id=\"" + f.id + "\"/>";
    }
  }
  bool title_page = false;
  for (const StoryPart& part : options.story_parts) title_page |= part.type == "first";
  ZipEntries entries;
  entries.emplace_back(
      "[Content_Types].xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/" +
          main + "\" ContentType=\"" + options.main_content_type +
          "\"/>"
          "<Override PartName=\"/" +
          main_dir +
          "settings.xml\" "
          "ContentType=\"application/"
          "vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>" +
          overrides + "</Types>");
  entries.emplace_back(
      "_rels/.rels",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"" +
          main +
          "\"/>"
          "</Relationships>");
  std::string document = DocumentXml(body);
  if (!references.empty()) {
    const std::string section = "<w:sectPr>";
    document.replace(document.rfind(section), section.size(), section + references);
    // After the page size, as the section's properties are ordered.
    if (title_page) document.insert(document.rfind("</w:sectPr>"), "<w:titlePg/>");
  }
  entries.emplace_back(main, document);
  entries.emplace_back(
      main_dir + "_rels/" + main_name + ".rels",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" "
      "Target=\"settings.xml\"/>" +
          relationships + "</Relationships>");
  entries.emplace_back(
      main_dir + "settings.xml",
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:settings ") +
          kWordNamespaces + ">" + options.settings_body +
          "<w:defaultTabStop w:val=\"708\"/></w:settings>");
  for (const StoryPartFile& f : story_files) entries.emplace_back(main_dir + f.name, f.xml);
  for (const auto& part : options.extra_parts) entries.push_back(part);
  WriteZip(path, entries);
}

std::string Para(const std::string& runs) { return "<w:p>" + runs + "</w:p>"; }

std::string TextRun(const std::string& text) {
  return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

std::string ComplexField(const std::string& code, const std::string& display) {
  return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
         "<w:r><w:instrText xml:space=\"preserve\">" +
         code +
         "</w:instrText></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
         "<w:r><w:rPr><w:noProof/></w:rPr><w:t>\xC2\xAB" +
         display +
         "\xC2\xBB</w:t></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

std::string SimpleField(const std::string& code, const std::string& display) {
  return "<w:fldSimple w:instr=\"" + code + "\"><w:r><w:rPr><w:noProof/></w:rPr><w:t>\xC2\xAB" +
         display + "\xC2\xBB</w:t></w:r></w:fldSimple>";
}

std::string MergeField(const std::string& name, const std::string& path) {
  return ComplexField(" MERGEFIELD " + name + " &lt;" + path + "&gt; ", name);
}

std::string MergeField(const std::string& name) {
  return ComplexField(" MERGEFIELD " + name + " ", name);
}

std::string Table(const std::vector<std::vector<std::string>>& rows) {
  size_t columns = 0;
  for (const auto& row : rows) columns = std::max(columns, row.size());
  std::string xml = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>";
  for (size_t c = 0; c < columns; ++c) xml += "<w:gridCol w:w=\"2000\"/>";
  xml += "</w:tblGrid>";
  for (const auto& row : rows) {
    xml += "<w:tr>";
    for (const auto& cell : row) {
      xml += "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr><w:p>" + cell +
             "</w:p></w:tc>";
    }
    xml += "</w:tr>";
  }
  return xml + "</w:tbl>";
}

namespace {

class MadeFolders {
 public:
  ~MadeFolders() {
    if (std::getenv("CORVANE_KEEP_TEST_FILES")) return;
    for (const std::string& dir : dirs_) {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  }
  void Add(const std::string& dir) {
    std::lock_guard<std::mutex> lock(mutex_);
    dirs_.push_back(dir);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> dirs_;
};

}  // namespace

std::string MakeTempDir(const std::string& tag) {
  static MadeFolders made;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  std::string pattern = (base / ("corvane-" + tag + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) std::abort();
  made.Add(pattern);
  return pattern;
}

}  // namespace corvane::test
