// What a document made from a template changes in the template's package,
// worked out once when the template is opened. Internal to platform/word.
#ifndef CORVANE_PLATFORM_WORD_PACKAGE_NEW_DOCUMENT_H_
#define CORVANE_PLATFORM_WORD_PACKAGE_NEW_DOCUMENT_H_

#include <string>
#include <utility>
#include <vector>

#include "platform/word/zip_reader.h"

namespace corvane::word {

struct NewDocumentParts {
  int main_index = -1;   // entry of the main document part
  std::string main_xml;  // its content in the template
  // Entries whose content a new document replaces: index, new content.
  std::vector<std::pair<int, std::string>> changed;
  // Parts a new document has and the template lacks, to follow the template's
  // entries: name, content.
  std::vector<std::pair<std::string, std::string>> added;
};

// Finds the main part of the template at `path` (whose zip entries are
// `entries`) through the package relationships and content types, and works out
// the new document: the main part's content type switched from template to
// document (macro-enabled stays macro-enabled), an attachedTemplate relationship
// to the template's absolute path in the settings part, any w:mailMerge removed
// from the settings with the relationships it uses, and the extended properties'
// <Template> set to the template's file name. Nothing else changes: no
// update-fields or dirty flag is added.
//
// Throws Error: kErrNoMainPart when the package names no main part, names a
// missing one or one that is not a word-processing document or template;
// kErrMalformedPart when a part it reads is not well-formed XML; zip errors
// from zip::Inflate.
NewDocumentParts PrepareNewDocument(const std::vector<zip::Entry>& entries,
                                    const std::string& path);

// The file URI of `path` made absolute: "file:///srv/My%20Letter.dotx".
std::string FileUri(const std::string& path);

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_PACKAGE_NEW_DOCUMENT_H_
