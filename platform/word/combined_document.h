// One document holding the documents of a run, record after record: what a
// user prints or sends as one file. Each record starts on a new page in a
// section of its own, with its own page setup, headers and footers (those of
// its template); its numbered lists start again, and every identifier that must
// be unique in a package (bookmarks, drawing and shape ids, note, comment and
// revision ids, list instances) is made so. The parts of the template (styles,
// images, headers, footers, the theme) are written once and serve every record.
//
// The package is written as the documents arrive: a record's main story goes to
// the file once the next one is added, and only the parts that grow with the
// records (notes, comments, list instances) wait, deflated in temporary files,
// for Finish. Memory stays what one record needs, however many there are.
//
//   word::CombinedDocument combined(files);
//   combined.Begin("/out/letters.docx");
//   for each record: ... merge into doc ...; combined.Add(doc); doc->Close();
//   combined.Finish();
//
// Written atomically, as SaveAs writes: until Finish returns nothing stands
// under the name (an older file stays as it was), and after it the document is
// complete. Not for use from two threads at once; Add reads the document, which
// must not change meanwhile.
#ifndef CORVANE_PLATFORM_WORD_COMBINED_DOCUMENT_H_
#define CORVANE_PLATFORM_WORD_COMBINED_DOCUMENT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/automation/ref.h"
#include "platform/word/word.h"

namespace corvane {
class FileSystem;
}

namespace corvane::word {

class TemplatePackage;

class CombinedDocument {
 public:
  // Writes through `files` (null: FileSystem::Default()), which must outlive
  // this object.
  explicit CombinedDocument(FileSystem* files = nullptr);
  // A document begun and not finished is dropped: the target stays as it was.
  ~CombinedDocument();
  CombinedDocument(const CombinedDocument&) = delete;
  CombinedDocument& operator=(const CombinedDocument&) = delete;

  // Starts the combined document that Finish will name `file_name` (an OOXML
  // package whatever its extension, as SaveAs writes). Throws Error
  // kErrSaveFailed naming the file when its folder cannot take it (missing, not
  // writable, a folder or a read-only file in the way). A document begun
  // before and not finished is dropped.
  void Begin(const std::string& file_name);

  // Appends `document`, a document of an application NewApplication made, as
  // it stands now; the caller may close it afterwards. Every document must come
  // from the same template file (the first one's parts serve all of them).
  // Throws Error kErrNotCombinable for a document of another kind or from
  // another template, or one whose headers, footers or notes were edited
  // (the combined document holds the template's for every record), kErrSaveFailed when writing
  // fails (the combined document is then dropped), error 91 for a none reference.
  void Add(const Ref<Document>& document);
  // The same for a main part already serialized (what SaveAs would write as
  // the main part of a document made from `package`).
  void AddMainPart(const std::shared_ptr<const TemplatePackage>& package,
                   std::string_view main_xml);

  // Completes the package and gives it its name. With no document added nothing
  // is written and the target stays as it was. Throws kErrSaveFailed (the
  // target then stays as it was).
  void Finish();

  // Documents added since Begin.
  int32_t count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_COMBINED_DOCUMENT_H_
