// Builds small OOXML packages at test time from WordprocessingML snippets, so no
// binary fixture is committed.
#ifndef CORVANE_TESTS_SUPPORT_DOCX_BUILDER_H_
#define CORVANE_TESTS_SUPPORT_DOCX_BUILDER_H_

#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// Writes a zip with the entries in the given order (deflated). Aborts the test
// binary on an I/O failure.
void WriteZip(const std::string& path, const ZipEntries& entries);

// Reads every entry of a zip; empty when the file is not a readable zip.
ZipEntries ReadZip(const std::string& path);

// A story of its own beside the main part: a header or footer (`content` is
// its paragraphs and tables, `type` its reference type: "default", "first" or
// "even"), or the footnotes or endnotes (`content` is the w:footnote or
// w:endnote elements with ids from 1; the separators are added), or another
// part related from the main part by its kind ("comments": `content` is the
// root's content).
struct StoryPart {
  std::string kind;
  std::string content;
  std::string type = "default";
};

struct TemplateOptions {
  // Main part content type: template by default.
  std::string main_content_type =
      "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
  std::string main_part = "word/document.xml";
  // Extra children of <w:settings>, e.g. a <w:mailMerge> block.
  std::string settings_body;
  // Parts added as they stand (name, bytes), e.g. a header.
  ZipEntries extra_parts;
  // Headers, footers and notes, written beside the main part as header1.xml,
  // footer1.xml, footnotes.xml, ..., with their relationships, content types and
  // the section's references.
  std::vector<StoryPart> story_parts;
};

// The namespace declarations every snippet may use (w, r, mc, w14, wp, a).
extern const char kWordNamespaces[];

// A complete document.xml around `body` (the content of <w:body>, without sectPr).
std::string DocumentXml(const std::string& body);

// Writes a template package whose main part holds `body`.
void WriteTemplate(const std::string& path, const std::string& body,
                   const TemplateOptions& options = {});

// Snippets: a paragraph of runs, a run of plain text, a complex field with `code`
// and result «display», a simple field, a merge field as the word processor reports
// its code (" MERGEFIELD Name <Path> ", or " MERGEFIELD Name " without a path),
// and a table from rows of cell contents (each cell's content is inserted inside
// one paragraph).
std::string Para(const std::string& runs);
std::string TextRun(const std::string& text);
std::string ComplexField(const std::string& code, const std::string& display);
std::string SimpleField(const std::string& code, const std::string& display);
std::string MergeField(const std::string& name, const std::string& path);
std::string MergeField(const std::string& name);
std::string Table(const std::vector<std::vector<std::string>>& rows);

// A fresh empty folder under the temp dir, removed with what it holds when the
// test process ends normally (kept when CORVANE_KEEP_TEST_FILES is set, and
// after a crash, for a look).
std::string MakeTempDir(const std::string& tag);

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_DOCX_BUILDER_H_
