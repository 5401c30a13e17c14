// `corvane merge --pdf`: the saved documents converted to PDF beside them by
// LibreOffice in headless mode, all of a run in one conversion.
#ifndef CORVANE_AUTHORING_PDF_OUTPUT_H_
#define CORVANE_AUTHORING_PDF_OUTPUT_H_

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace corvane::authoring {

// The program that converts, looked up on PATH.
inline constexpr char kOfficeProgram[] = "soffice";

struct PdfOutcome {
  // The PDFs written, in the order of their documents, each spelled as its
  // document's path is with ".pdf" in place of the document's extension.
  std::vector<std::string> written;
  // Empty when every document got its PDF, else what went wrong, on one line.
  std::string error;
};

// Writes <folder>/<name without its extension>.pdf for each of `documents`
// (paths of saved documents). The documents of one folder go through one run of
// `program` (`program --headless --convert-to pdf --outdir ...` with the
// documents as separate arguments, no shell), with a LibreOffice profile of its
// own made in a temporary folder ($TMPDIR, else /tmp), into which the PDFs are
// written first and then moved beside the documents, so an older PDF is
// replaced whole or not at all. The folder is removed afterwards. A PDF whose path is
// one of the files `inputs` names (by identity) is not written. Nothing is run
// for no documents. The program's own output is kept out of the caller's
// streams; a failure's error quotes its last line.
PdfOutcome ConvertToPdf(const std::vector<std::string>& documents,
                        const std::vector<std::string>& inputs,
                        const std::string& program = kOfficeProgram);

// Pieces of the conversion that the parallel converter (pdf_convert.h) shares:
// the PDF path LibreOffice gives `document` (".pdf" in place of the extension
// of its last component); the file: URL of a folder for LibreOffice's -env:
// options; `from` moved to `to`, replacing an older `to` whole (a rename, or a
// copy renamed over it across file systems), giving why it failed or ""; the
// last non-blank line of a log; what a waitpid status says ("exited with
// status 1").
std::string PdfPathFor(const std::string& document);
std::string OfficeFolderUrl(const std::string& folder);
std::string ReplaceFileWith(const std::string& from, const std::string& to);
std::string LastLineOf(const std::string& log);
std::string DescribeExit(int status);

// A stream buffer that passes everything on to `target` and keeps each line
// written through it, for the paths a merge prints.
class LineRecorder : public std::streambuf {
 public:
  explicit LineRecorder(std::ostream& target) : target_(target) {}
  // The complete lines written so far, without their line feeds.
  const std::vector<std::string>& lines() const { return lines_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  std::ostream& target_;
  std::string partial_;
  std::vector<std::string> lines_;
};

}  // namespace corvane::authoring

#endif  // CORVANE_AUTHORING_PDF_OUTPUT_H_
