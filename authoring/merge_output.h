// What `corvane merge` shows of a run: the saved paths on standard output (or
// one JSON object a line with --json), the errors and warnings on standard
// error, a progress line on a terminal, and the PDFs converted while the merge
// goes on with --pdf.
#ifndef CORVANE_AUTHORING_MERGE_OUTPUT_H_
#define CORVANE_AUTHORING_MERGE_OUTPUT_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "authoring/pdf_convert.h"
#include "authoring/progress_line.h"
#include "corvane/merge_job.h"

namespace corvane::authoring {

struct MergeOutputOptions {
  bool json = false;
  bool terminal = false;  // standard error is one: show progress lines
  bool warn = true;
  bool pdf = false;
  int pdf_processes = 1;
  std::vector<std::string> inputs;  // never written by the PDF conversion
  std::string office_program = kOfficeProgram;
};

// "Error in <procedure>;<number>;<description>" split into its parts; false for
// a text of another form.
struct ErrorParts {
  std::string procedure;
  int64_t number = 0;
  std::string description;
};
bool SplitErrorText(const std::string& text, ErrorParts* parts);

// `text` as a JSON string, quoted; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);

class MergeOutput : public MergeEvents {
 public:
  MergeOutput(std::ostream& out, std::ostream& err, MergeOutputOptions options);
  ~MergeOutput() override;

  void RecordError(int64_t record, const std::string& text) override;
  void Progress(int64_t done, int64_t saved, int64_t total) override;
  void RecordDocumentSaved(int64_t record, const std::string& path) override;

  // --strict's findings, instead of the run, and the line that closes them
  // ("corvane: --strict: nothing was written; ...", as the command has always
  // ended a refused merge).
  void StrictProblem(const std::string& text);
  void StrictRefusal(const std::string& text);
  // After the run: waits for the PDFs, writes the warnings and, with --json, the
  // summary. Returns whether every PDF was made.
  bool Finish(const MergeResult& result);

 private:
  void WriteStrict(const char* prefix, const std::string& text);

  struct Saved {
    int64_t record;
    std::string path;
  };
  void Conversion(const PdfConversion& conversion, const PdfProgress& progress);

  std::ostream& out_;
  std::ostream& err_;
  MergeOutputOptions options_;
  std::mutex io_;  // the PDF conversions report from their own threads
  ProgressLine progress_;
  std::unique_ptr<PdfConverter> converter_;
  std::vector<Saved> saved_;
  bool merging_ = true;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace corvane::authoring

#endif  // CORVANE_AUTHORING_MERGE_OUTPUT_H_
