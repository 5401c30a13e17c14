// MergeJob runs one merge as the corvane command does: the records of an XML data
// file, or a range of them, merged into new documents made from a template, on
// one thread or several, with the documents saved and every error, saved path and
// warning reported as it comes.
//
//   corvane::MergeOptions options;
//   options.data_path = "/data/invoices.xml";
//   options.template_path = "/models/invoice.dotx";
//   options.output_name = "Invoice";
//   options.first_record = 11;
//   options.last_record = 20;
//   options.threads = 2;
//   corvane::MergeResult result = corvane::MergeJob(options).Run();
//   // result.documents: /models/Invoice11.doc ... /models/Invoice20.doc
//
// Each record's document is the one the run over every record gives it, under the
// same name, whatever the range and the number of threads; errors are the texts
// MergeWordXML's ExecutionError gives ("Error in <procedure>;<number>;<text>"), in
// the order that run raises them.
//
// The options are one plain value: a later release adds its options as fields
// with defaults that keep what a program built against this one gets.
#ifndef CORVANE_MERGE_JOB_H_
#define CORVANE_MERGE_JOB_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/language.h"

namespace corvane {

// How a record's document is filled. kClassic is the automation class's merge,
// unchanged; kWord fills the template as a word processor's own mail merge does:
// every story (headers, footers, notes, text boxes), each field from its own
// record, header and totals rows around the repeating row, the format switches,
// IF, MERGEREC and MERGESEQ.
enum class MergeMode { kClassic, kWord };

struct MergeOptions {
  // The data file and the template, as MergeWordXML::ExecuteMergeXML takes them.
  std::string data_path;
  std::string template_path;
  // Documents are saved in output_folder (which must exist), as output_name +
  // record number + ".doc"; an empty output_folder is the template's folder, as
  // MergeWordXML saves.
  std::string output_folder;
  std::string output_name;
  // Make output_folder, and the folders above it, when missing.
  bool make_output_folder = false;
  // The extension of the saved documents: ".doc" (MergeWordXML's) or ".docx";
  // the package is the same.
  enum class Format { kDoc, kDocx };
  Format format = Format::kDoc;
  // A data path naming a node of each record, from the record element:
  // "Invoice/@number", "Invoice/Customer/Name" ("*" stands for any record
  // element's name; a path from the root element is taken too). Each document
  // is then named output_name + the node's text + the extension, the text made
  // fit for a file name (NameFromText); a record lacking the node, or whose
  // node has no text, keeps its number; a name an earlier record took gets
  // "-2", "-3", ... Names depend only on the data, whatever the threads and
  // the record range.
  std::string name_from;
  // One document holding every record's document in record order, each in
  // sections of its own starting on a new page, saved as output_folder (or
  // the template's) + output_name (or "merged" when empty) + the extension,
  // instead of one document per record.
  bool combine = false;
  // The records merged, by number from 1, both ends included.
  static constexpr int64_t kLastRecord = INT64_MAX;
  int64_t first_record = 1;
  int64_t last_record = kLastRecord;
  // The most the data file may hold, in bytes (a larger one does not load).
  uint64_t max_data_size = uint64_t{2} << 30;
  // Threads that merge at once; 0 is one per core the process may use. More
  // than those cores are used only when force_threads is set.
  int threads = 1;
  bool force_threads = false;
  // MergeWordXML's displayEmptyFields and saveAuto.
  bool display_empty_fields = false;
  bool save = true;
  // Each document on the disk before it gets its name (one flush per document).
  bool sync = false;
  // The language of the merge's messages; none: the calling thread's.
  std::optional<LanguageId> language;
  // Count the merge fields left out of the documents, for the warnings.
  bool warn = true;
  // The documents' merge; the language above (else the calling thread's) is also
  // Word mode's language for formatted results.
  MergeMode mode = MergeMode::kClassic;
};

// What a run reports as it goes. Every call is made on the thread that called
// Run(), in record order, except DocumentSaving, which is made on the thread that
// is about to save. Handlers must not throw, nor run the job again.
class MergeEvents {
 public:
  virtual ~MergeEvents() = default;
  // An error the merge raised, in MergeWordXML's text.
  virtual void Error(const std::string& text) { (void)text; }
  // How far the run has come: records done and documents saved, of `total`
  // records in the range (0 until it is known). After each record, and every so
  // often while records are merged on other threads.
  virtual void Progress(int64_t done, int64_t saved, int64_t total) {
    (void)done;
    (void)saved;
    (void)total;
  }
  // A document is about to be written under `path` / was written there.
  virtual void DocumentSaving(const std::string& path) { (void)path; }
  virtual void DocumentSaved(const std::string& path) { (void)path; }
  // At the end of the run: what the documents lost (merge fields removed or
  // left unfilled; in Word mode, fields left empty and what the merge could
  // not do as the template asked, each text once) or that the data has no records. One line each,
  // also kept in MergeResult::warnings.
  virtual void Warning(const std::string& text) { (void)text; }
  // Error and DocumentSaved with the number of the record they are about (0 for
  // none: an error of the run itself, the combined document). The run calls
  // these; they call Error and DocumentSaved unless overridden.
  virtual void RecordError(int64_t record, const std::string& text) {
    (void)record;
    Error(text);
  }
  virtual void RecordDocumentSaved(int64_t record, const std::string& path) {
    (void)record;
    DocumentSaved(path);
  }
};

struct MergeResult {
  int64_t errors = 0;                  // Error events
  int64_t records = 0;                 // records the run went through
  std::vector<std::string> documents;  // saved, in record order
  std::vector<std::string> warnings;
  // The merge fields the clean-up removed from each document, the documents
  // that kept fields unfilled and how many in all (only with MergeOptions::warn).
  int32_t fields_removed = 0;
  int64_t documents_with_unfilled = 0;
  int64_t fields_unfilled = 0;
  // The data loaded and has no record.
  bool no_records = false;
  // The data or the template did not load: nothing could be merged.
  bool inputs_failed = false;
  int threads = 1;  // threads the run was given
};

// A merge job: its options, and runs of them. The data file is read and parsed
// once per Run() and shared, read-only, by the threads; each thread has its own
// word processor. Not copyable; one Run() at a time.
class MergeJob {
 public:
  explicit MergeJob(MergeOptions options);
  ~MergeJob();
  MergeJob(MergeJob&&) noexcept;
  MergeJob& operator=(MergeJob&&) noexcept;
  MergeJob(const MergeJob&) = delete;
  MergeJob& operator=(const MergeJob&) = delete;

  const MergeOptions& options() const;

  // Runs the merge and returns what it did; `events`, when given, hears of it as
  // it goes. Never throws but std::bad_alloc: a failure is an Error event. Sets
  // the calling thread's language when the options name one.
  MergeResult Run(MergeEvents* events = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The cores the calling process may run on, at least 1.
int CoresAvailable();

// A node's text made a file name, as MergeOptions::name_from names documents:
// "/", NUL and control characters (U+0000 to U+001F, U+007F to U+009F) become
// "_", as does each leading ".". The text is not cut; an empty result means the
// text gives no name.
std::string NameFromText(const std::string& text);

// Whether `path` can be a MergeOptions::name_from: steps that are names, split
// by "/", and only the last one an attribute ("@name").
bool IsNamePath(const std::string& path);

// The combined document's file name when MergeOptions::combine is set.
std::string CombinedDocumentName(const MergeOptions& options);

}  // namespace corvane

#endif  // CORVANE_MERGE_JOB_H_
