#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/automation/error.h"
#include "platform/word/zip_writer.h"

namespace corvane::fuzz {

namespace {

struct Scratch {
  std::string path;
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvane-fuzz-XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr);
    path = pattern;
  }
  ~Scratch() {
    ClearScratch();
    rmdir(path.c_str());
  }
};

}  // namespace

const std::string& ScratchDir() {
  static Scratch scratch;
  return scratch.path;
}

std::vector<std::string> ScratchEntries() {
  std::vector<std::string> names;
  DIR* dir = opendir(ScratchDir().c_str());
  Check(dir != nullptr);
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void ClearScratch(const std::vector<std::string>& keep) {
  for (const std::string& name : ScratchEntries()) {
    if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
    Check(unlink((ScratchDir() + "/" + name).c_str()) == 0);
  }
}

void WriteFile(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Check(fd >= 0);
  Check(bytes.empty() ||
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  close(fd);
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  Check(fd >= 0);
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  Check(n == 0);
  close(fd);
  return bytes;
}

std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out, directory;
  for (const auto& [name, data] : entries) {
    word::zip::EntryHeader h;
    h.name = name;
    h.method = 0;
    h.crc = libdeflate_crc32(0, data.data(), data.size());
    h.compressed_size = h.uncompressed_size = static_cast<uint32_t>(data.size());
    uint32_t offset = static_cast<uint32_t>(out.size());
    word::zip::AppendLocalHeader(&out, h);
    out.append(data);
    word::zip::AppendCentralHeader(&directory, h, offset);
  }
  uint32_t directory_offset = static_cast<uint32_t>(out.size());
  out.append(directory);
  word::zip::AppendEndOfDirectory(&out, static_cast<uint16_t>(entries.size()),
                                  static_cast<uint32_t>(directory.size()), directory_offset);
  return out;
}

std::string TemplateAround(std::string_view main_xml) {
  return StoredZip({
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats."
       "org/package/2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/"
       "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" ContentType="
       "\"application/xml\"/><Override PartName=\"/word/document.xml\" ContentType=\"application"
       "/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml\"/></Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas."
       "openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://"
       "schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target="
       "\"word/document.xml\"/></Relationships>"},
      {"word/document.xml", std::string(main_xml)},
  });
}

Summary Summarize(const Ref<word::Document>& doc) {
  Summary s;
  s.text = doc->Range(0, std::numeric_limits<int32_t>::max())->Text();
  Ref<word::Enumerator<word::MailMergeField>> fields = doc->MailMerge()->Fields()->NewEnum();
  Ref<word::MailMergeField> field;
  while (fields->Next(&field)) s.codes.push_back(field->Code()->Text());
  Ref<word::Enumerator<word::Table>> tables = doc->Tables()->NewEnum();
  Ref<word::Table> table;
  while (tables->Next(&table)) s.rows.push_back(table->Rows()->Count());
  return s;
}

namespace {

void Print(const char* what, const Summary& s) {
  std::string text;
  for (unsigned char c : s.text) {
    if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    } else {
      text += static_cast<char>(c);
    }
  }
  std::fprintf(stderr, "%s: text \"%s\"\n", what, text.c_str());
  for (const std::string& code : s.codes) std::fprintf(stderr, "  field \"%s\"\n", code.c_str());
  for (int32_t rows : s.rows) std::fprintf(stderr, "  table of %d rows\n", rows);
}

}  // namespace

void CheckSavedReadsBack(const Ref<word::Document>& doc, const std::string& file_name) {
  Summary before = Summarize(doc);
  doc->SaveAs(file_name);
  Ref<word::Application> app = word::NewApplication();
  Ref<word::Document> copy;
  try {
    copy = app->Documents()->Add(file_name, false);
  } catch (const Error&) {
    Check(false);  // a saved document that cannot serve as a template
  }
  Summary after = Summarize(copy);
  if (!(after == before)) {
    std::fprintf(stderr, "saved document reads back otherwise\n");
    Print("before saving", before);
    Print("read back", after);
    Check(false);
  }
  app->Quit();
}

}  // namespace corvane::fuzz
